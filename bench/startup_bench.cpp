// Start-up of the root task: from the main routine's entry to the
// application's entry function, with and without start-up's 20 ms sleep; and
// log lines a second through log_printf at a level that sends them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "harness/boot.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/journal.h"
#include "platform/sim/usrctrl.h"
#include "platform/usyslib.h"
#include "root/root_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Boots once in a child and gives the time from main's entry to the
// application's entry, in microseconds.
double boot_to_entry_us(bool real_sleep) {
  static Clock::time_point main_entry;
  harness::Boot b;
  b.system.timer.instant_sleeps = !real_sleep;
  b.app = [](ndk::u2r_thunk_table*) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - main_entry);
    harness::note(std::to_string(us.count()));
  };
  b.before_start = [] { main_entry = Clock::now(); };
  harness::ChildResult r = harness::boot(b);
  return r.notes.empty() ? 0.0 : std::stod(r.notes[0]);
}

void BM_StartupToApplicationEntry(benchmark::State& state) {
  bool real_sleep = state.range(0) != 0;
  for (auto _ : state) state.SetIterationTime(boot_to_entry_us(real_sleep) / 1e6);
  state.SetLabel(real_sleep ? "with the 20 ms sleep" : "without the sleep");
}
BENCHMARK(BM_StartupToApplicationEntry)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// log_printf on a thread with a user control handle, at a level that sends
// every line; the journal keeps nothing, as in the launcher.
void BM_LogPrintfSent(benchmark::State& state) {
  static bool ready = [] {
    sim::install_usrctrl({});
    sim::journal().set_capture(false);
    usys::USYSLIB_TlsSet(IDX_THREAD_USERCTRL_FD,
                         static_cast<uint32_t>(usys::USYSLIB_open("/dev/usr", 3, 0644)));
    ndk::logging_level.store(2);
    return true;
  }();
  (void)ready;
  int i = 0;
  for (auto _ : state) ndk::log_printf(2, "trace line %d of the benchmark", ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogPrintfSent);

void BM_LogPrintfDropped(benchmark::State& state) {
  ndk::logging_level.store(0);
  int i = 0;
  for (auto _ : state) ndk::log_printf(2, "trace line %d of the benchmark", ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogPrintfDropped);

}  // namespace
