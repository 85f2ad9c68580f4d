// The thread life cycle through the u2r thunk table: the first two threads,
// a full table, creations and starts that fail, join and detach, and exit.
#include <gtest/gtest.h>

#include "inc/DDINDKTimer.h"
#include "inc/DDIShMem.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/usrctrl.h"
#include "root/thread_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace threads_test;

// Control messages are journaled under the system control device with the event as their function.
// Other entries there can carry the same event, so the name is checked as well. The result keeps
// journal order.
std::vector<sim::JournalEntry> control_messages(const ChildResult& r, uint32_t event) {
  std::vector<sim::JournalEntry> picked;
  for (const sim::JournalEntry& e : r.calls(std::string(sim::SYSTEM_CONTROL), event)) {
    if (e.name == sim::SYSCTRL_MESSAGE) picked.push_back(e);
  }
  return picked;
}

// Words of a control message as the system control queue's reader journals them.
enum { W_DEVICE, W_EVENT, W_SUBMSG, W_LENGTH, W_DATAPTR, W_DATA0, W_DATA1 };

// The L4 global id of a task, from any journal entry that it made.
uint32_t l4_id_of(const ChildResult& r, uint32_t task) {
  // A task that made no entry gives 0. Its first entry is enough, since the id is read as one
  // fixed value for the whole life of the task.
  std::vector<sim::JournalEntry> entries = entries_of(r, task);
  return entries.empty() ? 0 : entries.front().thread;
}

// Boots with process index 2, so the expected task ids are built with task_of(slot, 2). The live
// checks run inside the application, and the order of creations and the messages are read from the
// journal once the process has ended.
TEST(ThreadStart, ProfilingThreadTakesSlotOneAndTheMainUserThreadSlotTwo) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    EXPECT_EQ(t->pthread_self(), task_of(2, 2));
    // The address of TLS slot 21 is known only inside the booted process, so it travels out as a
    // note. It is cut to 32 bits because it is compared with a journal word later on.
    harness::note(hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t->USYSLIB_TlsGetAddr(21)))));
    uint32_t worker = start([](void*) -> void* {
      EXPECT_TRUE(sim::task_registered(table.load()->pthread_self()));  // before its entry ran
      return nullptr;
    });
    EXPECT_EQ(worker, task_of(3, 2));
    // The worker returns at once, so it may have left the table before this join looks for it.
    // Both outcomes are accepted.
    int joined = t->pthread_join(worker, nullptr);
    EXPECT_TRUE(joined == 0 || joined == ERR_NO_SUCH_THREAD) << joined;
    // Returning from the application ends the process. Without this wait the worker's announcement
    // might not have been journaled by then, and the count for slot 3 would fail.
    EXPECT_TRUE(wait_for_control_message(MSG_REQ_OPEN_QUEUE, worker));
  });
  b.process_index = 2;
  ChildResult r = harness::boot(b);
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);

  std::vector<std::string> thread1 = logs_of(r, task_of(0, 2));
  auto first = std::find(thread1.begin(), thread1.end(), "Creating thread with index: 1");
  auto second = std::find(thread1.begin(), thread1.end(), "Creating thread with index: 2");
  // If the first line is missing, first equals end() and cannot be less than second, so this one
  // condition covers presence of both lines and their order.
  EXPECT_TRUE(first < second && second != thread1.end());
  EXPECT_TRUE(contains(logs_of(r, task_of(2, 2)), "Sending ctrl message with process_id 2"));

  // Every thread announces its queue once; only the main user thread the process start.
  for (uint32_t slot : {1u, 2u, 3u}) {
    int announced = 0;
    // The sub-message word carries the task id of the announcing thread, which is how each message
    // is matched to its slot.
    for (const sim::JournalEntry& e : control_messages(r, MSG_REQ_OPEN_QUEUE)) {
      if (e.words[W_SUBMSG] != task_of(slot, 2)) continue;
      ++announced;
      EXPECT_EQ(e.words[W_DEVICE], static_cast<uint32_t>(DEVICE_USER_ROOT));
      EXPECT_EQ(e.words[W_DATA0], 0u);
      // The last data word has to be the L4 id of the announcing thread itself, taken from that
      // thread's own journal entries.
      EXPECT_EQ(e.words[W_DATA1], l4_id_of(r, task_of(slot, 2)));
    }
    EXPECT_EQ(announced, 1) << "slot " << slot;
  }
  std::vector<sim::JournalEntry> starts = control_messages(r, MSG_SEND_PROCESS_START);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].words[W_DEVICE], static_cast<uint32_t>(DEVICE_USER_ROOT));
  // For a process start the sub-message word is the process index, here 2, and not a task id as in
  // the queue announcement.
  EXPECT_EQ(starts[0].words[W_SUBMSG], 2u);
  // Its data words are still those of the main user thread's announcement.
  EXPECT_EQ(hex(starts[0].words[W_DATAPTR]), r.notes[0]);
  EXPECT_EQ(starts[0].words[W_DATA1], l4_id_of(r, task_of(2, 2)));
}

