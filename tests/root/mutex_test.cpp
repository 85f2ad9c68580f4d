// Mutexes and once controls through the u2r thunk table: depth and owner, the
// 71 answers, statically initialised and destroyed records, platform failures,
// the calls answering 66, the race to first use, and once under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "root/root_test_util.h"
#include "platform/sim/faults.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;
// The cookie of a record that has no platform mutex yet, either statically initialised or
// destroyed. The first lock replaces it.
constexpr uint32_t MUTX = NDK_PTHREAD_MUTEX_COOKIE;

// Lower case without a prefix, as the log lines print addresses and thread ids.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The whole line has to match, so a changed number or ending is noticed too.
bool logged(const ChildResult& r, const std::string& text) {
  for (const std::string& line : r.log_texts()) {
    if (line == text) return true;
  }
  return false;
}

// Platform mutex creations and destructions made by these tasks.
size_t platform_calls(const ChildResult& r, uint32_t call, const std::set<uint32_t>& tasks) {
  size_t n = 0;
  for (const sim::JournalEntry& e : r.calls(std::string(sim::PLATFORM_LIBRARY), call)) {
    // The set holds each task once, so this adds 1 for a call by a listed task and 0 for the rest,
    // such as calls made by other tasks of the run.
    n += tasks.count(e.task);
  }
  return n;
}

ChildResult boot(std::function<void(u2r_thunk_table*)> app) { return test::boot_to_exit(std::move(app)); }

TEST(Mutex, TheOwnerHoldsItAsOftenAsItLockedAndOnlyItsLastUnlockFreesIt) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    pthread_mutex_t m;
    // The record starts as rubbish, so the checks below pass only if init sets each of these
    // fields itself.
    std::memset(&m, 0x77, sizeof m);
    ASSERT_EQ(t->pthread_mutex_init(&m, nullptr), 0);
    EXPECT_NE(m.cookie, 0u);
    // Unlike a static record, an initialised one has its platform mutex at once and does not wait
    // for the first lock.
    EXPECT_NE(m.cookie, MUTX);
    EXPECT_EQ(m.owner, 0u);
    EXPECT_EQ(m.count, 0);
    for (int depth = 1; depth <= 3; ++depth) {
      ASSERT_EQ(t->pthread_mutex_lock(&m), 0);
      EXPECT_EQ(m.count, depth);
      EXPECT_NE(m.owner, 0u);
    }
    const uint32_t owner = m.owner;
    // Another thread neither unlocks nor destroys it.
    {
      // The thread expects a count of 3, so it has to be done before the unlocks below lower it.
      // The inner block ends the life of this object first.
      test::Threads other(t);
      other.start([t, &m, owner] {
        EXPECT_EQ(t->pthread_mutex_unlock(&m), 71);
        // 71 means that the caller does not own the mutex, 18 that it is held and cannot be
        // destroyed. Neither refusal may change the record.
        EXPECT_EQ(t->pthread_mutex_destroy(&m), 18);
        EXPECT_EQ(m.count, 3);
        EXPECT_EQ(m.owner, owner);
      });
    }
    for (int depth = 2; depth >= 0; --depth) {
      ASSERT_EQ(t->pthread_mutex_unlock(&m), 0);
      EXPECT_EQ(m.count, depth);
      // The count goes 2, 1, 0, and the owner is cleared only in the step that reaches 0.
      EXPECT_EQ(m.owner, depth > 0 ? owner : 0u);
    }
    // One unlock more than there were locks. The owner is 0 by now, which the log line checked
    // below shows as o=0.
    EXPECT_EQ(t->pthread_mutex_unlock(&m), 71);
    // The address and the owner are known only inside the run, so they go out as notes for
    // building the expected log lines.
    harness::note(hex(address_of(&m)));
    harness::note(hex(owner));
  });
  ASSERT_EQ(r.notes.size(), 2u);
  const std::string& m = r.notes[0];
  EXPECT_TRUE(logged(r, "root_pthread_mutex_init (" + m +
                            ") [note: 'attr' ignored - all mutexes are Recursive]"));
  EXPECT_TRUE(logged(r, "root_pthread_mutex_unlock: Mutex (" + m +
                            ") is not owned by this thread (o=0,t=" + r.notes[1] + ")"));
}

