// Contract of the POSIX thread layer, sync objects, events, the control block
// and the platform's thread stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "harness/child.h"
#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/sim/process.h"
#include "platform/sim/queues.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {


template <class F>
pthread_t start_thread(F* body) {
  pthread_t t = 0;
  EXPECT_EQ(pthread_create(&t, nullptr, [](void* f) -> void* {
              (*static_cast<F*>(f))();
              return nullptr;
            }, body), 0);
  return t;
}

// Has no time limit and waits for exactly this value, so the flag must stay at it long enough to
// be seen.
void spin_until(const std::atomic<int>& flag, int value) {
  while (flag.load() != value) std::this_thread::yield();
}

// The kill is journalled when it is requested, before it waits for the target.
void wait_for_kill_request() {
  // An ASSERT in a helper leaves only the helper; the calling test goes on after a timeout.
  ASSERT_TRUE(sim::journal().wait_for(
      [](const sim::JournalEntry& e) {
        // Matches any recorded kill, whatever its target, so it suits a test whose process makes a
        // single kill.
        return e.device == sim::PLATFORM_LIBRARY && e.function == sim::PC_THREAD_KILL;
      },
      10000));
}

}  // namespace

TEST(PosixLayer, AttributesKeepWhatWasSetAndCreationNeedsTheLayerOpen) {
  expect_returned(run_in_child([] {
    pthread_t t;
    auto nothing = [](void*) -> void* { return nullptr; };
    // Without posix_open the call is refused and no thread is started, so t stays unset.
    EXPECT_EQ(pthread_create(&t, nullptr, nothing, nullptr), POSIX_EINVAL);
    ASSERT_EQ(posix_open(), 0);

    pthread_attr_t attr = 0;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    EXPECT_NE(attr, 0u);
    EXPECT_EQ(pthread_attr_setUID(&attr, 0xC5), 0);
    EXPECT_EQ(pthread_attr_setstacksize(&attr, 100), 0);  // kept as asked
    sched_param_t sched{10, 100};
    EXPECT_EQ(pthread_attr_setschedparam(&attr, &sched), 0);
    ThreadAttributes values{};
    ASSERT_EQ(pthread_attr_get(&attr, &values), 0);
    EXPECT_EQ(values.uid, 0xC5u);
    EXPECT_EQ(values.stacksize, 100u);
    // The two scheduling values come back in the order of the initialiser: the quantum first, then
    // the priority.
    EXPECT_EQ(values.sched.quantum, 10);
    EXPECT_EQ(values.sched.priority, 100);

    // The flag and the lambda are on this stack frame, and the thread uses both. spin_until below
    // keeps the frame alive until the thread has stored its value.
    std::atomic<int> ran{0};
    auto body = [&] { ran = 1; };
    EXPECT_EQ(pthread_create(&t, &attr, [](void* f) -> void* {
                (*static_cast<decltype(body)*>(f))();
                return nullptr;
              }, &body), 0);
    EXPECT_NE(t, 0u);
    spin_until(ran, 1);
    EXPECT_EQ(pthread_attr_destroy(&attr), 0);
    // attr may still hold the old number after the destroy, but the number no longer refers to
    // anything.
    EXPECT_EQ(pthread_attr_setUID(&attr, 1), POSIX_EINVAL);  // destroyed
    EXPECT_EQ(pthread_attr_init(nullptr), POSIX_EINVAL);
    EXPECT_EQ(pthread_create(nullptr, nullptr, nothing, nullptr), POSIX_EINVAL);
  }));
}

TEST(PosixLayer, CreationFailuresAreScriptable) {
  ChildResult r = run_in_child([] {
    posix_open();
    // Faults must be in place before the calls they are meant for. The last field is the error
    // code that the failing call returns.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_ATTR_INIT, 1, {},
                    sim::FaultAction::Fail, POSIX_ENOMEM});
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_CREATE, 1, {},
                    sim::FaultAction::Fail, POSIX_EAGAIN});
    pthread_attr_t attr = 0;
    EXPECT_EQ(pthread_attr_init(&attr), POSIX_ENOMEM);
    // A failed call leaves the caller's variable at 0, for the attribute here and the thread
    // handle below.
    EXPECT_EQ(attr, 0u);
    pthread_t t = 0;
    EXPECT_EQ(pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr),
              POSIX_EAGAIN);
    EXPECT_EQ(t, 0u);
  });
  expect_returned(r);
  // A creation that fails by script is recorded like a real one.
  EXPECT_EQ(r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_THREAD_CREATE).size(), 1u);
}

