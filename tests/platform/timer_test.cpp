// Contract of the timer device "/dev/ndkTimer": configured queues and timer
// messages, replacing and cancelling timers, UTC and local time, sleeps, ticks,
// and calls it refuses.
#include "platform/sim/timer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "harness/child.h"
#include "inc/DDINDKTimer.h"
#include "inc/ndk.h"
#include "platform/sim/queues.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {

using HostClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t QUEUE_FLAGS = SYSLIB_MSGQ_CREATE | SYSLIB_MSGQ_READ | SYSLIB_MSGQ_WRITE;
// Outputs start with this value, so a word the device wrote as 0 can be told from one it never
// wrote. Its bytes match the 0xA5 fill used for the refused calls.
constexpr uint32_t CANARY_WORD = 0xA5A5A5A5u;
constexpr uint32_t TASK = MAKE_TASK_TREAD_ID(2, 5);
const std::string DEVICE = NDKTIMER_DEVICE_NAME;


int32_t open_timer() { return USYSLIB_open(NDKTIMER_DEVICE_NAME, 0, 0); }

// Calling it again on the same handle moves that handle's later timer messages to the new task id.
int32_t configure(int32_t handle, uint32_t task) {
  return usys_call_fcn_0(ndk::NDKTIMER_FN_CONFIGURE, handle, task);
}

// A null previous goes with length 0 and a real one with its full size. The device refuses the
// mixed pairs, so the length has to follow the pointer here.
int32_t set_timer(int32_t handle, uint32_t ms, uint32_t cookie, ndk::ExistingTimer_t* previous) {
  ndk::timerInfo_t info{ms, cookie};
  return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, handle, &info, sizeof info, previous,
                         previous != nullptr ? sizeof *previous : 0);
}

// A configured handle whose timer messages go to a fresh queue of that task id.
int32_t configured_timer(uint32_t task, uint32_t queue_size = 512) {
  // The checks are EXPECT and not ASSERT because ASSERT returns without a value, which does not
  // compile in a function returning int32_t. A failed open therefore still runs on to configure.
  EXPECT_NE(USYSLIB_msgq_open(task, QUEUE_FLAGS, queue_size), nullptr);
  int32_t h = open_timer();
  EXPECT_EQ(configure(h, task), 0);
  return h;
}

// Callers ask before their timer has expired, so the read waits for the message. A result other
// than the full message size fails the check, and the zeroed message is then what the caller sees.
ndk::message_t next_message(uint32_t task) {
  ndk::message_t m{};
  EXPECT_EQ(sim::queue_read(task, false, &m, sizeof m, -1), static_cast<int32_t>(sizeof m));
  return m;
}

// If the device answers 0 without writing the word, the canary comes back and fails the caller's
// comparison.
uint32_t query(int32_t handle, uint32_t function) {
  uint32_t value = CANARY_WORD;
  EXPECT_EQ(usys_call_fcn_2(function, handle, 0, &value), 0);
  return value;
}

ndk::Time_t utc_time(int32_t handle) {
  ndk::Time_t utc = 0;
  EXPECT_EQ(usys_call_fcn_9(ndk::NDKTIMER_FN_GET_UTC_TIME, handle, &utc, sizeof utc), 0);
  return utc;
}

// The cast drops part milliseconds: 19.9 ms reads as 19. A check for at least 20 therefore passes
// only after 20 whole milliseconds.
int64_t ms_since(HostClock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(HostClock::now() - start).count();
}

// Uses the system clock because UTC is compared with it; the steady clock above has no calendar
// meaning and serves only for measuring spans.
uint64_t host_utc_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace

