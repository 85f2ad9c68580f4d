// The root task booted once in the benchmark process, as the launcher runs it
// (no journal kept): benchmarks reach it through the table that its main user
// thread was given, which then parks for the rest of the run. Its file system
// shows a fresh folder (fs_folder()), removed at the end of the run.
#pragma once

#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/sim/journal.h"
#include "platform/sim/process.h"
#include "platform/sim/system.h"
#include "root/root_main.h"
#include "thunks/ndk_thunk_defs.h"

namespace bench {

inline std::promise<ndk::u2r_thunk_table*>& given_table() {
  static std::promise<ndk::u2r_thunk_table*> table;
  return table;
}

inline void parked_application(void* table) {
  given_table().set_value(static_cast<ndk::u2r_thunk_table*>(table));
  std::mutex m;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(m);
  never.wait(lock, [] { return false; });
}

inline const std::filesystem::path& fs_folder() {
  static struct Folder {
    std::filesystem::path path;
    Folder() {
      char name[] = "/tmp/ndk-bench-fs-XXXXXX";
      path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  return folder.path;
}

inline ndk::u2r_thunk_table* root_task() {
  static ndk::u2r_thunk_table* table = [] {
    sim::journal().set_capture(false);
    sim::SystemConfig config;
    config.timer.instant_sleeps = true;
    config.fs.root = fs_folder().string();
    sim::install_system(config);
    std::thread([] {
      sim::run_process({0, reinterpret_cast<void*>(&parked_application), ndk::main, 0});
    }).detach();
    return given_table().get_future().get();
  }();
  return table;
}

}  // namespace bench
