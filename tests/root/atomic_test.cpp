// The atomic counters through the u2r thunk table.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "harness/boot.h"
#include "root/root_test_util.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;

constexpr int THREADS = 8;
constexpr int UPDATES = 20000;

ChildResult boot(std::function<void(u2r_thunk_table*)> app) { return test::boot_to_exit(std::move(app)); }

TEST(Atomic, EachCallReturnsTheValueItStored) {
  boot([](u2r_thunk_table* t) {
    atomic_t counter = {5};
    EXPECT_EQ(t->atomic_incr(&counter), 6);
    EXPECT_EQ(t->atomic_decr(&counter), 5);
    counter.counter = INT32_MAX;
    EXPECT_EQ(t->atomic_incr(&counter), INT32_MIN);  // wraps as the processor's addition
    EXPECT_EQ(t->atomic_decr(&counter), INT32_MAX);
    EXPECT_EQ(t->atomic_incr(nullptr), 0);
    EXPECT_EQ(t->atomic_decr(nullptr), 0);
  });
}

// Every update by every thread returns a different value, and together they
// are every value between the start and the end: no update is lost and no two
// calls see the same result (two decrements from 2 never both see 0).
TEST(Atomic, ManyThreadsUpdatingOneCounterGetEveryValueOnce) {
  boot([](u2r_thunk_table* t) {
    for (int direction : {+1, -1}) {
      const int32_t total = THREADS * UPDATES;
      atomic_t counter = {direction > 0 ? 0 : total};
      std::vector<std::vector<int32_t>> results(THREADS);
      std::atomic<int> ready{0};
      std::atomic<bool> go{false};
      {
        test::Threads threads(t);
        for (int i = 0; i < THREADS; ++i) {
          threads.start([t, &counter, &results, &ready, &go, i, direction] {
            results[i].reserve(UPDATES);
            ++ready;
            while (!go.load()) std::this_thread::yield();
            for (int n = 0; n < UPDATES; ++n) {
              results[i].push_back(direction > 0 ? t->atomic_incr(&counter)
                                                 : t->atomic_decr(&counter));
            }
          });
        }
        test::await_value(ready, THREADS);
        go = true;
      }
      EXPECT_EQ(counter.counter, direction > 0 ? total : 0);
      std::vector<bool> seen(total + 1, false);
      int repeats = 0;
      for (const auto& values : results) {
        for (int32_t v : values) {
          ASSERT_GE(v, 0);
          ASSERT_LE(v, total);
          repeats += seen[v] ? 1 : 0;
          seen[v] = true;
        }
      }
      EXPECT_EQ(repeats, 0) << "direction " << direction;
    }
  });
}

}  // namespace
}  // namespace ndk
