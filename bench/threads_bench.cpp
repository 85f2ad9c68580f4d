// Thread creation to entry and join through the u2r thunk table, beside the
// host's pthread_create and pthread_join in the same run.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include "bench/boot_bench.h"

namespace {

constexpr int64_t THREADS_PER_BATCH = 200;
constexpr size_t STACK_SIZE = 0x10000;  // the root task's default stack

void* entered(void*) { return nullptr; }

// Each thread is created, runs its entry and is joined before the next one.
void create_and_join_through_the_table(ndk::u2r_thunk_table* t, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    ndk::pthread_t id = 0;
    if (t->pthread_create(&id, nullptr, entered, nullptr) != 0) std::abort();
    // 0, or 78 when the thread had already ended and left the table.
    int joined = t->pthread_join(id, nullptr);
    if (joined != 0 && joined != 78) std::abort();
  }
}

void BM_RootThreadCreateJoin(benchmark::State& state) {
  for (auto _ : state) {
    state.SetIterationTime(
        bench::run_on_application_thread(create_and_join_through_the_table, THREADS_PER_BATCH));
  }
  state.SetItemsProcessed(state.iterations() * THREADS_PER_BATCH);
}
BENCHMARK(BM_RootThreadCreateJoin)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HostThreadCreateJoin(benchmark::State& state) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, STACK_SIZE);
  for (auto _ : state) {
    for (int64_t i = 0; i < THREADS_PER_BATCH; ++i) {
      ::pthread_t thread;
      if (::pthread_create(&thread, &attr, entered, nullptr) != 0) std::abort();
      ::pthread_join(thread, nullptr);
    }
  }
  pthread_attr_destroy(&attr);
  state.SetItemsProcessed(state.iterations() * THREADS_PER_BATCH);
}
BENCHMARK(BM_HostThreadCreateJoin)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
