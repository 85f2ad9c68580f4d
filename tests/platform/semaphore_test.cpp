// Contract of the semaphore device: counts, waits and their ends, names and
// their life, handles and result words.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness/child.h"
#include "inc/DDISemaphore.h"
#include "platform/sim/semaphore.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {

// Put into output words before a call; if it is still there afterwards, the device did not write
// the word.
constexpr uint32_t UNWRITTEN = 0xDEADBEEF;
constexpr int32_t CREATE = NDK_O_CREAT;
constexpr int32_t EXCLUSIVE = NDK_O_EXCL;


// The device's functions as the root task sends them; each answers the result
// word (and checks that the call was delivered).
struct SemDevice {
  // Opened as the object is constructed, so each test installs the device first.
  int32_t fd = USYSLIB_open(SEM_DEVICE_NAME, 0, 0);

  // Shared path of the functions that take nothing but a handle. The call's own answer says only
  // whether it was delivered; the outcome is in the result word.
  uint32_t by_handle(uint32_t fn, uint32_t handle) const {
    uint32_t result = UNWRITTEN;
    EXPECT_EQ(usys_call_fcn_2(fn, fd, handle, &result), 0);
    return result;
  }
  // Sends the start value as a 4-byte input and takes the handle as a 4-byte output. The result is
  // not checked here, so that tests can also provoke refusals.
  uint32_t init(uint32_t value, uint32_t* handle) const {
    uint32_t result = UNWRITTEN;
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_INIT, fd, &value, 4, handle, 4, &result), 0);
    return result;
  }
  // For tests that need a working unnamed semaphore: a refusal is reported as a failure here.
  uint32_t make(uint32_t value) const {
    uint32_t handle = 0;
    EXPECT_EQ(init(value, &handle), SEM_RESULT_OK);
    return handle;
  }
  uint32_t destroy(uint32_t h) const { return by_handle(SEM_FN_INT_DESTROY, h); }
  uint32_t wait(uint32_t h) const { return by_handle(SEM_FN_INT_WAIT, h); }
  uint32_t trywait(uint32_t h) const { return by_handle(SEM_FN_INT_TRYWAIT, h); }
  uint32_t post(uint32_t h) const { return by_handle(SEM_FN_INT_POST, h); }
  uint32_t close(uint32_t h) const { return by_handle(SEM_FN_INT_CLOSE, h); }
  // The handle and the time travel as two separate inputs of 4 and 8 bytes, so the milliseconds
  // keep their full 64 bits.
  uint32_t timedwait(uint32_t handle, uint64_t milliseconds) const {
    uint32_t result = UNWRITTEN;
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_TIMEDWAIT, fd, &handle, 4, &milliseconds, 8, &result), 0);
    return result;
  }
  // The result word; *reason gets the fourth buffer's word.
  uint32_t open(const char* name, int32_t flags, uint32_t value, uint32_t* handle,
                uint32_t* reason = nullptr) const {
    // Three 32-bit words, flags, mode and value, which make up the 12 bytes sent below.
    ndk::SemOpenParam_t param{flags, 0644, value};
    uint32_t result = UNWRITTEN;
    // The name's length includes its terminator, so "/lock" is sent as 6 bytes. Without a reason
    // pointer the fourth buffer is null with length 0.
    EXPECT_EQ(usys_call_fcn_15(SEM_FN_INT_OPEN, fd, const_cast<char*>(name),
                               static_cast<uint32_t>(std::strlen(name) + 1), &param, 12, handle, 4,
                               &result, reason, reason != nullptr ? 4 : 0),
              0);
    return result;
  }
  uint32_t open_new(const char* name, uint32_t value) const {
    uint32_t handle = 0;
    EXPECT_EQ(open(name, CREATE, value, &handle), SEM_RESULT_OK);
    return handle;
  }
  // The reason of a failed open.
  uint32_t open_fails(const char* name, int32_t flags, uint32_t value) const {
    // Both words start out as the marker: the reason must be replaced, while the handle must
    // survive the failed open.
    uint32_t handle = UNWRITTEN, reason = UNWRITTEN;
    EXPECT_EQ(open(name, flags, value, &handle, &reason), SEM_RESULT_OPEN_FAILED);
    EXPECT_EQ(handle, UNWRITTEN);
    return reason;
  }
  // The device reports which semaphore the name stood for, so callers can compare it with the
  // handle they opened.
  uint32_t unlink(const char* name, uint32_t* handle) const {
    uint32_t result = UNWRITTEN;
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_UNLINK, fd, const_cast<char*>(name),
                              static_cast<uint32_t>(std::strlen(name) + 1), handle, 4, &result),
              0);
    return result;
  }
};

