// The root task's file and semaphore calls through the u2r thunk table beside
// the host's own: 16 MB read and written in 64 KB calls (with the journal off,
// as the launcher runs, and on, as tests run), a post/wait ping-pong between
// two threads, and producers and consumers on one pair of semaphores.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/root_task.h"

namespace {

// Each workload is registered twice, once through the root task's table and once through the
// host's own calls, with the same sizes and counts so that the two rates compare directly. The
// file pair works on one shared file, which host_data_path() must have made before either side
// opens it. The semaphore pairs build fresh semaphores and threads in each iteration, so thread
// creation is part of the measured time. On the root side the workers count themselves out under a
// host mutex and the benchmark's thread waits for the full count; the host side joins its threads.
constexpr uint32_t FILE_BYTES = 16 * 1024 * 1024;
// Divides FILE_BYTES exactly, 256 calls a pass, so a full-length file never gives a short last
// call.
constexpr uint32_t CALL_BYTES = 64 * 1024;
constexpr int EXCHANGES = 2000;  // round trips per iteration of a ping-pong

// The 16 MB file in the root task's folder: its path there and on the host.
constexpr const char* DATA_PATH = "/data";

// The initialiser of the local static fills the file on the first call only; later calls just copy
// the stored path.
std::string host_data_path() {
  static const std::string path = [] {
    std::string p = (bench::fs_folder() / "data").string();
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    std::vector<char> block(CALL_BYTES, 'd');
    for (uint32_t done = 0; done < FILE_BYTES; done += CALL_BYTES) {
      if (::write(fd, block.data(), CALL_BYTES) != CALL_BYTES) break;
    }
    ::close(fd);
    return p;
  }();
  return path;
}

// open2 takes a va_list, so this wrapper turns the arguments after flags into one.
int open_through(ndk::u2r_thunk_table* t, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = t->open2(path, flags, args);
  va_end(args);
  return fd;
}

void BM_TableFile16MB(benchmark::State& state) {
  const bool write = state.range(0) != 0;
  const bool journal_on = state.range(1) != 0;
  ndk::u2r_thunk_table* t = bench::root_task();
  // Called for its side effect: the open below passes no create flag, so the file must already
  // exist.
  host_data_path();
  const int fd = open_through(t, DATA_PATH, write ? NDK_O_WRONLY : NDK_O_RDONLY, 0);
  std::vector<char> block(CALL_BYTES, 'w');
  for (auto _ : state) {
    sim::journal().set_capture(journal_on);
    // Without the rewind a second read pass would start at the end of the file, and a second write
    // pass would make it grow.
    t->lseek(fd, 0, 0);
    for (uint32_t done = 0; done < FILE_BYTES; done += CALL_BYTES) {
      const int n = write ? t->write(fd, block.data(), CALL_BYTES) : t->read(fd, block.data(), CALL_BYTES);
      if (n != static_cast<int>(CALL_BYTES)) state.SkipWithError("a call through the table failed");
    }
    // Emptying the journal stays out of the measured time, and doing it each pass keeps records
    // from piling up across iterations.
    state.PauseTiming();
    sim::journal().set_capture(false);
    sim::journal().clear();
    state.ResumeTiming();
  }
  t->close(fd);
  // The product needs 64 bits: 256 passes of 16 MB already make 2^32 bytes.
  state.SetBytesProcessed(int64_t{state.iterations()} * FILE_BYTES);
  state.SetLabel(std::string(write ? "write" : "read") + (journal_on ? ", journal on" : ""));
}
BENCHMARK(BM_TableFile16MB)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->ArgNames({"write", "journal"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostFile16MB(benchmark::State& state) {
  const bool write = state.range(0) != 0;
  // Opened without truncation, so a write pass replaces the bytes in place and the file keeps its
  // 16 MB for later reads.
  const int fd = ::open(host_data_path().c_str(), write ? O_WRONLY : O_RDONLY);
  std::vector<char> block(CALL_BYTES, 'w');
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    for (uint32_t done = 0; done < FILE_BYTES; done += CALL_BYTES) {
      const ssize_t n = write ? ::write(fd, block.data(), CALL_BYTES) : ::read(fd, block.data(), CALL_BYTES);
      if (n != static_cast<ssize_t>(CALL_BYTES)) state.SkipWithError("a host call failed");
    }
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t{state.iterations()} * FILE_BYTES);
  state.SetLabel(write ? "write" : "read");
}
BENCHMARK(BM_HostFile16MB)->Arg(0)->Arg(1)->ArgName("write")->Unit(benchmark::kMillisecond)->UseRealTime();

// Two application threads: ping posts its semaphore and waits for the
// other's, pong waits and posts back.
struct RootPingPong {
  ndk::u2r_thunk_table* t = nullptr;
  // Ping posts to_pong and pong waits for it; to_ping goes the other way.
  ndk::sem_t to_pong = 0, to_ping = 0;
  std::mutex done_lock;  // the benchmark's thread sleeps until both players are through
  std::condition_variable done;
  int finished = 0;
};

// Notifies with the lock still held: the waiter owns game on its stack and cannot return from its
// wait, and so destroy the condition variable, until the guard lets go.
void player_done(RootPingPong* game) {
  std::lock_guard<std::mutex> g(game->done_lock);
  ++game->finished;
  game->done.notify_all();
}

// Ping must post before it waits: both semaphores start at 0, so two players that waited first
// would block for good.
void* root_ping(void* arg) {
  auto* game = static_cast<RootPingPong*>(arg);
  for (int i = 0; i < EXCHANGES; ++i) {
    game->t->sem_post(&game->to_pong);
    game->t->sem_wait(&game->to_ping);
  }
  player_done(game);
  return nullptr;
}

void* root_pong(void* arg) {
  auto* game = static_cast<RootPingPong*>(arg);
  for (int i = 0; i < EXCHANGES; ++i) {
    game->t->sem_wait(&game->to_pong);
    game->t->sem_post(&game->to_ping);
  }
  player_done(game);
  return nullptr;
}

void BM_RootSemaphorePingPong(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  for (auto _ : state) {
    RootPingPong game;
    game.t = t;
    t->sem_init(&game.to_pong, 0, 0);
    t->sem_init(&game.to_ping, 0, 0);
    ndk::pthread_t a = 0, b = 0;
    t->pthread_create(&a, nullptr, root_ping, &game);
    t->pthread_create(&b, nullptr, root_pong, &game);
    std::unique_lock<std::mutex> lock(game.done_lock);
    // The predicate also covers players that finish before this wait begins, whose notifications
    // nobody hears.
    game.done.wait(lock, [&] { return game.finished == 2; });
    t->sem_destroy(&game.to_pong);
    t->sem_destroy(&game.to_ping);
  }
  // One item is a full round trip, two posts and two waits.
  state.SetItemsProcessed(state.iterations() * EXCHANGES);
}
// Real time, since the work happens on other threads and this one mostly sleeps.
BENCHMARK(BM_RootSemaphorePingPong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostSemaphorePingPong(benchmark::State& state) {
  for (auto _ : state) {
    ::sem_t to_pong, to_ping;
    ::sem_init(&to_pong, 0, 0);
    ::sem_init(&to_ping, 0, 0);
    std::thread ping([&] {
      for (int i = 0; i < EXCHANGES; ++i) {
        ::sem_post(&to_pong);
        ::sem_wait(&to_ping);
      }
    });
    std::thread pong([&] {
      for (int i = 0; i < EXCHANGES; ++i) {
        ::sem_wait(&to_pong);
        ::sem_post(&to_ping);
      }
    });
    // Both threads use the semaphores by reference, so they must end before the destroys.
    ping.join();
    pong.join();
    ::sem_destroy(&to_pong);
    ::sem_destroy(&to_ping);
  }
  state.SetItemsProcessed(state.iterations() * EXCHANGES);
}
BENCHMARK(BM_HostSemaphorePingPong)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four producers and four consumers pass ITEMS items through one pair of
// semaphores: a producer waits for a free place and posts an item, a consumer
// waits for an item and posts a free place.
constexpr int ITEMS = 100000;
// Divides ITEMS evenly, 25,000 for each thread, so the reported item count matches the work done.
constexpr int SIDES = 4;          // producers, and as many consumers
constexpr unsigned PLACES = 16;   // the places the pair starts with

// No data changes hands; only the two counts move, and their sum never exceeds PLACES.
struct RootPipeline {
  ndk::u2r_thunk_table* t = nullptr;
  ndk::sem_t places = 0, items = 0;
  std::mutex done_lock;
  std::condition_variable done;
  int finished = 0;
};

// After 16 posts with no place given back, producers block until a consumer runs.
void* root_producer(void* arg) {
  auto* p = static_cast<RootPipeline*>(arg);
  for (int i = 0; i < ITEMS / SIDES; ++i) {
    p->t->sem_wait(&p->places);
    p->t->sem_post(&p->items);
  }
  std::lock_guard<std::mutex> g(p->done_lock);
  ++p->finished;
  p->done.notify_all();
  return nullptr;
}

// Consumers wait for exactly as many items as producers post, 100,000 in all, so no thread is left
// blocked at the end.
void* root_consumer(void* arg) {
  auto* p = static_cast<RootPipeline*>(arg);
  for (int i = 0; i < ITEMS / SIDES; ++i) {
    p->t->sem_wait(&p->items);
    p->t->sem_post(&p->places);
  }
  std::lock_guard<std::mutex> g(p->done_lock);
  ++p->finished;
  p->done.notify_all();
  return nullptr;
}

void BM_RootSemaphoreProducersConsumers(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  for (auto _ : state) {
    RootPipeline p;
    p.t = t;
    t->sem_init(&p.places, 0, PLACES);
    t->sem_init(&p.items, 0, 0);
    for (int i = 0; i < SIDES; ++i) {
      ndk::pthread_t a = 0, b = 0;
      t->pthread_create(&a, nullptr, root_producer, &p);
      t->pthread_create(&b, nullptr, root_consumer, &p);
    }
    std::unique_lock<std::mutex> lock(p.done_lock);
    // Both sides share one count, so the wait ends at 8.
    p.done.wait(lock, [&] { return p.finished == 2 * SIDES; });
    t->sem_destroy(&p.places);
    t->sem_destroy(&p.items);
  }
  state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_RootSemaphoreProducersConsumers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostSemaphoreProducersConsumers(benchmark::State& state) {
  for (auto _ : state) {
    ::sem_t places, items;
    ::sem_init(&places, 0, PLACES);
    ::sem_init(&items, 0, 0);
    std::vector<std::thread> sides;
    for (int i = 0; i < SIDES; ++i) {
      sides.emplace_back([&] {
        for (int n = 0; n < ITEMS / SIDES; ++n) {
          ::sem_wait(&places);
          ::sem_post(&items);
        }
      });
      sides.emplace_back([&] {
        for (int n = 0; n < ITEMS / SIDES; ++n) {
          ::sem_wait(&items);
          ::sem_post(&places);
        }
      });
    }
    // The lambdas hold references to this iteration's semaphores, so all eight threads are joined
    // before those are destroyed.
    for (std::thread& s : sides) s.join();
    ::sem_destroy(&places);
    ::sem_destroy(&items);
  }
  state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_HostSemaphoreProducersConsumers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
