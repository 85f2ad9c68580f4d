// Start-up on Thread 1: its order, its stops and its announcements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "inc/DDINDKTimer.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/usrctrl.h"
#include "root/root_test_util.h"

namespace ndk {
namespace {

using harness::Boot;
using harness::ChildResult;
using test::control_messages;

// The third field of a fault selects which matching call is hit: 1 is the first, 2 the second, and
// 0 makes every one fail.
sim::Fault open_fails(const std::string& device) { return {device, sim::FN_OPEN, 1}; }
// The fourth field narrows the fault to one command, so other commands sent through the same
// control function still go through.
sim::Fault command_fails(uint32_t command) {
  return {"/dev/usr", USERCTRL_FN_CONTROL, 1, command, sim::FaultAction::Fail, 1};
}
sim::Fault platform_fails(uint32_t call) { return {std::string(sim::PLATFORM_LIBRARY), call, 1}; }

bool any(const ChildResult& r, const std::string& device, uint32_t function) {
  return !r.calls(device, function).empty();
}

}  // namespace

// Each case breaks one step and compares the whole log, so an extra line from a later step fails
// the test just as a missing one does.
TEST(Startup, EachStopLogsItsLinesAndGoesNoFurther) {
  // When the query fails, the system's numbers are reported as -1 and then go through the ordinary
  // mismatch path. A failed allocation of the version buffer gives the same five lines.
  const std::vector<std::string> version_lines_for_failed_query = {
      "Failed to get system version numbers!", "NDK version mismatch", "Root   -> Max:1  Min:1",
      "System -> Max:-1  Min:-1", "Exiting process..."};
  struct Case {
    const char* what;
    std::vector<sim::Fault> faults;
    std::vector<std::string> lines;
    int main_result;
  };
  const Case cases[] = {
      // Without a user control handle no line can be sent.
      {"user control device", {open_fails("/dev/usr")}, {}, 0},
      {"shared memory device",
       {open_fails("/dev/shmem")},
       {"Failed to open shared memory driver", "Failed to initialize drivers"}, 0},
      {"timer device", {open_fails("/dev/ndkTimer")},
       {"Failed to open timer", "Failed to initialize drivers"}, 0},
      {"timer configuration",
       {{"/dev/ndkTimer", NDKTIMER_FN_CONFIGURE, 1}},
       {"Failed configure timer", "Failed to initialize drivers"}, 0},
      {"version query", {command_fails(USERCTRL_CMD_GET_VERSION)}, version_lines_for_failed_query, 0},
      {"version buffer", {platform_fails(sim::PC_HEAP_ALLOC)}, version_lines_for_failed_query, 0},
      {"semaphore device", {open_fails("/dev/Semaphore")},
       {"Error initializing semapore DAL from root", "Failed to initialize semaphores"}, 0},
      {"file-system device", {open_fails("/dev/fs0")},
       {"Error initializing VFS from root", "Failed to initialize drivers"}, 0},
      {"user heap", {platform_fails(sim::PC_HEAP_CREATE)}, {"Failed to allocate local heap"}, 0},
      {"user heap commit", {platform_fails(sim::PC_VM_CTRL)}, {"Failed to allocate local heap"}, 0},
      {"stack size", {command_fails(USERCTRL_CMD_GET_STACK_SIZE)},
       {"Thread 1: rootQueue opened ", "Thread 1: sysctrlQueue opened ",
        "get_stack_size: Error retrieving size"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot b;
    b.faults = c.faults;
    b.app = [](u2r_thunk_table*) { ADD_FAILURE() << "the application must not run"; };
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.log_texts(), c.lines);
    EXPECT_TRUE(r.main_returned);
    EXPECT_EQ(r.main_result, c.main_result);
    // Thread 1 must return before it creates either thread, whichever step failed.
    EXPECT_FALSE(any(r, std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_CREATE));
    // The stack size is asked for after both queues are open, as the first two lines of that case
    // show. It is the one case that returns -1, so the result also tells whether queues may have
    // been opened.
    if (c.main_result == 0) {
      EXPECT_FALSE(any(r, std::string(sim::PLATFORM_LIBRARY), sim::PC_MSGQ_OPEN));
    }
  }
}

// Only the maximum decides. A system at 1.5 runs although the root's minimum is 1, while one at
// 2.1 is refused although its minimum matches.
TEST(Startup, TheMinimumVersionIsNotCompared) {
  struct Case {
    int32_t max, min;
    bool runs;
  };
  for (const Case& c : {Case{1, 5, true}, Case{2, 1, false}}) {
    Boot b;
    b.system.usrctrl.version_max = c.max;
    b.system.usrctrl.version_min = c.min;
    b.app = [](u2r_thunk_table*) { harness::note("ran"); };
    ChildResult r = harness::boot(b);
    EXPECT_EQ(!r.notes.empty(), c.runs) << c.max << "." << c.min;
    if (!c.runs) {
      EXPECT_EQ(r.log_texts(), (std::vector<std::string>{"NDK version mismatch",
                                                         "Root   -> Max:1  Min:1",
                                                         "System -> Max:2  Min:1",
                                                         "Exiting process..."}));
    }
  }
}

TEST(Startup, RunsInOrderUpToTheRootLoop) {
  Boot b;
  // Several of the expected lines are traces of severity 2, which a lower level would keep out of
  // the log.
  b.log_level = 2;
  // The application's return ends the process, so it waits here until Thread 1 has logged its last
  // start-up line.
  b.app = [](u2r_thunk_table*) { ASSERT_TRUE(harness::wait_for_log("Starting Root loop")); };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> lines = r.log_texts();
  // The start-up lines of Thread 1, in order, before any thread's own lines.
  const std::vector<std::string> thread1 = {"Null file descriptors: 0, 1, 2",
                                            "report_heapcfg",
                                            "Thread 1: Initializing thunks",
                                            "Thread 1: rootQueue opened ",
                                            "Thread 1: sysctrlQueue opened ",
                                            "startuserThread2 called",
                                            "Creating thread with index: 1",
                                            "Creating thread with index: 2",
                                            "Starting Root loop"};
  // Matches a subsequence: the index advances only when the next expected line turns up, so lines
  // of other threads may fall in between. If the fifth expected line never came, the index would
  // stay at 4 and the check below would name that line.
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < thread1.size() && line == thread1[at]) ++at;
  }
  EXPECT_EQ(at, thread1.size()) << "missing or out of order: " << thread1[std::min(at, thread1.size() - 1)];
  // This line is checked for presence only; its place in the order is not tested.
  EXPECT_TRUE(test::contains(lines, "configuring timer with QID 192"));
  // Failures and life-cycle lines at 0, traces at 2.
  const std::map<std::string, uint32_t> severity_of = {
      {"configuring timer with QID 192", 2}, {"Null file descriptors: 0, 1, 2", 2},
      {"Thread 1: Initializing thunks", 2},  {"Thread 1: rootQueue opened ", 0},
      {"Thread 1: sysctrlQueue opened ", 0}, {"startuserThread2 called", 2},
      {"Starting Root loop", 0}};
  // Only lines logged by Thread 1 are compared, whose task id 0xC0 is the 192 in the timer line.
  // Lines without an entry in the map are passed over.
  for (const sim::LogLine& l : r.logs()) {
    auto expected = severity_of.find(l.text());
    if (l.task == 0xC0 && expected != severity_of.end()) {
      EXPECT_EQ(l.severity, expected->second) << l.text();
    }
  }
}

