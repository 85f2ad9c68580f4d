// Boots the root task with an application whose own log lines the test reads
// apart from start-up's and other threads', the user control commands that
// were sent, and a fresh host folder for the file-system device.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "inc/DDIUserCtrl.h"
#include "root/root_test_util.h"

namespace ndk::test {

inline constexpr const char* APP_START = "-- the application starts";

// A boot whose application marks its start in the log before it runs body.
inline harness::Boot boot_with(std::function<void(u2r_thunk_table*)> body) {
  harness::Boot b;
  b.app = [body](u2r_thunk_table* t) {
    t->log_print(0, APP_START);
    body(t);
  };
  return b;
}

// Failure lines are sent at severity 1, so the level lets them through.
inline harness::ChildResult run_app(std::function<void(u2r_thunk_table*)> app,
                                    const std::string& fs_root = "") {
  harness::Boot b = boot_with(std::move(app));
  b.log_level = 1;
  b.system.fs.root = fs_root;
  return harness::boot(b);
}

// The lines that the application's thread logged after its mark.
inline std::vector<sim::LogLine> app_logs(const harness::ChildResult& r) {
  std::vector<sim::LogLine> lines = r.logs();
  auto mark = std::find_if(lines.begin(), lines.end(),
                           [](const sim::LogLine& l) { return l.text() == APP_START; });
  EXPECT_NE(mark, lines.end());
  std::vector<sim::LogLine> own;
  if (mark == lines.end()) return own;
  for (auto l = mark + 1; l != lines.end(); ++l) {
    if (l->task == mark->task) own.push_back(*l);
  }
  return own;
}

inline std::vector<std::string> app_lines(const harness::ChildResult& r) {
  std::vector<std::string> texts;
  for (const sim::LogLine& l : app_logs(r)) texts.push_back(l.text());
  return texts;
}

// Every IntControl call of one command, in order.
inline std::vector<sim::JournalEntry> user_control_commands(const harness::ChildResult& r,
                                                            uint32_t command) {
  std::vector<sim::JournalEntry> out;
  for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL)) {
    if (!e.words.empty() && e.words[0] == command) out.push_back(e);
  }
  return out;
}

// A fresh host folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/ndk-root-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace ndk::test