TEST(PosixLayer, MutexesAreRecursiveAndTheirHandlesAreNeverZeroOrMutx) {
  expect_returned(run_in_child([] {
    posix_open();
    pthread_mutex_t m = 0;
    ASSERT_EQ(pthread_mutex_init(&m, nullptr), 0);
    EXPECT_NE(m, 0u);
    EXPECT_NE(m, 0x5854554Du);
    EXPECT_EQ(pthread_mutex_lock(&m), 0);
    EXPECT_EQ(pthread_mutex_lock(&m), 0);
    // Tried from another thread, because the owner's own trylock would succeed on a recursive
    // mutex. Two locks were taken, so the mutex is still busy after the first unlock and free
    // after the second.
    std::thread([&] { EXPECT_EQ(pthread_mutex_trylock(&m), POSIX_EBUSY); }).join();
    EXPECT_EQ(pthread_mutex_unlock(&m), 0);
    std::thread([&] { EXPECT_EQ(pthread_mutex_trylock(&m), POSIX_EBUSY); }).join();
    EXPECT_EQ(pthread_mutex_unlock(&m), 0);
    std::thread([&] {
      EXPECT_EQ(pthread_mutex_unlock(&m), POSIX_EINVAL);  // not held by this thread
      EXPECT_EQ(pthread_mutex_trylock(&m), 0);
      EXPECT_EQ(pthread_mutex_unlock(&m), 0);
    }).join();
    EXPECT_EQ(pthread_mutex_destroy(&m), 0);
    EXPECT_EQ(pthread_mutex_lock(&m), POSIX_EINVAL);  // a destroyed handle reaches nothing
    pthread_mutex_t zero = 0;
    EXPECT_EQ(pthread_mutex_destroy(&zero), POSIX_EINVAL);
    EXPECT_EQ(pthread_mutex_destroy(nullptr), POSIX_EINVAL);
    // Slots are reused, handles are not.
    pthread_mutex_t again = 0;
    ASSERT_EQ(pthread_mutex_init(&again, nullptr), 0);
    // m still holds the old handle. Were the number given out again, that stale copy would reach
    // the new mutex.
    EXPECT_NE(again, m);
  }));
}

TEST(PosixLayer, ContendedMutexKeepsACountRight) {
  expect_returned(run_in_child([] {
    posix_open();
    pthread_mutex_t m = 0;
    pthread_mutex_init(&m, nullptr);
    int count = 0;
    std::thread workers[4];
    for (auto& w : workers) {
      w = std::thread([&] {
        for (int i = 0; i < 20000; ++i) {
          pthread_mutex_lock(&m);
          // A plain int, so the mutex is all that orders the increments. Four workers add 20000
          // each; a lost update would leave the sum below 80000.
          ++count;
          pthread_mutex_unlock(&m);
        }
      });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(count, 80000);
  }));
}

TEST(PosixLayer, KeysAreNumberedFromOneAndANewKeyReadsNullEverywhere) {
  expect_returned(run_in_child([] {
    posix_open();
    pthread_key_t a = 0, b = 0;
    ASSERT_EQ(pthread_key_create(&a, nullptr), 0);
    ASSERT_EQ(pthread_key_create(&b, nullptr), 0);
    // Numbering starts at 1 and 0 is not a key, which the call with key 0 below confirms.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    int x = 0;
    EXPECT_EQ(pthread_setspecific(a, &x), 0);
    EXPECT_EQ(pthread_getspecific(a), &x);
    std::thread([&] { EXPECT_EQ(pthread_getspecific(a), nullptr); }).join();
    EXPECT_EQ(pthread_key_delete(a), 0);
    // Reading a deleted key gives null, though &x had been stored under it.
    EXPECT_EQ(pthread_getspecific(a), nullptr);
    pthread_key_t c = 0;
    ASSERT_EQ(pthread_key_create(&c, nullptr), 0);
    // Reuse is why the old value has to be cleared: key 1 is given out again, and its new owner
    // would otherwise read &x.
    EXPECT_EQ(c, a);  // the number comes back ...
    EXPECT_EQ(pthread_getspecific(c), nullptr);  // ... without the old value
    EXPECT_EQ(pthread_setspecific(0, &x), POSIX_EINVAL);
    // The highest valid key is POSIX_MAX_KEYS itself, since the numbers start at 1.
    EXPECT_EQ(pthread_setspecific(POSIX_MAX_KEYS + 1, &x), POSIX_EINVAL);
    EXPECT_EQ(pthread_key_delete(77), POSIX_EINVAL);
  }));
}

TEST(PosixLayer, ThreadExitRunsKeyDestructors) {
  ChildResult r = run_in_child([] {
    posix_open();
    // Thread functions and destructors here are lambdas without captures, so what they share has
    // to be static.
    static pthread_key_t key;
    static std::atomic<int> destroyed{0};
    pthread_key_create(&key, [](void* v) { destroyed += *static_cast<int*>(v); });
    static int seven = 7, eleven = 11;
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      pthread_setspecific(key, &seven);
      return nullptr;
    }, nullptr);
    pthread_create(&t, nullptr, [](void*) -> void* {
      pthread_setspecific(key, &eleven);
      // The first thread ends by returning and this one by pthread_exit; both ways must run the
      // destructor.
      pthread_exit(nullptr);
    }, nullptr);
    // 7 + 11 = 18, a total that is reached only after the values of both threads have been passed
    // to the destructor.
    spin_until(destroyed, 18);
    harness::note("destructors ran");
  });
  expect_returned(r);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"destructors ran"}));
}