TEST(TimerDevice, AnExpiredTimerPostsItsCookieToTheLastConfiguredQueue) {
  ChildResult r = run_in_child([] {
    sim::install_timer();
    // configured_timer opens this same id again on the next line, so opening a queue that already
    // exists has to succeed as well.
    ASSERT_NE(USYSLIB_msgq_open(TASK + 1, QUEUE_FLAGS, 512), nullptr);
    int32_t h = configured_timer(TASK + 1);
    ASSERT_NE(USYSLIB_msgq_open(TASK, QUEUE_FLAGS, 512), nullptr);
    EXPECT_EQ(configure(h, TASK), 0);  // the last Configure wins
    // Taken before the set, so the measured span covers the timer's whole run and cannot come out
    // too short.
    HostClock::time_point start = HostClock::now();
    EXPECT_EQ(set_timer(h, 20, 0xC0FFEE01, nullptr), 0);
    ndk::message_t m = next_message(TASK);
    EXPECT_GE(ms_since(start), 20);
    EXPECT_EQ(m.Device, static_cast<uint32_t>(DEVICE_TIMER));
    EXPECT_EQ(m.Event, static_cast<uint32_t>(MSG_PROCESS_TIMER));
    EXPECT_EQ(m.SubMsg, 0xC0FFEE01u);
    EXPECT_EQ(m.Length, 0u);
    EXPECT_EQ(m.DataItem, 0u);
    // The first data word repeats the milliseconds asked for in the set, while the cookie travels
    // in SubMsg.
    EXPECT_EQ(m.Data[0], 20u);
    EXPECT_EQ(m.Data[1], 0u);
    EXPECT_EQ(sim::queue_used(TASK + 1, false), 0u);
    // The message can be read while the expiry thread is still finishing, so the counters are
    // checked only once it is idle.
    ASSERT_TRUE(sim::wait_timer_idle(10000));
    EXPECT_EQ(sim::timer_stats().posted, 1u);
    EXPECT_EQ(sim::timer_stats().dropped, 0u);
  });
  expect_returned(r);
  auto configures = r.calls(DEVICE, ndk::NDKTIMER_FN_CONFIGURE);
  ASSERT_EQ(configures.size(), 2u);
  // The journal lists only the task id as a word of the call; the handle is not among the words.
  EXPECT_EQ(configures[1].words, (std::vector<uint32_t>{TASK}));
  auto sets = r.calls(DEVICE, ndk::NDKTIMER_FN_SET);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].name, "Set");
  ASSERT_EQ(sets[0].in.size(), 1u);
  // The request is two little-endian words: 20 is 14 00 00 00 and 0xC0FFEE01 is 01 EE FF C0. The
  // explicit length 8 keeps the string from ending at the first zero byte.
  EXPECT_EQ(sets[0].in[0].bytes, std::string("\x14\0\0\0\x01\xEE\xFF\xC0", 8));
  ASSERT_EQ(sets[0].out.size(), 1u);
  // A null previous-timer buffer is still journaled as one output, with address 0 and length 0.
  EXPECT_EQ(sets[0].out[0].address, 0u);
  EXPECT_EQ(sets[0].out[0].length, 0u);
}

// All three handles post to one queue, so the order of the messages there is the order of expiry.
// The sets are made in the order 600, 5, 300 ms, which rules out plain first-set-first-out.
TEST(TimerDevice, TimersOfSeveralHandlesExpireEarliestFirst) {
  expect_returned(run_in_child([] {
    sim::install_timer();
    ASSERT_NE(USYSLIB_msgq_open(TASK, QUEUE_FLAGS, 512), nullptr);
    int32_t handles[3];
    for (int32_t& h : handles) {
      h = open_timer();
      EXPECT_EQ(configure(h, TASK), 0);
    }
    // Each timer runs from its own set: the margins stand a loaded machine's
    // delays between the three calls.
    EXPECT_EQ(set_timer(handles[0], 600, 1, nullptr), 0);
    // This timer is due before the one already pending, so the expiry thread must not simply sleep
    // through the first 600 ms.
    EXPECT_EQ(set_timer(handles[1], 5, 2, nullptr), 0);
    EXPECT_EQ(set_timer(handles[2], 300, 3, nullptr), 0);
    // Due times of 600, 5 and 300 ms carry cookies 1, 2 and 3, so they arrive as 2, 3, 1. The last
    // two would swap only if the third set came over 300 ms after the first.
    EXPECT_EQ(next_message(TASK).SubMsg, 2u);
    EXPECT_EQ(next_message(TASK).SubMsg, 3u);
    EXPECT_EQ(next_message(TASK).SubMsg, 1u);
  }));
}