// A thread that makes one blocking call; its answer is ready once joined.
class Waiter {
 public:
  template <class Call>
  explicit Waiter(Call call) : thread_([this, call] { answer_ = call(); }) {}
  // The join makes the thread's write to answer_ visible here. Call it exactly once: a second join
  // would throw, and destroying a Waiter that was not joined ends the program.
  uint32_t answer() {
    thread_.join();
    return answer_;
  }

 private:
  // Declared before thread_ because members are initialised in this order; otherwise the marker
  // could overwrite an answer the thread had already stored.
  uint32_t answer_ = UNWRITTEN;
  std::thread thread_;
};

// Waits until exactly count threads stand in line. Without it a post or destroy could run before
// the other thread has begun to wait, and the test would check a different case.
void wait_for_waiters(uint32_t handle, int count) {
  while (sim::semaphore_waiters(handle) != count) std::this_thread::yield();
}

}  // namespace

TEST(Semaphores, CountsTakeAndGiveUnitsAndHandlesAreNeverZeroMinusOneOrReused) {
  ChildResult r = run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    // Of the two units one goes to trywait and one to the 0 ms wait; after that the same two calls
    // fail, each with its own result word.
    uint32_t h = dev.make(2);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.timedwait(h, 0), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);
    EXPECT_EQ(dev.timedwait(h, 0), SEM_RESULT_TIMED_OUT);  // 0 ms tries once
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.wait(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.wait(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);

    // Collects every handle given out, beginning with the one about to be destroyed, so that a
    // reused number shows up.
    std::set<uint32_t> seen{h};
    EXPECT_EQ(dev.destroy(h), SEM_RESULT_OK);
    // A destroyed handle, the two reserved values and a number that was not given out all get the
    // same answer.
    for (uint32_t gone : {h, 0u, 0xFFFFFFFFu, 12345u}) {
      EXPECT_EQ(dev.post(gone), SEM_RESULT_NO_SUCH);
      EXPECT_EQ(dev.trywait(gone), SEM_RESULT_NO_SUCH);
      EXPECT_EQ(dev.timedwait(gone, 5), SEM_RESULT_NO_SUCH);
      EXPECT_EQ(dev.destroy(gone), SEM_RESULT_NO_SUCH);
    }
    for (int i = 0; i < 4; ++i) {
      uint32_t next = dev.make(0);
      EXPECT_NE(next, 0u);
      EXPECT_NE(next, 0xFFFFFFFFu);
      // insert reports false in second when the handle was in the set already, that is, when it
      // was reused.
      EXPECT_TRUE(seen.insert(next).second) << next;
      EXPECT_EQ(dev.destroy(next), SEM_RESULT_OK);
    }
  });
  expect_returned(r);
  auto inits = r.calls(SEM_DEVICE_NAME, SEM_FN_INT_INIT);
  // One from the first semaphore and four from the loop.
  ASSERT_EQ(inits.size(), 5u);
  EXPECT_EQ(inits[0].shape, 7);
  ASSERT_EQ(inits[0].in.size(), 1u);
  // The start value 2 as a little-endian word. The explicit length is needed because the text
  // would otherwise end at its first zero byte.
  EXPECT_EQ(inits[0].in[0].bytes, std::string("\2\0\0\0", 4));
  ASSERT_EQ(inits[0].out.size(), 2u);  // the handle and the result word
  EXPECT_EQ(inits[0].out[0].length, 4u);
  EXPECT_EQ(inits[0].out[1].source, sim::BufferSource::Result);
  EXPECT_EQ(inits[0].out[1].bytes, std::string(4, '\0'));
  auto timed = r.calls(SEM_DEVICE_NAME, SEM_FN_INT_TIMEDWAIT);
  ASSERT_FALSE(timed.empty());
  ASSERT_EQ(timed[0].in.size(), 2u);
  EXPECT_EQ(timed[0].in[1].bytes, std::string(8, '\0'));
}

