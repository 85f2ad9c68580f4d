// Condition variables through the u2r thunk table: attributes, init and
// destroy, the wake-up order by thread-table slot, timed waits, broadcast,
// waiters that leave (killed), and waits that fail before they release the
// mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "root/root_test_util.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;

// Drives the condition variable calls of the thunk table from an application booted in a child,
// and checks the log lines and notes that come back. Signals are not remembered, so tests that
// need a thread to be waiting first watch the waiters counter until it has registered. Many checks
// also read the mutex record, because a wait gives the mutex up and must hold it again on return,
// whether it was woken or timed out.
ChildResult boot(std::function<void(u2r_thunk_table*)> app) { return test::boot_to_exit(std::move(app)); }

using test::count_lines;

TEST(CondAttr, InitStoresTheCookieAndPsharedOnlyTakes0Or1) {
  boot([](u2r_thunk_table* t) {
    pthread_condattr_t attr;
    std::memset(&attr, 0x5A, sizeof attr);
    EXPECT_EQ(t->pthread_condattr_init(nullptr), 34);
    ASSERT_EQ(t->pthread_condattr_init(&attr), 0);
    EXPECT_EQ(attr.cookie, NDK_PTHREAD_CONDATTR_COOKIE);
    // Starts outside the valid values, so the 0 read back must have been written by the call.
    int pshared = 7;
    EXPECT_EQ(t->pthread_condattr_getpshared(&attr, &pshared), 0);
    EXPECT_EQ(pshared, 0);
    EXPECT_EQ(t->pthread_condattr_getpshared(&attr, nullptr), 34);
    EXPECT_EQ(t->pthread_condattr_setpshared(&attr, 2), 34);
    EXPECT_EQ(t->pthread_condattr_setpshared(&attr, -1), 34);
    EXPECT_EQ(t->pthread_condattr_setpshared(&attr, 1), 0);
    EXPECT_EQ(t->pthread_condattr_getpshared(&attr, &pshared), 0);
    EXPECT_EQ(pshared, 1);
    EXPECT_EQ(t->pthread_condattr_destroy(&attr), 0);
    // The cleared cookie is what makes the later calls on this record return 34, a second destroy
    // included.
    EXPECT_EQ(attr.cookie, 0u);
    EXPECT_EQ(t->pthread_condattr_destroy(&attr), 34);
    EXPECT_EQ(t->pthread_condattr_destroy(nullptr), 34);
    EXPECT_EQ(t->pthread_condattr_getpshared(&attr, &pshared), 34);
    EXPECT_EQ(t->pthread_condattr_setpshared(&attr, 0), 34);
  });
}

TEST(Cond, InitAndDestroyCheckTheirRecords) {
  boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    // The static initialiser already stores the cookie, so init refuses the record.
    EXPECT_EQ(t->pthread_cond_init(&c, nullptr), 18);  // already initialised
    EXPECT_EQ(t->pthread_cond_init(nullptr, nullptr), 34);
    EXPECT_EQ(t->pthread_cond_destroy(&c), 0);
    EXPECT_EQ(c.cookie, 0u);
    EXPECT_EQ(t->pthread_cond_destroy(&c), 34);
    EXPECT_EQ(t->pthread_cond_destroy(nullptr), 34);
    EXPECT_EQ(t->pthread_cond_signal(&c), 34);
    EXPECT_EQ(t->pthread_cond_broadcast(&c), 34);
    EXPECT_EQ(t->pthread_cond_signal(nullptr), 34);
    EXPECT_EQ(t->pthread_cond_broadcast(nullptr), 34);
    // An attribute record without its cookie. The refused init leaves the condition without a
    // cookie too, otherwise the init further down would return 18.
    pthread_condattr_t bad = {0, 0};
    EXPECT_EQ(t->pthread_cond_init(&c, &bad), 34);
    pthread_condattr_t attr;
    ASSERT_EQ(t->pthread_condattr_init(&attr), 0);
    // Stale values in both counters show that init resets them and does not rely on a zeroed
    // record.
    c.count.counter = 9;
    c.waiters.counter = 9;
    EXPECT_EQ(t->pthread_cond_init(&c, &attr), 0);
    EXPECT_EQ(c.cookie, NDK_PTHREAD_COND_COOKIE);
    EXPECT_EQ(c.count.counter, 0);
    EXPECT_EQ(c.waiters.counter, 0);
    EXPECT_EQ(t->pthread_cond_signal(&c), 0);
    EXPECT_EQ(t->pthread_cond_broadcast(&c), 0);
    // One signal and one broadcast each add 1, although nobody waits.
    EXPECT_EQ(c.count.counter, 2);

    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    // An all-zero record has no cookie. The wait must find that out before it unlocks the mutex,
    // hence the count of 1 below.
    pthread_cond_t never = {};
    ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
    EXPECT_EQ(t->pthread_cond_wait(&never, &m), 34);
    EXPECT_EQ(t->pthread_cond_wait(nullptr, &m), 34);
    EXPECT_EQ(m.count, 1);  // still held
    EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
  });
}