TEST(Mutex, AStaticMutexGetsItsPlatformMutexOnFirstLockAndADestroyedOneIsStaticAgain) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    // The notes are read by position afterwards: the task id first, then the address of s, then
    // the marker text.
    harness::note(std::to_string(t->pthread_self()));
    pthread_mutex_t s = NDK_PTHREAD_MUTEX_INITIALIZER;
    harness::note(hex(address_of(&s)));
    // Never locked: nobody holds it, and no platform mutex is made for it.
    EXPECT_EQ(t->pthread_mutex_unlock(&s), 71);
    EXPECT_EQ(s.cookie, MUTX);
    EXPECT_EQ(t->pthread_mutex_destroy(&s), 0);
    EXPECT_EQ(s.cookie, MUTX);
    harness::note("static unlock and destroy done");

    ASSERT_EQ(t->pthread_mutex_lock(&s), 0);
    EXPECT_NE(s.cookie, MUTX);
    // A copy of the held record, to show that the refused destroy changes no byte of it.
    const pthread_mutex_t held = s;
    EXPECT_EQ(t->pthread_mutex_destroy(&s), 18);
    EXPECT_EQ(std::memcmp(&s, &held, sizeof s), 0);
    ASSERT_EQ(t->pthread_mutex_unlock(&s), 0);

    // A platform destroy that fails keeps the record whole.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MUTEX_DESTROY, 0, std::nullopt,
                    sim::FaultAction::Fail, 11});
    const pthread_mutex_t kept = s;
    EXPECT_EQ(t->pthread_mutex_destroy(&s), 11);
    EXPECT_EQ(std::memcmp(&s, &kept, sizeof s), 0);
    // The fault has to be cleared before the next destroy, which is meant to reach the platform
    // and succeed.
    sim::clear_faults();

    EXPECT_EQ(t->pthread_mutex_destroy(&s), 0);
    // The record is back in its static state, so the next lock makes a second platform mutex.
    EXPECT_EQ(s.cookie, MUTX);
    EXPECT_EQ(s.owner, 0u);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(t->pthread_mutex_unlock(&s), 71);  // destroyed: nobody holds it
    EXPECT_EQ(s.cookie, MUTX);
    ASSERT_EQ(t->pthread_mutex_lock(&s), 0);  // and it can be locked again
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(t->pthread_mutex_unlock(&s), 0);
  });
  ASSERT_EQ(r.notes.size(), 3u);
  const std::set<uint32_t> app = {static_cast<uint32_t>(std::stoul(r.notes[0]))};
  const std::string& s = r.notes[1];
  EXPECT_EQ(platform_calls(r, sim::PC_MUTEX_INIT, app), 2u);     // first lock, lock after destroy
  // The destroys of the never locked record and of the held one are settled without the platform,
  // so they are not in this count.
  EXPECT_EQ(platform_calls(r, sim::PC_MUTEX_DESTROY, app), 2u);  // the faulted one, the real one
  std::vector<std::string> texts = r.log_texts();
  int creations = 0;
  for (const std::string& line : texts) {
    creations += line == "root_pthread_mutex_lock: calling pthread_mutex_init (" + s + ")";
  }
  EXPECT_EQ(creations, 2);
  EXPECT_TRUE(logged(r, "root_pthread_mutex_destroy (" + s + ")"));
}