TEST(Semaphores, TheCountHasAMaximum) {
  expect_returned(run_in_child([] {
    sim::install_semaphore({.max_value = 2});
    SemDevice dev;
    uint32_t handle = UNWRITTEN;
    // 3 is above the maximum of 2, so no semaphore is made, and the same holds for the named open
    // below.
    EXPECT_EQ(dev.init(3, &handle), SEM_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(handle, UNWRITTEN);
    EXPECT_EQ(dev.open_fails("/big", CREATE, 3), SEM_RESULT_BAD_ARGUMENT);
    uint32_t h = dev.make(1);
    // The count goes from 1 to 2, the maximum, so the next two posts are refused whether they come
    // through the device or from the system side.
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.post(h), SEM_RESULT_OVERFLOW);
    EXPECT_FALSE(sim::semaphore_post(h));
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);
    EXPECT_TRUE(sim::semaphore_post(h));
    // The count is 2 again, from 2 - 1 + 1. Two takes succeed and a third does not, which shows
    // that the refused posts added nothing.
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);
  }));
}

TEST(Semaphores, TheDeviceHoldsALimitedNumberOfSemaphores) {
  expect_returned(run_in_child([] {
    sim::install_semaphore({.max_semaphores = 2});
    SemDevice dev;
    uint32_t a = dev.make(0);
    // Named and unnamed semaphores share one limit, so this one fills the second and last place.
    dev.open_new("/named", 0);
    uint32_t handle = UNWRITTEN;
    EXPECT_EQ(dev.init(0, &handle), SEM_RESULT_NO_SPACE);
    EXPECT_EQ(dev.open_fails("/other", CREATE, 0), SEM_RESULT_NO_SPACE);
    EXPECT_EQ(dev.destroy(a), SEM_RESULT_OK);
    // The destroy above gave back a place, which is enough for a new semaphore.
    EXPECT_EQ(dev.init(0, &handle), SEM_RESULT_OK);
  }));
}

TEST(Semaphores, APostEndsAWaitAndHandsItsUnitToTheWaiter) {
  expect_returned(run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    uint32_t h = dev.make(0);
    // The lambda refers to dev and h of this frame, so the waiter has to be joined through
    // answer() before the frame ends.
    Waiter waiter([&] { return dev.wait(h); });
    wait_for_waiters(h, 1);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);  // the waiter is first in line
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(waiter.answer(), SEM_RESULT_OK);
    EXPECT_EQ(sim::semaphore_waiters(h), 0);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);  // the unit went to the waiter
  }));
}

