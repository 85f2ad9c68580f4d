// The thread table's smaller calls through the u2r thunk table: attributes,
// keys and their destructors, identity, thread control and the calls that
// answer "not supported".
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "inc/DDIUserCtrl.h"
#include "platform/sim/usrctrl.h"
#include "root/thread_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace threads_test;

// ---- attributes -----------------------------------------------------------------

TEST(ThreadAttr, NullRecordsOutputsAndMissingCookiesAnswer34AndWriteNothing) {
  // boot_with publishes the table and waits for the threads in slots 1 and 0 to register before it
  // runs this body on the main user thread.
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    pthread_attr_t destroyed;
    ASSERT_EQ(t->pthread_attr_init(&destroyed), 0);
    ASSERT_EQ(t->pthread_attr_destroy(&destroyed), 0);
    EXPECT_EQ(destroyed.cookie, 0u);
    pthread_attr_t live;
    ASSERT_EQ(t->pthread_attr_init(&live), 0);
    // The copy is taken before the refused calls, so the byte comparison at the end shows a change
    // to any field of the live record.
    const pthread_attr_t untouched = live;

    // The three outputs start with values that a successful get on the live record would replace,
    // so even a partial write would show. A getstack that lacks one output must also leave the
    // other alone.
    int state = -5;
    void* address = &state;
    size_t size = 77;
    struct Case {
      const char* what;
      int result;
    };
    // All fifteen calls run while this array is being initialised, in the order listed. The checks
    // after the loop therefore cover their combined side effects, not those of a single call.
    const Case cases[] = {
        {"init null", t->pthread_attr_init(nullptr)},
        {"destroy null", t->pthread_attr_destroy(nullptr)},
        {"destroy destroyed", t->pthread_attr_destroy(&destroyed)},
        {"getdetachstate null", t->pthread_attr_getdetachstate(nullptr, &state)},
        {"getdetachstate destroyed", t->pthread_attr_getdetachstate(&destroyed, &state)},
        {"getdetachstate no output", t->pthread_attr_getdetachstate(&live, nullptr)},
        {"setdetachstate null", t->pthread_attr_setdetachstate(nullptr, 1)},
        {"setdetachstate destroyed", t->pthread_attr_setdetachstate(&destroyed, 1)},
        {"getstack null", t->pthread_attr_getstack(nullptr, &address, &size)},
        {"getstack destroyed", t->pthread_attr_getstack(&destroyed, &address, &size)},
        {"getstack no address", t->pthread_attr_getstack(&live, nullptr, &size)},
        {"getstack no size", t->pthread_attr_getstack(&live, &address, nullptr)},
        {"setstack null", t->pthread_attr_setstack(nullptr, nullptr, 0x8000)},
        {"setstack destroyed", t->pthread_attr_setstack(&destroyed, nullptr, 0x8000)},
        {"setstack 4095", t->pthread_attr_setstack(&live, &state, NDK_PTHREAD_MIN_STACK_SIZE - 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, ERR_INVALID) << c.what;
    EXPECT_EQ(state, -5);
    EXPECT_EQ(address, &state);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(std::memcmp(&live, &untouched, sizeof live), 0);
    // A refused setter must not bring a destroyed record back to life, so its cookie still reads
    // 0.
    EXPECT_EQ(destroyed.cookie, 0u);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(ThreadAttr, ValuesAreStoredAndReadBack) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    pthread_attr_t attr;
    ASSERT_EQ(t->pthread_attr_init(&attr), 0);
    EXPECT_EQ(attr.cookie, NDK_PTHREAD_ATTR_COOKIE);
    // This compares the bytes in memory, not the number, so byte order matters: read as a
    // little-endian number, the four letters give 0x52545441.
    EXPECT_EQ(std::memcmp(&attr.cookie, "ATTR", 4), 0);
    // None of the starting values equals the default expected below, so each getter has to write
    // its output for the checks to pass.
    int state = -1;
    void* address = &state;
    size_t size = 0;
    EXPECT_EQ(t->pthread_attr_getdetachstate(&attr, &state), 0);
    EXPECT_EQ(state, NDK_PTHREAD_CREATE_JOINABLE);
    EXPECT_EQ(t->pthread_attr_getstack(&attr, &address, &size), 0);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(size, NDK_PTHREAD_DEFAULT_STACK_SIZE);
    EXPECT_EQ(t->pthread_attr_setdetachstate(&attr, 7), 0);  // any value is stored
    EXPECT_EQ(t->pthread_attr_getdetachstate(&attr, &state), 0);
    EXPECT_EQ(state, 7);
    static char stack[16];
    // The minimum itself is accepted, while one byte less is refused in the test above. The array
    // may be far smaller than the stated size because the address is only stored and read back
    // here.
    EXPECT_EQ(t->pthread_attr_setstack(&attr, stack, NDK_PTHREAD_MIN_STACK_SIZE), 0);
    EXPECT_EQ(t->pthread_attr_getstack(&attr, &address, &size), 0);
    EXPECT_EQ(address, stack);
    EXPECT_EQ(size, NDK_PTHREAD_MIN_STACK_SIZE);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// The attributes give only the stack size: a "detached" thread is joinable, and
// its stack address is not used.
TEST(ThreadAttr, CreationTakesTheStackSizeAndNothingElse) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    static char unused_stack[16];
    pthread_attr_t attr;
    t->pthread_attr_init(&attr);
    EXPECT_EQ(t->pthread_attr_setdetachstate(&attr, NDK_PTHREAD_CREATE_DETACHED), 0);
    EXPECT_EQ(t->pthread_attr_setstack(&attr, unused_stack, 0x6000), 0);
    // The main user thread has slot 2, so the first thread created here gets slot 3 and the second
    // gets slot 4. The checks on stack_of depend on this order.
    uint32_t detached = start(parks, nullptr, &attr);
    uint32_t plain = start(parks);
    // The releasing thread's entry is a plain function pointer and its lambda can capture nothing,
    // so the id is passed through a static that is set before that thread starts.
    static uint32_t to_release;
    to_release = detached;
    // The main user thread blocks in the join and cannot wake the target itself. The helper waits
    // for the join's mark first, because a target released earlier could end before the join and
    // leave no thread to find.
    start([](void*) -> void* {
      wait_until_joined(to_release);
      release(to_release);
      return nullptr;
    });
    EXPECT_EQ(t->pthread_join(detached, nullptr), 0);
    harness::note(hex(plain));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::map<uint32_t, uint32_t> stack_of;  // the platform threads' stack sizes by uid
  for (const sim::JournalEntry& e : r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_CREATE)) {
    // The map would silently overwrite the first size if a uid came twice, so duplicates are
    // caught before the store.
    EXPECT_EQ(stack_of.count(e.words[0]), 0u) << hex(e.words[0]) << " created twice";
    stack_of[e.words[0]] = e.words[1];
  }
  // A thread missing from the journal fails here too, because the map then yields 0.
  EXPECT_EQ(stack_of[task_of(3)], 0x6000u);
  EXPECT_EQ(stack_of[task_of(4)], NDK_PTHREAD_DEFAULT_STACK_SIZE);
  for (const sim::JournalEntry& e :
       r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_ATTR_SET_SCHEDPARAM)) {
    // Both values share one word: 100 << 8 is 0x6400, and the quantum in the low byte makes it
    // 0x640A.
    EXPECT_EQ(e.words[1], 10u | (100u << 8));  // quantum 10, priority 100
  }
}