// Start-up goes on to the root loop without either queue; what differs is how long the loop lasts
// and which messages can still be sent.
TEST(Startup, AQueueThatCannotBeOpenedStopsNothing) {
  struct Case {
    const char* what;
    uint32_t queue;
    const char* missing_line;
  };
  const Case cases[] = {
      {"root queue", 0xC0, "Thread 1: rootQueue opened "},
      {"system control queue", QUEUE_ID_SYSCTRL, "Thread 1: sysctrlQueue opened "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool root_queue = c.queue == 0xC0;
    Boot b;
    b.log_level = 1;
    // The 0 makes every attempt to open this queue fail, and the queue id in the fourth field
    // leaves the other queues working.
    b.faults = {{std::string(sim::PLATFORM_LIBRARY), sim::PC_MSGQ_OPEN, 0, c.queue}};
    b.app = [root_queue](u2r_thunk_table* t) {
      if (root_queue) {
        // Thread 1 leaves the loop after one failed read; the profiling
        // thread drops its request.
        ASSERT_TRUE(test::wait_for_main_return());
        ASSERT_TRUE(harness::wait_for_log("SendmsgUpdateProfilingData ... rootQueue is NULL"));
      } else {
        // Without the system control queue, posting to thread 1 must fail with -1 and set the last
        // error to 78.
        message_t m{};
        EXPECT_EQ(t->post_mesg(1, &m), -1);
        EXPECT_EQ(t->getlasterr(), 78);
      }
      harness::note("ran");
    };
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    EXPECT_EQ(r.notes, std::vector<std::string>{"ran"});
    std::vector<std::string> lines = r.log_texts();
    EXPECT_FALSE(test::contains(lines, c.missing_line));
    EXPECT_TRUE(test::contains(lines, "Starting Root loop"));
    // Thread 1 returns from main only when it has no root queue to read. In the other case it is
    // still in its loop when the application's return ends the process.
    EXPECT_EQ(r.main_returned, root_queue);
    if (root_queue) {
      EXPECT_EQ(r.main_result, 0);
      // Counting the lines proves that the loop gives up after a single failed read instead of
      // retrying.
      int not_received = 0;
      for (const sim::LogLine& l : r.logs()) {
        if (l.text() == "Thread 1: rootQueue: Message NOT received") {
          ++not_received;
          EXPECT_EQ(l.severity, 0u);
        }
        if (l.text() == "SendmsgUpdateProfilingData ... rootQueue is NULL") {
          EXPECT_EQ(l.severity, 1u);
          // 0xC1 is 193, the profiling thread, which the creation order test shows as the first
          // thread created.
          EXPECT_EQ(l.task, 0xC1u);
        }
      }
      EXPECT_EQ(not_received, 1);
    } else {
      // The journal must hold no control message at all, not even the queue announcements that a
      // normal start-up sends.
      EXPECT_TRUE(control_messages(r).empty());
    }
  }
}

TEST(Startup, TheProfilingThreadComesFirstAndTheMainUserThreadAfterA20msSleep) {
  Boot b;
  // 0x20000 is 131072, the stack expected for thread 194. The profiling thread keeps 65536
  // whatever the system answers.
  b.system.usrctrl.stack_size = 0x20000;
  b.app = [](u2r_thunk_table*) {};
  ChildResult r = harness::boot(b);
  // The creations and the sleep between them, in journal order.
  std::vector<std::string> order;
  // The journal keeps one order across devices, so a platform call and a timer call can be
  // compared in a single list. For a creation, the first word is the task id and the second the
  // stack size.
  for (const sim::JournalEntry& e : r.journal) {
    if (e.device == sim::PLATFORM_LIBRARY && e.function == sim::PC_THREAD_CREATE) {
      order.push_back("create " + std::to_string(e.words[0]) + " stack " + std::to_string(e.words[1]));
    }
    // Sleeps of other tasks are left out, since they could land anywhere between the creations.
    if (e.device == "/dev/ndkTimer" && e.function == NDKTIMER_FN_MILLI_SLEEP && e.task == 0xC0) {
      order.push_back("sleep " + std::to_string(e.words[0]));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"create 193 stack 65536", "sleep 20",
                                              "create 194 stack 131072"}));
}