TEST(Semaphores, PostsWakeWaitersInTheOrderTheyCame) {
  expect_returned(run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    uint32_t h = dev.make(0);
    // Guards woken, which the three waiters append to; woken_count is atomic so that the posting
    // thread can poll it without the lock.
    std::mutex lock;
    std::vector<int> woken;
    std::atomic<int> woken_count{0};
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 3; ++i) {
      // i is captured by value, since the loop goes on changing it while the thread runs.
      waiters.push_back(std::make_unique<Waiter>([&, i] {
        uint32_t answer = dev.wait(h);
        std::lock_guard<std::mutex> g(lock);
        woken.push_back(i);
        ++woken_count;
        return answer;
      }));
      // The next waiter starts only when this one is in line, which fixes the order of arrival as
      // 0, 1, 2.
      wait_for_waiters(h, i + 1);
    }
    for (int i = 1; i <= 3; ++i) {
      // Only one post is outstanding at a time. With three at once the woken threads would race
      // for the lock, and woken would no longer show the order of waking.
      EXPECT_TRUE(sim::semaphore_post(h));
      while (woken_count.load() != i) std::this_thread::yield();
    }
    // Joins the threads, after which woken can be read without the lock.
    for (auto& w : waiters) EXPECT_EQ(w->answer(), SEM_RESULT_OK);
    EXPECT_EQ(woken, (std::vector<int>{0, 1, 2}));
  }));
}

TEST(Semaphores, TimedWaitsRunOutOrEndWithAPost) {
  ChildResult r = run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    uint32_t h = dev.make(0);
    EXPECT_EQ(dev.timedwait(h, 20), SEM_RESULT_TIMED_OUT);
    EXPECT_EQ(sim::semaphore_waiters(h), 0);  // the timed-out waiter left the line
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);  // nobody took that unit
    // Times from a minute to beyond 32 bits of milliseconds wait until the post.
    for (uint64_t ms : {uint64_t{60000}, uint64_t{1} << 32, ~uint64_t{0}}) {
      // If the time were cut to 32 bits, 2^32 ms would become 0 and the wait would time out at
      // once instead of showing up in line.
      Waiter waiter([&] { return dev.timedwait(h, ms); });
      wait_for_waiters(h, 1);
      EXPECT_TRUE(sim::semaphore_post(h));
      EXPECT_EQ(waiter.answer(), SEM_RESULT_OK) << ms;
    }
    // Buffers of the wrong size.
    uint32_t handle = h, result = UNWRITTEN;
    uint64_t ms = 5;
    // The time is sent as 4 bytes instead of 8. The call is still delivered, so it answers 0 and
    // the refusal is in the result word.
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_TIMEDWAIT, dev.fd, &handle, 4, &ms, 4, &result), 0);
    EXPECT_EQ(result, SEM_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_TIMEDWAIT, dev.fd, nullptr, 4, &ms, 8, &result), 0);
    EXPECT_EQ(result, SEM_RESULT_BAD_ARGUMENT);
  });
  expect_returned(r);
  auto timed = r.calls(SEM_DEVICE_NAME, SEM_FN_INT_TIMEDWAIT);
  ASSERT_GE(timed.size(), 3u);
  // Entry 0 is the 20 ms wait, entry 1 the minute and entry 2 the wait of 2^32 ms, whose only set
  // bit is the lowest one of the fifth byte.
  EXPECT_EQ(timed[2].in[1].bytes, std::string("\0\0\0\0\1\0\0\0", 8));  // 2^32 ms, little-endian
}

TEST(Semaphores, ASystemSidePostReachesAWaiter) {
  expect_returned(run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    uint32_t h = dev.make(0);
    Waiter waiter([&] { return dev.wait(h); });
    wait_for_waiters(h, 1);
    bool posted = false;
    // The thread is joined on the same line, so posted has its final value before it is read.
    std::thread([&] { posted = sim::semaphore_post(h); }).join();  // a device's own thread
    EXPECT_TRUE(posted);
    EXPECT_EQ(waiter.answer(), SEM_RESULT_OK);
    // The offset is far beyond the one handle made here, so the post finds no semaphore and
    // answers false.
    EXPECT_FALSE(sim::semaphore_post(h + 1000));
  }));
}