// ---- keys -----------------------------------------------------------------------

TEST(ThreadKeys, NumbersRunOutAt32AndComeBackWhenDeleted) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // The refused call must not use up a number: the loop below still expects 0 first.
    EXPECT_EQ(t->pthread_key_create(nullptr, nullptr), ERR_INVALID);
    // Numbers are handed out from the lowest up, 0 to 31. The key starts at 99 each time, so an
    // output left unwritten cannot pass for the expected number.
    for (pthread_key_t expected = 0; expected < NDK_PTHREAD_MAX_KEYS; ++expected) {
      pthread_key_t key = 99;
      ASSERT_EQ(t->pthread_key_create(&key, nullptr), 0);
      EXPECT_EQ(key, expected);
    }
    pthread_key_t key = 99;
    EXPECT_EQ(t->pthread_key_create(&key, nullptr), ERR_NO_RESOURCE);
    EXPECT_EQ(key, 99u);
    // With all the other numbers still taken, 5 is the one number the next creation can return.
    EXPECT_EQ(t->pthread_key_delete(5), 0);
    EXPECT_EQ(t->pthread_key_create(&key, nullptr), 0);
    EXPECT_EQ(key, 5u);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> lines = logs_of(r, main_task());
  EXPECT_TRUE(contains(lines, "root_pthread_key_create - Failed to create key, key can not be NULL!!"));
  EXPECT_TRUE(contains(lines, "root_pthread_key_create - Failed to create key, No keys left!!"));
}