TEST(PosixLayer, SelfIsTheThreadsHandle) {
  expect_returned(run_in_child([] {
    posix_open();
    pthread_t mine = pthread_self();
    EXPECT_NE(mine, 0u);
    static std::atomic<pthread_t> seen{0};
    pthread_t t = 0;
    pthread_create(&t, nullptr, [](void*) -> void* {
      seen = pthread_self();
      return nullptr;
    }, nullptr);
    while (seen.load() == 0) std::this_thread::yield();
    // The handle that a thread sees for itself is the one pthread_create gave its creator.
    EXPECT_EQ(seen.load(), t);
    EXPECT_NE(t, mine);
  }));
}

TEST(ThreadStop, AKillWakesAThreadFromAPlatformWaitAndItNeverRunsOn) {
  expect_returned(run_in_child([] {
    posix_open();
    SYSLIB_MSGQ q = USYSLIB_msgq_open(30, 0x111, 64);
    static std::atomic<int> after_read{0};
    static SYSLIB_MSGQ queue;
    queue = q;
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      char buf[28];
      USYSLIB_msgq_read(queue, buf, 28, -1);
      after_read = 1;  // must never run
      return nullptr;
    }, nullptr);
    while (sim::queue_waiters(30, false) == 0) std::this_thread::yield();
    // A zero result means that the thread has been stopped, not merely asked to stop, which is why
    // the same kill right after it finds no thread.
    EXPECT_EQ(pthread_kill(t, 9), 0);
    EXPECT_EQ(pthread_kill(t, 9), POSIX_ESRCH);
    // Gives the read something to return. A reader that was still waiting would wake up and set
    // after_read.
    USYSLIB_msgq_write(q, "x", 1, 0);
    EXPECT_EQ(after_read.load(), 0);
    EXPECT_EQ(pthread_kill(0x7FFF, 0), POSIX_ESRCH);
  }));
}