TEST(Semaphores, DestroyWakesItsWaitersWithAnError) {
  expect_returned(run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    uint32_t h = dev.make(0);
    Waiter first([&] { return dev.wait(h); });
    wait_for_waiters(h, 1);
    // A minute is long enough that the answer below comes from the destroy and not from the time
    // running out.
    Waiter second([&] { return dev.timedwait(h, 60000); });
    wait_for_waiters(h, 2);
    EXPECT_EQ(dev.destroy(h), SEM_RESULT_OK);
    EXPECT_EQ(first.answer(), SEM_RESULT_DESTROYED);
    EXPECT_EQ(second.answer(), SEM_RESULT_DESTROYED);
    // The waiters were told that the semaphore was destroyed; a call that comes later finds no
    // semaphore at all.
    EXPECT_EQ(dev.wait(h), SEM_RESULT_NO_SUCH);
  }));
}

TEST(Semaphores, AKillEndsAWaitAndThePostIsNotLost) {
  expect_returned(run_in_child([] {
    posix_open();
    sim::install_semaphore();
    // These are static so that the thread function can use them without captures. They are
    // initialised when control gets here, after the device has been installed.
    static SemDevice dev;
    static uint32_t h = dev.make(0);
    static std::atomic<int> after_wait{0};
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      dev.wait(h);
      after_wait = 1;  // must never run
      return nullptr;
    }, nullptr);
    wait_for_waiters(h, 1);
    EXPECT_EQ(pthread_kill(t, 9), 0);
    // Checked without polling: when pthread_kill returns, the killed thread must already have left
    // the line.
    EXPECT_EQ(sim::semaphore_waiters(h), 0);
    // If the dead thread were still in line, this unit would be handed to it and the trywait below
    // would find nothing.
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);
    EXPECT_EQ(after_wait.load(), 0);
  }));
}

TEST(NamedSemaphores, OpeningANameThatIsOpenGivesTheSameHandle) {
  ChildResult r = run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    uint32_t h = dev.open_new("/lock", 1);
    uint32_t again = 0;
    EXPECT_EQ(dev.open("/lock", 0, 0, &again), SEM_RESULT_OK);
    EXPECT_EQ(again, h);
    EXPECT_EQ(dev.open("/lock", CREATE, 5, &again), SEM_RESULT_OK);  // the value is not looked at
    EXPECT_EQ(again, h);
    EXPECT_EQ(dev.open_fails("/lock", CREATE | EXCLUSIVE, 0), SEM_RESULT_EXISTS);
    EXPECT_EQ(dev.open_fails("/none", 0, 0), SEM_RESULT_NO_SUCH);
    // EXCLUSIVE without CREATE makes nothing, so a missing name is still reported as missing.
    EXPECT_EQ(dev.open_fails("/none", EXCLUSIVE, 0), SEM_RESULT_NO_SUCH);
    uint32_t other = 0;
    EXPECT_EQ(dev.open("/other", CREATE | EXCLUSIVE, 0, &other), SEM_RESULT_OK);
    EXPECT_NE(other, h);
    // One unit and no more: the count is still the 1 from the first open, not the 5 passed by the
    // later one.
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);
    EXPECT_EQ(dev.destroy(h), SEM_RESULT_BAD_ARGUMENT);  // named ones are closed, not destroyed
    uint32_t unnamed = dev.make(0);
    EXPECT_EQ(dev.close(unnamed), SEM_RESULT_BAD_ARGUMENT);
  });
  expect_returned(r);
  auto opens = r.calls(SEM_DEVICE_NAME, SEM_FN_INT_OPEN);
  ASSERT_GE(opens.size(), 4u);
  EXPECT_EQ(opens[0].shape, 15);
  ASSERT_EQ(opens[0].in.size(), 2u);
  // The terminator is part of the name as sent, hence 6 bytes.
  EXPECT_EQ(opens[0].in[0].bytes, std::string("/lock\0", 6));
  // Three little-endian words: the flag 0x200, the mode 0644, which is 0x1A4, and the start value
  // 1.
  EXPECT_EQ(opens[0].in[1].bytes, std::string("\0\2\0\0\xa4\1\0\0\1\0\0\0", 12));
  ASSERT_EQ(opens[3].out.size(), 3u);  // handle, result word, reason
  // Entry 3 is the exclusive open that failed. Its result word is all ones, and only the reason
  // after it, 4, tells that the name exists.
  EXPECT_EQ(opens[3].out[1].bytes, std::string(4, '\xff'));
  EXPECT_EQ(opens[3].out[2].bytes, std::string("\4\0\0\0", 4));
}