TEST(TimerDevice, ANewSetReplacesTheRunningTimerAndReportsWhatWasLeft) {
  ChildResult r = run_in_child([] {
    sim::install_timer();
    int32_t h = configured_timer(TASK);
    // Refilled with canaries before the last set too, so the zeros expected when no timer was
    // running must have been written by the device.
    ndk::ExistingTimer_t previous{CANARY_WORD, CANARY_WORD};
    EXPECT_EQ(set_timer(h, 10000, 111, &previous), 0);
    EXPECT_EQ(previous.remainingTime, 0u);  // none was running
    EXPECT_EQ(previous.previousCookie, 0u);
    EXPECT_EQ(set_timer(h, 20, 222, &previous), 0);
    EXPECT_GT(previous.remainingTime, 0u);
    // The bound includes 10000 because less than a millisecond may pass between the two sets.
    EXPECT_LE(previous.remainingTime, 10000u);
    EXPECT_EQ(previous.previousCookie, 111u);
    EXPECT_EQ(next_message(TASK).SubMsg, 222u);
    ASSERT_TRUE(sim::wait_timer_idle(10000));
    EXPECT_EQ(sim::timer_stats().posted, 1u);  // the replaced timer never expires
    // With the message for 222 already read, an empty queue shows that the replaced timer left
    // nothing behind.
    EXPECT_EQ(sim::queue_used(TASK, false), 0u);
    previous = {CANARY_WORD, CANARY_WORD};
    EXPECT_EQ(set_timer(h, 10000, 333, &previous), 0);  // the expired one is no longer running
    EXPECT_EQ(previous.remainingTime, 0u);
    EXPECT_EQ(previous.previousCookie, 0u);
  });
  expect_returned(r);
  auto sets = r.calls(DEVICE, ndk::NDKTIMER_FN_SET);
  ASSERT_EQ(sets.size(), 3u);
  ASSERT_EQ(sets[1].out.size(), 1u);
  EXPECT_EQ(sets[1].out[0].length, 8u);
  // The first four bytes hold the remaining time, which differs from run to run, so only the
  // cookie is compared: 111 is 0x6f, low byte first.
  EXPECT_EQ(sets[1].out[0].bytes.substr(4), std::string("\x6f\0\0\0", 4));
}

