// One test per mended fault of the thread table and its calls.
#include <gtest/gtest.h>

#include "inc/DDIUserCtrl.h"
#include "platform/sim/queues.h"
#include "platform/sim/usrctrl.h"
#include "root/thread_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace threads_test;

// Two threads that each create a key get numbers of their own, and each number's
// destructor runs only for its own key's values; a thread's exit frees no number.
TEST(Regression, KeyNumbersAreAllocatedForTheWholeProcessNotPerThread) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    auto creates_a_key = [](void* name) -> void* {
      u2r_thunk_table* t = table.load();
      pthread_key_t key = 99;
      void (*destructor)(void*) = [](void* value) {
        harness::note(std::string("destructor of ") + static_cast<const char*>(value));
      };
      EXPECT_EQ(t->pthread_key_create(&key, destructor), 0);
      harness::note(std::string(static_cast<const char*>(name)) + " key " + std::to_string(key));
      EXPECT_EQ(t->pthread_setspecific(key, name), 0);
      return nullptr;
    };
    static char first[] = "first", second[] = "second";
    std::size_t mark = journal_mark();
    uint32_t a = start(creates_a_key, first);
    ASSERT_TRUE(wait_for_thread_end(mark, a));
    mark = journal_mark();
    uint32_t b = start(creates_a_key, second);
    ASSERT_TRUE(wait_for_thread_end(mark, b));
    pthread_key_t key = 99;
    EXPECT_EQ(t->pthread_key_create(&key, nullptr), 0);
    EXPECT_EQ(key, 2u);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"first key 0", "destructor of first", "second key 1",
                                               "destructor of second"}));
}

// Creating or deleting a number clears its value on every thread, so a reused
// number starts empty and its new destructor never sees an old value.
TEST(Regression, AReusedKeyNumberCarriesNoOldValues) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    static pthread_key_t key;
    ASSERT_EQ(t->pthread_key_create(&key, [](void*) { harness::note("old destructor"); }), 0);
    ASSERT_EQ(t->pthread_setspecific(key, "main's old value"), 0);
    static uint32_t other;
    other = start([](void*) -> void* {
      u2r_thunk_table* t = table.load();
      EXPECT_EQ(t->pthread_setspecific(key, "other's old value"), 0);
      park();  // the key is deleted and created again meanwhile
      EXPECT_EQ(t->pthread_getspecific(key), nullptr);
      return nullptr;
    });
    ASSERT_TRUE(wait_until_started(other));
    while (__atomic_load_n(&slot_of(other).keys[key].value, __ATOMIC_ACQUIRE) == nullptr) {
      std::this_thread::yield();
    }
    pthread_key_t old_key = key;
    EXPECT_EQ(t->pthread_key_delete(key), 0);
    EXPECT_EQ(t->pthread_key_create(&key, [](void* v) {
      harness::note(std::string("new destructor: ") + static_cast<const char*>(v));
    }), 0);
    EXPECT_EQ(key, old_key);
    EXPECT_EQ(t->pthread_getspecific(key), nullptr);
    std::size_t mark = journal_mark();
    release(other);
    ASSERT_TRUE(wait_for_thread_end(mark, other));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(r.notes.empty()) << r.notes[0];
}

TEST(Regression, AKillOfAnIdThatNamesNoThreadAnswers78) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    EXPECT_EQ(t->pthread_kill(0x1234, 9), ERR_NO_SUCH_THREAD);
    EXPECT_EQ(t->pthread_kill(0, 9), ERR_NO_SUCH_THREAD);
  });
  ChildResult r = harness::boot(b);
  EXPECT_TRUE(contains(logs_of(r, main_task()), "Failed to find thread to kill!! 1234"));
  EXPECT_TRUE(r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_KILL).empty());
}

// The killed thread's slot is given back once the platform has stopped it: its
// joiner returns, its destructors and exit command do not run, and the slot is
// free for the next creation.
TEST(Regression, AKilledThreadsSlotIsGivenBackOnceThePlatformStoppedIt) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    static uint32_t victim;
    victim = start([](void*) -> void* {
      u2r_thunk_table* t = table.load();
      pthread_key_t key;
      EXPECT_EQ(t->pthread_key_create(&key, [](void*) { harness::note("destructor ran"); }), 0);
      EXPECT_EQ(t->pthread_setspecific(key, "value"), 0);
      park();
      harness::note("victim woke");
      return nullptr;
    });
    uint32_t joiner = start([](void*) -> void* {
      EXPECT_EQ(table.load()->pthread_join(victim, nullptr), 0);
      harness::note("joiner returned");
      return nullptr;
    });
    ASSERT_TRUE(wait_until_started(victim));
    wait_until_joined(victim);
    std::size_t mark = journal_mark();
    EXPECT_EQ(t->pthread_kill(victim, 9), 0);
    EXPECT_TRUE(slot_is_free(victim));
    ASSERT_TRUE(wait_for_thread_end(mark, joiner));
    EXPECT_EQ(start(parks), victim);  // the same slot again
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"joiner returned"}));
  std::vector<sim::JournalEntry> kills = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_KILL);
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].words[1], 0u);  // signal 0, whatever was asked
  for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL)) {
    EXPECT_FALSE(e.task == task_of(3) && e.words[0] == USERCTRL_CMD_THREAD_EXIT);
  }
}