TEST(NamedSemaphores, ASemaphoreEndsWhenUnlinkedAndItsLastOpenClosed) {
  expect_returned(run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    // The opens are counted: this and the next make two, the two closes below bring them to none,
    // and a third close is refused.
    uint32_t h = dev.open_new("/s", 0);
    uint32_t again = 0;
    EXPECT_EQ(dev.open("/s", 0, 0, &again), SEM_RESULT_OK);  // two opens
    // Closed to no opens without an unlink, it lives on with its count.
    EXPECT_EQ(dev.post(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.close(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.close(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.close(h), SEM_RESULT_BAD_ARGUMENT);  // not open any more
    EXPECT_EQ(dev.open("/s", 0, 0, &again), SEM_RESULT_OK);
    EXPECT_EQ(again, h);
    EXPECT_EQ(dev.open("/s", 0, 0, &again), SEM_RESULT_OK);
    // The unit posted before the closes is still there, so the count outlived the time without
    // opens.
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_OK);

    uint32_t unlinked = 0;
    // There are two opens again, so the unlink takes away only the name; the semaphore stays
    // usable through its handle.
    EXPECT_EQ(dev.unlink("/s", &unlinked), SEM_RESULT_OK);
    EXPECT_EQ(unlinked, h);
    EXPECT_EQ(dev.unlink("/s", &unlinked), SEM_RESULT_NO_SUCH);  // the name went at once
    EXPECT_EQ(dev.open_fails("/s", 0, 0), SEM_RESULT_NO_SUCH);
    // The name is free again and gives a separate semaphore while the old one is still open.
    uint32_t fresh = dev.open_new("/s", 0);
    EXPECT_NE(fresh, h);
    EXPECT_EQ(dev.close(h), SEM_RESULT_OK);
    EXPECT_EQ(dev.trywait(h), SEM_RESULT_WOULD_BLOCK);  // one open left: it is still there
    Waiter waiter([&] { return dev.wait(h); });
    wait_for_waiters(h, 1);
    EXPECT_EQ(dev.close(h), SEM_RESULT_OK);  // the last one: the semaphore ends
    EXPECT_EQ(waiter.answer(), SEM_RESULT_DESTROYED);
    EXPECT_EQ(dev.post(h), SEM_RESULT_NO_SUCH);
    // The answer differs from that of the surplus close further up: there the semaphore still
    // existed, here it is gone.
    EXPECT_EQ(dev.close(h), SEM_RESULT_NO_SUCH);
    EXPECT_EQ(dev.post(fresh), SEM_RESULT_OK);  // the new one is untouched

    // Unlinked while not open, it ends at once.
    uint32_t idle = dev.open_new("/idle", 0);
    EXPECT_EQ(dev.close(idle), SEM_RESULT_OK);
    // No open is left to keep it alive, so the semaphore goes together with its name.
    EXPECT_EQ(dev.unlink("/idle", &unlinked), SEM_RESULT_OK);
    EXPECT_EQ(dev.post(idle), SEM_RESULT_NO_SUCH);
  }));
}

