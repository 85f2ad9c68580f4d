// Time, timers and sleeps through the u2r thunk table: the millisecond sleeps
// that nanosleep, sleep and usleep send, the clocks and ticks, the per-thread
// timer, the timer handle that a thread reopens, the internal sleeps of
// start-up and profiling, and the severities of their lines.
#include <gtest/gtest.h>

#include "inc/DDIUserCtrl.h"
#include "root/root_test_util.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "root/calendar_check.h"
#include "harness/boot.h"
#include "inc/DDINDKTimer.h"
#include "inc/ndk.h"
#include "platform/sim/faults.h"
#include "root/root_times.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;
const std::string TIMER = NDKTIMER_DEVICE_NAME;
// Differs from every error number expected in these tests, so finding it afterwards proves that
// the call did not touch the last error.
constexpr int32_t NO_ERROR_SET = 12345;  // the last error before each call

struct Observed {
  int result;
  int last_error;
};

// The milliseconds of the MilliSleep calls that the main user thread sent.
std::vector<uint32_t> app_sleeps(const ChildResult& r, uint32_t task) {
  // Other threads can sleep through the same device function, so only the entries of the given
  // task count. Refused sleeps are included, as they are journaled too.
  std::vector<uint32_t> ms;
  for (const sim::JournalEntry& e : r.calls(TIMER, NDKTIMER_FN_MILLI_SLEEP)) {
    if (e.task == task) ms.push_back(e.words[0]);
  }
  return ms;
}