TEST(Mutex, BadRecordsAndPlatformFailuresGiveTheirNumbersAndLines) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    // A cookie of 0 marks a record that was never initialised. It is refused with 34, while the
    // static cookie is accepted by lock.
    pthread_mutex_t zero = {};
    harness::note(hex(address_of(&zero)));
    EXPECT_EQ(t->pthread_mutex_lock(nullptr), 34);
    EXPECT_EQ(t->pthread_mutex_unlock(nullptr), 34);
    EXPECT_EQ(t->pthread_mutex_destroy(nullptr), 34);
    EXPECT_EQ(t->pthread_mutex_init(nullptr, nullptr), 34);
    EXPECT_EQ(t->pthread_mutex_lock(&zero), 34);
    EXPECT_EQ(t->pthread_mutex_unlock(&zero), 34);

    pthread_mutex_t s = NDK_PTHREAD_MUTEX_INITIALIZER;
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MUTEX_INIT, 0, std::nullopt,
                    sim::FaultAction::Fail, 12});
    EXPECT_EQ(t->pthread_mutex_lock(&s), 12);
    // A failed creation leaves the static cookie and a count of 0, so a later lock can try again.
    EXPECT_EQ(s.cookie, MUTX);
    EXPECT_EQ(s.count, 0);
    sim::clear_faults();

    // The cookie is neither 0 nor the static one, so it is taken for an existing platform mutex
    // and handed on. The 22 is the platform's own answer, and the count must not rise for a lock
    // that failed.
    pthread_mutex_t bogus = {{0}, {0}, 0, 0, 0x1234};  // no such platform mutex
    EXPECT_EQ(t->pthread_mutex_lock(&bogus), 22);
    EXPECT_EQ(bogus.count, 0);
    EXPECT_EQ(t->pthread_mutex_destroy(&bogus), 22);
    // A destroy that the platform refuses must not turn the record into a static one.
    EXPECT_EQ(bogus.cookie, 0x1234u);
  });
  ASSERT_EQ(r.notes.size(), 1u);
  for (const char* line :
       {"root_pthread_mutex_lock: Mutex can not be NULL",
        "root_pthread_mutex_unlock: Mutex can not be NULL",
        "root_pthread_mutex_destroy - attempt to destroy NULL mutex",
        "root_pthread_mutex_init (0) [note: 'attr' ignored - all mutexes are Recursive]",
        "root_pthread_mutex_lock: Failed to create platform mutex: err=12",
        "root_pthread_mutex_lock: Failed to lock platform mutex: err=22"}) {
    EXPECT_TRUE(logged(r, line)) << line;
  }
  EXPECT_TRUE(logged(r, "root_pthread_mutex_lock: Mutex (" + r.notes[0] + ") is not initialized"));
  EXPECT_TRUE(logged(r, "root_pthread_mutex_unlock: Mutex (" + r.notes[0] + ") is not initialized"));
}

TEST(Mutex, TheUnsupportedCallsAnswer66AndTouchNothing) {
  boot([](u2r_thunk_table* t) {
    pthread_mutex_t m = NDK_PTHREAD_MUTEX_INITIALIZER;
    pthread_mutexattr_t attr;
    // A known filling makes a write by a refused call visible in the comparison below.
    std::memset(&attr, 0x5A, sizeof attr);
    int type = 0x5A5A;
    timespec when = {1, 0};
    const pthread_mutex_t m_before = m;
    const pthread_mutexattr_t attr_before = attr;
    // Nobody holds m, so 66 cannot mean that the mutex was busy.
    EXPECT_EQ(t->pthread_mutex_trylock(&m), 66);
    EXPECT_EQ(t->pthread_mutex_timedlock(&m, &when), 66);
    EXPECT_EQ(t->pthread_mutexattr_init(&attr), 66);
    EXPECT_EQ(t->pthread_mutexattr_destroy(&attr), 66);
    EXPECT_EQ(t->pthread_mutexattr_gettype(&attr, &type), 66);
    EXPECT_EQ(t->pthread_mutexattr_settype(&attr, 1), 66);
    EXPECT_EQ(std::memcmp(&m, &m_before, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&attr, &attr_before, sizeof attr), 0);
    EXPECT_EQ(type, 0x5A5A);
  });
}

constexpr int RACERS = 8;
constexpr int ROUNDS = 2000;