TEST(TimerDevice, ATimerIsCancelledByATimeOfZeroByClearAndByClosingItsHandle) {
  struct Case {
    const char* what;
    // Receives a handle whose one-hour timer with cookie 1 is running and must leave nothing
    // pending.
    std::function<void(int32_t handle)> cancel;
  };
  const Case cases[] = {
      {"a time of 0",
       [](int32_t h) {
         ndk::ExistingTimer_t previous{};
         // Cookie 2 must never be delivered: a time of 0 starts no timer, yet the call still
         // reports the one it cancelled.
         EXPECT_EQ(set_timer(h, 0, 2, &previous), 0);
         EXPECT_GT(previous.remainingTime, 0u);
         EXPECT_EQ(previous.previousCookie, 1u);
       }},
      {"Clear", [](int32_t h) { EXPECT_EQ(usys_call_fcn_0(ndk::NDKTIMER_FN_CLEAR, h, 0), 0); }},
      {"closing the handle", [](int32_t h) { EXPECT_EQ(USYSLIB_close(h), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each way of cancelling gets its own child, so counters and queues start fresh for the next
    // case.
    expect_returned(run_in_child([&] {
      sim::install_timer();
      int32_t h = configured_timer(TASK);
      EXPECT_EQ(set_timer(h, 3600000, 1, nullptr), 0);
      c.cancel(h);
      // With nothing pending, the expiry thread ends long before the hour.
      ASSERT_TRUE(sim::wait_timer_idle(10000));
      // A cancelled timer counts neither as posted nor as dropped; the sum of two unsigned
      // counters is 0 only if both are.
      EXPECT_EQ(sim::timer_stats().posted + sim::timer_stats().dropped, 0u);
      EXPECT_EQ(sim::queue_used(TASK, false), 0u);
    }));
  }
}

TEST(TimerDevice, ExpiriesThatFindNoRoomOrNoQueueAreDroppedAndLaterOnesStillArrive) {
  expect_returned(run_in_child([] {
    sim::install_timer();
    // The queue has room for exactly one message, so the filler written below fills it.
    int32_t full = configured_timer(TASK, sizeof(ndk::message_t));
    ndk::message_t filler{};
    filler.SubMsg = 77;
    ASSERT_EQ(sim::queue_write(TASK, false, &filler, sizeof filler), 28);
    int32_t nowhere = open_timer();
    // Configure accepts an id without a queue; the missing queue shows only when the timer
    // expires, as a drop.
    EXPECT_EQ(configure(nowhere, TASK + 1), 0);  // no queue has that id
    EXPECT_EQ(set_timer(full, 1, 10, nullptr), 0);
    EXPECT_EQ(set_timer(nowhere, 1, 11, nullptr), 0);
    ASSERT_TRUE(sim::wait_timer_idle(10000));
    // One drop comes from the full queue and one from the missing queue. Neither expiry reports an
    // error to the caller, so the counter is where they show.
    EXPECT_EQ(sim::timer_stats().dropped, 2u);
    EXPECT_EQ(sim::timer_stats().posted, 0u);
    // Reading the filler also frees the room that the next timer's message needs.
    EXPECT_EQ(next_message(TASK).SubMsg, 77u);  // the queue kept what it had
    // The expiry thread ended; the next timer starts a new one.
    EXPECT_EQ(set_timer(full, 1, 12, nullptr), 0);
    EXPECT_EQ(next_message(TASK).SubMsg, 12u);
    ASSERT_TRUE(sim::wait_timer_idle(10000));
    // The counters run on across expiry threads, so this 1 is the total for the whole child.
    EXPECT_EQ(sim::timer_stats().posted, 1u);
  }));
}

TEST(TimerDevice, UtcTimeFollowsTheHostClockOrStandsStillAtAFixedTime) {
  expect_returned(run_in_child([] {
    sim::install_timer({.fixed_utc_ms = 1234567});
    int32_t h = open_timer();
    EXPECT_EQ(utc_time(h), 1234567u);
    uint32_t slept = CANARY_WORD;
    // Sleeps are real under this configuration, so a clock that ran on would have moved by at
    // least 5 ms.
    EXPECT_EQ(usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP, h, 5, &slept), 0);
    EXPECT_EQ(utc_time(h), 1234567u);  // stands still

    // An empty configuration drops the fixed time, and the handle opened earlier keeps working
    // under the new one.
    sim::set_timer_config({});
    // Reading the host clock on both sides brackets the device's answer without a tolerance. Equal
    // values are allowed, since all three may fall within the same millisecond.
    uint64_t before = host_utc_ms();
    uint64_t device = utc_time(h);
    uint64_t after = host_utc_ms();
    EXPECT_LE(before, device);
    EXPECT_LE(device, after);

    sim::set_timer_config({.fixed_utc_ms = 4102444800000ull});  // 2100-01-01
    EXPECT_EQ(utc_time(h), 4102444800000ull);
  }));
}

TEST(TimerDevice, LocalTimeComesFromTheHostTimeZone) {
  constexpr uint64_t JAN_2021 = 1609459200000ull;  // 2021-01-01 00:00 UTC
  constexpr uint64_t JUL_2021 = 1625097600000ull;  // 2021-07-01 00:00 UTC
  // That is 4102444800 s, more than the signed 32-bit limit of 2147483647.
  constexpr uint64_t JAN_2100 = 4102444800000ull;  // past the 32-bit seconds
  // Cut to 32 signed bits, its 4111430400 s would become -183536896, a day in March 1964. The CET
  // rule gives winter time there, so a truncated conversion shows as a wrong offset and flag.
  constexpr uint64_t APR_2100 =
      4111430400000ull;  // 2100-04-15: summer time, 2^32 s after a winter day
  constexpr int64_t HOUR = 3600000;
  struct Case {
    const char* zone;
    uint64_t utc;
    int32_t result;
    // Local time minus UTC in milliseconds, negative west of Greenwich.
    int64_t offset;
    uint32_t daylight_saving;
  };
  // POSIX zone strings count hours west of Greenwich as positive, so CET-1 is one hour ahead of
  // UTC and EST5 five behind. M3.5.0 means the last Sunday of March. Spelling out the rules avoids
  // depending on an installed zone database.
  const char* CET = "CET-1CEST,M3.5.0,M10.5.0/3";
  const char* EST = "EST5EDT,M3.2.0,M11.1.0";
  // The last row fails because five hours before time 0 would be -18000000 ms, which the device
  // refuses to report as a local time. UTC0 at time 0 is the lowest value that still succeeds.
  const Case cases[] = {
      {"UTC-3", JUL_2021, 0, 3 * HOUR, 0},
      {"UTC-3", JAN_2100, 0, 3 * HOUR, 0},
      {"UTC0", 0, 0, 0, 0},
      {CET, JAN_2021, 0, HOUR, 0},
      {CET, JUL_2021, 0, 2 * HOUR, 1},
      {CET, APR_2100, 0, 2 * HOUR, 1},
      {EST, JUL_2021, 0, -4 * HOUR, 1},
      {EST, JAN_2021, 0, -5 * HOUR, 0},
      {EST, 0, ndk::NDKTIMER_ERR_NO_LOCAL_TIME, 0, 0},  // local time before 1970
  };
  expect_returned(run_in_child([&] {
    sim::install_timer();
    int32_t h = open_timer();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.utc));
      setenv("TZ", c.zone, 1);
      // localtime_r need not look at TZ again by itself, so each change of the variable is
      // followed by tzset.
      tzset();
      ndk::Time_t utc = c.utc, local = CANARY_WORD;
      uint32_t dst = CANARY_WORD;
      EXPECT_EQ(usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, &utc, sizeof utc, &local,
                                sizeof local, &dst),
                c.result);
      if (c.result != 0) {
        // A refused conversion must leave both outputs alone, not write a partial answer.
        EXPECT_EQ(local, CANARY_WORD);
        EXPECT_EQ(dst, CANARY_WORD);
        continue;
      }
      // The signed cast makes zones behind UTC compare as negative: EST in July gives -14400000.
      EXPECT_EQ(static_cast<int64_t>(local - utc), c.offset);
      EXPECT_EQ(dst, c.daylight_saving);
    }

    // Now, against the host's own conversion.
    setenv("TZ", CET, 1);
    tzset();
    ndk::Time_t utc = utc_time(h), local = 0;
    uint32_t dst = CANARY_WORD;
    ASSERT_EQ(usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, &utc, sizeof utc, &local,
                              sizeof local, &dst),
              0);
    ::time_t seconds = static_cast<::time_t>(utc / 1000);
    ::tm host{};
    // The host converts whole seconds only. The lost milliseconds do not matter, because only the
    // offset and the daylight-saving flag are compared.
    ASSERT_NE(::localtime_r(&seconds, &host), nullptr);
    // tm_gmtoff is in seconds, so one hour is 3600 and becomes 3600000 ms.
    EXPECT_EQ(static_cast<int64_t>(local - utc), static_cast<int64_t>(host.tm_gmtoff) * 1000);
    // tm_isdst is negative when the host cannot tell, and that counts as no daylight saving.
    EXPECT_EQ(dst, host.tm_isdst > 0 ? 1u : 0u);

    // The same time and zone were converted a moment ago, so the error can only come from this
    // switch.
    sim::set_timer_config({.local_time_fails = true});
    local = CANARY_WORD;
    dst = CANARY_WORD;
    EXPECT_EQ(usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, &utc, sizeof utc, &local,
                              sizeof local, &dst),
              ndk::NDKTIMER_ERR_NO_LOCAL_TIME);
    EXPECT_EQ(local, CANARY_WORD);
    EXPECT_EQ(dst, CANARY_WORD);
  }));
}

