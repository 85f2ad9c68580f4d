// Runs a measurement inside an application of the root task: boots the root
// task in a forked child, and the application's body times its own work and
// gives back seconds. The journal is off (no copies, no entries) unless the
// benchmark asks for it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "harness/boot.h"
#include "platform/sim/journal.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct AppRun {
  std::string fs_root;
  bool journal_on = false;  // keep entries with their buffer copies, as tests do
};

// The seconds that body measured, or a negative value when the run failed.
inline double seconds_in_app(const AppRun& run, std::function<double(ndk::u2r_thunk_table*)> body) {
  harness::Boot b;
  b.system.fs.root = run.fs_root;
  const bool journal_on = run.journal_on;
  b.app = [body, journal_on](ndk::u2r_thunk_table* t) {
    sim::journal().set_sink(nullptr);  // the harness's stream to the parent
    sim::journal().set_capture(journal_on);
    harness::note(std::to_string(body(t)));
  };
  harness::ChildResult r = harness::boot(b);
  return r.notes.empty() ? -1.0 : std::stod(r.notes[0]);
}

}  // namespace bench