// A killed joiner's mark on its target is cleared: the target's exit later wakes
// nobody and looks nobody up (the slot may hold another thread by then).
TEST(Regression, AKilledJoinersMarkOnItsTargetIsCleared) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    static uint32_t target;
    target = start(parks);
    uint32_t joiner = start([](void*) -> void* {
      table.load()->pthread_join(target, nullptr);
      harness::note("joiner returned");
      return nullptr;
    });
    ASSERT_TRUE(wait_until_started(target));
    wait_until_joined(target);
    EXPECT_EQ(t->pthread_kill(joiner, 0), 0);
    EXPECT_EQ(slot_of(target).joined_thread, 0u);
    EXPECT_EQ(slot_of(target).detach_status, 1);  // still joined: a second join is refused
    EXPECT_EQ(t->pthread_join(target, nullptr), ERR_JOIN);
    std::size_t mark = journal_mark();
    release(target);
    ASSERT_TRUE(wait_for_thread_end(mark, target));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_FALSE(contains(logs_of(r, task_of(3)), "Failed to find thread:c4"));
}

// A thread that kills itself gives its slot back before it stops: its joiner
// returns and the slot is free, and the call never returns.
TEST(Regression, ASelfKillGivesTheSlotBackBeforeTheThreadStops) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    uint32_t victim = start([](void*) -> void* {
      u2r_thunk_table* t = table.load();
      wait_until_joined(t->pthread_self());
      t->pthread_kill(t->pthread_self(), 9);
      harness::note("kill returned");
      return nullptr;
    });
    EXPECT_EQ(t->pthread_join(victim, nullptr), 0);
    EXPECT_TRUE(slot_is_free(victim));
    EXPECT_EQ(start(parks), victim);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(r.notes.empty());
}

// Killing the main user thread ends the process, as its exit does, whether it
// kills itself or another thread kills it.
TEST(Regression, KillingTheMainUserThreadEndsTheProcess) {
  for (bool by_itself : {true, false}) {
    SCOPED_TRACE(by_itself ? "by itself" : "by another thread");
    harness::Boot b = boot_with([by_itself](u2r_thunk_table* t) {
      if (by_itself) {
        t->pthread_kill(t->pthread_self(), 9);
      } else {
        start([](void*) -> void* {
          table.load()->pthread_kill(main_task(), 9);
          harness::note("kill returned");
          return nullptr;
        });
        park();
      }
      harness::note("main user thread goes on");
    });
    b.log_level = 2;
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_KILL).empty());
    int exits = 0;
    for (const sim::LogLine& l : r.logs()) exits += l.text() == "Exiting main thread";
    EXPECT_EQ(exits, 1);
  }
}

// A join that arrives while its target exits (or fails to start) either finds
// the thread and is woken, or finds none; it never waits for ever.
TEST(Regression, AJoinDuringAnExitIsWokenOrFindsNoThread) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    for (int round = 0; round < 300; ++round) {
      if (round == 200) {  // from here on every start fails at the input queue
        sim::Fault f;
        f.device = std::string(sim::PLATFORM_LIBRARY);
        f.function = sim::PC_MSGQ_OPEN;
        f.first_word = task_of(3);
        sim::add_fault(f);
      }
      uint32_t target = start(round % 2 == 0 ? returns_at_once : parks);
      ASSERT_EQ(target, task_of(3));
      if (round % 2 == 1 && round < 200) release(target);
      int joined = t->pthread_join(target, nullptr);
      EXPECT_TRUE(joined == 0 || joined == ERR_NO_SUCH_THREAD) << joined;
      while (!slot_is_free(target)) std::this_thread::yield();
    }
  });
  b.timeout_ms = 60000;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// A join returns only once its target's slot is clear: the exit wakes the