// Returning from the application has to end the process with code 0 while another thread is still
// alive, without running the key destructor and without any thread going through its own exit.
TEST(ThreadExit, TheMainUserThreadsReturnEndsTheProcessWithoutDestructors) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    pthread_key_t key = 99;
    // The destructor's only trace is a note, so an empty note list after the boot shows that it
    // never ran.
    ASSERT_EQ(t->pthread_key_create(&key, [](void*) { harness::note("destructor ran"); }), 0);
    ASSERT_EQ(t->pthread_setspecific(key, "value"), 0);
    uint32_t parked = start(parks);
    // The other thread has to be running before the application returns. Otherwise the checks
    // below would say nothing about threads that are alive when the process ends.
    ASSERT_TRUE(wait_until_started(parked));
  });
  b.log_level = 2;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_TRUE(contains(logs_of(r, main_task()), "Exiting main thread"));
  // Looks at every task, not just the main one: the parked thread must not send the thread-exit
  // command either.
  for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL)) {
    EXPECT_NE(e.words[0], static_cast<uint32_t>(USERCTRL_CMD_THREAD_EXIT)) << hex(e.task);
  }
  for (const sim::JournalEntry& e : r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_EXIT)) {
    ADD_FAILURE() << "thread " << hex(e.task) << " ended on its own";
  }
}

// Start-up takes slots 1 and 2 and the loop fills the rest from slot 3, so the next creation is
// the thirty-second and finds the table full. It must fail without side effects, and a freed slot
// must be usable again.
TEST(ThreadCreate, TheThirtySecondCreationAnswers15AndTouchesNothing) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    for (uint32_t slot = 3; slot < MAX_NUMBER_OF_THREADS_PER_PROCESS; ++slot) {
      ASSERT_EQ(start(parks), task_of(slot));
    }
    t->log_print(0, "full: begin");
    // A marker value: the failed creation has to leave the caller's id as it was.
    pthread_t id = 0xDEAD;
    EXPECT_EQ(t->pthread_create(&id, nullptr, returns_at_once, nullptr), ERR_TRY_AGAIN);
    EXPECT_EQ(id, 0xDEADu);
    t->log_print(0, "full: end");
    // The mark is taken before the release, because the thread may end before the main thread runs
    // again and the wait looks for an end after the mark.
    std::size_t mark = journal_mark();
    release(task_of(17));
    ASSERT_TRUE(wait_for_thread_end(mark, task_of(17)));
    // Slot 17 is the one slot freed, so the new thread has to receive exactly that task id.
    EXPECT_EQ(start(parks), task_of(17));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> refused = section_of(r, main_task(), "full: begin", "full: end");
  EXPECT_EQ(texts_of(refused), (std::vector<std::string>{"Creating thread with index: 32",
                                                         "Failed to load thread, 32"}));
  // Between the two marker lines the main thread may only have logged. An entry for any other
  // device or function would mean that the refused creation had already begun to take resources.
  for (const sim::JournalEntry& e : refused) {
    EXPECT_TRUE(e.device == USERCTRL_DEVICE_NAME && e.function == USERCTRL_FN_LOG)
        << e.device << " " << e.name;
  }
}

