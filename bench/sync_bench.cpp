// The root task's mutexes, condition variables and once controls through the
// u2r thunk table, each beside the host's own primitive, and the parts of a
// condition wait: its severity-0 trace line and the platform's event wake-up.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "bench/root_task.h"

namespace {

constexpr int EXCHANGES = 2000;  // round trips per iteration of a ping-pong

void BM_RootMutexLockUnlock(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  static ndk::pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    t->pthread_mutex_lock(&m);
    t->pthread_mutex_unlock(&m);
  }
}
BENCHMARK(BM_RootMutexLockUnlock);

// The root task's mutexes are recursive: the host's recursive mutex too.
void BM_HostRecursiveMutexLockUnlock(benchmark::State& state) {
  pthread_mutex_t m = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
  }
}
BENCHMARK(BM_HostRecursiveMutexLockUnlock);

void once_routine() {}

void BM_RootOnceAfterTheFirstCall(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  static ndk::pthread_once_t once = NDK_PTHREAD_ONCE_INIT;
  t->pthread_once(&once, once_routine);
  for (auto _ : state) benchmark::DoNotOptimize(t->pthread_once(&once, once_routine));
}
BENCHMARK(BM_RootOnceAfterTheFirstCall);

void BM_HostOnceAfterTheFirstCall(benchmark::State& state) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, once_routine);
  for (auto _ : state) benchmark::DoNotOptimize(pthread_once(&once, once_routine));
}
BENCHMARK(BM_HostOnceAfterTheFirstCall);

// Two application threads pass a turn back and forth: each waits on the
// condition variable until the turn is its own, takes it, signals.
struct RootPingPong {
  ndk::pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
  ndk::pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
  int turn = 0;
  ndk::u2r_thunk_table* t = nullptr;
  std::mutex done_lock;  // the benchmark's thread sleeps until both players are through
  std::condition_variable done;
  int finished = 0;
};

void* root_player(void* arg, int me) {
  auto* game = static_cast<RootPingPong*>(arg);
  ndk::u2r_thunk_table* t = game->t;
  for (int i = 0; i < EXCHANGES; ++i) {
    t->pthread_mutex_lock(&game->m);
    while (game->turn != me) t->pthread_cond_wait(&game->c, &game->m);
    game->turn = 1 - me;
    t->pthread_cond_signal(&game->c);
    t->pthread_mutex_unlock(&game->m);
  }
  std::lock_guard<std::mutex> g(game->done_lock);
  ++game->finished;
  game->done.notify_all();
  return nullptr;
}
void* root_ping(void* arg) { return root_player(arg, 0); }
void* root_pong(void* arg) { return root_player(arg, 1); }

void BM_RootCondPingPong(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  for (auto _ : state) {
    RootPingPong game;
    game.t = t;
    ndk::pthread_t a = 0, b = 0;
    t->pthread_create(&a, nullptr, root_ping, &game);
    t->pthread_create(&b, nullptr, root_pong, &game);
    std::unique_lock<std::mutex> lock(game.done_lock);
    game.done.wait(lock, [&] { return game.finished == 2; });
  }
  state.SetItemsProcessed(state.iterations() * EXCHANGES);
}
BENCHMARK(BM_RootCondPingPong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostCondPingPong(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable c;
    int turn = 0;
    auto player = [&](int me) {
      for (int i = 0; i < EXCHANGES; ++i) {
        std::unique_lock<std::mutex> lock(m);
        c.wait(lock, [&] { return turn == me; });
        turn = 1 - me;
        c.notify_one();
      }
    };
    std::thread a(player, 0), b(player, 1);
    a.join();
    b.join();
  }
  state.SetItemsProcessed(state.iterations() * EXCHANGES);
}
BENCHMARK(BM_HostCondPingPong)->Unit(benchmark::kMillisecond)->UseRealTime();

// The platform mutex alone: the floor under the table's lock and unlock.
void BM_PlatformMutexLockUnlock(benchmark::State& state) {
  static usys::pthread_mutex_t m = 0;
  if (m == 0) usys::pthread_mutex_init(&m, nullptr);
  for (auto _ : state) {
    usys::pthread_mutex_lock(&m);
    usys::pthread_mutex_unlock(&m);
  }
}
BENCHMARK(BM_PlatformMutexLockUnlock);

// What each wait adds: its trace line "Waiting for INFINITE time", sent to the
// user control device at severity 0 from an application thread.
void BM_RootWaitTraceLine(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  struct Run {
    ndk::u2r_thunk_table* t;
    int64_t lines;
    std::atomic<bool> done{false};
  } run{t, static_cast<int64_t>(state.max_iterations)};
  // The user control handle of an application thread, borrowed for this one.
  static uint32_t handle = 0;
  if (handle == 0) {
    ndk::pthread_t id = 0;
    t->pthread_create(&id, nullptr, [](void* r) -> void* {
      auto* run = static_cast<Run*>(r);
      handle = *run->t->USYSLIB_TlsGetAddr(IDX_THREAD_USERCTRL_FD);
      run->done = true;
      return nullptr;
    }, &run);
    while (!run.done.load()) std::this_thread::yield();
  }
  *t->USYSLIB_TlsGetAddr(IDX_THREAD_USERCTRL_FD) = handle;
  for (auto _ : state) t->log_print(0, "Waiting for INFINITE time");
}
BENCHMARK(BM_RootWaitTraceLine);

// The platform's part of a wake-up: two threads trigger each other's event.
void BM_PlatformEventPingPong(benchmark::State& state) {
  for (auto _ : state) {
    usys::SYSLIB_EVENT_RECORD records[2];
    usys::SYSLIB_EVENT events[2] = {usys::USYSLIB_EventCreate(0, 1, &records[0]),
                                    usys::USYSLIB_EventCreate(0, 2, &records[1])};
    auto player = [&](int me) {
      for (int i = 0; i < EXCHANGES; ++i) {
        if (me == 1 || i > 0) {
          usys::USYSLIB_EventWait(&events[me], 1, usys::SYSLIB_WAIT_FOREVER);
          usys::USYSLIB_EventCtrl(events[me], usys::SYSLIB_EVENT_CTRL_RESET);
        }
        usys::USYSLIB_EventCtrl(events[1 - me], usys::SYSLIB_EVENT_CTRL_TRIGGER);
      }
    };
    std::thread a(player, 0), b(player, 1);
    a.join();
    b.join();
    usys::USYSLIB_EventDestroy(events[0]);
    usys::USYSLIB_EventDestroy(events[1]);
  }
  state.SetItemsProcessed(state.iterations() * EXCHANGES);
}
BENCHMARK(BM_PlatformEventPingPong)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
