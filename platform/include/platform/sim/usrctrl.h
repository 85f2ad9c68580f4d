// The simulated user control device "/dev/usr": what the system side answers
// to the root task's log lines, control commands and thread calls.
#pragma once

#ifndef NDK_ROOT_TASK
#error "the simulated devices speak the root task's records: build with NDK_ROOT_TASK"
#endif

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inc/DDIUserCtrl.h"

namespace sim {

using StringBlock = std::array<char, USERCTRL_SIZE_ARGS>;

// An argument or environment block (layout in DDIUserCtrl.h): the count, then
// each string with its terminator. Strings that no longer fit are left out (the
// count says how many are in).
StringBlock make_string_block(const std::vector<std::string>& strings);

struct UserControlConfig {
  StringBlock args = make_string_block({});
  StringBlock envs = make_string_block({});
  int32_t version_max = 1;
  int32_t version_min = 1;
  uint32_t stack_size = 0x10000;
  uint32_t next_profiling_period = 1000;  // written into entry 33 of every profiling report
  uint32_t heap_max_size = 0x200000;
  uint32_t heap_start_offset = 0;         // page-aligned, at most 0x5000
  ndk::utsname uname = default_uname();
  // The fast tick count; by default microseconds since installation (wrapping).
  std::function<uint32_t()> fast_ticks;
  uint32_t mempool_total = 0x1000000;
  uint32_t mempool_used = 0;
  // Log lines are always journalled; with this set they are also printed on
  // standard error, one a line, as "[<severity>] <text>".
  bool print_logs = false;

  static ndk::utsname default_uname();
};

// Registers "/dev/usr" with this configuration and clears every record of an
// earlier installation. Handles opened before keep reaching the new state.
// Throws std::invalid_argument for a heap start offset that is not
// page-aligned or above 0x5000.
void install_usrctrl(const UserControlConfig& config = {});

// What the device was told, for tests.
std::optional<ndk::heap_status_t> last_heap_report();
std::optional<std::array<ndk::profiling_ticks_t, PROFILING_REPORT_ENTRIES>> last_profiling_report();

struct ThreadRequest {
  enum Kind : uint8_t { Suspend, Resume } kind;
  uint32_t task;
  bool accepted;
};
// Every suspend and resume request, in order. The device only records them: no
// thread is really suspended.
std::vector<ThreadRequest> thread_requests();

// Whether the task registered (command 15) and has not exited (command 7).
bool task_registered(uint32_t task);
// Waits until it has: the hand-shake with a thread's start, whose last step
// before its entry function is its registration. False on time-out.
bool wait_for_registration(uint32_t task, int timeout_ms = 10000);

}  // namespace sim
