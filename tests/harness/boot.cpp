/*
 * Starts the simulated system in a child process and runs a test's application on it. The child
 * installs the system, adds faults and stores the application before the process starts, since its
 * entry reads that global. How the run ended goes back to the parent as a ChildResult.
 */
#include "harness/boot.h"

#include <thread>

#include "platform/sim/journal.h"
#include "platform/sim/process.h"
#include "root/root_log.h"
#include "root/root_main.h"

namespace harness {
namespace {

// The entry is handed over as a plain address, which cannot carry a lambda's captures, so the
// callable waits here.
std::function<void(ndk::u2r_thunk_table*)> application;

void application_entry(void* table) {
  if (application) application(static_cast<ndk::u2r_thunk_table*>(table));
}

}  // namespace

sim::SystemConfig Boot::default_system() {
  sim::SystemConfig config;
  config.timer.instant_sleeps = true;
  return config;
}

ChildResult boot(const Boot& options) {
  // The child gets ten seconds beyond the simulated timeout, leaving it time to report that
  // timeout itself.
  return run_in_child(
      [&] {
        sim::install_system(options.system);
        for (const sim::Fault& f : options.faults) sim::add_fault(f);
        ndk::logging_level.store(options.log_level);
        application = options.app;
        if (options.before_start) options.before_start();
        if (options.system_side) std::thread(options.system_side).detach();
        sim::ProcessEnd end =
            sim::run_process({options.process_index, reinterpret_cast<void*>(&application_entry),
                              ndk::main, options.timeout_ms});
        report_end(end == sim::ProcessEnd::NoThreads ? ChildResult::End::NoThreads
                                                     : ChildResult::End::SimTimeout,
                   0);
      },
      options.timeout_ms + 10000);
}

bool wait_for_log(const std::string& text, int timeout_ms) {
  return sim::journal().wait_for(
      [&](const sim::JournalEntry& e) {
        std::vector<sim::LogLine> lines = sim::log_lines({e});
        return !lines.empty() && lines[0].text() == text;
      },
      timeout_ms);
}

}  // namespace harness
