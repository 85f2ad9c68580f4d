// Boots the root task as one simulated process in a forked child, with an
// application that is a C++ function reaching the root task only through the
// u2r thunk table it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "harness/child.h"
#include "platform/sim/faults.h"
#include "platform/sim/system.h"
#include "thunks/ndk_thunk_defs.h"

namespace harness {

struct Boot {
  uint32_t process_index = 0;
  sim::SystemConfig system = default_system();
  std::vector<sim::Fault> faults;
  uint32_t log_level = 0;  // logging_level before start, to see trace lines
  // The application's entry function, on the main user thread. When it
  // returns, the process ends.
  std::function<void(ndk::u2r_thunk_table*)> app;
  // Runs in the child just before the loader starts Thread 1.
  std::function<void()> before_start;
  // Runs on a host thread of the child while the process runs, as the system
  // side would (post to the root queue, pause the control queue...); it
  // starts once before_start has run.
  std::function<void()> system_side;
  int timeout_ms = 20000;

  // Sleeps answer at once, so tests do not wait for start-up's 20 ms or the
  // profiling period.
  static sim::SystemConfig default_system();
};

ChildResult boot(const Boot& options);

// In the child: waits until a line with this text was logged; false on time-out.
bool wait_for_log(const std::string& text, int timeout_ms = 10000);

}  // namespace harness