// Runs the application and gives the main user thread's task id with the result.
ChildResult boot_app(std::function<void(u2r_thunk_table*)> app, uint32_t* task,
                     harness::Boot b = {}) {
  // The id is noted before the application runs, which makes it the first note whatever the
  // application adds. It is written in decimal and read back that way after the boot.
  b.app = [app](u2r_thunk_table* t) {
    harness::note(std::to_string(t->pthread_self()));
    app(t);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  *task = r.notes.empty() ? 0 : static_cast<uint32_t>(std::stoul(r.notes[0]));
  return r;
}

// The severity of the first line with this text; -1 when none was sent.
int severity_of(const ChildResult& r, const std::string& text) {
  // Serves as a presence check too, since -1 is no severity. If a text was logged more than once,
  // only its first line counts.
  for (const sim::LogLine& line : r.logs()) {
    if (line.text() == text) return static_cast<int>(line.severity);
  }
  return -1;
}

// The milliseconds sent are seconds times 1000, plus the nanoseconds divided by 1000000 and
// rounded down, plus 1. So 2 s and 500000000 ns give 2000 + 500 + 1 = 2501. Seconds above the
// limit are cut to 1000000 and the rest goes to rem, while the nanoseconds are still slept.
TEST(Nanosleep, SleepsTheIntervalRoundedDownToMillisecondsPlusOneAndCutsAtAMillionSeconds) {
  struct Case {
    timespec req;
    bool null_req;
    int result;
    int last_error;                      // NO_ERROR_SET: left as it was
    std::vector<uint32_t> slept;         // milliseconds sent
    timespec rem;                        // {7, 7} when rem must stay untouched
  };
  // The rows around the limit show where the cut starts. 999999 s with 999999999 ns gives
  // 999999000 + 999 + 1 = 1000000000 and is no cut. 1000000 s with 2500000 ns sends 1000000003 and
  // reports a cut, although {0, 0} is left. The table is static so that the application can read
  // it without a capture.
  static const std::vector<Case> cases = {
      {{0, 0}, false, 0, NO_ERROR_SET, {1}, {7, 7}},
      {{2, 500000000}, false, 0, NO_ERROR_SET, {2501}, {7, 7}},
      {{0, 999999999}, false, 0, NO_ERROR_SET, {1000}, {7, 7}},
      {{999999, 999999999}, false, 0, NO_ERROR_SET, {1000000000}, {7, 7}},
      {{0, 1000000000}, false, -1, 34, {}, {7, 7}},
      {{0, -1}, false, -1, 34, {}, {7, 7}},
      {{5, INT32_MIN}, false, -1, 34, {}, {7, 7}},
      {{1500000, 0}, false, -1, 33, {1000000001}, {500000, 0}},
      {{1000000, 2500000}, false, -1, 33, {1000000003}, {0, 0}},
      {{0xFFFFFFFFu, 999999999}, false, -1, 33, {1000001000}, {0xFFFFFFFFu - 1000000, 0}},
      {{0, 0}, true, -1, 28, {}, {7, 7}},
  };
  harness::Boot b;
  b.log_level = 1;
  uint32_t task = 0;
  ChildResult r = boot_app(
      [](u2r_thunk_table* t) {
        for (const Case& c : cases) {
          timespec rem = {7, 7};
          // Set again before each call, so that a success must leave it alone and an error cannot
          // be left over from the previous row.
          t->setlasterr(NO_ERROR_SET);
          int result = t->nanosleep(c.null_req ? nullptr : &c.req, &rem);
          EXPECT_EQ(result, c.result) << c.req.tv_sec << "," << c.req.tv_nsec;
          EXPECT_EQ(t->getlasterr(), c.last_error) << c.req.tv_sec << "," << c.req.tv_nsec;
          EXPECT_EQ(rem.tv_sec, c.rem.tv_sec) << c.req.tv_sec << "," << c.req.tv_nsec;
          EXPECT_EQ(rem.tv_nsec, c.rem.tv_nsec) << c.req.tv_sec << "," << c.req.tv_nsec;
        }
        // A cut sleep without rem still sleeps and reports the cut.
        timespec long_sleep = {2000000, 0};
        EXPECT_EQ(t->nanosleep(&long_sleep, nullptr), -1);
        EXPECT_EQ(t->getlasterr(), 33);
      },
      &task, b);
  // Sleeps are expected in the order of the rows. Refused requests add nothing, since they are
  // turned down before the device is called.
  std::vector<uint32_t> expected;
  for (const Case& c : cases) expected.insert(expected.end(), c.slept.begin(), c.slept.end());
  // The last sleep, without rem: 2000000 s cut to 1000000 s, plus the 1 ms.
  expected.push_back(1000000001);
  EXPECT_EQ(app_sleeps(r, task), expected);
  EXPECT_EQ(severity_of(r, "nanosleep - nano seconds are 1 second or greater"), 1);
  EXPECT_EQ(severity_of(r, "nanosleep - null request"), 1);
}

// Both calls end in the same millisecond sleep as nanosleep. An interval of 0 sends nothing at
// all, which is why the list of sleeps starts with sleep(3) as 3001 and has no entry for
// usleep(0).
TEST(Nanosleep, SleepAndUsleepSendTheirIntervalsAndSleepReportsWhatACutLeft) {
  harness::Boot b;
  b.log_level = 1;
  uint32_t task = 0;
  ChildResult r = boot_app(
      [](u2r_thunk_table* t) {
        EXPECT_EQ(t->sleep(0), 0u);
        EXPECT_EQ(t->sleep(3), 0u);
        // The result is the number of seconds left after the cut: 1500000 - 1000000 = 500000.
        EXPECT_EQ(t->sleep(1500000), 500000u);
        EXPECT_EQ(t->sleep(1000000), 0u);  // cut with nothing left over
        EXPECT_EQ(t->usleep(0), 0);
        // 999999 microseconds are 999 whole milliseconds, plus 1, so 1000 is sent. A full second
        // sends 1001.
        EXPECT_EQ(t->usleep(999999), 0);
        EXPECT_EQ(t->usleep(1000000), 0);
        EXPECT_EQ(t->usleep(2500000), 0);
        EXPECT_EQ(t->usleep(1), 0);
        // A sleep that the device refuses: nothing slept.
        sim::add_fault({TIMER, NDKTIMER_FN_MILLI_SLEEP, 0, std::nullopt, sim::FaultAction::Fail, 5});
        // After a refusal the full interval counts as not slept. The attempt is still journaled,
        // so 4001 and the 1 of usleep(10) close the expected list.
        EXPECT_EQ(t->sleep(4), 4u);
        EXPECT_EQ(t->getlasterr(), 58);
        EXPECT_EQ(t->usleep(10), -1);
        EXPECT_EQ(t->getlasterr(), 58);
        sim::clear_faults();
      },
      &task, b);
  // sleep(1000000) is cut to a million seconds with {0, 0} left: 0.
  EXPECT_EQ(app_sleeps(r, task),
            (std::vector<uint32_t>{3001, 1000000001, 1000000001, 1000, 1001, 2501, 1, 4001, 1}));
  EXPECT_EQ(severity_of(r, "nanosleep - RDAL call failed"), 1);
}

TEST(Clocks, UtcSecondsTimeOfDayTicksAndRates) {
  harness::Boot b;
  // With the clock fixed, the expected values can be exact: 1234567 ms are 1234 s and 567 ms,
  // which gettimeofday gives as 567000 microseconds.
  b.system.timer.fixed_utc_ms = 1234567;
  uint32_t task = 0;
  boot_app(
      [](u2r_thunk_table* t) {
        timeval tv = {1, 1};
        EXPECT_EQ(t->gettimeofday(&tv, nullptr), 0);
        EXPECT_EQ(tv.tv_sec, 1234u);
        EXPECT_EQ(tv.tv_usec, 567000);
        EXPECT_EQ(t->gettimeofday(nullptr, nullptr), -1);
        Time_t utc = 0;
        EXPECT_EQ(t->getutctime(&utc), 0);
        EXPECT_EQ(utc, 1234567u);
        EXPECT_EQ(t->gettickspersecond(), NDKTIMER_TICKS_PER_SECOND);
        EXPECT_EQ(t->getfasttickspersecond(), NDKTIMER_FAST_TICKS_PER_SECOND);
        // This value is what getticks returns on failure, so any other counts as a reading.
        EXPECT_NE(t->getticks(), 0xFFFFFFFFu);
        Time_t base = 1000, local = 0;
        // Starts outside the two allowed values, so the check below also proves that the call
        // wrote it.
        int isdst = -1;
        EXPECT_EQ(t->getlocaltime(&base, &local, &isdst), 0);
        EXPECT_TRUE(isdst == 0 || isdst == 1);
      },
      &task, b);
}

// Runs each call once under a fault or with a null argument. The calls do not fail alike: some set
// last error 58, others leave it as it was, and gettickspersecond logs at severity 0 where the
// others use 1.
TEST(Clocks, DeviceFailuresAndBadArgumentsGiveEachCallsResultErrorAndLine) {
  struct Case {
    const char* call;
    uint32_t function;  // faulted device function, 0 for none
    int64_t result;
    int last_error;
    const char* line;  // nullptr: none
    int severity;      // the line's
  };
  // The gettimeofday row faults the UTC function and expects the line of getutctime, because it
  // gets its time that way. Rows with function 0 fail on their argument and need no fault.
  static const std::vector<Case> cases = {
      {"getticks", NDKTIMER_FN_GET_TICKS, 0xFFFFFFFF, 58, "Error calling getticks DAL", 1},
      {"gettickspersecond", NDKTIMER_FN_GET_TICKS_PER_SECOND, 0, NO_ERROR_SET,
       "gettickspersecond - RDAL call failed", 0},
      {"getfastticks", NDKTIMER_FN_GET_FAST_TICKS, 0, NO_ERROR_SET, "getfastticks - RDAL call failed",
       1},
      {"getfasttickspersecond", NDKTIMER_FN_GET_FAST_TICKS_PER_SECOND, 0, NO_ERROR_SET,
       "getfasttickspersecond - RDAL call failed", 1},
      {"getutctime", NDKTIMER_FN_GET_UTC_TIME, -1, 58, "Error calling getutctime DAL", 1},
      {"getutctime null", 0, -1, 28, "getutctime Null utc pointer", 1},
      {"getlocaltime", NDKTIMER_FN_GET_LOCAL_TIME, -1, NO_ERROR_SET, "getlocaltime - RDAL call failed",
       1},
      {"getlocaltime null", 0, -1, 34, nullptr, 0},
      {"set_timer", NDKTIMER_FN_SET, -1, NO_ERROR_SET, "set_timer - RDAL call failed", 1},
      {"gettimeofday", NDKTIMER_FN_GET_UTC_TIME, -1, 58, "Error calling getutctime DAL", 1},
  };
  harness::Boot b;
  b.log_level = 1;
  uint32_t task = 0;
  ChildResult r = boot_app(
      [](u2r_thunk_table* t) {
        for (const Case& c : cases) {
          if (c.function != 0) {
            // The device's own error value, 3, never reaches the caller: the last error becomes 58
            // or stays as it was.
            sim::add_fault({TIMER, c.function, 0, std::nullopt, sim::FaultAction::Fail, 3});
          }
          t->setlasterr(NO_ERROR_SET);
          std::string call = c.call;
          Time_t ms = 5;
          int isdst = 0;
          timeval tv = {9, 9};
          // 64 bits wide so that the unsigned 0xFFFFFFFF of getticks and the -1 of the signed
          // calls stay different values.
          int64_t result = 0;
          if (call == "getticks") result = t->getticks();
          if (call == "gettickspersecond") result = t->gettickspersecond();
          if (call == "getfastticks") result = t->getfastticks();
          if (call == "getfasttickspersecond") result = t->getfasttickspersecond();
          if (call == "getutctime") result = t->getutctime(&ms);
          if (call == "getutctime null") result = t->getutctime(nullptr);
          if (call == "getlocaltime") result = t->getlocaltime(&ms, &ms, &isdst);
          if (call == "getlocaltime null") result = t->getlocaltime(&ms, nullptr, &isdst);
          if (call == "set_timer") result = t->set_timer(10, 1, nullptr);
          if (call == "gettimeofday") {
            result = t->gettimeofday(&tv, nullptr);
            // The UTC time could not be read, so the caller's record must keep its old contents.
            EXPECT_EQ(tv.tv_sec, 9u);
          }
          EXPECT_EQ(result, c.result) << c.call;
          EXPECT_EQ(t->getlasterr(), c.last_error) << c.call;
          // The faults have no limit on their number of hits, so they have to go before the next
          // row runs.
          sim::clear_faults();
        }
      },
      &task, b);
  for (const Case& c : cases) {
    if (c.line != nullptr) {
      EXPECT_EQ(severity_of(r, c.line), c.severity) << c.call;
    }
  }
}

// Checks a timer from both sides: what the caller gets back about the timer it replaces, and which
// buffers reach the device.
TEST(Timers, SetTimerSendsItsRecordAndANullPreviousAsANullBufferOfLengthZero) {
  uint32_t task = 0;
  ChildResult r = boot_app(
      [](u2r_thunk_table* t) {
        EXPECT_EQ(t->set_timer(60000, 0xC0FFEE, nullptr), 0);
        ExistingTimer_t previous = {1, 1};
        EXPECT_EQ(t->set_timer(0, 0, &previous), 0);  // cancels the first
        EXPECT_EQ(previous.previousCookie, 0xC0FFEEu);
        // Some time has passed since the timer was set, so only the range is known: more than 0
        // and at most the 60000 it was set to.
        EXPECT_GT(previous.remainingTime, 0u);
        EXPECT_LE(previous.remainingTime, 60000u);
      },
      &task);
  std::vector<sim::JournalEntry> sets = r.calls(TIMER, NDKTIMER_FN_SET);
  ASSERT_EQ(sets.size(), 2u);
  ASSERT_EQ(sets[0].in.size(), 1u);
  timerInfo_t info;
  ASSERT_EQ(sets[0].in[0].bytes.size(), sizeof info);
  // The journal holds the record as plain bytes. Its size was checked just before, so the copy
  // fills the structure exactly.
  std::memcpy(&info, sets[0].in[0].bytes.data(), sizeof info);
  EXPECT_EQ(info.time, 60000u);
  EXPECT_EQ(info.cookie, 0xC0FFEEu);
  ASSERT_EQ(sets[0].out.size(), 1u);
  // Even without a place for the previous timer an output buffer is passed. It is described by
  // address 0 and length 0 rather than being left out.
  EXPECT_EQ(sets[0].out[0].address, 0u);
  EXPECT_EQ(sets[0].out[0].length, 0u);
  ASSERT_EQ(sets[1].out.size(), 1u);
  EXPECT_EQ(sets[1].out[0].length, 8u);
}

// The thread clears its own timer handle slot, as a thread that never got one.
void clear_timer_slot(u2r_thunk_table* t) { *t->USYSLIB_TlsGetAddr(IDX_THREAD_TIMER_FD) = 0; }

// The first getticks finds an empty slot, logs once, opens and configures a new handle and stores
// it. The second finds the stored one, so the line appears a single time.
TEST(TimerHandle, AThreadWithoutOneReopensItOnceAndConfiguresItWithItsTaskId) {
  harness::Boot b;
  b.log_level = 1;
  uint32_t task = 0;
  ChildResult r = boot_app(
      [](u2r_thunk_table* t) {
        clear_timer_slot(t);
        harness::note("cleared");
        EXPECT_NE(t->getticks(), 0xFFFFFFFFu);
        // Reads the slot directly to show that the new handle was stored and not merely used for
        // one call.
        EXPECT_NE(*t->USYSLIB_TlsGetAddr(IDX_THREAD_TIMER_FD), 0u);
        EXPECT_NE(t->getticks(), 0xFFFFFFFFu);
      },
      &task, b);
  int reopen_lines = 0;
  for (const std::string& line : r.log_texts()) {
    reopen_lines += line == "Timer handle should have already been created." ? 1 : 0;
  }
  EXPECT_EQ(reopen_lines, 1);
  std::vector<sim::JournalEntry> configures;
  // Other threads configure their own timer handles as well, so only this task's calls are
  // counted.
  for (const sim::JournalEntry& e : r.calls(TIMER, NDKTIMER_FN_CONFIGURE)) {
    if (e.task == task) configures.push_back(e);
  }
  ASSERT_EQ(configures.size(), 2u);  // at thread start, then after the reopen
  EXPECT_EQ(configures[1].words[0], task);
}

// Reopening has three steps: open, store in the TLS slot, configure. Each row breaks one. A
// failure in the first two leaves the slot empty, so later calls repeat the attempt; a failure in
// the last leaves a stored handle that later calls use.
TEST(TimerHandle, FailuresToReopenGiveLastError58AndTheirLine) {
  struct Case {
    sim::Fault fault;
    const char* line;
    bool handle_kept;  // a handle that could not be configured stays stored
  };
  // The TLS row gives the slot index as first word, so that storing into other slots still works.
  // None of the faults has a limit, so they keep failing for as long as the application runs.
  static const std::vector<Case> cases = {
      {{TIMER, sim::FN_OPEN}, "Failed to open timer", false},
      {{std::string(sim::PLATFORM_LIBRARY), sim::PC_TLS_SET, 0, IDX_THREAD_TIMER_FD},
       "Failed set timer handle in TLS", false},
      {{TIMER, NDKTIMER_FN_CONFIGURE}, "Failed configure timer", true},
  };
  for (const Case& c : cases) {
    harness::Boot b;
    b.log_level = 1;
    uint32_t task = 0;
    ChildResult r = boot_app(
        [&c](u2r_thunk_table* t) {
          // The fault must meet only this thread: wait until every thread has started.
          ASSERT_TRUE(test::wait_for_command(USERCTRL_CMD_SET_UTCB, 3));
          clear_timer_slot(t);
          sim::add_fault(c.fault);
          t->setlasterr(0);
          EXPECT_EQ(t->getticks(), 0xFFFFFFFFu) << c.line;
          EXPECT_EQ(t->getlasterr(), 58) << c.line;
          EXPECT_EQ(*t->USYSLIB_TlsGetAddr(IDX_THREAD_TIMER_FD) != 0, c.handle_kept) << c.line;
          // With the handle kept, the next call does not reopen and so never meets the fault,
          // although it is still set. The repeated failures below do not apply to this row.
          if (c.handle_kept) {
            EXPECT_NE(t->getticks(), 0xFFFFFFFFu) << c.line;
            return;
          }
          // Every call tries again and fails again.
          timespec req = {0, 0};
          EXPECT_EQ(t->nanosleep(&req, nullptr), -1) << c.line;
          EXPECT_EQ(t->set_timer(1, 1, nullptr), -1) << c.line;
          EXPECT_EQ(t->gettickspersecond(), 0u) << c.line;
          EXPECT_EQ(t->getfastticks(), 0u) << c.line;
          Time_t ms = 0;
          int isdst = 0;
          EXPECT_EQ(t->getlocaltime(&ms, &ms, &isdst), -1) << c.line;
          // The last error after this run of calls is 28, no longer the 58 that getticks left.
          EXPECT_EQ(t->getlasterr(), 28) << c.line;
        },
        &task, b);
    EXPECT_EQ(severity_of(r, c.line), 1) << c.line;
    EXPECT_EQ(severity_of(r, "Timer handle should have already been created."), 1) << c.line;
    EXPECT_EQ(severity_of(r, "Error calling getticks DAL"), 1) << c.line;
    // Without a handle gettickspersecond logs this line, again at severity 0. In the configuration
    // row the application returned before calling it, so the line must be missing.
    EXPECT_EQ(severity_of(r, "Error calling gettickspersecond"), c.handle_kept ? -1 : 0) << c.line;
    int reopen_lines = 0;
    for (const std::string& line : r.log_texts()) {
      reopen_lines += line == "Timer handle should have already been created." ? 1 : 0;
    }
    // Six calls each try to reopen: getticks, nanosleep, set_timer, gettickspersecond,
    // getfastticks and getlocaltime. With a kept handle only the first getticks does.
    EXPECT_EQ(reopen_lines, c.handle_kept ? 1 : 6) << c.line;
    std::vector<sim::JournalEntry> closes;
    for (const sim::JournalEntry& e : r.calls(TIMER, sim::FN_CLOSE)) {
      if (e.task == task) closes.push_back(e);
    }
    // Only the TLS row has a handle to close: it was opened but could not be stored. After a
    // failed open there is none, and after a failed configuration it stays in the slot.
    EXPECT_EQ(closes.empty(), std::string(c.line) != "Failed set timer handle in TLS") << c.line;
  }
}

// Start-up's sleep and the profiling thread's have no slot: each sends its own
// function, and a failure only logs.
TEST(InternalSleeps, EachSendsItsFunctionAndOnlyLogsWhatFailed) {
  // Runs directly in a child without a boot, so the child ends by returning and the log holds only
  // what these calls sent.
  ChildResult r = harness::run_in_child([] {
    // Both kinds of sleep return at once here, but they are still journaled with their full
    // length.
    test::start_calendar_thread({.instant_sleeps = true, .instant_noncritical_sleeps = true});
    ndk_sleep(20);
    ndk_sleep_noncritical(1000);
    sim::add_fault({TIMER, NDKTIMER_FN_MILLI_SLEEP, 0, std::nullopt, sim::FaultAction::Fail, 5});
    ndk_sleep(7);
    sim::clear_faults();
    // No handle, and none to be had: nothing is sent.
    usys::USYSLIB_TlsSet(IDX_THREAD_TIMER_FD, 0);
    // The slot was emptied just before, so this sleep has to reopen the handle, and the fault
    // stops that. The 9 ms must therefore show up in neither list below.
    sim::add_fault({TIMER, sim::FN_OPEN});
    ndk_sleep_noncritical(9);
    sim::clear_faults();
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  std::vector<uint32_t> critical, noncritical;
  for (const sim::JournalEntry& e : r.calls(TIMER, NDKTIMER_FN_MILLI_SLEEP)) critical.push_back(e.words[0]);
  for (const sim::JournalEntry& e : r.calls(TIMER, NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL)) {
    noncritical.push_back(e.words[0]);
  }
  // The 7 is there although the device refused it, because the call itself was made.
  EXPECT_EQ(critical, (std::vector<uint32_t>{20, 7}));
  EXPECT_EQ(noncritical, (std::vector<uint32_t>{1000}));
  std::vector<std::pair<uint32_t, std::string>> lines;
  for (const sim::LogLine& line : r.logs()) lines.emplace_back(line.severity, line.text());
  // Comparing the whole list also shows that the successful sleeps log nothing. The refused sleep
  // gives one line, the one without a handle gives three.
  EXPECT_EQ(lines, (std::vector<std::pair<uint32_t, std::string>>{
                       {1, "Failed to sleep"},
                       {1, "Timer handle should have already been created."},
                       {1, "Failed to open timer"},  // the handle's
                       {1, "Failed to open timer"},  // the sleep's
                   }));
}

}  // namespace
}  // namespace ndk
