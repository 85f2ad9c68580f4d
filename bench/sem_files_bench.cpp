// The root task's file and semaphore calls through the u2r thunk table beside
// the host's own: 16 MB read and written in 64 KB calls, and a post/wait
// ping-pong between two threads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "root_app_bench.h"

namespace {

constexpr uint32_t FILE_BYTES = 16 * 1024 * 1024;
constexpr uint32_t CALL_BYTES = 64 * 1024;
constexpr int PASSES = 4;  // over the whole file, in one boot
constexpr int PING_PONGS = 5000;  // round trips, in one boot

// A folder holding one 16 MB file, for the whole run.
struct Folder {
  std::filesystem::path root;
  Folder() {
    char name[] = "/tmp/ndk-sem-files-bench-XXXXXX";
    root = ::mkdtemp(name);
    int fd = ::open((root / "data").c_str(), O_CREAT | O_WRONLY, 0644);
    std::vector<char> block(CALL_BYTES, 'd');
    for (uint32_t done = 0; done < FILE_BYTES; done += CALL_BYTES) {
      if (::write(fd, block.data(), CALL_BYTES) != CALL_BYTES) break;
    }
    ::close(fd);
  }
  ~Folder() { std::filesystem::remove_all(root); }
  std::string host_path() const { return (root / "data").string(); }
};

Folder& folder() {
  static Folder f;
  return f;
}

int open_through(ndk::u2r_thunk_table* t, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = t->open2(path, flags, args);
  va_end(args);
  return fd;
}

// PASSES passes over the file through the table, reading or writing.
double table_passes(ndk::u2r_thunk_table* t, bool write) {
  static std::vector<char> block(CALL_BYTES, 'w');
  const int fd = open_through(t, "/data", write ? NDK_O_WRONLY : NDK_O_RDONLY, 0);
  if (fd < 0) return -1.0;
  const bench::Clock::time_point start = bench::Clock::now();
  for (int pass = 0; pass < PASSES; ++pass) {
    t->lseek(fd, 0, 0);
    for (uint32_t done = 0; done < FILE_BYTES; done += CALL_BYTES) {
      const int n = write ? t->write(fd, block.data(), CALL_BYTES) : t->read(fd, block.data(), CALL_BYTES);
      if (n != static_cast<int>(CALL_BYTES)) return -1.0;
    }
  }
  const double seconds = bench::seconds_since(start);
  t->close(fd);
  return seconds;
}

void BM_TableFile16MB(benchmark::State& state) {
  const bool write = state.range(0) != 0;
  const bool journal_on = state.range(1) != 0;
  for (auto _ : state) {
    const double s = bench::seconds_in_app({folder().root.string(), journal_on},
                                           [write](ndk::u2r_thunk_table* t) { return table_passes(t, write); });
    if (s < 0) {
      state.SkipWithError("the run through the table failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * PASSES * FILE_BYTES);
  state.SetLabel(std::string(write ? "write" : "read") + (journal_on ? ", journal on" : ""));
}
BENCHMARK(BM_TableFile16MB)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->ArgNames({"write", "journal"})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HostFile16MB(benchmark::State& state) {
  const bool write = state.range(0) != 0;
  std::vector<char> block(CALL_BYTES, 'w');
  const int fd = ::open(folder().host_path().c_str(), write ? O_WRONLY : O_RDONLY);
  for (auto _ : state) {
    for (int pass = 0; pass < PASSES; ++pass) {
      ::lseek(fd, 0, SEEK_SET);
      for (uint32_t done = 0; done < FILE_BYTES; done += CALL_BYTES) {
        const ssize_t n = write ? ::write(fd, block.data(), CALL_BYTES) : ::read(fd, block.data(), CALL_BYTES);
        benchmark::DoNotOptimize(n);
      }
    }
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t{state.iterations()} * PASSES * FILE_BYTES);
  state.SetLabel(write ? "write" : "read");
}
BENCHMARK(BM_HostFile16MB)->Arg(0)->Arg(1)->ArgName("write")->Iterations(5)->Unit(benchmark::kMillisecond);

// Round trips: the main user thread posts ping and waits for pong; a partner
// thread waits for ping and posts pong.
double table_ping_pong(ndk::u2r_thunk_table* t) {
  static ndk::u2r_thunk_table* table;
  static ndk::sem_t ping, pong;
  static std::atomic<bool> partner_done;
  table = t;
  partner_done = false;
  if (t->sem_init(&ping, 0, 0) != 0 || t->sem_init(&pong, 0, 0) != 0) return -1.0;
  ndk::pthread_t partner;
  if (t->pthread_create(&partner, nullptr, [](void*) -> void* {
        for (int i = 0; i < PING_PONGS; ++i) {
          table->sem_wait(&ping);
          table->sem_post(&pong);
        }
        partner_done = true;
        return nullptr;
      }, nullptr) != 0) {
    return -1.0;
  }
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < PING_PONGS; ++i) {
    t->sem_post(&ping);
    t->sem_wait(&pong);
  }
  const double seconds = bench::seconds_since(start);
  while (!partner_done) t->sched_yield();
  return seconds;
}

void BM_TableSemaphorePingPong(benchmark::State& state) {
  for (auto _ : state) {
    const double s = bench::seconds_in_app({}, table_ping_pong);
    if (s < 0) {
      state.SkipWithError("the run through the table failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.SetItemsProcessed(int64_t{state.iterations()} * PING_PONGS);
}
BENCHMARK(BM_TableSemaphorePingPong)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HostSemaphorePingPong(benchmark::State& state) {
  ::sem_t ping, pong;
  ::sem_init(&ping, 0, 0);
  ::sem_init(&pong, 0, 0);
  for (auto _ : state) {
    std::thread partner([&] {
      for (int i = 0; i < PING_PONGS; ++i) {
        ::sem_wait(&ping);
        ::sem_post(&pong);
      }
    });
    for (int i = 0; i < PING_PONGS; ++i) {
      ::sem_post(&ping);
      ::sem_wait(&pong);
    }
    partner.join();
  }
  ::sem_destroy(&ping);
  ::sem_destroy(&pong);
  state.SetItemsProcessed(int64_t{state.iterations()} * PING_PONGS);
}
BENCHMARK(BM_HostSemaphorePingPong)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