// joiner after it has cleared the slot, not before.
TEST(Regression, AJoinReturnsOnlyOnceItsTargetsSlotIsClear) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    for (int round = 0; round < 200; ++round) {
      uint32_t target = start([](void*) -> void* {
        wait_until_joined(table.load()->pthread_self());
        return nullptr;
      });
      ASSERT_EQ(t->pthread_join(target, nullptr), 0);
      ASSERT_TRUE(slot_is_free(target)) << "round " << round;
      EXPECT_EQ(t->pthread_join(target, nullptr), ERR_NO_SUCH_THREAD);
    }
  });
  b.timeout_ms = 60000;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(Regression, AFailedEventCreationRollsTheCreationBackAndAnswers15) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    sim::Fault f;
    f.device = std::string(sim::PLATFORM_LIBRARY);
    f.function = sim::PC_EVENT_CREATE;
    f.nth = 1;
    sim::add_fault(f);
    pthread_t id = 0;
    EXPECT_EQ(t->pthread_create(&id, nullptr, parks, nullptr), ERR_TRY_AGAIN);
    EXPECT_TRUE(slot_is_free(task_of(3)));
    EXPECT_EQ(start(parks), task_of(3));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // The record that the event failed in went back to the heap.
  std::vector<sim::JournalEntry> main_calls = entries_of(r, main_task());
  uint32_t block = 0;
  for (const sim::JournalEntry& e : main_calls) {
    if (is_platform_call(e, sim::PC_HEAP_ALLOC) && e.words[1] == 24 && block == 0) {
      block = static_cast<uint32_t>(e.result);
    }
  }
  ASSERT_NE(block, 0u);
  int freed = 0;
  for (const sim::JournalEntry& e : main_calls) {
    freed += is_platform_call(e, sim::PC_HEAP_FREE) && e.words[1] == block;
  }
  EXPECT_GE(freed, 1);
}

// Without the thread table's lock no thread can be created: start-up logs it
// and goes on, and every creation answers 15 without entering a null lock.
TEST(Regression, WithoutTheTableLockEveryCreationAnswers15) {
  harness::Boot b;
  b.app = [](u2r_thunk_table*) { harness::note("the application ran"); };
  sim::Fault f;
  f.device = std::string(sim::PLATFORM_LIBRARY);
  f.function = sim::PC_SYNC_CREATE;
  f.first_word = 0x8000;  // the table lock's flags
  b.faults = {f};
  b.system_side = [] {
    if (!harness::wait_for_log("Starting Root loop")) return;
    message_t m{};
    m.Device = 0xCC00;
    m.Event = MSG_PROCESS_EXIT;
    sim::queue_write(task_of(0), false, &m, sizeof m);
  };
  ChildResult r = harness::boot(b);
  EXPECT_TRUE(r.main_returned);
  EXPECT_EQ(r.main_result, 0);
  EXPECT_TRUE(r.notes.empty());
  bool logged = false;
  for (const sim::LogLine& l : r.logs()) {
    if (l.text() == "Failed to create the thread table lock") logged = l.severity == 0;
    EXPECT_NE(l.text().rfind("Creating thread with index", 0), 0u);
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(contains(logs_of(r, task_of(0)), "Starting Root loop"));
  EXPECT_TRUE(r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_ATTR_INIT).empty());
  EXPECT_TRUE(r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_CREATE).empty());
}

TEST(Regression, SuspendResumeAndYieldAnswer78ForAnyFailedDeviceCall) {
  struct Case {
    uint32_t function;
    int (*call)(u2r_thunk_table*);
  };
  const Case cases[] = {
      {USERCTRL_FN_THREAD_SUSPEND, [](u2r_thunk_table* t) { return t->thread_suspend(main_task()); }},
      {USERCTRL_FN_THREAD_RESUME, [](u2r_thunk_table* t) { return t->thread_resume(main_task()); }},
      {USERCTRL_FN_YIELD, [](u2r_thunk_table* t) { return t->sched_yield(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    harness::Boot b = boot_with([&c](u2r_thunk_table* t) {
      for (int32_t failure : {-1, 1, 5, -7}) {
        sim::Fault f;
        f.device = USERCTRL_DEVICE_NAME;
        f.function = c.function;
        f.nth = 1;
        f.value = failure;
        sim::add_fault(f);
        EXPECT_EQ(c.call(t), ERR_NO_SUCH_THREAD) << "device answered " << failure;
        sim::clear_faults();
      }
      EXPECT_EQ(c.call(t), 0);
    });
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  }
}

}  // namespace
}  // namespace ndk
