// Benchmarks whose work must run on a thread of the thread table (a join, for
// one, needs a caller in the table): the job runs on an application thread of
// the root task that root_task.h boots once, and answers the seconds it took
// there, for benchmarks with manual time.
//
//   state.SetIterationTime(bench::run_on_application_thread(job, count));
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>

#include "bench/root_task.h"

namespace bench {

using Job = void (*)(ndk::u2r_thunk_table* table, int64_t count);

// Runs job(table, count) on a new application thread; the seconds it took.
inline double run_on_application_thread(Job job, int64_t count) {
  struct Run {
    Job job;
    int64_t count;
    ndk::u2r_thunk_table* table;
    std::promise<double> seconds;
  } run{job, count, root_task(), {}};
  std::future<double> seconds = run.seconds.get_future();
  ndk::pthread_t id = 0;
  auto runner = [](void* p) -> void* {
    Run& r = *static_cast<Run*>(p);
    auto begin = std::chrono::steady_clock::now();
    r.job(r.table, r.count);
    r.seconds.set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    return nullptr;
  };
  if (run.table->pthread_create(&id, nullptr, runner, &run) != 0) std::abort();
  return seconds.get();
}

}  // namespace bench
