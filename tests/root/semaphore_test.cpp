// Semaphores through the u2r thunk table, over the semaphore device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "inc/DDISemaphore.h"
#include "platform/sim/semaphore.h"
#include "root/root_semaphore.h"
#include "root/app_run.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines;
using test::run_app;

// Waits until count threads have said that they are done.
void wait_until_done(u2r_thunk_table* t, const std::atomic<int>& done, int count) {
  while (done.load() < count) t->sched_yield();
}

// Without a function the result also holds the opening of the device itself, under the name
// "open". Callers that compare whole call lists have to skip it.
std::vector<sim::JournalEntry> sem_calls(const ChildResult& r, uint32_t function = sim::ANY_FUNCTION) {
  return r.calls(SEM_DEVICE_NAME, function);
}

// Copies no more than the shorter of the two sizes, so a short buffer leaves the rest of the value
// zero. T must be trivially copyable. Going through memcpy avoids reading a string's bytes through
// a misaligned pointer.
template <class T>
T bytes_as(const std::string& bytes) {
  T value{};
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  return value;
}

// The handle that IntOpen wrote (its buffer 2).
std::string handle_sent_back(const sim::JournalEntry& open) {
  // Looks for the entry by its buffer index, since its position in the out list may differ. If the
  // device wrote no such buffer the result has no bytes, and bytes_as turns that into 0.
  for (const sim::JournalBuffer& b : open.out) {
    if (b.source == sim::BufferSource::Buffer && b.index == 2) return b.bytes;
  }
  return {};
}

std::string name_of(int i) { return "/sem" + std::to_string(i); }

}  // namespace

// The count runs 2, 1 after the wait, 0 after the first trywait. The second trywait would block
// and the timed wait times out, both leaving 0. The post makes it 1 and the last trywait 0 again.
// The post after the destroy still reaches the device, which no longer knows the handle.
TEST(SemaphoreCalls, UnnamedCountsWaitsAndPostsInOneDeviceCallEach) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t s = 0;
    ASSERT_EQ(t->sem_init(&s, 0, 2), 0);
    EXPECT_NE(s, 0u);
    EXPECT_EQ(t->sem_wait(&s), 0);
    EXPECT_EQ(t->sem_trywait(&s), 0);
    EXPECT_EQ(t->sem_trywait(&s), static_cast<int>(SEM_RESULT_WOULD_BLOCK));
    // With a count of 0 and an interval of zero the wait has to report a timeout at once, so the
    // test does not stall here.
    struct timespec none = {0, 0};
    EXPECT_EQ(t->sem_timedwait(&s, &none), static_cast<int>(SEM_RESULT_TIMED_OUT));
    EXPECT_EQ(t->sem_post(&s), 0);
    EXPECT_EQ(t->sem_trywait(&s), 0);
    EXPECT_EQ(t->sem_destroy(&s), 0);
    EXPECT_EQ(t->sem_post(&s), static_cast<int>(SEM_RESULT_NO_SUCH));
    harness::note(std::to_string(s));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  const uint32_t handle = std::stoul(r.notes[0]);
  std::vector<sim::JournalEntry> calls = sem_calls(r);
  std::vector<std::string> names;
  // Calls of shape 2 must carry the handle as their single word, and it must be the one that
  // sem_init stored in s. The opening of the device is left out, which leaves one entry for each
  // of the nine table calls.
  for (const sim::JournalEntry& e : calls) {
    if (e.name == "open") continue;
    names.push_back(e.name);
    if (e.shape == 2) {
      EXPECT_EQ(e.words, std::vector<uint32_t>{handle}) << e.name;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"IntInit", "IntWait", "IntTrywait", "IntTrywait",
                                             "IntTimedwait", "IntPost", "IntTrywait", "IntDestroy",
                                             "IntPost"}));
  std::vector<sim::JournalEntry> init = sem_calls(r, SEM_FN_INT_INIT);
  ASSERT_EQ(init.size(), 1u);
  ASSERT_EQ(init[0].in.size(), 1u);
  EXPECT_EQ(bytes_as<uint32_t>(init[0].in[0].bytes), 2u);
  EXPECT_EQ(init[0].in[0].length, 4u);
}

