// The simulated user control device "/dev/usr".
#include "platform/sim/usrctrl.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/sim/device.h"
#include "platform/sim/memory.h"

namespace sim {
namespace {

// Equals five pages of 4096 bytes; the limit itself is still allowed.
constexpr uint32_t MAX_HEAP_START_OFFSET = 0x5000;
constexpr uint32_t PAGE_SIZE = 4096;

// The device's whole state: process-wide, so that a re-installation also
// reaches handles opened before it.
struct State {
  // Guards all the other members. Commands run with it held, so they must not call the query
  // functions at the end of the namespace, which lock it again.
  std::mutex lock;
  std::condition_variable registration;  // a task registered
  UserControlConfig config;
  // Zero point of the fast ticks when the configuration supplies no tick function.
  std::chrono::steady_clock::time_point installed;
  std::map<uint32_t, uint32_t> registered;  // task id -> L4 global id of the registering thread
  std::optional<ndk::heap_status_t> heap_report;
  std::optional<std::array<ndk::profiling_ticks_t, PROFILING_REPORT_ENTRIES>> profiling_report;
  // In order of arrival, including the refused ones.
  std::vector<ThreadRequest> thread_requests;
};

State& state() {
  static auto* s = new State;  // lives as long as the process
  return *s;
}

template <class T>
void put(void* buffer, const T& value) {
  // Copies bytes, so the buffer needs no particular alignment, but it must have room for the whole
  // value.
  std::memcpy(buffer, &value, sizeof value);
}

template <class T>
T get(const void* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

// A command runs with the state locked; its buffer has the command's size.
using CommandFn = int32_t (*)(State&, const Call&, void* buffer);

// An entry whose run is null marks a number that has no command.
struct Command {
  uint32_t size;  // 0: the command takes no buffer
  CommandFn run;
};

// For commands that are accepted without any effect.
int32_t no_buffer(State&, const Call&, void*) { return 0; }

int32_t report_heap(State& s, const Call&, void* buffer) {
  auto report = get<ndk::heap_status_t>(buffer);
  // The order matters: once start is known not to exceed end, the subtraction cannot go below zero
  // and slip past the size limit.
  if (report.start > report.end || report.end - report.start > s.config.heap_max_size) {
    return USERCTRL_ERROR_BAD_RECORD;
  }
  // Pages committed before (also those the application protected since) keep
  // their protection: only fresh pages of the area are committed.
  if (report.start != report.end && !commit_fresh_pages(report.start, report.end)) {
    return USERCTRL_ERROR_BAD_RECORD;
  }
  // Reached only if the pages could be committed, so a refused report leaves the previous one in
  // place. An empty area, with start equal to end, is recorded without committing anything.
  s.heap_report = report;
  return 0;
}

int32_t thread_exit(State& s, const Call&, void* buffer) {
  // Erasing gives 1 if the task was registered. A second exit of the same task therefore gets the
  // error.
  return s.registered.erase(get<uint32_t>(buffer)) == 1 ? 0 : USERCTRL_ERROR_NO_THREAD;
}

// The ids come from the dispatch point, not from the buffer, whose content is ignored. Registering
// again replaces the thread id stored for the task.
int32_t register_caller(State& s, const Call& call, void*) {
  if (call.caller_task == 0) return USERCTRL_ERROR_NO_THREAD;
  s.registered[call.caller_task] = call.caller_thread;
  s.registration.notify_all();
  return 0;
}

int32_t profiling_ticks(State& s, const Call&, void* buffer) {
  std::array<ndk::profiling_ticks_t, PROFILING_REPORT_ENTRIES> report;
  std::memcpy(report.data(), buffer, sizeof report);
  // Saved before the buffer is written, because the answer goes into one field of the same buffer:
  // the stored report shows what the caller sent, not the next period.
  s.profiling_report = report;
  put(static_cast<char*>(buffer) + PROFILING_PERIOD_ENTRY * sizeof(ndk::profiling_ticks_t) +
          offsetof(ndk::profiling_ticks_t, l4_ticks),
      s.config.next_profiling_period);
  return 0;
}

// Commands that fill their buffer with one value of the configuration.
template <auto Field>
int32_t fill(State& s, const Call&, void* buffer) {
  // Writes as many bytes as the field has, so the table must pair the field with a command size
  // that is equal to it.
  put(buffer, s.config.*Field);
  return 0;
}

int32_t version(State& s, const Call&, void* buffer) {
  // The caller receives the maximum first, then the minimum.
  int32_t max_min[2] = {s.config.version_max, s.config.version_min};
  put(buffer, max_min);
  return 0;
}

int32_t mempool_totals(State& s, const Call&, void* buffer) {
  // The total comes first, then the part in use.
  uint32_t totals[2] = {s.config.mempool_total, s.config.mempool_used};
  put(buffer, totals);
  return 0;
}

int32_t fast_ticks(State& s, const Call&, void* buffer) {
  uint32_t ticks;
  if (s.config.fast_ticks) {
    // Runs with the state locked, so the supplied function must not call back into this device's
    // query functions.
    ticks = s.config.fast_ticks();
  } else {
    auto since = std::chrono::steady_clock::now() - s.installed;
    // Microseconds cut to 32 bits, which wrap after about 71.6 minutes.
    ticks = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  }
  put(buffer, ticks);
  return 0;
}

const Command* find_command(uint32_t number) {
  using C = UserControlConfig;
  // Indexed by command number, so the position of a row is its meaning: the empty rows 0 and 4
  // have to stay, or the later commands would shift.
  static const Command commands[USERCTRL_CMD_COUNT + 1] = {
      {},
      /* 1 */ {USERCTRL_SIZE_UNAME, fill<&C::uname>},
      /* 2 */ {USERCTRL_SIZE_ARGS, fill<&C::args>},
      /* 3 */ {USERCTRL_SIZE_ENVS, fill<&C::envs>},
      /* 4 */ {},
      /* 5 */ {USERCTRL_SIZE_HEAP_MAX_SIZE, fill<&C::heap_max_size>},
      /* 6 */ {USERCTRL_SIZE_REPORT_HEAPCFG, report_heap},
      /* 7 */ {USERCTRL_SIZE_THREAD_EXIT, thread_exit},
      /* 8 */ {USERCTRL_SIZE_GET_VERSION, version},
      /* 9 */ {0, no_buffer},
      /* 10 */ {USERCTRL_SIZE_GET_FAST_TICKS, fast_ticks},
      /* 11 */ {0, no_buffer},
      /* 12 */ {0, no_buffer},
      /* 13 */ {0, no_buffer},
      /* 14 */ {USERCTRL_SIZE_GET_STACK_SIZE, fill<&C::stack_size>},
      /* 15 */ {USERCTRL_SIZE_SET_UTCB, register_caller},
      /* 16 */ {USERCTRL_SIZE_GET_MEMPOOL_INFO, mempool_totals},
      /* 17 */ {USERCTRL_SIZE_SEND_PROFILING_TICKS, profiling_ticks},
      /* 18 */ {USERCTRL_SIZE_GET_HEAP_START, fill<&C::heap_start_offset>},
  };
  // The range is tested before the table is read. Number 4 passes the range but has no function,
  // so it is unknown as well.
  if (number == 0 || number > USERCTRL_CMD_COUNT || commands[number].run == nullptr) return nullptr;
  return &commands[number];
}

int32_t int_control(Call& call) {
  const Command* command = find_command(call.words[0]);
  if (command == nullptr) return USERCTRL_ERROR_BAD_COMMAND;
  const Call::Buffer& buffer = call.buffers[0];
  // This is the one size check for all commands; they copy to and from the buffer relying on it. A
  // command without a buffer requires length 0 and does not look at the pointer.
  bool fits = command->size == 0 ? buffer.length == 0
                                 : buffer.data != nullptr && buffer.length == command->size;
  if (!fits) return USERCTRL_ERROR_BAD_BUFFER;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return command->run(s, call, buffer.data);
}

// The text up to its terminator, with control characters escaped so that an
// application's line can neither break the one-line form nor drive the terminal.
std::string printable(const char* bytes, uint32_t length) {
  std::string out;
  // The length is tested before the byte is read, so text without a terminator is not read past
  // its end.
  for (uint32_t i = 0; i < length && bytes[i] != '\0'; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters.
    // As unsigned values they pass through unchanged.
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F) {
      // Room for a backslash, an x, two digits and the terminator. A line feed, 0x0A, becomes the
      // four characters \x0A.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int32_t int_log(Call& call) {
  const Call::Buffer& text = call.buffers[0];
  // Checked even when printing is off, so the caller sees the same errors under either setting.
  if (text.data == nullptr || text.length == 0 || text.length > MAX_LOGPRINTF_LENGTH) {
    return USERCTRL_ERROR_BAD_LINE;
  }
  State& s = state();
  bool print;
  {
    // Held only to read the setting; formatting and output happen without it and do not hold up
    // other calls.
    std::lock_guard<std::mutex> g(s.lock);
    print = s.config.print_logs;
  }
  if (print) {
    std::string line = printable(static_cast<const char*>(text.data), text.length);
    std::fprintf(stderr, "[%u] %s\n", call.words[0], line.c_str());
  }
  return 0;
}

int32_t thread_request(Call& call, ThreadRequest::Kind kind) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  uint32_t task = call.words[0];
  bool accepted = s.registered.count(task) == 1;
  // Only a record: no thread is resumed or suspended here. Requests for unregistered tasks are
  // kept too, marked as not accepted.
  s.thread_requests.push_back({kind, task, accepted});
  return accepted ? 0 : USERCTRL_ERROR_NO_THREAD;
}

// Holds no state of its own; its handlers work on the shared state. Log and control use shape 6,
// one word and one buffer, so their handlers can read the first of both.
class UserControlDevice : public Device {
 public:
  UserControlDevice() : Device(USERCTRL_DEVICE_NAME) {
    add({USERCTRL_FN_LOG, "IntLog", 6, {in_buffer(0)}, int_log});
    add({USERCTRL_FN_CONTROL, "IntControl", 6, {inout_buffer(0)}, int_control});
    add({USERCTRL_FN_THREAD_RESUME, "IntThreadResume", 0, {},
         [](Call& c) { return thread_request(c, ThreadRequest::Resume); }});
    add({USERCTRL_FN_THREAD_SUSPEND, "IntThreadSuspend", 0, {},
         [](Call& c) { return thread_request(c, ThreadRequest::Suspend); }});
    add({USERCTRL_FN_YIELD, "IntYield", 0, {}, [](Call&) {
           std::this_thread::yield();
           return 0;
         }});
  }
};

// Cuts longer text to size - 1 characters and does not write the last byte. The field must be
// zeroed beforehand, as default_uname() does, for the text to be terminated.
void copy_text(char* field, std::size_t size, const char* text) {
  std::strncpy(field, text, size - 1);
}

}  // namespace

// Packs strings behind a leading count, end to end with one terminator each: "a" and "bc" take 2 +
// 3 = 5 bytes after the count. The terminators are not written; they are what remains of the
// zeroed block.
StringBlock make_string_block(const std::vector<std::string>& strings) {
  StringBlock block{};
  uint32_t count = 0;
  std::size_t at = USERCTRL_BLOCK_COUNT_SIZE;
  for (const std::string& s : strings) {
    std::size_t text = std::strlen(s.c_str());  // a string ends at its first terminator
    // Stops at the first string that does not fit, even if a later one would, so the block holds
    // an unbroken run from the start of the list. Since at stays within the block, the subtraction
    // cannot wrap.
    if (text + 1 > block.size() - at) break;
    std::memcpy(block.data() + at, s.data(), text);
    at += text + 1;
    ++count;
  }
  // Written last, when it is known how many strings went in.
  std::memcpy(block.data(), &count, sizeof count);
  return block;
}

ndk::utsname UserControlConfig::default_uname() {
  ndk::utsname u{};
  copy_text(u.sysname, sizeof u.sysname, "NDK");
  copy_text(u.nodename, sizeof u.nodename, "simulator");
  copy_text(u.release, sizeof u.release, "1.0");
  copy_text(u.version, sizeof u.version, "1");
  copy_text(u.machine, sizeof u.machine, "armv6");
  u.Version = 1;
  copy_text(u.BuildUserName, sizeof u.BuildUserName, "ndk");
  copy_text(u.DeviceString, sizeof u.DeviceString, "simulated handheld");
  copy_text(u.PackageVersionString, sizeof u.PackageVersionString, "1.0");
  return u;
}

void install_usrctrl(const UserControlConfig& config) {
  // Tested before anything changes, so a refused configuration leaves the running device as it
  // was. For example 0x1000 passes, 0x1800 is not on a page boundary and 0x6000 is too large.
  if (config.heap_start_offset % PAGE_SIZE != 0 || config.heap_start_offset > MAX_HEAP_START_OFFSET) {
    throw std::invalid_argument("heap start offset must be page-aligned and at most 0x5000");
  }
  State& s = state();
  {
    // One locked step, so that no command sees the new configuration together with old
    // registrations or reports.
    std::lock_guard<std::mutex> g(s.lock);
    s.config = config;
    s.installed = std::chrono::steady_clock::now();
    s.registered.clear();
    s.heap_report.reset();
    s.profiling_report.reset();
    s.thread_requests.clear();
  }
  register_device(std::make_shared<UserControlDevice>());
}

// Empty until a report has been accepted since the last installation.
std::optional<ndk::heap_status_t> last_heap_report() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.heap_report;
}

std::optional<std::array<ndk::profiling_ticks_t, PROFILING_REPORT_ENTRIES>> last_profiling_report() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.profiling_report;
}

std::vector<ThreadRequest> thread_requests() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.thread_requests;
}

bool task_registered(uint32_t task) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.registered.count(task) == 1;
}

// Returns at once if the task is already registered, and false when the time runs out. A task that
// registers and exits before this thread gets to look can be missed, since the exit removes it.
bool wait_for_registration(uint32_t task, int timeout_ms) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.lock);
  return s.registration.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return s.registered.count(task) == 1; });
}

}  // namespace sim