// ---- failed creations ---------------------------------------------------------

enum class AttrKind { None, BadCookie, SmallStack };

// One way for a creation to fail: either a platform call is made to fail through the fault, or the
// caller passes a bad attribute record. The fault and attr are not combined in any row.
struct CreationFailure {
  const char* what;
  sim::Fault fault;  // none when device is empty
  AttrKind attr;
  // What pthread_create has to return. Where the platform call reports an error number, the same
  // number is expected back, such as 12 from the attribute record.
  int result;
  const char* line;  // the creation's log line after "Creating thread with index: 3", or null
};

// The fault hits only the first matching call, because nth is 1. When first_word is given, only
// calls whose first argument word equals it count as matches.
sim::Fault platform_fault(uint32_t call, int32_t value, std::optional<uint32_t> first_word = {}) {
  sim::Fault f;
  f.device = std::string(sim::PLATFORM_LIBRARY);
  f.function = call;
  f.nth = 1;
  f.first_word = first_word;
  f.value = value;
  return f;
}

// A null line means that the creation fails without a second log line. The last row's text is only
// the start of its line, as an address follows it, so lines are compared by prefix.
const CreationFailure creation_failures[] = {
    {"attribute record", platform_fault(sim::PC_ATTR_INIT, 12), AttrKind::None, 12,
     "Failed to allocate attr: 12"},
    {"thread uid", platform_fault(sim::PC_ATTR_SET_UID, 22), AttrKind::None, 22,
     "Failed to set thread UID: 22"},
    {"stack size", platform_fault(sim::PC_ATTR_SET_STACKSIZE, 22), AttrKind::None, 22,
     "Failed to set thread stack: 22"},
    {"schedule", platform_fault(sim::PC_ATTR_SET_SCHEDPARAM, 22), AttrKind::None, 22,
     "Failed to set thread priority: 22"},
    {"cookie", {}, AttrKind::BadCookie, ERR_INVALID, nullptr},
    {"stack below 4096", {}, AttrKind::SmallStack, ERR_INVALID, nullptr},
    {"event record", platform_fault(sim::PC_HEAP_ALLOC, 0, 0u), AttrKind::None, ERR_TRY_AGAIN, nullptr},
    {"event", platform_fault(sim::PC_EVENT_CREATE, 0, 0u), AttrKind::None, ERR_TRY_AGAIN, nullptr},
    {"platform thread", platform_fault(sim::PC_THREAD_CREATE, 11), AttrKind::None, 11,
     "Entering thread - Address: "},
};

// Counts the platform calls of a section whose results say they took something.
struct Taken {
  // Attribute records and events are only counted, while heap blocks are kept by address so that
  // each free can be matched to its allocation.
  int attrs = 0, attrs_destroyed = 0, events = 0, events_destroyed = 0;
  std::vector<uint32_t> blocks, blocks_freed;
};
// Calls that failed took nothing and are left out. Adding the comparison adds 1 when it holds, so
// a refused attribute record leaves attrs at 0 and no destroy is expected for it.
Taken taken_in(const std::vector<sim::JournalEntry>& entries) {
  Taken t;
  for (const sim::JournalEntry& e : entries) {
    if (e.device != sim::PLATFORM_LIBRARY) continue;
    switch (e.function) {
      case sim::PC_ATTR_INIT: t.attrs += e.result == 0; break;
      case sim::PC_ATTR_DESTROY: t.attrs_destroyed += e.result == 0; break;
      case sim::PC_EVENT_CREATE: t.events += e.result == 0; break;
      case sim::PC_EVENT_DESTROY: t.events_destroyed += e.result == 0; break;
      case sim::PC_HEAP_ALLOC:
        // A heap allocation answers with the block's address, so here, unlike the calls above, a
        // result other than 0 is the success.
        if (e.result != 0) t.blocks.push_back(static_cast<uint32_t>(e.result));
        break;
      case sim::PC_HEAP_FREE: t.blocks_freed.push_back(e.words[1]); break;
    }
  }
  return t;
}