// Both semaphores get the same count of 7, so pshared is the one argument that differs. Any trace
// of it in the request would show up as a difference in words, bytes or length.
TEST(SemaphoreCalls, InitSendsTheSameRequestWhateverPsharedSays) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t a = 0, b = 0;
    EXPECT_EQ(t->sem_init(&a, 0, 7), 0);
    EXPECT_EQ(t->sem_init(&b, 1, 7), 0);
  });
  std::vector<sim::JournalEntry> init = sem_calls(r, SEM_FN_INT_INIT);
  ASSERT_EQ(init.size(), 2u);
  EXPECT_EQ(init[0].words, init[1].words);
  ASSERT_EQ(init[0].in.size(), init[1].in.size());
  EXPECT_EQ(init[0].in[0].bytes, init[1].in[0].bytes);
  EXPECT_EQ(init[0].in[0].length, init[1].in[0].length);
}

TEST(SemaphoreCalls, AWaitBlocksInTheDeviceUntilAPost) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    // The thread body is a lambda without captures, as a pthread start routine must be a plain
    // function pointer. It reaches the table, the semaphore and the counters through statics. The
    // -2 is neither the success nor the failure value of sem_wait, so it means "not returned yet".
    static u2r_thunk_table* table;
    static sem_t s;
    static std::atomic<int> result{-2}, done{0};
    table = t;
    ASSERT_EQ(t->sem_init(&s, 0, 0), 0);
    pthread_t waiter;
    ASSERT_EQ(t->pthread_create(&waiter, nullptr, [](void*) -> void* {
      result = table->sem_wait(&s);
      // The result is stored before done is raised, so the main thread, which waits for done, then
      // reads the final result.
      ++done;
      return nullptr;
    }, nullptr), 0);
    while (sim::semaphore_waiters(s) == 0) t->sched_yield();
    // The device already counts a waiter at this point. An unchanged -2 therefore means that the
    // thread is blocked inside the wait, not that it has yet to start.
    EXPECT_EQ(result.load(), -2);
    EXPECT_EQ(t->sem_post(&s), 0);
    wait_until_done(t, done, 1);
    EXPECT_EQ(result.load(), 0);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(SemaphoreCalls, TimedWaitSendsTheIntervalInMilliseconds) {
  struct Case {
    uint32_t sec;
    int32_t nsec;
    uint64_t ms;
  };
  // Each row gives sec * 1000 + nsec / 1000000, rounded down: 2 s and 500000000 ns make 2500,
  // while 999999 ns is just short of a millisecond and gives 0. The last row is 4294967295 * 1000
  // + 999. The array is static, so the lambda can use it without capturing it.
  static const Case cases[] = {
      {2, 500000000, 2500},
      {0, 999999, 0},
      {0, 1000000, 1},
      {0, 999999999, 999},
      {5000000, 0, 5000000000ull},                 // past 32 bits
      {0xFFFFFFFFu, 999999999, 4294967295999ull},  // the largest interval
  };
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t s = 0;
    // A unit for every wait, so that none waits.
    ASSERT_EQ(t->sem_init(&s, 0, std::size(cases)), 0);
    for (const Case& c : cases) {
      struct timespec interval = {c.sec, c.nsec};
      EXPECT_EQ(t->sem_timedwait(&s, &interval), 0) << c.sec << " s " << c.nsec << " ns";
    }
  });
  std::vector<sim::JournalEntry> waits = sem_calls(r, SEM_FN_INT_TIMEDWAIT);
  ASSERT_EQ(waits.size(), std::size(cases));
  // Buffer 1 of the request holds the interval as a 64-bit number. The journal keeps the calls in
  // order, so wait i belongs to case i.
  for (size_t i = 0; i < waits.size(); ++i) {
    ASSERT_EQ(waits[i].in.size(), 2u);
    EXPECT_EQ(waits[i].in[1].length, 8u);
    EXPECT_EQ(bytes_as<uint64_t>(waits[i].in[1].bytes), cases[i].ms) << "case " << i;
  }
}