TEST(ThreadKeys, ValuesBelongToEachThread) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    static pthread_key_t key;
    ASSERT_EQ(t->pthread_key_create(&key, nullptr), 0);
    ASSERT_EQ(t->pthread_setspecific(key, "main's"), 0);
    // The mark has to come before the start. If the thread ended between the start and a later
    // mark, its end would be skipped and the wait would time out.
    std::size_t mark = journal_mark();
    uint32_t other = start([](void*) -> void* {
      u2r_thunk_table* t = table.load();
      EXPECT_EQ(t->pthread_getspecific(key), nullptr);
      EXPECT_EQ(t->pthread_setspecific(key, "other's"), 0);  // a key it did not create
      EXPECT_STREQ(static_cast<const char*>(t->pthread_getspecific(key)), "other's");
      return nullptr;
    });
    ASSERT_TRUE(wait_for_thread_end(mark, other));
    // The other thread has ended by now, so this shows that neither its store nor the clean-up at
    // its exit touched the value kept here.
    EXPECT_STREQ(static_cast<const char*>(t->pthread_getspecific(key)), "main's");
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Numbers of 32 or more are refused, and nothing outside the tables is touched
// (the sanitizer build checks the memory).
TEST(ThreadKeys, NumbersOf32OrMoreAreRefused) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    pthread_key_t key;
    ASSERT_EQ(t->pthread_key_create(&key, nullptr), 0);
    ASSERT_EQ(t->pthread_setspecific(key, "kept"), 0);
    // 32 is the first number past the table. 0xFFFFFFFF is -1 when taken as signed, so a check of
    // the upper bound alone on a signed number would let it through.
    for (pthread_key_t bad : {32u, 33u, 64u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      EXPECT_EQ(t->pthread_setspecific(bad, "bad"), ERR_INVALID) << bad;
      EXPECT_EQ(t->pthread_getspecific(bad), nullptr) << bad;
      EXPECT_EQ(t->pthread_key_delete(bad), ERR_INVALID) << bad;
    }
    EXPECT_STREQ(static_cast<const char*>(t->pthread_getspecific(key)), "kept");
    for (const user_thread& slot : threads) {
      // The use mark is kept per slot: it is 1 in the main user thread's slot, which is picked out
      // by its address, and 0 in the others.
      EXPECT_EQ(slot.keys[key].used, &slot == &slot_of(main_task()) ? 1 : 0);
    }
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Destructors run at a thread's exit for its non-null values, in passes: a
// destructor that sets its key again is called again, four times at most.
TEST(ThreadKeys, DestructorsRunInAtMostFourPasses) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // The keys are static because the destructors and the worker's entry are lambdas without
    // captures, and the first destructor needs its own key's number to set it again.
    static pthread_key_t again, once, never;
    ASSERT_EQ(t->pthread_key_create(&again, [](void* v) {
      harness::note(std::string("again ") + static_cast<const char*>(v));
      // The value is non-null again after this call, which is what earns the destructor another
      // pass.
      table.load()->pthread_setspecific(again, "later");
    }), 0);
    ASSERT_EQ(t->pthread_key_create(&once, [](void* v) {
      harness::note(std::string("once ") + static_cast<const char*>(v));
    }), 0);
    ASSERT_EQ(t->pthread_key_create(&never, [](void*) { harness::note("never"); }), 0);
    std::size_t mark = journal_mark();
    uint32_t worker = start([](void*) -> void* {
      u2r_thunk_table* t = table.load();
      t->pthread_setspecific(again, "first");
      t->pthread_setspecific(once, "only");
      t->pthread_setspecific(never, nullptr);
      return nullptr;
    });
    // The process ends when this body returns, so the worker's end is awaited first; otherwise
    // some of the destructors' notes could be lost.
    ASSERT_TRUE(wait_for_thread_end(mark, worker));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // The first pass calls both destructors in key order and gives two notes. Passes two to four
  // find only the key that was set again and give one note each, five in all. The value set during
  // the fourth pass gets no further call.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"again first", "once only", "again later",
                                               "again later", "again later"}));
}

// ---- identity, control and the calls that are not supported ---------------------