// A waiter that starts on command and records when it is woken.
struct Waiter {
  // Set by the test thread; the waiter spins on it before it takes the mutex, so the test decides
  // who waits first.
  std::atomic<bool> go{false};
  // Set by the waiter after its wait has returned, while it holds the mutex.
  std::atomic<bool> woken{false};
  pthread_t id = 0;
};

TEST(Cond, ASignalWakesTheWaiterInTheLowestSlotWhateverTheOrderTheyBeganIn) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> release_filler{false};
    Waiter low, high;
    // The returned body keeps a reference to its Waiter, so low and high must outlive the threads.
    auto wait_body = [t, &c, &m](Waiter& w) {
      return [t, &c, &m, &w] {
        while (!w.go.load()) std::this_thread::yield();
        ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
        EXPECT_EQ(t->pthread_cond_wait(&c, &m), 0);
        w.woken = true;
        EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
      };
    };
    // Declared after all that its threads capture, so it is destroyed before them.
    test::Threads threads(t);
    low.id = threads.start(wait_body(low));
    threads.start([&release_filler] {
      while (!release_filler.load()) std::this_thread::yield();
    });
    // Started while the filler still runs, so it cannot get the filler's slot: low is in 3 and
    // high in 5.
    high.id = threads.start(wait_body(high));
    ASSERT_LT(test::slot_of(low.id), test::slot_of(high.id));
    harness::note("slots " + std::to_string(test::slot_of(low.id)) + " " +
                  std::to_string(test::slot_of(high.id)));
    release_filler = true;

    high.go = true;  // the higher slot begins to wait first
    // Low is let go only once high is registered; otherwise the two could register in either order
    // and the test would prove nothing about slots.
    test::await_value(c.waiters.counter, 1);
    low.go = true;
    test::await_value(c.waiters.counter, 2);
    EXPECT_EQ(t->pthread_cond_signal(&c), 0);
    while (!low.woken.load() && !high.woken.load()) std::this_thread::yield();
    EXPECT_TRUE(low.woken.load());
    EXPECT_FALSE(high.woken.load());
    // The woken waiter is already out of the count, and the other is still in it.
    EXPECT_EQ(c.waiters.counter, 1);
    EXPECT_EQ(t->pthread_cond_signal(&c), 0);
    threads.wait();
    EXPECT_TRUE(high.woken.load());
    EXPECT_EQ(c.waiters.counter, 0);
  });
  // Fixed slot numbers: a change in how many slots are taken before the application starts threads
  // shows up here.
  ASSERT_EQ(r.notes, std::vector<std::string>{"slots 3 5"});
  EXPECT_EQ(count_lines(r, "Waiting for INFINITE time"), 2);
}

TEST(Cond, BroadcastWakesEveryWaiter) {
  boot([](u2r_thunk_table* t) {
    constexpr int WAITERS = 6;
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    std::atomic<int> woken{0};
    test::Threads threads(t);
    for (int i = 0; i < WAITERS; ++i) {
      threads.start([t, &c, &m, &woken] {
        ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
        EXPECT_EQ(t->pthread_cond_wait(&c, &m), 0);
        ++woken;
        EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
      });
    }
    // A thread that registered after the broadcast would wait without end, so all six must be
    // counted first.
    test::await_value(c.waiters.counter, WAITERS);
    EXPECT_EQ(t->pthread_cond_broadcast(&c), 0);
    threads.wait();
    EXPECT_EQ(woken.load(), WAITERS);
    EXPECT_EQ(c.waiters.counter, 0);
  });
}

TEST(Cond, ATimedWaitThatRunsOutReturns81HoldingItsMutexAndASignalIsNotRemembered) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    EXPECT_EQ(t->pthread_cond_signal(&c), 0);  // nobody waits: forgotten
    ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
    const uint32_t owner = m.owner;
    timespec one_ms = {0, 1000000};
    // The timespec is an interval from now, unlike the absolute time of POSIX: 1,000,000 ns is
    // logged as 1000us below.
    EXPECT_EQ(t->pthread_cond_timedwait(&c, &m, &one_ms), 81);
    // The same owner and a count of 1 show that the mutex was taken again before the time-out was
    // returned.
    EXPECT_EQ(m.owner, owner);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(c.waiters.counter, 0);
    // Out of the registration: a later signal finds nobody, and the next
    // wait still waits its time.
    EXPECT_EQ(t->pthread_cond_signal(&c), 0);
    EXPECT_EQ(t->pthread_cond_timedwait(&c, &m, &one_ms), 81);
    EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
    EXPECT_EQ(m.owner, 0u);
  });
  EXPECT_EQ(count_lines(r, "Waiting for 1000us"), 2);
  EXPECT_EQ(count_lines(r, "cond_timedwait: Time out!"), 2);
}

