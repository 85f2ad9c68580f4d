// The simulated loader and the end of the simulated process.
#include "platform/sim/process.h"

#include <unistd.h>

#include "platform/sim/faults.h"
#include "platform/src/thread.h"

namespace sim {
namespace {

// Runs a simulated process: run_process spawns a first thread that calls root_main, then waits
// until no counted threads remain or the time is up. Exit and abort go through replaceable hooks.
// These are plain globals without a lock, so set_process_hooks belongs before run_process.
void default_exit(int code) { ::_exit(code); }
void default_abort() { ::_exit(134); }

ProcessHooks hooks{nullptr, default_exit, default_abort};

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct Thread1Start {
  int (*root_main)(int, char**);
};

void* thread1_main(void* p) {
  auto* start = static_cast<Thread1Start*>(p);
  char name[] = "root";
  char* argv[] = {name, nullptr};
  int result = start->root_main(1, argv);
  usys::detail::journal_platform_call(PC_MAIN_RETURNED, {static_cast<uint32_t>(result)}, result);
  if (hooks.main_returned != nullptr) hooks.main_returned(result);
  // Ends only this thread; run_process goes on waiting for the others.
  return nullptr;
}

}  // namespace

// A null exit or abort restores the default, so both can be called unchecked. main_returned may
// stay null and is tested before use.
void set_process_hooks(const ProcessHooks& h) {
  hooks.main_returned = h.main_returned;
  hooks.exit = h.exit != nullptr ? h.exit : default_exit;
  hooks.abort = h.abort != nullptr ? h.abort : default_abort;
}

// The process ends here even if the hook returns.
void end_with_abort() {
  hooks.abort();
  ::_exit(134);
}

ProcessEnd run_process(const ProcessSetup& setup) {
  // Static because threads may outlive this call after a time-out and still read them.
  static usys::ProcessInfo info;
  static Thread1Start start;
  info = {setup.uid, {}};
  start.root_main = setup.root_main;

  usys::detail::spawn(thread1_main, &start, 0x10000, 0, true,
                      {{usys::USYSLIB_TLS_ENTRY, address_of(setup.entry)},
                       {usys::USYSLIB_TLS_PROCINFO, address_of(&info)}});

  usys::detail::Deadline deadline;
  // A timeout of 0 or less sets no deadline.
  if (setup.timeout_ms > 0) deadline = usys::detail::deadline_after_ms(setup.timeout_ms);
  return usys::detail::wait_for_no_threads(deadline) ? ProcessEnd::NoThreads : ProcessEnd::TimedOut;
}

int live_thread_count() { return usys::detail::live_counted_threads(); }

std::vector<uint32_t> live_thread_uids() { return usys::detail::live_counted_uids(); }

std::size_t thread_records() { return usys::detail::thread_records(); }

bool thread_parked(uint32_t handle) { return usys::detail::is_parked(handle); }

}  // namespace sim

namespace usys {

void USYSLIB_ProcessExit(int32_t code) {
  detail::journal_platform_call(sim::PC_PROCESS_EXIT, {static_cast<uint32_t>(code)}, 0);
  sim::hooks.exit(code);
  ::_exit(code);
}

}  // namespace usys