TEST(TimerDevice, InstantSleepsAnswerAtOnceAndJournalTheirMilliseconds) {
  ChildResult r = run_in_child([] {
    // The two kinds of sleep have separate switches, so both are set here.
    sim::install_timer({.instant_sleeps = true, .instant_noncritical_sleeps = true});
    int32_t h = open_timer();
    uint32_t result = CANARY_WORD;
    // The value is above 2147483647, so it would turn negative if handled as a signed 32-bit
    // number.
    EXPECT_EQ(usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP, h, 4000000000u, &result),
              0);  // 46 days
    EXPECT_EQ(result, 0u);
    result = CANARY_WORD;
    // The largest 32-bit value is an ordinary length here, not a request to wait forever.
    EXPECT_EQ(usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL, h, 0xFFFFFFFFu, &result),
              0);
    EXPECT_EQ(result, 0u);
  });
  expect_returned(r);
  auto sleeps = r.calls(DEVICE, ndk::NDKTIMER_FN_MILLI_SLEEP);
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0].name, "MilliSleep");
  EXPECT_EQ(sleeps[0].words, (std::vector<uint32_t>{4000000000u}));
  auto non_critical = r.calls(DEVICE, ndk::NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL);
  ASSERT_EQ(non_critical.size(), 1u);
  EXPECT_EQ(non_critical[0].name, "MilliSleepNonCritical");
  EXPECT_EQ(non_critical[0].words, (std::vector<uint32_t>{0xFFFFFFFFu}));
  ASSERT_EQ(non_critical[0].out.size(), 1u);
  // The result word is journaled as a four-byte output holding 0.
  EXPECT_EQ(non_critical[0].out[0].bytes, std::string(4, '\0'));
}

