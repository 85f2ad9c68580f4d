// For tests that boot the root task: the application's own log lines and the
// user control commands that were sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "inc/DDIUserCtrl.h"

namespace ndk {

// Every IntControl call of one command, in order.
inline std::vector<sim::JournalEntry> user_control_commands(const harness::ChildResult& r, uint32_t command) {
  std::vector<sim::JournalEntry> out;
  for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL)) {
    if (!e.words.empty() && e.words[0] == command) out.push_back(e);
  }
  return out;
}

inline constexpr const char* APP_STARTS = "-- the application starts";

// A boot whose application marks its start in the log before it runs body.
inline harness::Boot boot_with(std::function<void(u2r_thunk_table*)> body) {
  harness::Boot b;
  b.app = [body](u2r_thunk_table* t) {
    t->log_print(0, APP_STARTS);
    body(t);
  };
  return b;
}

// The lines that the application's thread logged after its mark.
inline std::vector<sim::LogLine> app_logs(const harness::ChildResult& r) {
  std::vector<sim::LogLine> lines = r.logs();
  auto mark = std::find_if(lines.begin(), lines.end(), [](const sim::LogLine& l) { return l.text() == APP_STARTS; });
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

}  // namespace ndk