TEST(Startup, AStackSizeBelow4096GivesTheMainUserThreadTheDefault) {
  Boot b;
  // One byte under the limit, so the answer is dropped and the default of 0x10000, or 65536, is
  // used.
  b.system.usrctrl.stack_size = 4095;
  b.app = [](u2r_thunk_table*) { harness::note("ran"); };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"ran"}));
  auto creations = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_CREATE);
  ASSERT_EQ(creations.size(), 2u);
  // Index 1 is the main user thread, because the profiling thread is created first.
  EXPECT_EQ(creations[1].words[1], 0x10000u);
}

TEST(Startup, QueuesAreAnnouncedAndOnlyTheMainUserThreadAnnouncesTheProcessStart) {
  Boot b;
  // The index comes back as the value of the process start message, which is why "9:2" is expected
  // below.
  b.process_index = 2;
  // Ends once the profiling thread, which starts first, has announced its queue too.
  b.app = [](u2r_thunk_table*) { ASSERT_TRUE(test::wait_for_control(MSG_REQ_OPEN_QUEUE, 3)); };
  ChildResult r = harness::boot(b);
  std::vector<sim::JournalEntry> messages = control_messages(r);
  std::vector<std::string> seen;
  for (const sim::JournalEntry& m : messages) {
    EXPECT_EQ(m.words[0], uint32_t{DEVICE_USER_ROOT});
    // Each message is reduced to "message id:first value", so "4:704" is the announcement of one
    // queue.
    seen.push_back(std::to_string(m.words[1]) + ":" + std::to_string(m.words[2]));
    if (m.words[1] == MSG_REQ_OPEN_QUEUE) {
      EXPECT_NE(m.words[4], 0u) << "the last-error word's address";
      EXPECT_EQ(m.words[5], 0u);
      EXPECT_NE(m.words[6], 0u) << "the thread's global id";
    }
  }
  // Thread 1's queue, then the two threads' queues in either order, and the
  // process start after the main user thread's announcement.
  std::string all;
  for (const std::string& x : seen) all += x + " ";
  // Stops here on a wrong count, before the first element is read and the rest is split off.
  ASSERT_EQ(seen.size(), 4u) << all;
  EXPECT_EQ(seen[0], "4:704");
  // The two new threads run side by side, so their announcements are sorted before the comparison.
  // Only Thread 1's place at the front is fixed.
  std::vector<std::string> rest(seen.begin() + 1, seen.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"4:705", "4:706", "9:2"}));
  auto announced_main = std::find(seen.begin(), seen.end(), "4:706");
  auto started = std::find(seen.begin(), seen.end(), "9:2");
  // Both messages come from the main user thread, so their order holds however the threads are
  // scheduled.
  EXPECT_LT(announced_main, started);
}

