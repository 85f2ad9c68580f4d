// The simulated loader and process: Thread 1 with the loader's storage slots,
// the root task's main routine on it, and how the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct ProcessSetup {
  uint32_t uid = 0;                      // process information record's uid (low 4 bits: index)
  void* entry = nullptr;                 // the application's entry function
  int (*root_main)(int, char**) = nullptr;
  int timeout_ms = 0;                    // 0: no time-out
};

enum class ProcessEnd : uint8_t {
  Exited,     // USYSLIB_ProcessExit
  NoThreads,  // every thread of the process has ended
  TimedOut,
};

// How the embedder (test harness or launcher) hears of the process's life.
struct ProcessHooks {
  // The root task's main routine returned on Thread 1 (the process lives on).
  void (*main_returned)(int result) = nullptr;
  // USYSLIB_ProcessExit: ends the host process (when it returns, the host
  // process ends with the code).
  void (*exit)(int code) = nullptr;
  // The runtime's abort: ends the host process (when it returns, with 134).
  void (*abort)() = nullptr;
};
void set_process_hooks(const ProcessHooks& hooks);

// Ends the simulated process through the abort hook (used by the runtime's abort).
[[noreturn]] void end_with_abort();

// Starts Thread 1 with slot 0 = entry and slot 1 = the process record, runs
// root_main on it and waits until the process ends. Returns NoThreads or
// TimedOut; an exit goes through the exit hook instead.
ProcessEnd run_process(const ProcessSetup& setup);

// Live threads that the platform created (Thread 1 and the POSIX layer's).
int live_thread_count();
// Their uids, in the order they were created: 0 for Thread 1, the uid of its
// attributes (the root task's task id) for a thread of the POSIX layer.
std::vector<uint32_t> live_thread_uids();
// The thread records the platform keeps: live threads, and ended ones that
// the sampler has not freed yet (it frees them within a few of its 10 ms
// periods). For tests.
std::size_t thread_records();
// Whether the POSIX layer's thread of that handle is parked in a platform or
// device wait now (for hand-shakes in tests).
bool thread_parked(uint32_t handle);

}  // namespace sim