// Each row gets its own boot, and two views must agree: inside the process the thread table is
// unchanged and the slot reusable, and in the journal everything taken during the creation was
// given back.
TEST(ThreadCreate, EveryFailedCreationGivesBackWhatItTook) {
  for (const CreationFailure& c : creation_failures) {
    SCOPED_TRACE(c.what);
    harness::Boot b = boot_with([&c](u2r_thunk_table* t) {
      pthread_attr_t attr;
      t->pthread_attr_init(&attr);
      if (c.attr == AttrKind::BadCookie) attr.cookie = 0x41545452;  // "RTTA"
      // One byte under the minimum, the largest size that still has to be refused.
      if (c.attr == AttrKind::SmallStack) attr.stacksize = NDK_PTHREAD_MIN_STACK_SIZE - 1;
      // Added only after the attribute record was initialised, so the single shot of the fault is
      // not spent on an earlier call.
      if (!c.fault.device.empty()) sim::add_fault(c.fault);
      std::vector<unsigned char> before = table_copy();
      t->log_print(0, "create: begin");
      pthread_t id = 0xDEAD;
      EXPECT_EQ(t->pthread_create(&id, c.attr == AttrKind::None ? nullptr : &attr, parks, nullptr),
                c.result);
      t->log_print(0, "create: end");
      EXPECT_EQ(id, 0xDEADu);  // written only on success
      // An empty difference means that the failed creation left the whole thread table byte for
      // byte as it was, including the slot it had picked.
      EXPECT_EQ(table_difference(before), "");
      sim::clear_faults();
      // With the fault gone the next creation must get slot 3, the same index that the failed one
      // logged.
      EXPECT_EQ(start(parks), task_of(3));
    });
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    std::vector<sim::JournalEntry> section = section_of(r, main_task(), "create: begin", "create: end");
    std::vector<std::string> lines = texts_of(section);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Creating thread with index: 3");
    // The exact count also rules out further log lines: one for a silent failure, two when the row
    // names a line.
    ASSERT_EQ(lines.size(), c.line != nullptr ? 2u : 1u);
    if (c.line != nullptr) {
      EXPECT_EQ(lines[1].rfind(c.line, 0), 0u) << lines[1];
    }
    Taken taken = taken_in(section);
    EXPECT_EQ(taken.attrs, taken.attrs_destroyed);
    EXPECT_EQ(taken.events, taken.events_destroyed);
    // Comparing the vectors checks the addresses and their order, so a block that was freed twice
    // or never freed shows up here.
    EXPECT_EQ(taken.blocks, taken.blocks_freed);
  }
}

// ---- failed starts ------------------------------------------------------------

struct StartFailure {
  const char* what;
  sim::Fault fault;
  const char* line;  // what the ending thread logs (null: it has no handle to log with)
};

// Fails the first matching call and leaves later ones alone. The value stays at its default, and a
// caller that needs another count or value changes the returned fault.
sim::Fault device_fault(const char* device, uint32_t function) {
  sim::Fault f;
  f.device = device;
  f.function = function;
  f.nth = 1;
  return f;
}

