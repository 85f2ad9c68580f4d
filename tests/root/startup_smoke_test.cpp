#include <gtest/gtest.h>

#include "harness/boot.h"

namespace ndk {

TEST(StartupSmoke, TheApplicationRunsAndItsReturnEndsTheProcess) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) { t->log_print(0, "hello from the application"); };
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  for (auto& l : r.log_texts()) std::printf("%s\n", l.c_str());
}

}  // namespace ndk