// The 5 is a marker for the last error. The unnamed calls must leave it alone, while open, unlink
// and close each set 58, which is why the marker is put back before the next named call.
TEST(SemaphoreCalls, NullArgumentsFailWithoutADeviceCall) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t s = 0;
    ASSERT_EQ(t->sem_init(&s, 0, 1), 0);
    struct timespec interval = {1, 0};
    t->setlasterr(5);
    EXPECT_EQ(t->sem_init(nullptr, 0, 1), -1);
    EXPECT_EQ(t->sem_destroy(nullptr), -1);
    EXPECT_EQ(t->sem_wait(nullptr), -1);
    EXPECT_EQ(t->sem_trywait(nullptr), -1);
    EXPECT_EQ(t->sem_post(nullptr), -1);
    EXPECT_EQ(t->sem_timedwait(nullptr, &interval), -1);
    EXPECT_EQ(t->sem_timedwait(&s, nullptr), -1);
    EXPECT_EQ(t->getlasterr(), 5);
    EXPECT_EQ(t->sem_open(nullptr, NDK_O_CREAT, 0, 0), nullptr);
    EXPECT_EQ(t->getlasterr(), 58);
    t->setlasterr(5);
    EXPECT_EQ(t->sem_unlink(nullptr), -1);
    EXPECT_EQ(t->getlasterr(), 58);
    t->setlasterr(5);
    EXPECT_EQ(t->sem_close(nullptr), -1);
    EXPECT_EQ(t->getlasterr(), 58);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // The one valid sem_init accounts for the single IntInit. The loop below relies on the function
  // numbers from destroy to unlink being consecutive, so it covers the other eight device calls.
  EXPECT_EQ(sem_calls(r, SEM_FN_INT_INIT).size(), 1u);
  for (uint32_t fn = SEM_FN_INT_DESTROY; fn <= SEM_FN_INT_UNLINK; ++fn) {
    EXPECT_TRUE(sem_calls(r, fn).empty()) << fn;
  }
  EXPECT_EQ(app_lines(r), std::vector<std::string>{"sem_close - Bad semid"});
}

