// The sample application, run as the launcher runs it: its entry function
// with the table.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "platform/sim/usrctrl.h"

namespace ndk {

TEST(DemoApplication, LogsItsArgumentsAndEnvironmentAndPassesTheTokenRound) {
  harness::Boot b;
  b.system.usrctrl.args = sim::make_string_block({"libdemo.so", "--fast", "two words"});
  b.system.usrctrl.envs = sim::make_string_block({"HOME=/home/ndk", "LANG=C"});
  b.app = [](u2r_thunk_table* t) {
    void* demo = ::dlopen(NDK_DEMO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(demo, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<void (*)(u2r_thunk_table*)>(::dlsym(demo, "ndk_entry"));
    ASSERT_NE(entry, nullptr);
    entry(t);
  };
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  std::vector<std::string> demo_lines;
  for (const std::string& line : r.log_texts()) {
    if (line.starts_with("demo: argument") || line.starts_with("demo: environment")) demo_lines.push_back(line);
  }
  EXPECT_EQ(demo_lines, (std::vector<std::string>{"demo: argument 0: libdemo.so", "demo: argument 1: --fast",
                                                  "demo: argument 2: two words",
                                                  "demo: environment 0: HOME=/home/ndk",
                                                  "demo: environment 1: LANG=C"}));
  std::vector<std::string> texts = r.log_texts();
  // Each worker's token arrives, also one that comes before the worker's go message.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& l) { return l.find("got the token of") != std::string::npos; }),
            3);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "demo: all 3 workers done"), texts.end());
  // A good run reads as one: no line tells of a failure.
  for (const std::string& line : texts) {
    EXPECT_EQ(line.find("ail"), std::string::npos) << line;
    EXPECT_EQ(line.find("error"), std::string::npos) << line;
  }
}

}  // namespace ndk
