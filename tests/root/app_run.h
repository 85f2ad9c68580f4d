// Boots the root task with an application whose own log lines the test reads
// apart from start-up's, and a fresh host folder for the file-system device.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "root_test_util.h"

namespace ndk::test {

inline constexpr const char* APP_START = "-- the application starts";

// Failure lines are sent at severity 1, so the level lets them through.
inline harness::ChildResult run_app(std::function<void(u2r_thunk_table*)> app,
                                    const std::string& fs_root = "") {
  harness::Boot b;
  b.log_level = 1;
  b.system.fs.root = fs_root;
  b.app = [app](u2r_thunk_table* t) {
    t->log_print(0, APP_START);
    app(t);
  };
  return harness::boot(b);
}

// The texts that the main user thread logged after APP_START.
inline std::vector<std::string> app_texts(const harness::ChildResult& r) {
  std::vector<std::string> texts;
  bool started = false;
  for (const sim::LogLine& l : r.logs()) {
    if (l.task != task_of(0, 2)) continue;
    if (started) texts.push_back(l.text());
    started = started || l.text() == APP_START;
  }
  return texts;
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
