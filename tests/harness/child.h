// Runs a piece of a test in a forked child process, so that process-wide state
// (the platform, the simulated system side, the root task) starts fresh and
// ends with it. The child streams its journal, its notes and its assertion
// failures to the parent as they happen, so they arrive also when the child
// ends abnormally.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/journal.h"

namespace harness {

struct ChildResult {
  enum class End {
    Returned,     // the body returned
    ProcessExit,  // USYSLIB_ProcessExit
    NoThreads,    // the simulated process ran out of threads
    SimTimeout,   // the simulated process's own time-out
    Aborted,      // the runtime's abort
    Crashed,      // a signal or an exit that the harness did not make
    Killed,       // the harness's time-out
  };
  End end = End::Crashed;
  int exit_code = 0;  // USYSLIB_ProcessExit's code, or the host exit status
  int signal = 0;
  bool main_returned = false;
  int main_result = 0;
  std::vector<sim::JournalEntry> journal;
  std::vector<std::string> notes;

  std::vector<sim::LogLine> logs() const;
  // The texts of the log lines, in order.
  std::vector<std::string> log_texts() const;
  // Journal entries of one device (and function).
  std::vector<sim::JournalEntry> calls(const std::string& device,
                                       uint32_t function = sim::ANY_FUNCTION) const;
};

const char* to_string(ChildResult::End end);
// How gtest prints an End.
void PrintTo(ChildResult::End end, std::ostream* out);

// Runs body in a child. Its gtest failures are reported as failures of the
// calling test, at their own file and line.
ChildResult run_in_child(const std::function<void()>& body, int timeout_ms = 30000);

// The body of a child ran to its end.
void expect_returned(const ChildResult& r);

// In the child: an observation that the parent receives in order.
void note(const std::string& text);

// In the child: records that the simulated process reports.
void report_main_result(int result);
[[noreturn]] void report_end(ChildResult::End end, int code);

// Installed once by the test runner's main: forwards a child's failures.
void install_failure_forwarding();

}  // namespace harness