TEST(SemaphoreCalls, FailedDeviceCallsByConvention) {
  struct Case {
    uint32_t function;
    sim::FaultAction action;
  };
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t s = 0;
    ASSERT_EQ(t->sem_init(&s, 0, 1), 0);
    // The named semaphore is opened before any fault is set, so that the failing close, open and
    // unlink have a real entry to work on.
    sem_t* named = t->sem_open("/named", NDK_O_CREAT, 0600, 0);
    ASSERT_NE(named, nullptr);
    const uint32_t fns[] = {SEM_FN_INT_INIT,  SEM_FN_INT_DESTROY, SEM_FN_INT_WAIT,
                            SEM_FN_INT_TRYWAIT, SEM_FN_INT_TIMEDWAIT, SEM_FN_INT_POST,
                            SEM_FN_INT_OPEN,  SEM_FN_INT_CLOSE,   SEM_FN_INT_UNLINK};
    struct timespec interval = {1, 0};
    // Runs each call once and notes its result along with the last error. The six unnamed calls
    // share one marker of 5, read after the last of them. The named calls may change it, so it is
    // set again before close and before unlink.
    auto all_calls = [&] {
      sem_t fresh = 0;
      t->setlasterr(5);
      harness::note("init " + std::to_string(t->sem_init(&fresh, 0, 1)) + " " +
                    std::to_string(fresh));
      harness::note("destroy " + std::to_string(t->sem_destroy(&s)));
      harness::note("wait " + std::to_string(t->sem_wait(&s)));
      harness::note("trywait " + std::to_string(t->sem_trywait(&s)));
      harness::note("timedwait " + std::to_string(t->sem_timedwait(&s, &interval)));
      harness::note("post " + std::to_string(t->sem_post(&s)));
      harness::note("lasterr " + std::to_string(t->getlasterr()));
      const bool opened = t->sem_open("/named", 0, 0, 0) != nullptr;
      harness::note(std::string("open ") + (opened ? "ok " : "null ") +
                    std::to_string(t->getlasterr()));
      t->setlasterr(5);
      const int closed = t->sem_close(named);
      harness::note("close " + std::to_string(closed) + " " + std::to_string(t->getlasterr()));
      t->setlasterr(5);
      const int unlinked = t->sem_unlink("/named");
      harness::note("unlink " + std::to_string(unlinked) + " " + std::to_string(t->getlasterr()));
    };
    // Each round puts one kind of fault on all nine functions. clear_faults() between the rounds
    // keeps a fault of the previous round from deciding the outcome of the next.
    for (uint32_t fn : fns) sim::add_fault({SEM_DEVICE_NAME, fn, 0, {}, sim::FaultAction::Undelivered});
    harness::note("-- undelivered");
    all_calls();
    sim::clear_faults();
    for (uint32_t fn : fns) sim::add_fault({SEM_DEVICE_NAME, fn, 0, {}, sim::FaultAction::Fail, 5});
    harness::note("-- failed");
    all_calls();
    sim::clear_faults();
    for (uint32_t fn : fns) sim::add_fault({SEM_DEVICE_NAME, fn, 0, {}, sim::FaultAction::SkipResult});
    harness::note("-- nothing written");
    all_calls();
    sim::clear_faults();
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // The six unnamed calls: -1 when undelivered, else the result word, which is
  // -1 when the device wrote none; the named ones fail on any non-zero call
  // result, and a result word never written is a failed open or the result.
  const std::vector<std::string> expected = {
      "-- undelivered", "init -1 0", "destroy -1", "wait -1", "trywait -1", "timedwait -1",
      "post -1", "lasterr 5", "open null 58", "close -1 58", "unlink -1 58",
      "-- failed", "init -1 0", "destroy -1", "wait -1", "trywait -1", "timedwait -1",
      "post -1", "lasterr 5", "open null 58", "close -1 58", "unlink -1 58",
      "-- nothing written", "init -1 0", "destroy -1", "wait -1", "trywait -1", "timedwait -1",
      "post -1", "lasterr 5", "open null 5", "close -1 5", "unlink -1 5"};
  EXPECT_EQ(r.notes, expected);
  // The timed wait logs a line in the undelivered round but not in the failed one. Open, close and
  // unlink log in both. The round with nothing written logs none, which gives 4 + 3 + 0 lines.
  const std::vector<std::string> failure_lines = {
      "Timed wait DAL call failed", "Error calling sem_open DAL", "Error calling sem_close DAL",
      "Error calling sem_unlink DAL", "Error calling sem_open DAL", "Error calling sem_close DAL",
      "Error calling sem_unlink DAL"};
  EXPECT_EQ(app_lines(r), failure_lines);
}