// These faults meet the new thread while it sets itself up, after its creation has already
// succeeded. The middle three rows share one log line, so only the row's name tells them apart.
// The queue row is limited to the queue of slot 3 by its first word.
const StartFailure start_failures[] = {
    {"user control device", device_fault(USERCTRL_DEVICE_NAME, sim::FN_OPEN), nullptr},
    {"shared memory device", device_fault(SHM_DEVICE_NAME, sim::FN_OPEN),
     "Failed to initialize drivers for this thread!!"},
    {"timer device", device_fault(NDKTIMER_DEVICE_NAME, sim::FN_OPEN),
     "Failed to initialize drivers for this thread!!"},
    {"timer configuration", device_fault(NDKTIMER_DEVICE_NAME, NDKTIMER_FN_CONFIGURE),
     "Failed to initialize drivers for this thread!!"},
    {"input queue", platform_fault(sim::PC_MSGQ_OPEN, 0, task_of(3)),
     "Thread queue failed to create. Terminating thread."},
};

// The note is proof that the entry ran, and the task id in it shows which slot the thread had.
void* notes_its_entry(void*) {
  harness::note("entered " + hex(table.load()->pthread_self()));
  return nullptr;
}

// Two threads run one after the other in slot 3: the first fails during its start, the second
// succeeds. They share a task id, so the journal checks count entries over both and expect exactly
// the traces of the second one.
TEST(ThreadStart, AThreadThatCannotStartEndsBeforeItsEntryAndGivesBackItsSlot) {
  for (const StartFailure& c : start_failures) {
    SCOPED_TRACE(c.what);
    harness::Boot b = boot_with([&c](u2r_thunk_table*) {
      sim::add_fault(c.fault);
      std::vector<unsigned char> before = table_copy();
      // Taken before the creation, because the failing thread can be over before start returns.
      std::size_t mark = journal_mark();
      ASSERT_EQ(start(notes_its_entry), task_of(3));
      ASSERT_TRUE(wait_for_thread_end(mark, task_of(3)));
      EXPECT_EQ(table_difference(before), "");
      sim::clear_faults();
      // A fresh mark is needed here. The second thread has the same task id, so with the old mark
      // the end of the first thread would satisfy the next wait.
      mark = journal_mark();
      ASSERT_EQ(start(notes_its_entry), task_of(3));
      ASSERT_TRUE(wait_for_thread_end(mark, task_of(3)));
      EXPECT_TRUE(wait_for_control_message(MSG_REQ_OPEN_QUEUE, task_of(3)));
      // The 0 is the index of this process, the sub-message of its start message. The wait makes
      // sure the message is journaled before the application returns.
      EXPECT_TRUE(wait_for_control_message(MSG_SEND_PROCESS_START, 0));
    });
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    // A single note for two threads: the one that failed never reached its entry.
    EXPECT_EQ(r.notes, (std::vector<std::string>{"entered c3"}));
    std::vector<std::string> lines = logs_of(r, task_of(3));
    if (c.line != nullptr) {
      EXPECT_EQ(count_of(lines, c.line), 1);
    }
    // The thread that failed sent no thread-exit command and announced neither
    // its queue nor a process start; the second thread announced its queue.
    int exits = 0;
    for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL)) {
      exits += e.task == task_of(3) && e.words[0] == USERCTRL_CMD_THREAD_EXIT;
    }
    // One exit command for two ended threads, so it came from the thread that had started fully.
    EXPECT_EQ(exits, 1);
    int announced = 0;
    for (const sim::JournalEntry& e : control_messages(r, MSG_REQ_OPEN_QUEUE)) {
      announced += e.words[W_SUBMSG] == task_of(3);
    }
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(control_messages(r, MSG_SEND_PROCESS_START).size(), 1u);
    Taken taken = taken_in(entries_of(r, task_of(3)));
    EXPECT_EQ(taken.events_destroyed, 2);  // both threads' wait events
  }
}

// ---- join and detach ------------------------------------------------------------