TEST(TimerDevice, ARealSleepLastsAtLeastItsMilliseconds) {
  expect_returned(run_in_child([] {
    sim::install_timer();
    int32_t h = open_timer();
    for (uint32_t function :
         {ndk::NDKTIMER_FN_MILLI_SLEEP, ndk::NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL}) {
      SCOPED_TRACE(function);
      uint32_t result = CANARY_WORD;
      HostClock::time_point start = HostClock::now();
      EXPECT_EQ(usys_call_fcn_2(function, h, 20, &result), 0);
      // There is no upper bound, since a loaded machine may wake the thread late.
      EXPECT_GE(ms_since(start), 20);
      EXPECT_EQ(result, 0u);
    }
  }));
}

TEST(TimerDevice, AKillEndsASleep) {
  ChildResult r = run_in_child([] {
    posix_open();
    sim::install_timer();
    // The thread function is a lambda passed as a plain function pointer, so it can capture
    // nothing; statics let it reach the handle and the flag.
    static int32_t handle;
    static std::atomic<int> woke{0};
    handle = open_timer();
    pthread_t t = 0;
    ASSERT_EQ(pthread_create(
                  &t, nullptr,
                  [](void*) -> void* {
                    uint32_t result = 0;
                    usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP, handle, 3600000, &result);
                    woke = 1;  // must never run
                    return nullptr;
                  },
                  nullptr),
              0);
    while (sim::timer_sleepers() == 0) std::this_thread::yield();
    // The loop above waits until the thread counts as a sleeper, so the kill meets a sleep and not
    // a thread still starting. The checks after it run, so signal 9 ends only that thread and not
    // the whole child.
    EXPECT_EQ(pthread_kill(t, 9), 0);
    EXPECT_EQ(woke.load(), 0);
    // Checked with no wait in between: the killed thread must already be off the sleeper count
    // when pthread_kill returns.
    EXPECT_EQ(sim::timer_sleepers(), 0);
  });
  expect_returned(r);
  auto sleeps = r.calls(DEVICE, ndk::NDKTIMER_FN_MILLI_SLEEP);
  // The sleep is journaled although the call never returned to its caller.
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0].words, (std::vector<uint32_t>{3600000}));
}

