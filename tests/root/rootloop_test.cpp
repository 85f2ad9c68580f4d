// The root loop: which messages it accepts and what each one does; the
// profiling cycle.
#include <gtest/gtest.h>

#include "inc/DDINDKTimer.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/usrctrl.h"
#include "root/root_main.h"
#include "root/root_test_util.h"

namespace ndk {
namespace {

using harness::Boot;
using harness::ChildResult;
using test::post_root;

// Boots with a system side that runs `script` once the root loop serves, then
// lets the application end (also when the script failed an assertion).
ChildResult boot_with(const std::function<void()>& script, Boot b = {}) {
  // The application thread blocks on its own input queue, which keeps the process up while the
  // script runs. The message that test::release() writes lets it return.
  b.app = [](u2r_thunk_table* t) { test::wait_for_release(t); };
  // The script is captured by value because the lambda is stored in b. A failed ASSERT inside it
  // returns from the script alone, and release() stands outside the if, so the application is let
  // go even when the log line never came.
  b.system_side = [script] {
    if (harness::wait_for_log("Starting Root loop")) script();
    test::release();
  };
  return harness::boot(b);
}

// A ping goes round the loop; its answer shows that everything before it was handled.
void ping_and_wait(int nth) {
  // The queue is read in order, so an answer proves that the messages posted earlier have been
  // taken. nth counts the ping answers since the boot, not since this call: a second ping in the
  // same script has to wait for 2.
  post_root(QUEUE_ID_SYSCTRL, MSG_PROCESS_PING);
  ASSERT_TRUE(test::wait_for_control(MSG_PROCESS_PING, nth));
}

}  // namespace

TEST(RootLoop, APingIsAnsweredWithTheLastAnnouncementsDataWords) {
  ChildResult r = boot_with([] { ping_and_wait(1); });
  std::vector<sim::JournalEntry> messages = test::control_messages(r);
  const sim::JournalEntry* announcement = nullptr;
  const sim::JournalEntry* answer = nullptr;
  // The walk stops at the first ping answer, so announcement ends up as the last
  // MSG_REQ_OPEN_QUEUE before it. The pointers stay valid because messages is not changed
  // afterwards.
  for (const sim::JournalEntry& m : messages) {
    if (m.words[1] == MSG_PROCESS_PING) {
      answer = &m;
      break;
    }
    if (m.words[1] == MSG_REQ_OPEN_QUEUE) announcement = &m;
  }
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(announcement, nullptr);
  EXPECT_EQ(answer->words[0], uint32_t{DEVICE_USER_ROOT});
  EXPECT_EQ(answer->words[2], 0u);
  EXPECT_EQ(answer->words[3], 0u);  // Length is never written
  EXPECT_EQ(answer->words[4], announcement->words[4]);
  EXPECT_EQ(answer->words[6], announcement->words[6]);
}

// The messages from 0x50 stand in the queue ahead of the accepted pings, so the loop has passed
// them by the time a ping is answered. Three pings go out and two answers are expected. An obeyed
// exit from 0x50 would have made main return, and an obeyed log message would have left its line.
TEST(RootLoop, AcceptsOnlyTheSystemsTimerAndProfilingDevices) {
  ChildResult r = boot_with([] {
    post_root(0x50, MSG_PROCESS_PING);   // dropped
    post_root(0x50, MSG_PROCESS_EXIT);   // dropped
    post_root(0x50, MSG_LOG_CTRL, 2);    // dropped
    post_root(DEVICE_TIMER, MSG_PROCESS_PING);
    ASSERT_TRUE(test::wait_for_control(MSG_PROCESS_PING, 1));
    post_root(DEVICE_SYSPROF, MSG_PROCESS_PING);
    ASSERT_TRUE(test::wait_for_control(MSG_PROCESS_PING, 2));
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_FALSE(r.main_returned);
  int answers = 0;
  for (const sim::JournalEntry& m : test::control_messages(r)) answers += m.words[1] == MSG_PROCESS_PING;
  EXPECT_EQ(answers, 2);
  EXPECT_FALSE(test::contains(r.log_texts(), "Logging message received"));
}

// The same timer message is posted before and after the level change. Its line must appear once,
// and after the line of the log message, which shows that the new level holds from the next
// message on. The closing ping keeps the process alive until the debug message is handled too.
TEST(RootLoop, ALogControlMessageSetsTheLevel) {
  ChildResult r = boot_with([] {
    post_root(DEVICE_TIMER, MSG_PROCESS_TIMER);  // its line is trace: not sent yet
    post_root(DEVICE_TIMER, MSG_LOG_CTRL, 2);
    post_root(DEVICE_TIMER, MSG_PROCESS_TIMER);
    post_root(QUEUE_ID_SYSCTRL, MSG_ROOTGRAPHICS_DEBUG_IOCTL, 7);
    ping_and_wait(1);
  });
  std::vector<std::string> lines = r.log_texts();
  // A missing line gives end(), which compares as later than every found line. The count of
  // exactly one below is what keeps the order check from passing on a line that was never logged.
  auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
  ASSERT_NE(at("Logging message received"), lines.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Thread 1: Received Timer message"), 1);
  EXPECT_LT(at("Logging message received"), at("Thread 1: Received Timer message"));
  EXPECT_TRUE(test::contains(lines, "Thread 1: rootQueue: Message received Device = 52224, Event = 11"));
  EXPECT_TRUE(test::contains(lines, "RootGraphics control message received ID=7"));
  EXPECT_TRUE(test::contains(lines, "RootGraphics control stats message done"));
}

// The script waits for main's return before the application is released. Without that wait the
// process could end first and main_returned would depend on timing.
TEST(RootLoop, AProcessExitEndsTheLoopAndMainReturnsZero) {
  ChildResult r = boot_with([] {
    post_root(QUEUE_ID_SYSCTRL, MSG_PROCESS_EXIT);
    ASSERT_TRUE(test::wait_for_main_return());
  });
  EXPECT_TRUE(r.main_returned);
  EXPECT_EQ(r.main_result, 0);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);  // the application's threads go on
}

// Ten bytes are too few for a message_t, so they are written straight to queue 0xC0 instead of
// through post_root, which sends whole messages. The ping behind them is answered only if the loop
// went back to reading.
TEST(RootLoop, AShortReadIsReportedAndTheLoopReadsOn) {
  ChildResult r = boot_with([] {
    char ten[10] = {};
    sim::queue_write(0xC0, false, ten, sizeof ten);
    ping_and_wait(1);
  });
  EXPECT_TRUE(test::contains(r.log_texts(), "Thread 1: rootQueue: Message NOT received"));
  EXPECT_FALSE(r.main_returned);
}

// The log line is the same as after a short read, but here the loop must stop. The count of one
// shows that it does not keep retrying a queue that is gone.
TEST(RootLoop, ADeletedRootQueueEndsTheLoopAfterOneLine) {
  ChildResult r = boot_with([] {
    sim::queue_delete(0xC0, false);
    ASSERT_TRUE(harness::wait_for_log("Thread 1: rootQueue: Message NOT received"));
    ASSERT_TRUE(test::wait_for_main_return());  // comes a little after the line
  });
  EXPECT_TRUE(r.main_returned);
  EXPECT_EQ(r.main_result, 0);
  std::vector<std::string> lines = r.log_texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Thread 1: rootQueue: Message NOT received"), 1);
}

TEST(Profiling, AReportCarriesTheStartedThreadsAndBringsBackTheNextPeriod) {
  Boot b;
  // This is the period the simulated device hands back with a report. It differs from the starting
  // 1000, so reading 250 later proves that the answer was taken over.
  b.system.usrctrl.next_profiling_period = 250;
  ChildResult r = boot_with(
      [] {
        // A collection once both threads have started.
        ASSERT_TRUE(test::wait_for_control(MSG_SEND_PROCESS_START));
        ASSERT_TRUE(test::wait_for_control(MSG_REQ_OPEN_QUEUE, 3));
        // The profiling thread sends a request of its own at the start, so reports may exist
        // already. The check therefore compares with the count before the post and does not expect
        // a fixed number.
        int reports_before = test::profiling_reports();
        post_root(DEVICE_SYSPROF, MSG_COLLECT_PROFILING_DATA);
        // A collection sends no answer to wait for, so the sign that it is finished is the root
        // loop waiting on an empty queue again.
        test::wait_until_root_loop_waits();
        EXPECT_GT(test::profiling_reports(), reports_before);
        auto report = sim::last_profiling_report();
        ASSERT_TRUE(report.has_value());
        const auto& entries = *report;
        EXPECT_EQ(entries[0].l4_id, 0u);
        EXPECT_NE(entries[1].l4_id, 0u);
        EXPECT_NE(entries[2].l4_id, 0u);
        EXPECT_NE(entries[PROFILING_THREAD1_ENTRY].l4_id, 0u);
        // Just slots 1 and 2 and Thread 1 run here, so the entries from 3 up to Thread 1's own
        // must still be zero.
        for (uint32_t i = 3; i < PROFILING_THREAD1_ENTRY; ++i) EXPECT_EQ(entries[i].l4_id, 0u) << i;
        // The ids are known in the child, while the journal that they are compared with is read
        // after the boot. The notes carry them across.
        harness::note(std::to_string(entries[1].l4_id) + " " + std::to_string(entries[2].l4_id) + " " +
                      std::to_string(entries[PROFILING_THREAD1_ENTRY].l4_id));
        // The next period, taken from the answer, is the profiling thread's next sleep.
        harness::note(std::to_string(profiling_period.load()));
      },
      b);
  // Entries 1 and 2 are the threads of slots 1 and 2, entry 32 is Thread 1.
  auto thread_of = [&](uint32_t task) {
    // The first journal entry made by a task tells its thread id. A task with no entry gives 0,
    // which cannot match, since the script requires non-zero ids.
    for (const sim::JournalEntry& e : r.journal) {
      if (e.task == task) return e.thread;
    }
    return 0u;
  };
  const std::string ids = std::to_string(thread_of(0xC1)) + " " + std::to_string(thread_of(0xC2)) + " " +
                          std::to_string(thread_of(0xC0));
  EXPECT_EQ(r.notes, (std::vector<std::string>{ids, "250"}));
  // The report: the array travels both ways, 272 bytes.
  bool reported = false;
  // The control function serves several commands, told apart by the first word. The reported flag
  // makes the test fail if no profiling report is found, where the loop alone would pass silently.
  for (const sim::JournalEntry& e : r.calls("/dev/usr", USERCTRL_FN_CONTROL)) {
    if (e.words[0] != USERCTRL_CMD_SEND_PROFILING_TICKS) continue;
    ASSERT_EQ(e.in.size(), 1u);
    EXPECT_EQ(e.in[0].length, 272u);
    reported = true;
  }
  EXPECT_TRUE(reported);
}

TEST(Profiling, TheFirstRequestGoesOutAtOnceWithTheStartingPeriod) {
  Boot b;
  b.log_level = 2;
  ChildResult r = boot_with(
      [] { ASSERT_TRUE(test::wait_for_command(USERCTRL_CMD_SEND_PROFILING_TICKS)); }, b);
  // The profiling thread's own lines, from its entry on, before any sleep of it ended.
  std::vector<std::pair<uint32_t, std::string>> lines;
  // Lines of task 0xC1 are skipped until its entry line is found, and from then on each one is
  // kept. The first sleep call ends the walk, so the three expected lines must all come before the
  // thread sleeps.
  for (const sim::JournalEntry& e : r.journal) {
    if (e.task != 0xC1) continue;
    if (e.device == "/dev/ndkTimer" && e.function == NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL) break;
    for (const sim::LogLine& l : sim::log_lines({e})) {
      if (!lines.empty() || l.text() == "UserCollectProfilingData called") {
        lines.emplace_back(l.severity, l.text());
      }
    }
  }
  EXPECT_EQ(lines, (std::vector<std::pair<uint32_t, std::string>>{
                       {2, "UserCollectProfilingData called"},
                       {2, "UserCollectProfilingData profiling_period = 1000"},
                       {2, "SendMsgUpdateProfilingData called"}}));
}

// A failed call brings back no new period, so the starting 1000 must survive. The script waits for
// the error line and then for an idle root loop, so that the period is read after the failure has
// been dealt with.
TEST(Regression, AFailedProfilingReportKeepsTheCurrentPeriod) {
  Boot b;
  b.log_level = 2;
  b.faults = {{"/dev/usr", USERCTRL_FN_CONTROL, 1, uint32_t{USERCTRL_CMD_SEND_PROFILING_TICKS},
               sim::FaultAction::Fail, 1}};
  ChildResult r = boot_with(
      [] {
        ASSERT_TRUE(harness::wait_for_log("send_userside_ticks_to_systemside  DAL error!!!"));
        test::wait_until_root_loop_waits();
        harness::note(std::to_string(profiling_period.load()));
      },
      b);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"1000"}));
}

}  // namespace ndk