TEST(ThreadJoin, JoinAndDetachAnswerAsTheTargetsStateSays) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    uint32_t self = t->pthread_self();
    EXPECT_EQ(t->pthread_join(self, nullptr), ERR_JOIN);
    // Id 1 is refused by rule rather than by look-up, which is why its answer and log line differ
    // from those for the unknown ids below.
    EXPECT_EQ(t->pthread_join(1, nullptr), ERR_INVALID);
    EXPECT_EQ(t->pthread_join(0, nullptr), ERR_NO_SUCH_THREAD);
    EXPECT_EQ(t->pthread_join(0x1234, nullptr), ERR_NO_SUCH_THREAD);
    EXPECT_EQ(t->pthread_detach(0x1234), ERR_NO_SUCH_THREAD);

    // A join returns once its target has exited; a second join and a detach
    // of a joined thread are refused.
    static uint32_t joined_target;
    // The id is static because the helper's entry has no captures. It is stored before the helper
    // is created, so the helper reads the final value.
    joined_target = start([](void*) -> void* {
      park();
      harness::note("target exits");
      return nullptr;
    });
    uint32_t helper = start([](void*) -> void* {
      u2r_thunk_table* t = table.load();
      // The helper must not act before the main thread's join is registered. If its own join came
      // first, that one would succeed and the roles would be swapped.
      wait_until_joined(joined_target);
      EXPECT_EQ(t->pthread_join(joined_target, nullptr), ERR_JOIN);
      EXPECT_EQ(t->pthread_detach(joined_target), ERR_INVALID);
      // Released only after both refusals. Had the target exited earlier, the helper's calls would
      // find no such thread.
      release(joined_target);
      return nullptr;
    });
    // The target cannot end before this mark: the helper releases it only after the join below has
    // been registered.
    std::size_t target_mark = journal_mark();
    EXPECT_EQ(t->pthread_join(joined_target, nullptr), 0);
    harness::note("join returned");
    // The join returns before its target has ended through the platform; the
    // next thread takes the same slot and task id, and its end is told apart
    // from this one's only once this one is over.
    ASSERT_TRUE(wait_for_thread_end(target_mark, joined_target));

    // A detached thread stays in the table until it exits, and cannot be joined.
    uint32_t detached = start(parks);
    EXPECT_EQ(t->pthread_detach(detached), 0);
    EXPECT_EQ(t->pthread_detach(detached), ERR_INVALID);
    EXPECT_EQ(t->pthread_join(detached, nullptr), ERR_JOIN);
    EXPECT_EQ(t->pthread_equal(detached, detached), 1);
    std::size_t mark = journal_mark();
    release(detached);
    ASSERT_TRUE(wait_for_thread_end(mark, detached));
    // The answer changes from refusal to no such thread, which shows that the exit of a detached
    // thread clears its slot without a join.
    EXPECT_EQ(t->pthread_join(detached, nullptr), ERR_NO_SUCH_THREAD);
    EXPECT_EQ(t->pthread_detach(detached), ERR_NO_SUCH_THREAD);
    // The two ids are passed out as notes, because the log lines expected below contain the one
    // and are looked up by the other.
    harness::note(hex(helper));
    harness::note(hex(detached));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 4u);
  // This order of notes shows that the join waited: the target's last act comes before the join's
  // return.
  EXPECT_EQ(r.notes[0], "target exits");
  EXPECT_EQ(r.notes[1], "join returned");
  uint32_t helper = std::stoul(r.notes[2], nullptr, 16);
  const std::string& detached = r.notes[3];

  std::vector<std::string> main_lines = logs_of(r, main_task());
  // The main thread's refusals, each logged by the caller. Joining itself logs the same look-up
  // line as an unknown id, although its result is ERR_JOIN. The detached thread is reported as
  // joined by thread 0.
  for (const std::string& line :
       {std::string("pthread_join - Failed to look up thread c2"),
        std::string("pthread_join - Failed, not allowed to attach to AppThread (1)"),
        std::string("pthread_join - Failed to look up thread 0"),
        std::string("pthread_join - Failed to look up thread 1234"),
        std::string("pthread_detach - Failed to look up thread 1234"),
        std::string("Calling join on thread c3 from thread c2"),
        "pthread_detach - No detach status " + detached,
        "pthread_join - Thread " + detached +
            " has already been joined by thread 0 and can not be joined again"}) {
    EXPECT_TRUE(contains(main_lines, line)) << line;
  }
  std::vector<std::string> helper_lines = logs_of(r, helper);
  EXPECT_TRUE(contains(helper_lines,
                       "pthread_join - Thread c3 has already been joined by thread c2 and can "
                       "not be joined again"));
  EXPECT_TRUE(contains(helper_lines, "pthread_detach - No detach status c3"));
}