// Each kind of park that a kill ends: the thread never runs on, and a
// mutex's next waiter still gets the mutex that the killed one waited for.
TEST(ThreadStop, AKillEndsEveryKindOfParkedWait) {
  struct Case {
    const char* what;
    std::function<void()> wait;  // parks until the kill
  };
  // Static so that the waits in the table and the thread functions can use them without captures.
  // Each case runs in its own child, which creates them anew.
  static SYSLIB_EVENT_RECORD event_record;
  static SYSLIB_EVENT event;
  static pthread_mutex_t mutex;
  static SYSLIB_SYNC_RECORD sync_record;
  static SYSLIB_SYNC sync;
  const Case cases[] = {
      {"event", [] { USYSLIB_EventWait(&event, 1, SYSLIB_WAIT_FOREVER); }},
      {"timed event", [] { USYSLIB_EventWait(&event, 1, 60000000); }},
      {"mutex", [] { pthread_mutex_lock(&mutex); }},
      {"sync object", [] { USYSLIB_SyncEnter(sync); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_returned(run_in_child([&c] {
      posix_open();
      event = USYSLIB_EventCreate(0, 1, &event_record);
      pthread_mutex_init(&mutex, nullptr);
      sync = USYSLIB_SyncCreate(0, 2, &sync_record);
      // Held by the main thread so that the mutex and sync cases really block. In the two event
      // cases the event is simply not triggered.
      pthread_mutex_lock(&mutex);
      USYSLIB_SyncEnter(sync);
      static std::atomic<int> ran_on{0};
      static std::atomic<int> waiting{0};
      static const std::function<void()>* wait;
      wait = &c.wait;
      auto parked = [](void*) -> void* {
        waiting = 1;
        (*wait)();
        ran_on = 1;  // must never run
        return nullptr;
      };
      pthread_t doomed = 0, next = 0;
      ASSERT_EQ(pthread_create(&doomed, nullptr, parked, nullptr), 0);
      // The flag is set just before the wait, so it does not prove that the thread is blocked yet;
      // the thread_parked loop that follows does.
      spin_until(waiting, 1);
      while (!sim::thread_parked(doomed)) std::this_thread::yield();
      static std::atomic<int> next_got{0};
      ASSERT_EQ(pthread_create(&next, nullptr, [](void*) -> void* {
                  // The second thread takes the mutex before the sync object, so in every case it
                  // parks on the mutex. In the mutex case it queues behind the doomed thread.
                  pthread_mutex_lock(&mutex);
                  USYSLIB_SyncEnter(sync);
                  next_got = 1;
                  USYSLIB_SyncExit(sync);
                  pthread_mutex_unlock(&mutex);
                  return nullptr;
                }, nullptr), 0);
      while (!sim::thread_parked(next)) std::this_thread::yield();  // the next one waits too
      // Unlike the usual POSIX rule, where signal 0 only tests whether a thread exists, 0 stops
      // the thread here as well.
      EXPECT_EQ(pthread_kill(doomed, 0), 0);
      EXPECT_EQ(ran_on.load(), 0);
      USYSLIB_SyncExit(sync);
      pthread_mutex_unlock(&mutex);
      // Would not end if the released mutex were handed to the killed waiter, or if that waiter
      // kept its place in the queue.
      spin_until(next_got, 1);
    }));
  }
}

TEST(ThreadRecords, AreFreedOnceTheirThreadsHaveEnded) {
  expect_returned(run_in_child([] {
    posix_open();
    // A baseline, since threads other than those started below may have records too.
    const std::size_t before = sim::thread_records();
    for (int i = 0; i < 50; ++i) {
      pthread_t t = 0;
      ASSERT_EQ(pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr), 0);
    }
    // The threads are not joined and their records go some time after they end, so the test polls,
    // with a limit of ten seconds.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim::live_thread_count() > 0 || sim::thread_records() > before) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << sim::thread_records() << " records";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }));
}

TEST(ThreadStop, AThreadStopsAtItsNextPlatformCall) {
  expect_returned(run_in_child([] {
    posix_open();
    static std::atomic<int> step{0};
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      step = 1;
      while (step.load() == 1) {
      }  // no platform call: the stop waits for the next one
      // The first platform call after the kill was requested, and so the point where the thread
      // stops.
      USYSLIB_TlsGet(0);
      step = 3;  // must never run
      return nullptr;
    }, nullptr);
    spin_until(step, 1);
    // pthread_kill waits until its target has stopped, so it needs its own thread. The main thread
    // has to stay free to let the target go on.
    std::thread killer([&] { EXPECT_EQ(pthread_kill(t, 0), 0); });
    wait_for_kill_request();
    // Set only after the kill is known to be requested. Any earlier, the target could pass its
    // platform call before the kill and reach step 3.
    step = 2;
    killer.join();
    EXPECT_EQ(step.load(), 2);
  }));
}

TEST(ThreadStop, AThreadInsideASyncSectionStopsWhenItLeavesItsLastOne) {
  expect_returned(run_in_child([] {
    posix_open();
    static SYSLIB_SYNC_RECORD record;
    static SYSLIB_SYNC sync = USYSLIB_SyncCreate(0x8000, 0xF0667, &record);
    static SYSLIB_EVENT_RECORD event_record;
    static SYSLIB_EVENT go = USYSLIB_EventCreate(0, 0xF1, &event_record);
    static std::atomic<int> step{0};
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      USYSLIB_SyncEnter(sync);
      // Entered twice, so the two exits below differ: the first leaves the thread inside, the
      // second takes it out.
      USYSLIB_SyncEnter(sync);
      step = 1;
      USYSLIB_EventWait(&go, 1, SYSLIB_WAIT_FOREVER);  // inside: the kill does not end this wait
      step = 2;
      USYSLIB_SyncExit(sync);
      step = 3;  // still inside the outer section
      USYSLIB_SyncExit(sync);
      step = 4;  // must never run
      return nullptr;
    }, nullptr);
    spin_until(step, 1);
    std::thread killer([&] { EXPECT_EQ(pthread_kill(t, 0), 0); });
    wait_for_kill_request();
    // Triggered after the request, so the wait ends while a kill is pending. The thread must still
    // run on, because it is inside the section.
    USYSLIB_EventCtrl(go, SYSLIB_EVENT_CTRL_TRIGGER);
    killer.join();
    // Step 3 shows that the inner exit did not stop the thread, and the missing step 4 that the
    // outer one did.
    EXPECT_EQ(step.load(), 3);
    // The section was left: another thread can enter it.
    std::thread([] {
      EXPECT_EQ(USYSLIB_SyncEnter(sync), 0);
      USYSLIB_SyncExit(sync);
    }).join();
  }));
}

