// The stand-in platform's primitives beside the host's: a 28-byte message
// between two threads, storage-slot access, and an uncontended lock.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/usyslib.h"

namespace {

// Pairs each platform primitive with a host counterpart run in a loop of the same shape. The queue
// pair moves batches of 10000 messages from the benchmark's thread to a reader that is started and
// joined in every iteration, so both figures include that thread's start. The slot and lock pairs
// stay on one thread.
constexpr uint32_t MESSAGE_BYTES = 28;

// Writer and reader threads move `count` messages through a platform queue.
void BM_PlatformQueueMessage(benchmark::State& state) {
  // The library may call this function more than once for one result. The static counter gives
  // each call an id of its own instead of the previous call's queue.
  static uint32_t next_id = 0x7000;
  usys::SYSLIB_MSGQ q = usys::USYSLIB_msgq_open(next_id++, 0x111, 16 * MESSAGE_BYTES);
  for (auto _ : state) {
    const int count = 10000;
    std::thread reader([&] {
      char buf[MESSAGE_BYTES];
      for (int i = 0; i < count; ++i) usys::USYSLIB_msgq_read(q, buf, MESSAGE_BYTES, -1);
    });
    char msg[MESSAGE_BYTES] = {1};
    for (int i = 0; i < count; ++i) usys::USYSLIB_msgq_write(q, msg, MESSAGE_BYTES, -1);
    reader.join();
    state.SetItemsProcessed(state.items_processed() + count);
  }
}
// Two threads share the work, and the CPU time of the benchmark's thread alone would leave out the
// reader's, so the rate is taken from real time.
BENCHMARK(BM_PlatformQueueMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a host mutex-and-condition-variable queue of the same capacity.
class HostQueue {
 public:
  void write(const char* m) {
    std::unique_lock<std::mutex> l(lock_);
    changed_.wait(l, [&] { return messages_.size() < 16; });
    messages_.emplace_back(m, MESSAGE_BYTES);
    changed_.notify_all();
  }
  void read(char* m) {
    std::unique_lock<std::mutex> l(lock_);
    changed_.wait(l, [&] { return !messages_.empty(); });
    // The bytes are copied before the pop, which destroys the string they lie in.
    std::memcpy(m, messages_.front().data(), MESSAGE_BYTES);
    messages_.pop_front();
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  // Writer and reader wait on this one variable for opposite conditions, so a change wakes all
  // waiters and each tests its own predicate again.
  std::condition_variable changed_;
  std::deque<std::string> messages_;
};

void BM_HostQueueMessage(benchmark::State& state) {
  HostQueue q;
  for (auto _ : state) {
    const int count = 10000;
    std::thread reader([&] {
      char buf[MESSAGE_BYTES];
      for (int i = 0; i < count; ++i) q.read(buf);
    });
    char msg[MESSAGE_BYTES] = {1};
    for (int i = 0; i < count; ++i) q.write(msg);
    reader.join();
    state.SetItemsProcessed(state.items_processed() + count);
  }
}
BENCHMARK(BM_HostQueueMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlatformSlotGetSet(benchmark::State& state) {
  uint32_t v = 0;
  for (auto _ : state) {
    // Each store depends on the value the previous iteration read back, which chains the
    // iterations together.
    usys::USYSLIB_TlsSet(20, v + 1);
    v = usys::USYSLIB_TlsGet(20);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_PlatformSlotGetSet);

thread_local uint32_t host_slot = 0;

void BM_HostThreadLocalGetSet(benchmark::State& state) {
  uint32_t v = 0;
  for (auto _ : state) {
    // Letting the address escape makes the clobber below cover this variable, so the compiler must
    // really store it and load it again.
    benchmark::DoNotOptimize(&host_slot);
    host_slot = v + 1;
    benchmark::ClobberMemory();
    v = host_slot;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_HostThreadLocalGetSet);

void BM_PlatformSyncEnterExit(benchmark::State& state) {
  static usys::SYSLIB_SYNC_RECORD record;
  usys::SYSLIB_SYNC s = usys::USYSLIB_SyncCreate(0x8000, 1, &record);
  for (auto _ : state) {
    usys::USYSLIB_SyncEnter(s);
    usys::USYSLIB_SyncExit(s);
  }
}
BENCHMARK(BM_PlatformSyncEnterExit);

void BM_HostMutexLockUnlock(benchmark::State& state) {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
  }
}
BENCHMARK(BM_HostMutexLockUnlock);

}  // namespace
