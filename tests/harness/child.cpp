/*
 * Forks a child to run a test body and rebuilds in the parent what the child reported. The child
 * frames its records as a kind byte, a four-byte length and the payload, and send writes them to a
 * pipe. The parent, in run_in_child, gathers the bytes until the pipe closes or the time runs out,
 * reaps the child, and only then has decode turn the stream into a ChildResult. An end record
 * together with host exit status 0 marks an orderly end; otherwise the result becomes Crashed, or
 * Killed after a time-out.
 */
#include "harness/child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/sim/process.h"
#include "platform/sim/sysctrl.h"

namespace harness {
namespace {

enum Record : uint8_t { REC_JOURNAL = 1, REC_NOTE, REC_FAILURE, REC_MAIN_RESULT, REC_END };

int child_fd = -1;  // the write end of the pipe, in the child only
// Held for a whole frame: threads of the child may send at the same time, and interleaved writes
// would leave decode reading a length from the middle of another record.
std::mutex write_lock;

// A single write may take less than asked, so this goes on with the rest; an interrupting signal
// is no failure.
void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// A note "ab" goes out as seven bytes: kind 2, the length 2 in four bytes of host order, then the
// text. In the parent child_fd is -1, so nothing is sent.
void send(Record kind, const std::string& payload) {
  if (child_fd < 0) return;
  std::string frame(1, static_cast<char>(kind));
  uint32_t n = static_cast<uint32_t>(payload.size());
  frame.append(reinterpret_cast<const char*>(&n), 4);
  frame.append(payload);
  std::lock_guard<std::mutex> g(write_lock);
  write_all(child_fd, frame.data(), frame.size());
}

std::string ints(std::initializer_list<int32_t> values) {
  std::string s;
  for (int32_t v : values) s.append(reinterpret_cast<const char*>(&v), 4);
  return s;
}

int32_t int_at(const std::string& s, std::size_t i) {
  int32_t v = 0;
  if (s.size() >= 4 * (i + 1)) std::memcpy(&v, s.data() + 4 * i, 4);
  return v;
}

// Installed before the fork, so parent and child both have it; the child_fd test keeps it silent
// in the parent.
class FailureForwarder : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& r) override {
    if (child_fd < 0 || !r.failed()) return;
    std::string file = r.file_name() ? r.file_name() : "";
    send(REC_FAILURE, ints({r.line_number(), static_cast<int32_t>(file.size())}) + file +
                          r.message());
  }
};

// The drain has to come first: report_end leaves the process, and nothing after it runs.
void on_exit(int code) {
  sim::drain_system_control();
  report_end(ChildResult::End::ProcessExit, code);
}
void on_abort() { report_end(ChildResult::End::Aborted, 134); }

// child_fd is set before the sink and the hooks, which send through it. Ending in report_end keeps
// the child from running on into the parent's half of run_in_child.
[[noreturn]] void child_main(int fd, const std::function<void()>& body) {
  child_fd = fd;
  sim::journal().set_sink([](const sim::JournalEntry& e) {
    std::string bytes;
    sim::serialize(e, bytes);
    send(REC_JOURNAL, bytes);
  });
  sim::set_process_hooks({report_main_result, on_exit, on_abort});
  body();
  report_end(ChildResult::End::Returned, 0);
}

void decode(const std::string& stream, ChildResult& result, bool* ended) {
  std::size_t pos = 0;
  while (stream.size() - pos >= 5) {
    uint8_t kind = static_cast<uint8_t>(stream[pos]);
    uint32_t n;
    std::memcpy(&n, stream.data() + pos + 1, 4);
    if (stream.size() - pos - 5 < n) break;  // a record cut off by the child's end
    std::string payload = stream.substr(pos + 5, n);
    pos += 5 + n;
    switch (kind) {
      case REC_JOURNAL: {
        sim::JournalEntry e;
        const char* p = payload.data();
        if (sim::deserialize(&p, payload.data() + payload.size(), e)) result.journal.push_back(e);
        break;
      }
      case REC_NOTE:
        result.notes.push_back(payload);
        break;
      // The payload is the line, the file name's length, the name and the message: with a name of
      // 5 characters the message begins at byte 13.
      case REC_FAILURE: {
        int line = int_at(payload, 0);
        std::size_t file_len = static_cast<std::size_t>(int_at(payload, 1));
        std::string file = payload.substr(8, file_len);
        std::string message = payload.substr(8 + file_len);
        ADD_FAILURE_AT(file.c_str(), line) << "[in child] " << message;
        break;
      }
      case REC_MAIN_RESULT:
        result.main_returned = true;
        result.main_result = int_at(payload, 0);
        break;
      case REC_END:
        result.end = static_cast<ChildResult::End>(int_at(payload, 0));
        result.exit_code = int_at(payload, 1);
        *ended = true;
        break;
    }
  }
}

}  // namespace

std::vector<sim::LogLine> ChildResult::logs() const { return sim::log_lines(journal); }

std::vector<std::string> ChildResult::log_texts() const {
  std::vector<std::string> texts;
  for (const sim::LogLine& l : logs()) texts.push_back(l.text());
  return texts;
}

std::vector<sim::JournalEntry> ChildResult::calls(const std::string& device,
                                                  uint32_t function) const {
  return sim::select(journal, device, function);
}

const char* to_string(ChildResult::End end) {
  switch (end) {
    case ChildResult::End::Returned: return "returned";
    case ChildResult::End::ProcessExit: return "process exit";
    case ChildResult::End::NoThreads: return "no threads left";
    case ChildResult::End::SimTimeout: return "simulated process time-out";
    case ChildResult::End::Aborted: return "aborted";
    case ChildResult::End::Crashed: return "crashed";
    case ChildResult::End::Killed: return "killed after the harness's time-out";
  }
  return "?";
}

void PrintTo(ChildResult::End end, std::ostream* out) { *out << to_string(end); }

void expect_returned(const ChildResult& r) {
  EXPECT_EQ(r.end, ChildResult::End::Returned) << to_string(r.end);
}

void note(const std::string& text) { send(REC_NOTE, text); }

void report_main_result(int result) { send(REC_MAIN_RESULT, ints({result})); }

// _exit skips the static destructors and exit handlers inherited from the test runner, and it
// flushes no stdio, hence the fflush. The host status is 0 even for an abort; the real end and
// code travel in the record.
void report_end(ChildResult::End end, int code) {
  send(REC_END, ints({static_cast<int32_t>(end), code}));
  std::fflush(nullptr);
  ::_exit(0);
}

void install_failure_forwarding() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailureForwarder);
}

ChildResult run_in_child(const std::function<void()>& body, int timeout_ms) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  // Text still buffered here would be copied by the fork and printed by both processes.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    child_main(fds[1], body);
  }
  ::close(fds[1]);

  ChildResult result;
  std::string stream;
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool killed = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char chunk[65536];
    ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // read gives 0 once no write end is open; the parent has closed its own, so the child's is
    // gone too.
    if (n <= 0) break;
    stream.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  decode(stream, result, &ended);
  // A time-out wins over an end record that did arrive. A child that died of signal 11 gives
  // Crashed with signal 11 and exit_code 0.
  if (killed) {
    result.end = ChildResult::End::Killed;
  } else if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.end = ChildResult::End::Crashed;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return result;
}

}  // namespace harness