// The pointer that sem_open returns is the address of the handle inside semHandleTable, so
// comparing addresses shows which entry was taken. Semaphore i is created with a count of i, which
// lets later checks tell the entries apart.
TEST(SemaphoreCalls, NamedSemaphoresTakeTableEntriesInOrderUntilTheTableIsFull) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t* entries[NDK_SEMAPHORE_MAX_COUNT];
    for (uint32_t i = 0; i < NDK_SEMAPHORE_MAX_COUNT; ++i) {
      entries[i] = t->sem_open(name_of(i).c_str(), NDK_O_CREAT, 0600, i);
      ASSERT_EQ(entries[i], &semHandleTable[i].handle) << i;
    }
    t->setlasterr(0);
    EXPECT_EQ(t->sem_open("/one-too-many", NDK_O_CREAT, 0600, 0), nullptr);
    EXPECT_EQ(t->getlasterr(), 39);
    // The same name again is the same entry, even with the table full.
    EXPECT_EQ(t->sem_open(name_of(5).c_str(), 0, 0, 0), entries[5]);
    // Balances the second open of the same name just above, leaving entry 5 with its first opener.
    EXPECT_EQ(t->sem_close(entries[5]), 0);

    const uint32_t k = 11;
    // Entry 11 has a single opener, so this close frees it. As the one free place in a full table
    // it must go to the newcomer, with a handle that differs from its neighbour's in entry 10.
    EXPECT_EQ(t->sem_close(entries[k]), 0);
    EXPECT_EQ(t->sem_open("/newcomer", NDK_O_CREAT, 0600, 0), entries[k]);
    EXPECT_NE(*entries[k], semHandleTable[10].handle);
    // The entry that was refused holds no open: its name can be unlinked and
    // is gone at once.
    EXPECT_EQ(t->sem_unlink("/one-too-many"), 0);
    EXPECT_EQ(t->sem_open("/one-too-many", 0, 0, 0), nullptr);
    // The counts are the semaphores' own.
    EXPECT_EQ(t->sem_trywait(entries[3]), 0);
    // Entry 0 was created with a count of 0 and so has nothing to take, unlike entry 3, which
    // started with three units.
    EXPECT_EQ(t->sem_trywait(entries[0]), static_cast<int>(SEM_RESULT_WOULD_BLOCK));
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r), std::vector<std::string>{"sem_open - Run out of handle entries"});
  std::vector<sim::JournalEntry> opens = sem_calls(r, SEM_FN_INT_OPEN);
  // The loop makes 32 opens and the refused name one more. The later opens add to that, so the
  // check is a lower bound, and it also makes the index 7 below valid.
  ASSERT_GE(opens.size(), 33u);
  // Open number 7 created "/sem7" with a count of 7. NDK_O_CREAT must have been translated on the
  // way, and the name travels with its terminating zero.
  const SemOpenParam_t sent = bytes_as<SemOpenParam_t>(opens[7].in[1].bytes);
  EXPECT_EQ(sent.semflg, 0x200);  // the system's O_CREAT
  EXPECT_EQ(sent.mode, 0600u);
  EXPECT_EQ(sent.value, 7u);
  EXPECT_EQ(opens[7].in[0].bytes, name_of(7) + std::string(1, '\0'));
}

// An open that the device refuses, for a missing name or an exclusive create of an existing one,
// gives null without a log line or a last error. Without NDK_O_EXCL the existing name yields the
// same entry. Unlinking an unknown name returns the device's own result.
TEST(SemaphoreCalls, OpenWithCreateAndExclusiveUsesTheSystemsFlags) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    EXPECT_EQ(t->sem_open("/x", 0, 0, 0), nullptr);  // no such name
    sem_t* x = t->sem_open("/x", NDK_O_CREAT | NDK_O_EXCL, 0600, 1);
    ASSERT_NE(x, nullptr);
    t->setlasterr(5);
    EXPECT_EQ(t->sem_open("/x", NDK_O_CREAT | NDK_O_EXCL, 0600, 1), nullptr);
    EXPECT_EQ(t->getlasterr(), 5);  // a failed open sets no last error
    EXPECT_EQ(t->sem_open("/x", NDK_O_CREAT, 0600, 1), x);
    EXPECT_EQ(t->sem_unlink("/nobody"), static_cast<int>(SEM_RESULT_NO_SUCH));
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(app_lines(r).empty());
}