TEST(ThreadStop, MutexesAKilledThreadHeldStayHeld) {
  expect_returned(run_in_child([] {
    posix_open();
    static pthread_mutex_t m;
    pthread_mutex_init(&m, nullptr);
    static std::atomic<int> step{0};
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      pthread_mutex_lock(&m);
      step = 1;
      // Each call is a place to stop. Holding a mutex does not put the stop off, as being inside a
      // sync section does.
      for (;;) USYSLIB_TlsGet(0);
    }, nullptr);
    spin_until(step, 1);
    EXPECT_EQ(pthread_kill(t, 0), 0);
    // The kill does not unlock for its target, so the mutex stays busy with no thread left to
    // release it.
    EXPECT_EQ(pthread_mutex_trylock(&m), POSIX_EBUSY);
  }));
}

TEST(SyncObjects, AreRecursiveAndAReleaseByANonHolderAborts) {
  ChildResult r = run_in_child([] {
    SYSLIB_SYNC_RECORD record;
    SYSLIB_SYNC s = USYSLIB_SyncCreate(0x8000, 0xF0667, &record);
    // The handle is the address of the caller's record, so the record must outlive the use of the
    // sync object.
    ASSERT_EQ(s, &record);
    EXPECT_EQ(USYSLIB_SyncEnter(s), 0);
    EXPECT_EQ(USYSLIB_SyncEnter(s), 0);
    EXPECT_EQ(USYSLIB_SyncExit(s), 0);
    EXPECT_EQ(USYSLIB_SyncExit(s), 0);
    EXPECT_EQ(USYSLIB_SyncEnter(nullptr), -1);
    harness::note("before the bad release");
    // The two enters above were matched by two exits, so nobody holds the object here. The release
    // is refused by ending the process, not by an error code.
    std::thread([&] { USYSLIB_SyncExit(s); }).join();
    harness::note("after the bad release");
  });
  EXPECT_EQ(r.end, ChildResult::End::Aborted);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"before the bad release"}));
}

