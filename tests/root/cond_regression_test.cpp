// Condition waits: the faults that were mended, and a bounded stress of many
// threads on one mutex and condition variable.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "harness/boot.h"
#include "root/root_test_util.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/device.h"
#include "platform/sim/journal.h"
#include "platform/usyslib.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;

ChildResult boot(std::function<void(u2r_thunk_table*)> app) { return test::boot_to_exit(std::move(app)); }

using test::count_lines;

TEST(CondRegression, AWaitByAThreadOutsideTheThreadTableFailsBeforeItReleasesTheMutex) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    const uint32_t log_handle = *t->USYSLIB_TlsGetAddr(IDX_THREAD_USERCTRL_FD);
    pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    // A thread that the root task did not create (as Thread 1 is), logging
    // through the application's user control handle.
    std::thread outsider([&] {
      *t->USYSLIB_TlsGetAddr(IDX_THREAD_USERCTRL_FD) = log_handle;
      ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
      const uint32_t owner = m.owner;
      EXPECT_EQ(t->pthread_cond_wait(&c, &m), 34);
      timespec one_ms = {0, 1000000};
      EXPECT_EQ(t->pthread_cond_timedwait(&c, &m, &one_ms), 34);
      EXPECT_EQ(m.owner, owner);
      EXPECT_EQ(m.count, 1);
      EXPECT_EQ(c.waiters.counter, 0);
      EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
    });
    outsider.join();
  });
  EXPECT_EQ(count_lines(r, "_thread_block: Failed to look up thread"), 2);
  EXPECT_EQ(count_lines(r, "cond_timedwait: Error 34!"), 2);
}

// A device that hands every log line of the threads that log through it to
// the test, on the logging thread, inside its log call.
constexpr const char* LOG_GATE = "/dev/logGate";

void install_log_gate(std::function<void(const std::string&)> hook) {
  auto gate = std::make_shared<sim::Device>(LOG_GATE);
  gate->add({USERCTRL_FN_LOG, "Log", 6, {sim::in_buffer(0)}, [hook](sim::Call& c) -> int32_t {
               const char* text = c.buffer_as<char>(0);
               hook(std::string(text, strnlen(text, c.buffers[0].length)));
               return 0;
             }});
  sim::register_device(gate);
}

void log_through_gate(u2r_thunk_table* t) {
  *t->USYSLIB_TlsGetAddr(IDX_THREAD_USERCTRL_FD) =
      static_cast<uint32_t>(usys::USYSLIB_open(LOG_GATE, 0, 0));
}

bool gate_line(const sim::JournalEntry& e, const std::string& text) {
  return e.device == LOG_GATE && !e.in.empty() && e.in[0].bytes.rfind(text, 0) == 0;
}

// The waiter's time runs out while another thread holds the registrations'
// lock and signals: the signal takes the waiter out of its registration, so
// the waiter must return 0, or the signal is lost.
TEST(CondRegression, ATimedWaiterThatASignalRemovedBeforeItsTimeOutWasSeenReturns0) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    static pthread_cond_t c = NDK_PTHREAD_COND_INITIALIZER;
    static pthread_cond_t other = NDK_PTHREAD_COND_INITIALIZER;
    static pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    static std::atomic<bool> holder_inside{false};
    install_log_gate([t](const std::string& text) {
      if (text == "Waiting for 0us") {
        // The waiter, registered: it goes on once the holder has the lock.
        while (!holder_inside.load()) std::this_thread::yield();
      } else if (text == "root_pthread_mutex_unlock: Mutex can not be NULL") {
        // The holder, inside the registrations' lock (its own wait failing).
        holder_inside = true;
        // The waiter's line is journalled as its log call returns; its wait of
        // 0 us then runs out at once and it waits for the lock held here.
        EXPECT_TRUE(sim::journal().wait_for(
            [](const sim::JournalEntry& e) { return gate_line(e, "Waiting for 0us"); }, 10000));
        EXPECT_EQ(t->pthread_cond_signal(&c), 0);
      }
    });
    test::Threads threads(t);
    threads.start([t] {
      log_through_gate(t);
      ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
      timespec none = {0, 0};
      EXPECT_EQ(t->pthread_cond_timedwait(&c, &m, &none), 0);
      EXPECT_EQ(m.count, 1);
      EXPECT_EQ(t->pthread_mutex_unlock(&m), 0);
    });
    threads.start([t] {
      log_through_gate(t);
      test::await_value(c.waiters.counter, 1);
      timespec none = {0, 0};
      EXPECT_EQ(t->pthread_cond_timedwait(&other, nullptr, &none), 34);
    });
    threads.wait();
    EXPECT_EQ(c.waiters.counter, 0);
    EXPECT_EQ(other.waiters.counter, 0);
  });
}

// Threads take turns in a ring: each waits until the shared turn names it,
// counts, passes the turn on and wakes everyone; producers and consumers pass
// tokens with single signals. A lost wake-up stops the ring (the boot's
// time-out ends the test); a wrong count shows a wake-up without the mutex.
TEST(CondStress, ManyThreadsOnOneMutexAndConditionVariableCountRightAndLoseNoWakeUp) {
  boot([](u2r_thunk_table* t) {
    constexpr int RING = 6;
    constexpr int TURNS = 150;
    static pthread_cond_t turn_changed = NDK_PTHREAD_COND_INITIALIZER;
    static pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    static int32_t turn = 0;   // under m
    static int32_t counted = 0;
    {
      test::Threads ring(t);
      for (int me = 0; me < RING; ++me) {
        ring.start([t, me] {
          for (int round = 0; round < TURNS; ++round) {
            ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
            while (turn % RING != me) ASSERT_EQ(t->pthread_cond_wait(&turn_changed, &m), 0);
            ++counted;
            ++turn;
            EXPECT_EQ(t->pthread_cond_broadcast(&turn_changed), 0);
            ASSERT_EQ(t->pthread_mutex_unlock(&m), 0);
          }
        });
      }
    }
    EXPECT_EQ(counted, RING * TURNS);
    EXPECT_EQ(turn_changed.waiters.counter, 0);

    constexpr int PAIRS = 4;
    constexpr int TOKENS = 500;
    static pthread_cond_t token_ready = NDK_PTHREAD_COND_INITIALIZER;
    static int32_t tokens = 0;  // under m
    static int32_t consumed = 0;
    {
      test::Threads pairs(t);
      for (int i = 0; i < PAIRS; ++i) {
        pairs.start([t] {
          for (int n = 0; n < TOKENS; ++n) {
            ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
            while (tokens == 0) ASSERT_EQ(t->pthread_cond_wait(&token_ready, &m), 0);
            --tokens;
            ++consumed;
            ASSERT_EQ(t->pthread_mutex_unlock(&m), 0);
          }
        });
        pairs.start([t] {
          for (int n = 0; n < TOKENS; ++n) {
            ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
            ++tokens;
            ASSERT_EQ(t->pthread_mutex_unlock(&m), 0);
            EXPECT_EQ(t->pthread_cond_signal(&token_ready), 0);  // outside the mutex
          }
        });
      }
    }
    EXPECT_EQ(consumed, PAIRS * TOKENS);
    EXPECT_EQ(tokens, 0);
    EXPECT_EQ(token_ready.waiters.counter, 0);
  });
}

}  // namespace
}  // namespace ndk