// Four producers post 20000 units and three consumers take 15000, so 5000 must be left. Posts
// outnumber waits, so each consumer finishes in the end however the threads are scheduled.
TEST(SemaphoreCalls, ProducersAndConsumersEndWithTheRightCount) {
  constexpr int PRODUCERS = 4, CONSUMERS = 3, ROUNDS = 5000;
  ChildResult r = run_app([](u2r_thunk_table* t) {
    static u2r_thunk_table* table;
    static sem_t* items;
    static std::atomic<int> failures{0}, done{0};
    table = t;
    items = t->sem_open("/items", NDK_O_CREAT, 0600, 0);
    ASSERT_NE(items, nullptr);
    // The threads make 35000 device calls. Capture is off while they run, so that the journal does
    // not have to hold them.
    sim::journal().set_capture(false);
    pthread_t threads[PRODUCERS + CONSUMERS];
    for (int i = 0; i < PRODUCERS + CONSUMERS; ++i) {
      // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
      // types, and the conditional operator needs one common type.
      auto body = i < PRODUCERS ? +[](void*) -> void* {
        for (int n = 0; n < ROUNDS; ++n) failures += table->sem_post(items) != 0;
        ++done;
        return nullptr;
      }
                                : +[](void*) -> void* {
        for (int n = 0; n < ROUNDS; ++n) failures += table->sem_wait(items) != 0;
        ++done;
        return nullptr;
      };
      ASSERT_EQ(t->pthread_create(&threads[i], nullptr, body, nullptr), 0);
    }
    wait_until_done(t, done, PRODUCERS + CONSUMERS);
    sim::journal().set_capture(true);
    EXPECT_EQ(failures.load(), 0);
    int left = 0;
    while (t->sem_trywait(items) == 0) ++left;
    // Counted by draining the semaphore until trywait fails. A lost post would leave fewer than
    // 5000, and a wait that returned without taking a unit would leave more.
    EXPECT_EQ(left, (PRODUCERS - CONSUMERS) * ROUNDS);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Mended faults.

TEST(SemaphoreRegression, ALargeTvSecIsNoShortWaitAndABadTvNsecIsRefused) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t s = 0;
    // The single unit is there for the large wait at the end, which then returns at once. It also
    // shows that the refused calls took nothing.
    ASSERT_EQ(t->sem_init(&s, 0, 1), 0);
    // The values lie on both sides of the valid range 0 to 999999999: one step outside at each
    // end, and the extremes of the type. Each must give -1 and set last error 34.
    for (int32_t nsec : {-1, 1000000000, INT32_MIN, INT32_MAX}) {
      struct timespec bad = {1, nsec};
      t->setlasterr(0);
      EXPECT_EQ(t->sem_timedwait(&s, &bad), -1) << nsec;
      EXPECT_EQ(t->getlasterr(), 34) << nsec;
    }
    // 4,294,968 s is 4,294,968,000 ms: in 32 bits that wrapped to 704 ms.
    struct timespec large = {4294968, 0};
    EXPECT_EQ(t->sem_timedwait(&s, &large), 0);
  });
  std::vector<sim::JournalEntry> waits = sem_calls(r, SEM_FN_INT_TIMEDWAIT);
  // Five timed waits are made but one reaches the device, so the four bad intervals were refused
  // before any call.
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(bytes_as<uint64_t>(waits[0].in[1].bytes), 4294968000ull);
}

TEST(SemaphoreRegression, AWordTheDeviceNeverWroteIsNeverReturned) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    // The handle starts with a non-zero pattern, so the 0 expected after the failed sem_init must
    // have been written by it and cannot be left over.
    sem_t s = 0x5A5A5A5A;
    sim::add_fault({SEM_DEVICE_NAME, SEM_FN_INT_INIT, 0, {}, sim::FaultAction::SkipResult});
    sim::add_fault({SEM_DEVICE_NAME, SEM_FN_INT_WAIT, 0, {}, sim::FaultAction::SkipResult});
    sim::add_fault({SEM_DEVICE_NAME, SEM_FN_INT_OPEN, 0, {}, sim::FaultAction::SkipResult});
    EXPECT_EQ(t->sem_init(&s, 0, 1), -1);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(t->sem_wait(&s), -1);
    EXPECT_EQ(t->sem_open("/never", NDK_O_CREAT, 0600, 0), nullptr);
    // An open without a result word must not keep an entry. Nothing else was opened here, so the
    // whole table has to be unused.
    for (const semHandle_t& e : semHandleTable) EXPECT_EQ(e.used, UNUSED_HANDLE);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Entry 0 counts its openers: two opens of "/a", then the unlink, which removes the name but