TEST(NamedSemaphores, BadNamesAndBuffersAreRefused) {
  expect_returned(run_in_child([] {
    sim::install_semaphore();
    SemDevice dev;
    // This name exists so that a device which stopped at the inner terminator of "/x\0y" would
    // find a semaphore and fail the test.
    dev.open_new("/x", 0);
    std::string too_long(SEM_DEVICE_NAME_MAX, 'n');
    too_long[SEM_DEVICE_NAME_MAX - 1] = '\0';
    // The longest name allowed has SEM_DEVICE_NAME_MAX - 1 characters, as the limit counts the
    // terminator too.
    std::string longest = too_long.substr(0, SEM_DEVICE_NAME_MAX - 1);
    EXPECT_NE(dev.open_new(longest.c_str(), 0), 0u);
    // The terminator becomes a letter and a new one is added, which makes SEM_DEVICE_NAME_MAX + 1
    // bytes, one over the limit.
    too_long.back() = 'n';
    too_long.push_back('\0');
    // The length is kept apart from the name so that a case can send one that does not match the
    // text.
    struct Case {
      const char* what;
      const char* name;
      uint32_t length;
    };
    const Case cases[] = {
        {"null name", nullptr, 3},
        {"no length", "/x", 0},
        {"empty name", "", 1},
        {"no terminator", "/xy", 3},
        {"terminator inside", "/x\0y", 5},
        {"too long", too_long.c_str(), static_cast<uint32_t>(too_long.size())},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ndk::SemOpenParam_t param{CREATE, 0, 0};
      // Fresh markers for each case, so that no word left by the previous one can pass for an
      // answer.
      uint32_t handle = UNWRITTEN, result = UNWRITTEN, reason = UNWRITTEN;
      char* name = const_cast<char*>(c.name);
      EXPECT_EQ(usys_call_fcn_15(SEM_FN_INT_OPEN, dev.fd, name, c.length, &param, 12, &handle, 4,
                                 &result, &reason, 4),
                0);
      EXPECT_EQ(result, SEM_RESULT_OPEN_FAILED);
      EXPECT_EQ(reason, SEM_RESULT_BAD_ARGUMENT);
      EXPECT_EQ(handle, UNWRITTEN);
      // Unlink has no reason word and puts the cause straight into the result, where open answers
      // OPEN_FAILED and gives the cause separately.
      EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_UNLINK, dev.fd, name, c.length, &handle, 4, &result), 0);
      EXPECT_EQ(result, SEM_RESULT_BAD_ARGUMENT);
    }
    // The parameter record and the handle word must be whole.
    ndk::SemOpenParam_t param{CREATE, 0, 0};
    uint32_t handle = UNWRITTEN, result = UNWRITTEN;
    // Only 8 of the record's 12 bytes are sent, which leaves out the start value.
    EXPECT_EQ(usys_call_fcn_15(SEM_FN_INT_OPEN, dev.fd, const_cast<char*>("/y"), 3, &param, 8,
                               &handle, 4, &result, nullptr, 0), 0);
    EXPECT_EQ(result, SEM_RESULT_OPEN_FAILED);
    // The record is whole this time, but there is nowhere to put the handle. An open that nobody
    // could close must not be made.
    EXPECT_EQ(usys_call_fcn_15(SEM_FN_INT_OPEN, dev.fd, const_cast<char*>("/y"), 3, &param, 12,
                               nullptr, 4, &result, nullptr, 0), 0);
    EXPECT_EQ(result, SEM_RESULT_OPEN_FAILED);
    uint32_t value = 0;
    // Two bytes cannot hold a handle; the check further down that the word still has its marker
    // shows that no half was written.
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_INIT, dev.fd, &value, 4, &handle, 2, &result), 0);
    EXPECT_EQ(result, SEM_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_INIT, dev.fd, &value, 4, nullptr, 4, &result), 0);
    EXPECT_EQ(result, SEM_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(handle, UNWRITTEN);
    EXPECT_EQ(dev.open_fails("/y", 0, 0), SEM_RESULT_NO_SUCH);  // none of them made "/y"
    // Without a result word the device does nothing and says so in the call's answer.
    EXPECT_EQ(usys_call_fcn_7(SEM_FN_INT_INIT, dev.fd, &value, 4, &handle, 4, nullptr),
              static_cast<int32_t>(SEM_RESULT_BAD_ARGUMENT));
    EXPECT_EQ(handle, UNWRITTEN);
  }));
}

}  // namespace usys