// ---- exit -------------------------------------------------------------------------

TEST(ThreadExit, TheExitCommandGoesThroughAHandleOpenedAndClosedForIt) {
  // The slot has to be freed whether or not the exit command succeeds, so the same checks run for
  // both cases and only the error line differs.
  for (bool command_fails : {false, true}) {
    SCOPED_TRACE(command_fails ? "command fails" : "command succeeds");
    harness::Boot b = boot_with([](u2r_thunk_table* t) {
      uint32_t worker = start(parks);
      std::size_t mark = journal_mark();
      release(worker);
      ASSERT_TRUE(wait_for_thread_end(mark, worker));
      EXPECT_TRUE(slot_is_free(worker));
      EXPECT_EQ(t->pthread_join(worker, nullptr), ERR_NO_SUCH_THREAD);
    });
    b.log_level = 2;
    if (command_fails) {
      sim::Fault f = device_fault(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL);
      // An nth of 0 makes every matching call fail, and the first word limits that to the exit
      // command, so the device's other control commands still work.
      f.nth = 0;
      f.first_word = USERCTRL_CMD_THREAD_EXIT;
      f.value = USERCTRL_ERROR_BAD_BUFFER;
      b.faults = {f};
    }
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    const uint32_t worker = task_of(3);
    std::vector<sim::JournalEntry> exit_calls;
    // The thread also uses this device during its start. Only calls after the terminating line
    // belong to the exit, so earlier ones are skipped.
    bool past_entry = false;
    for (const sim::JournalEntry& e : entries_of(r, worker)) {
      // Decodes this one entry. Entries that are not log calls give an empty list, hence the check
      // before the first line is read.
      std::vector<sim::LogLine> line = sim::log_lines({e});
      if (!line.empty() && line[0].text() == "root_pthread_exit  Terminating thread: c3") {
        EXPECT_EQ(line[0].severity, 2u);
        past_entry = true;
      } else if (past_entry && e.device == USERCTRL_DEVICE_NAME && e.function != USERCTRL_FN_LOG) {
        exit_calls.push_back(e);
      }
    }
    ASSERT_EQ(exit_calls.size(), 3u);
    EXPECT_EQ(exit_calls[0].function, sim::FN_OPEN);
    EXPECT_EQ(exit_calls[0].words, (std::vector<uint32_t>{3, 0644}));
    EXPECT_EQ(exit_calls[1].function, static_cast<uint32_t>(USERCTRL_FN_CONTROL));
    // The command has to use the handle that was just opened, not the one the thread has held
    // since its start.
    EXPECT_EQ(exit_calls[1].handle, exit_calls[0].result);
    EXPECT_EQ(exit_calls[1].words[0], static_cast<uint32_t>(USERCTRL_CMD_THREAD_EXIT));
    ASSERT_EQ(exit_calls[1].in.size(), 1u);
    // The input is the raw four bytes of the task id as they lie in memory.
    EXPECT_EQ(exit_calls[1].in[0].bytes, std::string(reinterpret_cast<const char*>(&worker), 4));
    EXPECT_EQ(exit_calls[2].function, sim::FN_CLOSE);
    EXPECT_EQ(exit_calls[2].handle, exit_calls[0].result);
    bool dal_error = false;
    for (const sim::LogLine& l : r.logs()) {
      if (l.task == worker && l.text() == "root_pthread_exit  DAL error!!!") dal_error = l.severity == 1;
    }
    // The error line, at severity 1, must appear exactly when the command was made to fail.
    EXPECT_EQ(dal_error, command_fails);
  }
}

}  // namespace
}  // namespace ndk