TEST(Startup, ArgumentsEnvironmentAndThreadRegistrationReachTheDevice) {
  Boot b;
  b.system.usrctrl.args = sim::make_string_block({"app", "one"});
  b.app = [](u2r_thunk_table* t) {
    // Ends once all three threads have registered.
    ASSERT_TRUE(test::wait_for_command(USERCTRL_CMD_SET_UTCB, 3));
    char** args = t->thread_get_args();
    ASSERT_NE(args, nullptr);
    // A second call must hand out the same block, not a fresh one.
    EXPECT_EQ(args, t->thread_get_args());
    // The block starts with a 4-byte count, 2 for "app" and "one", and is copied out because the
    // pointer's type does not describe that layout.
    uint32_t count;
    std::memcpy(&count, args, 4);
    EXPECT_EQ(count, 2u);
    EXPECT_NE(t->thread_get_env(), nullptr);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // Registration of Thread 1 and of both threads: a zeroed 4-byte buffer each.
  int registrations = 0;
  for (const sim::JournalEntry& e : r.calls("/dev/usr", USERCTRL_FN_CONTROL)) {
    // Other commands share this control function, so the first word picks out the registrations.
    if (e.words[0] != USERCTRL_CMD_SET_UTCB) continue;
    ++registrations;
    ASSERT_EQ(e.in.size(), 1u);
    EXPECT_EQ(e.in[0].bytes, std::string(4, '\0'));
  }
  EXPECT_EQ(registrations, 3);
}

TEST(Regression, ARefusedArgumentOrEnvironmentFetchHandsOutAnEmptyBlock) {
  Boot b;
  b.system.usrctrl.args = sim::make_string_block({"app", "one"});
  // Each command is refused once, which covers the single fetch that the application makes of each
  // block.
  b.faults = {command_fails(USERCTRL_CMD_GET_ARGS), command_fails(USERCTRL_CMD_GET_ENVS)};
  b.app = [](u2r_thunk_table* t) {
    for (char** block : {t->thread_get_args(), t->thread_get_env()}) {
      ASSERT_NE(block, nullptr);
      // The length is given explicitly so that the whole block is compared; a plain C string would
      // end at the first zero byte.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), MAX_ARGV_SIZE),
                std::string(MAX_ARGV_SIZE, '\0'));
    }
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(Regression, AFailedArgumentBlockAllocationSendsNoCommand) {
  Boot b;
  // The version buffer is the first default-heap block, the argument block the second.
  b.faults = {{std::string(sim::PLATFORM_LIBRARY), sim::PC_HEAP_ALLOC, 2}};
  // The caller gets null, and the loop below proves that the device was never asked to fill a
  // block that does not exist.
  b.app = [](u2r_thunk_table* t) { EXPECT_EQ(t->thread_get_args(), nullptr); };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  for (const sim::JournalEntry& e : r.calls("/dev/usr", USERCTRL_FN_CONTROL)) {
    EXPECT_NE(e.words[0], uint32_t{USERCTRL_CMD_GET_ARGS});
  }
}

}  // namespace ndk