TEST(TimerDevice, TicksFollowTheMonotonicClockAtTheirDocumentedRates) {
  expect_returned(run_in_child([] {
    sim::install_timer();
    int32_t h = open_timer();
    EXPECT_EQ(query(h, ndk::NDKTIMER_FN_GET_TICKS_PER_SECOND), 1000u);
    EXPECT_EQ(query(h, ndk::NDKTIMER_FN_GET_FAST_TICKS_PER_SECOND), 1000000u);
    // The readings are nested: host start, ticks, fast ticks, sleep, fast ticks, ticks, host end.
    // Each tick span thus contains the whole sleep and lies within the host span, which gives both
    // a lower and an upper bound.
    HostClock::time_point start = HostClock::now();
    uint32_t ticks = query(h, ndk::NDKTIMER_FN_GET_TICKS);
    uint32_t fast = query(h, ndk::NDKTIMER_FN_GET_FAST_TICKS);
    uint32_t result = 0;
    EXPECT_EQ(usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP, h, 20, &result), 0);
    uint32_t fast_after = query(h, ndk::NDKTIMER_FN_GET_FAST_TICKS);
    uint32_t ticks_after = query(h, ndk::NDKTIMER_FN_GET_TICKS);
    int64_t host_elapsed_ms = ms_since(start);
    // Unsigned subtraction stays right when a counter wraps between readings: from 0xFFFFFFF0 to
    // 0x10 gives 32. At a million per second the fast counter wraps about every 71 minutes.
    EXPECT_GE(ticks_after - ticks, 20u);
    // The extra 1 covers rounding: a span of 20.1 ms reads as 20 on the host, but ticks going from
    // 100.9 to 121.0 read as 100 and 121, a difference of 21.
    EXPECT_LE(ticks_after - ticks, static_cast<uint32_t>(host_elapsed_ms + 1));
    EXPECT_GE(fast_after - fast, 20000u);
    // The host's part millisecond is lost here too: 20.9 ms reads as 20 but holds 20900 fast
    // ticks, which stays under 21 * 1000.
    EXPECT_LE(fast_after - fast, static_cast<uint32_t>((host_elapsed_ms + 1) * 1000));
  }));
}