// leaves both openers. The first close leaves one, so the entry stays in use and posting still
// works. The second close frees it.
TEST(SemaphoreRegression, UnlinkLeavesAnOpenEntryWorkingUntilItsLastClose) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    sem_t* a = t->sem_open("/a", NDK_O_CREAT, 0600, 0);
    ASSERT_EQ(a, &semHandleTable[0].handle);
    ASSERT_EQ(t->sem_open("/a", 0, 0, 0), a);  // opened twice: counted
    EXPECT_EQ(t->sem_unlink("/a"), 0);
    EXPECT_EQ(semHandleTable[0].used, USED_HANDLE);
    EXPECT_EQ(t->sem_post(a), 0);
    EXPECT_EQ(t->sem_trywait(a), 0);
    // The name is free again: a new semaphore gets the next entry.
    sem_t* again = t->sem_open("/a", NDK_O_CREAT, 0600, 0);
    // Entry 0 is still held by its openers although its name is gone, so the new "/a" is a
    // separate semaphore in entry 1. It must go on working after the old one has ended.
    EXPECT_EQ(again, &semHandleTable[1].handle);
    EXPECT_EQ(t->sem_close(a), 0);
    EXPECT_EQ(semHandleTable[0].used, USED_HANDLE);  // one opener left
    EXPECT_EQ(t->sem_post(a), 0);
    EXPECT_EQ(t->sem_close(a), 0);
    EXPECT_EQ(semHandleTable[0].used, UNUSED_HANDLE);
    // The last close after the unlink ended the semaphore.
    EXPECT_EQ(t->sem_post(a), static_cast<int>(SEM_RESULT_NO_SUCH));
    EXPECT_EQ(t->sem_post(again), 0);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(SemaphoreRegression, InitOfANullSemaphoreSendsNothing) {
  ChildResult r = run_app([](u2r_thunk_table* t) { EXPECT_EQ(t->sem_init(nullptr, 0, 3), -1); });
  EXPECT_TRUE(sem_calls(r, SEM_FN_INT_INIT).empty());
}

// By the time the table turns out to be full, the device has already opened "/extra". The handle
// has to be closed again, or the device would count an opener that nobody can ever close.
TEST(SemaphoreRegression, AnOpenRefusedForAFullTableIsGivenBack) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    for (uint32_t i = 0; i < NDK_SEMAPHORE_MAX_COUNT; ++i) {
      ASSERT_NE(t->sem_open(name_of(i).c_str(), NDK_O_CREAT, 0600, 0), nullptr);
    }
    EXPECT_EQ(t->sem_open("/extra", NDK_O_CREAT, 0600, 0), nullptr);
  });
  std::vector<sim::JournalEntry> opens = sem_calls(r, SEM_FN_INT_OPEN);
  std::vector<sim::JournalEntry> closes = sem_calls(r, SEM_FN_INT_CLOSE);
  ASSERT_EQ(opens.size(), 33u);
  ASSERT_EQ(closes.size(), 1u);
  // Open number 32, counted from 0, is the refused one. The single IntClose must name the handle
  // that the device sent back for it and not that of one of the 32 held semaphores.
  EXPECT_EQ(closes[0].words[0], bytes_as<uint32_t>(handle_sent_back(opens[32])));
}

}  // namespace ndk
