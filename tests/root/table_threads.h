// Application threads for root-task tests: bodies run on threads that the
// application creates through the u2r thunk table, so that they have their
// thread-table slots, wait events and devices.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "inc/ndk.h"
#include "thunks/ndk_thunk_defs.h"

namespace ndk::test {

using Body = std::function<void()>;

inline void* run_body(void* body) {
  auto* owned = static_cast<Body*>(body);
  (*owned)();
  delete owned;
  return nullptr;
}

// Starts body on a new application thread that nobody waits for (one that the
// test kills); its task id.
inline pthread_t start_thread(u2r_thunk_table* t, Body body) {
  pthread_t id = 0;
  auto* owned = new Body(std::move(body));
  EXPECT_EQ(t->pthread_create(&id, nullptr, run_body, owned), 0) << "pthread_create";
  return id;
}

// Application threads started through the table, and the wait until all of
// their bodies have returned (a joined thread that has already ended cannot be
// joined any more, so the bodies count themselves out).
class Threads {
 public:
  explicit Threads(u2r_thunk_table* t) : t_(t) {}
  ~Threads() { wait(); }

  // Starts body on a new application thread; its task id (0 when it could not start).
  pthread_t start(Body body) {
    pthread_t id = 0;
    auto* owned = new Body([this, body = std::move(body)] {
      body();
      ++finished_;
    });
    int r = t_->pthread_create(&id, nullptr, run_body, owned);
    EXPECT_EQ(r, 0) << "pthread_create";
    if (r != 0) {
      delete owned;
      return 0;
    }
    ++started_;
    return id;
  }

  void wait() {
    while (finished_.load() != started_) std::this_thread::yield();
  }

 private:
  u2r_thunk_table* t_;
  int started_ = 0;
  std::atomic<int> finished_{0};
};

// The thread-table slot of a task id.
inline uint32_t slot_of(pthread_t task) { return NDK_TASK_THREAD_INDEX(task); }

// Waits until the word reads the value: the hand-shake with a thread that
// registers as a condition waiter or counts itself in.
inline void await_value(const int32_t& word, int32_t value) {
  while (__atomic_load_n(&word, __ATOMIC_ACQUIRE) != value) std::this_thread::yield();
}
inline void await_value(const std::atomic<int>& word, int value) {
  while (word.load() != value) std::this_thread::yield();
}

}  // namespace ndk::test