TEST(TimerDevice, BadCallsFailAndTouchNothing) {
  // Every buffer and word starts as canary bytes and must stay so.
  struct Scratch {
    // Sixteen bytes let the cases that pass a too-long length of 16 still name real memory.
    uint8_t a[16];
    uint8_t b[16];
    uint32_t word;
  };
  struct Case {
    const char* what;
    int32_t expected;
    std::function<int32_t(int32_t handle, Scratch& s)> call;
  };
  using ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  const int32_t BAD = NDKTIMER_ERR_BAD_ARGUMENT;
  const Case cases[] = {
      {"Set without a request", BAD,
       [](int32_t h, Scratch& s) {
         // Apart from the fault in its title, each case passes valid arguments, so the refusal can
         // have only that cause. Here the length 8 is right and the pointer is missing.
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, h, nullptr, 8, s.b, 8);
       }},
      {"Set with a short request", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, h, s.a, 4, s.b, 8);
       }},
      {"Set with a long request", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, h, s.a, 16, s.b, 8);
       }},
      {"Set with a previous-timer buffer of length 0", BAD,
       [](int32_t h, Scratch& s) {
         // Only a null pointer with length 0, or a buffer of the full 8 bytes, is accepted; this
         // case and the next two break that pairing.
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, h, s.a, 8, s.b, 0);
       }},
      {"Set with a null previous-timer buffer of length 8", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, h, s.a, 8, nullptr, 8);
       }},
      {"Set with a short previous-timer buffer", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, h, s.a, 8, s.b, 4);
       }},
      {"Set on a handle that was never configured", ndk::NDKTIMER_ERR_NOT_CONFIGURED,
       [](int32_t, Scratch& s) {
         // Opens its own handle because the shared one is already configured. Both buffers are
         // well formed, so only the missing Configure is left to refuse.
         return usys_call_fcn_8(ndk::NDKTIMER_FN_SET, open_timer(), s.a, 8, s.b, 8);
       }},
      {"GetUTCTime without a buffer", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_9(ndk::NDKTIMER_FN_GET_UTC_TIME, h, nullptr, 8);
       }},
      {"GetUTCTime with a short buffer", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_9(ndk::NDKTIMER_FN_GET_UTC_TIME, h, s.a, 4);
       }},
      {"GetUTCTime with a long buffer", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_9(ndk::NDKTIMER_FN_GET_UTC_TIME, h, s.a, 16);
       }},
      {"GetLocalTime without a UTC time", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, nullptr, 8, s.b, 8, &s.word);
       }},
      {"GetLocalTime with a short UTC time", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, s.a, 4, s.b, 8, &s.word);
       }},
      {"GetLocalTime without a local-time buffer", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, s.a, 8, nullptr, 8, &s.word);
       }},
      {"GetLocalTime with a short local-time buffer", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, s.a, 8, s.b, 4, &s.word);
       }},
      {"GetLocalTime without a daylight-saving word", BAD,
       [](int32_t h, Scratch& s) {
         return usys_call_fcn_7(ndk::NDKTIMER_FN_GET_LOCAL_TIME, h, s.a, 8, s.b, 8, nullptr);
       }},
      {"GetTicks without a result word", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_2(ndk::NDKTIMER_FN_GET_TICKS, h, 0, nullptr);
       }},
      {"GetTicksPerSecond without a result word", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_2(ndk::NDKTIMER_FN_GET_TICKS_PER_SECOND, h, 0, nullptr);
       }},
      {"GetFastTicks without a result word", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_2(ndk::NDKTIMER_FN_GET_FAST_TICKS, h, 0, nullptr);
       }},
      {"GetFastTicksPerSecond without a result word", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_2(ndk::NDKTIMER_FN_GET_FAST_TICKS_PER_SECOND, h, 0, nullptr);
       }},
      // A sleep that ran would outlast the child's time-out.
      {"MilliSleep without a result word", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP, h, 3600000, nullptr);
       }},
      {"MilliSleepNonCritical without a result word", BAD,
       [](int32_t h, Scratch&) {
         return usys_call_fcn_2(ndk::NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL, h, 3600000, nullptr);
       }},
      {"GetTicks in the wrong shape", USYSLIB_UNDELIVERED,
       [](int32_t h, Scratch& s) {
         // The function exists but takes another call shape, so the answer is that the call was
         // not delivered, not that an argument was bad.
         return usys_call_fcn_4(ndk::NDKTIMER_FN_GET_TICKS, h, 0, 0, &s.word);
       }},
      {"a function the device does not have", USYSLIB_UNDELIVERED,
       [](int32_t h, Scratch& s) { return usys_call_fcn_2(20, h, 0, &s.word); }},
  };
  expect_returned(run_in_child([&] {
    sim::install_timer();
    // All cases share this handle, so a Set wrongly accepted in any of them would still be found
    // by the check after the loop.
    int32_t h = configured_timer(TASK);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Scratch s;
      // Filling the raw bytes, not the members, makes the comparison with the second filled copy
      // valid for the whole struct.
      std::memset(&s, 0xA5, sizeof s);
      EXPECT_EQ(c.call(h, s), c.expected);
      Scratch untouched;
      std::memset(&untouched, 0xA5, sizeof untouched);
      EXPECT_EQ(std::memcmp(&s, &untouched, sizeof s), 0);
    }
    // No refused Set left a timer behind.
    ndk::ExistingTimer_t previous{CANARY_WORD, CANARY_WORD};
    // A time of 0 starts nothing and reports what was running, so zeros over the canaries prove
    // that no timer was pending.
    EXPECT_EQ(set_timer(h, 0, 0, &previous), 0);
    EXPECT_EQ(previous.remainingTime, 0u);
    EXPECT_EQ(previous.previousCookie, 0u);
    EXPECT_EQ(sim::timer_stats().posted + sim::timer_stats().dropped, 0u);
  }));
}

}  // namespace usys
