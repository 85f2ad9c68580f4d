// The system control queue's reader: records every message and hands library
// load requests to the loader, whose answer goes to the caller's input queue.
#include "platform/sim/sysctrl.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/sim/dll_loader.h"
#include "platform/sim/journal.h"
#include "platform/sim/queues.h"

namespace sim {
namespace {

// How long one read waits before the reader looks at its pause flag again.
constexpr int READ_SLICE_MS = 20;
constexpr uint32_t MESSAGE_SIZE = sizeof(ndk::message_t);

struct Folder {
  int fd = -1;
  explicit Folder(const std::string& path)
      : fd(path.empty() ? -1 : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

struct Reader {
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool pause_requested = false;
  bool parked = false;
  // Replaced by a re-installation; a request being served keeps its own.
  std::shared_ptr<const Folder> folder;
};

Reader& reader() {
  static auto* r = new Reader;  // lives as long as the process
  return *r;
}

std::vector<uint32_t> words_of(const ndk::message_t& m) {
  return {m.Device, m.Event, m.SubMsg, m.Length, m.DataItem, m.Data[0], m.Data[1]};
}

void record(std::string_view name, const ndk::message_t& m, int32_t result,
            const std::string& detail = {}) {
  JournalEntry e;
  e.device = SYSTEM_CONTROL;
  e.function = m.Event;
  e.name = name;
  e.words = words_of(m);
  e.result = result;
  if (!detail.empty()) {
    JournalBuffer b;
    b.length = static_cast<uint32_t>(detail.size());
    b.bytes = detail;
    e.in.push_back(std::move(b));
  }
  journal().record(std::move(e));
}

void answer_dll_request(const ndk::message_t& request) {
  std::shared_ptr<const Folder> folder;
  {
    Reader& r = reader();
    std::lock_guard<std::mutex> g(r.lock);
    folder = r.folder;
  }
  loader::Outcome outcome = loader::serve(request, folder ? folder->fd : -1);
  ndk::message_t answer{};
  answer.Device = QUEUE_ID_SYSCTRL;
  answer.Event = MSG_DLL_REQUEST;
  answer.SubMsg = request.SubMsg;
  answer.Data[0] = outcome.status;
  // Journalled first, so that whoever reads the answer finds it recorded.
  record(SYSCTRL_DLL_ANSWER, answer, 0, outcome.detail);
  // The caller's input queue: the process namespace queue whose id is its task id.
  int32_t written = queue_try_write(request.SubMsg, false, &answer, MESSAGE_SIZE);
  if (written != static_cast<int32_t>(MESSAGE_SIZE)) record(SYSCTRL_DLL_ANSWER_DROPPED, answer, written);
}

void handle(const char* bytes, int32_t length) {
  ndk::message_t m{};
  std::memcpy(&m, bytes, static_cast<std::size_t>(length));
  if (length != static_cast<int32_t>(MESSAGE_SIZE)) {
    record(SYSCTRL_SHORT_MESSAGE, m, length);
    return;
  }
  record(SYSCTRL_MESSAGE, m, length);
  if (m.Event == MSG_DLL_REQUEST) answer_dll_request(m);
}

// Parks while a pause is asked for; wakes the pausing thread once parked.
void park_if_paused(Reader& r) {
  std::unique_lock<std::mutex> lock(r.lock);
  if (!r.pause_requested) return;
  r.parked = true;
  r.changed.notify_all();
  r.changed.wait(lock, [&] { return !r.pause_requested; });
  r.parked = false;
}

[[noreturn]] void read_loop() {
  Reader& r = reader();
  for (;;) {
    park_if_paused(r);
    char bytes[MESSAGE_SIZE];
    int32_t n = queue_read(QUEUE_ID_SYSCTRL, true, bytes, MESSAGE_SIZE, READ_SLICE_MS);
    if (n > 0) {
      handle(bytes, n);
    } else if (n < 0) {
      // The queue was deleted: wait for it to come back, or for a pause.
      std::unique_lock<std::mutex> lock(r.lock);
      r.changed.wait_for(lock, std::chrono::milliseconds(READ_SLICE_MS), [&] { return r.pause_requested; });
    }
  }
}

}  // namespace

void install_system_control(const SystemControlConfig& config) {
  if (!config.create_queue) return;
  auto folder = std::make_shared<const Folder>(config.library_folder);
  if (!config.library_folder.empty() && folder->fd < 0) {
    throw std::invalid_argument("the library folder cannot be opened: " + config.library_folder);
  }
  queue_create(QUEUE_ID_SYSCTRL, true, QUEUE_SIZE_SYSCTRL);
  Reader& r = reader();
  std::lock_guard<std::mutex> g(r.lock);
  r.folder = std::move(folder);
  if (!r.started) {
    r.started = true;
    std::thread(read_loop).detach();
  }
}

void pause_system_control() {
  Reader& r = reader();
  std::unique_lock<std::mutex> lock(r.lock);
  r.pause_requested = true;
  r.changed.notify_all();
  if (r.started) r.changed.wait(lock, [&] { return r.parked; });
}

void drain_system_control() {
  Reader& r = reader();
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.started) return;
  }
  pause_system_control();
  char bytes[MESSAGE_SIZE];
  int32_t n;
  while ((n = queue_read(QUEUE_ID_SYSCTRL, true, bytes, MESSAGE_SIZE, 0)) > 0) handle(bytes, n);
}

void resume_system_control() {
  Reader& r = reader();
  std::lock_guard<std::mutex> g(r.lock);
  r.pause_requested = false;
  r.changed.notify_all();
}

}  // namespace sim
