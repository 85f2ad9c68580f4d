/*
 * Boots the simulated system with a small application and checks that the application's return
 * ends the process, then checks the harness itself: the system-side script must not start until
 * the preparation step has finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "harness/boot.h"

namespace ndk {

TEST(StartupSmoke, TheApplicationRunsAndItsReturnEndsTheProcess) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) { t->log_print(0, "hello from the application"); };
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  for (auto& l : r.log_texts()) std::printf("%s\n", l.c_str());
}

// A test prepares the system side in before_start; what it scripts there runs
// only after that.
TEST(Harness, TheSystemSideStartsOnlyOnceBeforeStartHasRun) {
  static std::atomic<bool> prepared{false}, checked{false};
  harness::Boot b;
  b.before_start = [] {
    // The 30 ms delay gives a system side that starts too early time to see the flag unset and
    // note "not prepared".
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    prepared = true;
  };
  b.system_side = [] {
    harness::note(prepared ? "prepared" : "not prepared");
    checked = true;
  };
  b.app = [](u2r_thunk_table*) {
    while (!checked) std::this_thread::yield();
  };
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, std::vector<std::string>{"prepared"});
}

}  // namespace ndk