TEST(Events, TriggerResetWaitAndTimeOut) {
  ChildResult r = run_in_child([] {
    SYSLIB_EVENT_RECORD ra, rb;
    SYSLIB_EVENT a = USYSLIB_EventCreate(0, 0xF1, &ra);
    SYSLIB_EVENT b = USYSLIB_EventCreate(0, 0xF1, &rb);
    ASSERT_NE(a, nullptr);
    SYSLIB_EVENT both[] = {a, b};
    // A timeout of 0 only looks at the events and returns at once.
    EXPECT_EQ(USYSLIB_EventWait(both, 2, 0), SYSLIB_TIMEOUT);
    EXPECT_EQ(USYSLIB_EventWait(both, 2, 1000), SYSLIB_TIMEOUT);
    EXPECT_EQ(USYSLIB_EventCtrl(b, SYSLIB_EVENT_CTRL_TRIGGER), 0);
    // The result is the index of the triggered event in the array: 1 for b, and 0 for a further
    // down.
    EXPECT_EQ(USYSLIB_EventWait(both, 2, SYSLIB_WAIT_FOREVER), 1);
    EXPECT_EQ(USYSLIB_EventWait(both, 2, 0), 1);  // a wait does not reset
    EXPECT_EQ(USYSLIB_EventCtrl(b, SYSLIB_EVENT_CTRL_RESET), 0);
    EXPECT_EQ(USYSLIB_EventWait(both, 2, 0), SYSLIB_TIMEOUT);
    std::thread([&] { USYSLIB_EventCtrl(a, SYSLIB_EVENT_CTRL_TRIGGER); }).detach();
    // b was reset before, so only the other thread's trigger of a can end this wait.
    EXPECT_EQ(USYSLIB_EventWait(both, 2, SYSLIB_WAIT_FOREVER), 0);

    EXPECT_EQ(USYSLIB_EventCtrl(a, SYSLIB_EVENT_CTRL_OWN), 0);
    // After the OWN command only the thread that gave it may wait on the event, so another thread
    // is refused even though the event is triggered.
    std::thread([&] { EXPECT_EQ(USYSLIB_EventWait(&a, 1, 0), SYSLIB_BAD_ARGUMENT); }).join();
    EXPECT_EQ(USYSLIB_EventCtrl(a, 7), -1);
    EXPECT_EQ(USYSLIB_EventDestroy(a), 0);
    // The record is still in scope, but a destroyed event accepts neither commands nor waits.
    EXPECT_EQ(USYSLIB_EventCtrl(a, SYSLIB_EVENT_CTRL_TRIGGER), -1);
    EXPECT_EQ(USYSLIB_EventWait(&a, 1, 0), SYSLIB_BAD_ARGUMENT);
    EXPECT_EQ(USYSLIB_EventWait(nullptr, 1, 0), SYSLIB_BAD_ARGUMENT);
    EXPECT_EQ(USYSLIB_EventCreate(0, 0xF1, nullptr), nullptr);
  });
  expect_returned(r);
  auto creates = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_EVENT_CREATE);
  // a, b and the creation with a null record: the refused one is recorded too, with result -1.
  ASSERT_EQ(creates.size(), 3u);
  EXPECT_EQ(creates[0].words[1], 0xF1u);
  EXPECT_EQ(creates[2].result, -1);
}

TEST(ControlBlock, GlobalIdsAreUniqueAndTicksFollowCpuTime) {
  expect_returned(run_in_child([] {
    posix_open();
    static std::atomic<utcb_t*> block{nullptr};
    static std::atomic<int> stop{0};
    pthread_t t;
    pthread_create(&t, nullptr, [](void*) -> void* {
      // The thread publishes its own block, so the main thread can watch the counter from outside
      // while this one makes no further calls.
      block = l4_utcb();
      while (stop.load() == 0) {
      }  // burns CPU time without platform calls
      return nullptr;
    }, nullptr);
    while (block.load() == nullptr) std::this_thread::yield();
    utcb_t* theirs = block.load();
    EXPECT_NE(theirs->words[UTCB_MY_GLOBAL_ID], l4_utcb()->words[UTCB_MY_GLOBAL_ID]);
    EXPECT_NE(theirs->words[UTCB_MY_GLOBAL_ID], 0u);
    // The sampler keeps the count up to date: it reaches 30 ms of CPU time.
    while (__atomic_load_n(&theirs->words[UTCB_PROFILING_TICKS], __ATOMIC_RELAXED) < 30) {
      std::this_thread::yield();
    }
    // Comes last because the block belongs to the running thread: it must not end while its
    // counter is still being read.
    stop = 1;
  }));
}

}  // namespace usys