TEST(ThreadCalls, IdentityAndTheFixedAnswers) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    uint32_t self = t->pthread_self();
    // task_of takes the slot first and the process second. Slot 2 of process 2 gives 0x2c2, the id
    // in the log line checked below.
    EXPECT_EQ(self, task_of(2, 2));
    EXPECT_EQ(t->getpid(), 2);
    EXPECT_EQ(t->getnotifythread(), 1u);
    EXPECT_EQ(t->getpagesize(), 4096);
    EXPECT_EQ(t->pthread_equal(self, self), 1);
    EXPECT_EQ(t->pthread_equal(self, task_of(1, 2)), 0);
    // An id that names no thread also answers 0, as two different known threads do, but it leaves
    // the log line that is checked after the boot.
    EXPECT_EQ(t->pthread_equal(self, 0x1234), 0);
    // The two log lines bracket the calls in the journal, and section_of returns what lies
    // strictly between them, so the log calls themselves do not count.
    t->log_print(0, "unsupported: begin");
    EXPECT_EQ(t->pause(), ERR_NOT_SUPPORTED);
    EXPECT_EQ(t->kill(1, 9), ERR_NOT_SUPPORTED);
    // sigaction answers -1 and leaves its reason in the last error, while pause and kill return
    // theirs directly. Clearing the last error here shows that the code read below was set after
    // this point.
    t->setlasterr(0);
    sigaction_t act{}, old{};
    EXPECT_EQ(t->sigaction(2, &act, &old), -1);
    t->log_print(0, "unsupported: end");
    EXPECT_EQ(t->getlasterr(), ERR_NOT_SUPPORTED);
  });
  // The index must be set before the boot. A process other than 0 makes the process part of the
  // task ids visible in the checks.
  b.process_index = 2;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(contains(logs_of(r, task_of(2, 2)),
                       "Failed to find id in equivalence!!  Task1: 2c2  Task2: 1234"));
  // The unsupported calls reach no device.
  for (const sim::JournalEntry& e : section_of(r, task_of(2, 2), "unsupported: begin", "unsupported: end")) {
    // Each stray entry is reported by device and name, so a failure tells which call got through.
    ADD_FAILURE() << e.device << " " << e.name;
  }
}

TEST(ThreadCalls, SuspendAndResumeGoToTheUserControlDeviceOnTheCallersHandle) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    uint32_t worker = start(parks);
    // The device accepts requests only for registered tasks, so without this wait the first
    // suspend could be refused like the ones for 0x1234.
    ASSERT_TRUE(wait_until_started(worker));
    EXPECT_EQ(t->thread_suspend(worker), 0);
    EXPECT_EQ(t->thread_resume(worker), 0);
    EXPECT_EQ(t->thread_suspend(0x1234), ERR_NO_SUCH_THREAD);  // not registered
    EXPECT_EQ(t->thread_resume(0x1234), ERR_NO_SUCH_THREAD);
    EXPECT_EQ(t->sched_yield(), 0);
    std::vector<sim::ThreadRequest> requests = sim::thread_requests();
    // The size is asserted, not just expected, because the loop below indexes four entries. The
    // yield is not among these requests.
    ASSERT_EQ(requests.size(), 4u);
    const sim::ThreadRequest expected[] = {{sim::ThreadRequest::Suspend, worker, true},
                                           {sim::ThreadRequest::Resume, worker, true},
                                           {sim::ThreadRequest::Suspend, 0x1234, false},
                                           {sim::ThreadRequest::Resume, 0x1234, false}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(requests[i].kind, expected[i].kind) << i;
      EXPECT_EQ(requests[i].task, expected[i].task) << i;
      EXPECT_EQ(requests[i].accepted, expected[i].accepted) << i;
    }
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  int32_t own_handle = 0;  // the main user thread's first open of the device
  for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, sim::FN_OPEN)) {
    if (e.task == main_task()) {
      own_handle = e.result;
      break;
    }
  }
  int calls = 0;
  for (uint32_t function : {USERCTRL_FN_THREAD_SUSPEND, USERCTRL_FN_THREAD_RESUME, USERCTRL_FN_YIELD}) {
    for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, function)) {
      ++calls;
      EXPECT_EQ(e.task, main_task());
      // The worker is only the subject of a request: the call goes out on the handle that the
      // calling thread opened for itself.
      EXPECT_EQ(e.handle, own_handle);
      if (function == USERCTRL_FN_YIELD) {
        EXPECT_EQ(e.words, (std::vector<uint32_t>{0}));
      }
    }
  }
  // Two suspends, two resumes and one yield make five. Refused requests count because they reach
  // the device too, and the total proves that the loop above had entries to check.
  EXPECT_EQ(calls, 5);
}

}  // namespace
}  // namespace ndk