TEST(Mutex, ThreadsRacingToFirstUseOfAStaticMutexShareOnePlatformMutex) {
  ChildResult r = boot([](u2r_thunk_table* t) {
    static pthread_mutex_t shared = NDK_PTHREAD_MUTEX_INITIALIZER;
    // A plain integer on purpose: if two threads were ever inside together, updates could be lost
    // and the sum would fall short of 8 * 2000 = 16000.
    static int32_t total = 0;  // changed only under shared
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    test::Threads racers(t);
    for (int i = 0; i < RACERS; ++i) {
      pthread_t id = racers.start([t, &ready, &go] {
        // Each racer reports itself and then spins until go is set, so that the first locks fall
        // as close together as possible.
        ++ready;
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < ROUNDS; ++round) {
          ASSERT_EQ(t->pthread_mutex_lock(&shared), 0);
          // A count of 1 means that no other racer's lock is counted in the record and that the
          // previous round was fully released.
          EXPECT_EQ(shared.count, 1);
          total = total + 1;
          ASSERT_EQ(t->pthread_mutex_unlock(&shared), 0);
        }
      });
      harness::note(std::to_string(id));
    }
    test::await_value(ready, RACERS);
    go = true;
    racers.wait();
    EXPECT_EQ(total, RACERS * ROUNDS);
  });
  std::set<uint32_t> racers;
  for (const std::string& n : r.notes) racers.insert(static_cast<uint32_t>(std::stoul(n)));
  // The ids must be distinct, or the counts by task below would cover fewer threads than raced.
  ASSERT_EQ(racers.size(), static_cast<size_t>(RACERS));
  EXPECT_EQ(platform_calls(r, sim::PC_MUTEX_INIT, racers), 1u);
  // Without this check, a racer that made a spare platform mutex and threw it away again could go
  // unnoticed.
  EXPECT_EQ(platform_calls(r, sim::PC_MUTEX_DESTROY, racers), 0u);
}

// Both are globals because the routine takes no argument. The two tests each count from 0, which
// relies on the application running in a child, whose changes do not come back to the test
// process.
std::atomic<int> once_runs{0};
std::atomic<int> once_value{0};
void once_routine() {
  ++once_runs;
  // Relaxed, so the store orders nothing by itself. Only pthread_once can make the value visible
  // to the other callers.
  once_value.store(42, std::memory_order_relaxed);
}

TEST(Once, TheRoutineRunsOnceForAllCallersAndEveryCallerSeesItsEffect) {
  boot([](u2r_thunk_table* t) {
    static pthread_once_t once = NDK_PTHREAD_ONCE_INIT;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    test::Threads callers(t);
    for (int i = 0; i < RACERS; ++i) {
      callers.start([t, &ready, &go] {
        ++ready;
        while (!go.load()) std::this_thread::yield();
        EXPECT_EQ(t->pthread_once(&once, once_routine), 0);
        // A caller that lost the race must not return before the winner's routine has finished, or
        // it could read 0 here.
        EXPECT_EQ(once_value.load(std::memory_order_relaxed), 42);
        EXPECT_EQ(t->pthread_once(&once, once_routine), 0);
      });
    }
    test::await_value(ready, RACERS);
    go = true;
    callers.wait();
    EXPECT_EQ(once_runs.load(), 1);
    EXPECT_EQ(once.done, 1);
  });
}

TEST(Once, BadControlsAndAnEmbeddedMutexThatCannotBeLockedGive34WithoutRunningTheRoutine) {
  boot([](u2r_thunk_table* t) {
    pthread_once_t once = NDK_PTHREAD_ONCE_INIT;
    EXPECT_EQ(t->pthread_once(nullptr, once_routine), 34);
    EXPECT_EQ(t->pthread_once(&once, nullptr), 34);
    pthread_once_t overwritten = NDK_PTHREAD_ONCE_INIT;
    // The control carries a mutex of its own, and a cookie of 0 makes that one uninitialised.
    overwritten.cookie = 0;
    EXPECT_EQ(t->pthread_once(&overwritten, once_routine), 34);
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MUTEX_INIT, 0, std::nullopt,
                    sim::FaultAction::Fail, 11});
    // The embedded mutex is static, so its first lock has to create a platform mutex. That fails
    // with 11, but pthread_once answers its own 34.
    EXPECT_EQ(t->pthread_once(&once, once_routine), 34);
    EXPECT_EQ(once_runs.load(), 0);
    sim::clear_faults();
    // The failed attempt must not mark the control as done: the same control runs the routine now,
    // and the call after it does not run it again.
    EXPECT_EQ(t->pthread_once(&once, once_routine), 0);
    EXPECT_EQ(t->pthread_once(&once, once_routine), 0);
    EXPECT_EQ(once_runs.load(), 1);
  });
}

}  // namespace
}  // namespace ndk