TEST(Cond, TheIntervalIsHandedToThePlatformWaitInMicrosecondsRoundedUpAndBelowForever) {
  struct Case {
    timespec interval;
    const char* line;
  };
  // Nanoseconds round up, so 1 ns does not become a wait of 0 and 1,999 ns gives 2 us. The log
  // prints the 32-bit microseconds as signed: 4,294,967,294 is 0xFFFFFFFE and shows as -2. The two
  // longer intervals are cut to that value, because one more, 0xFFFFFFFF, would no longer be a
  // finite wait.
  static const std::vector<Case> cases = {
      {{0, 1}, "Waiting for 1us"},
      {{0, 1999}, "Waiting for 2us"},
      {{2, 500000000}, "Waiting for 2500000us"},
      {{4294, 967294000}, "Waiting for -2us"},  // 4,294,967,294 us: the longest finite wait
      {{5000, 0}, "Waiting for -2us"},
      {{0xFFFFFFFFu, 999999999}, "Waiting for -2us"},
  };
  ChildResult r = boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    for (const Case& k : cases) {
      std::atomic<bool> done{false};
      // One waiter thread for each case, ended before the next case reuses the condition and the
      // mutex.
      test::Threads waiter(t);
      waiter.start([t, &c, &m, &k, &done] {
        ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
        int r = t->pthread_cond_timedwait(&c, &m, &k.interval);
        EXPECT_TRUE(r == 0 || r == 81) << k.line << ": " << r;  // a few microseconds may run out
        EXPECT_EQ(m.count, 1);
        EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
        done = true;
      });
      // Signals until the waiter is through, whether it waited yet or not.
      while (!done.load()) {
        // A single signal sent before the wait began would be lost, and the longest intervals
        // would then hold the test for over an hour.
        EXPECT_EQ(t->pthread_cond_signal(&c), 0);
        std::this_thread::yield();
      }
    }
  });
  // The last three cases share one text, so the count for it is above one.
  for (const Case& k : cases) EXPECT_GE(count_lines(r, k.line), 1) << k.line;
}

TEST(Cond, ATimedWaitWithoutAValidIntervalReturns34StillHoldingTheMutex) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
    // The valid nanoseconds are 0 to 999,999,999: the first two values lie just outside each end,
    // and the third is the lowest 32-bit number.
    const timespec bad[] = {{0, -1}, {0, 1000000000}, {1, INT32_MIN}};
    EXPECT_EQ(t->pthread_cond_timedwait(&c, &m, nullptr), 34);
    for (const timespec& interval : bad) {
      EXPECT_EQ(t->pthread_cond_timedwait(&c, &m, &interval), 34) << interval.tv_nsec;
    }
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(c.waiters.counter, 0);
    EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
  });
  // The refusal comes before the platform wait, which would have logged its interval.
  for (const std::string& line : r.log_texts()) EXPECT_EQ(line.rfind("Waiting for", 0), std::string::npos);
}

TEST(Cond, AWaitWithAMutexTheCallerDoesNotHoldReturnsTheUnlocksNumberUnregistered) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    // The wait hands on the number of the failed unlock: 71 for a mutex that the caller does not
    // hold, 34 for a null one.
    EXPECT_EQ(t->pthread_cond_wait(&c, &m), 71);
    EXPECT_EQ(t->pthread_cond_wait(&c, nullptr), 34);
    EXPECT_EQ(c.waiters.counter, 0);
    EXPECT_EQ(t->pthread_cond_destroy(&c), 0);
  });
  EXPECT_EQ(count_lines(r, "cond_timedwait: Failed to unlock mutex 71"), 1);
  EXPECT_EQ(count_lines(r, "cond_timedwait: Failed to unlock mutex 34"), 1);
  // The 34 for the null mutex must come from the unlock and not from the check of the condition's
  // cookie, which returns the same number.
  EXPECT_EQ(count_lines(r, "cond_timedwait: pthread_cond_t not initialized"), 0);
}

TEST(Cond, AKilledWaiterLeavesLikeOneThatTimedOut) {
  boot([](u2r_thunk_table* t) {
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    pthread_t doomed = test::start_thread(t, [t, &c, &m] {
      ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
      t->pthread_cond_wait(&c, &m);
      ADD_FAILURE() << "a killed waiter woke";
    });
    test::await_value(c.waiters.counter, 1);
    EXPECT_EQ(t->pthread_kill(doomed, 9), 0);
    // Read straight after the kill: the registration has to be gone by the time pthread_kill
    // returns, since the dead thread cannot take itself out.
    EXPECT_EQ(c.waiters.counter, 0);
    EXPECT_EQ(t->pthread_cond_destroy(&c), 0);
    // The slot and the mutex serve the next thread.
    ASSERT_EQ(t->pthread_cond_init(&c, nullptr), 0);
    std::atomic<bool> woken{false};
    test::Threads next(t);
    pthread_t id = next.start([t, &c, &m, &woken] {
      // Succeeds only because the killed waiter had released the mutex for its wait and did not
      // take it back.
      ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
      EXPECT_EQ(t->pthread_cond_wait(&c, &m), 0);
      woken = true;
      EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
    });
    // The new thread gets the dead one's slot, so a registration left behind there would disturb
    // its wait.
    EXPECT_EQ(test::slot_of(id), test::slot_of(doomed));
    test::await_value(c.waiters.counter, 1);
    EXPECT_EQ(t->pthread_cond_signal(&c), 0);
    next.wait();
    EXPECT_TRUE(woken.load());
  });
}

}  // namespace
}  // namespace ndk
