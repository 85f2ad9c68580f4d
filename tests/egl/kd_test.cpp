// The OpenKODE layer: allocator hooks and the blocks that remember them, trace
// lines under the verbosity, formatted logs, the fatal stop, thread storage on
// two threads, and the mutex calls' results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/firmware/include/kd_usermode.h"
#include "egl_test_util.h"
#include "platform/runtime.h"
#include "platform/sim/faults.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::own_lines;
using test::own_texts;
using test::heap_a;
using test::heap_b;
using test::HeapA;
using test::HeapB;
using test::run_traced;

// Exercises the kd calls for memory, logging, thread storage, mutexes and bytes. All but the byte
// test work in a lambda given to run_traced, which checks return values, the error value and the
// counters of heap_a and heap_b; the test then compares the log lines in the returned ChildResult.
// use_heap_a and use_heap_b put a counting heap behind the malloc, realloc and free hooks, so they
// run before the allocations to be counted. Lines that depend on the verbosity need
// logVerbosityLevel raised before the call.
void use_heap_a() {
  kdRegisterMallocNdk(&HeapA::alloc);
  kdRegisterReallocNdk(&HeapA::realloc);
  kdRegisterFreeNdk(&HeapA::free);
}

void use_heap_b() {
  kdRegisterMallocNdk(&HeapB::alloc);
  kdRegisterReallocNdk(&HeapB::realloc);
  kdRegisterFreeNdk(&HeapB::free);
}

// Gives lowercase digits without leading zeros, the form the log has after its 0x: 0x00A0 becomes
// a0 and null becomes 0. The cast to unsigned bounds the digits so that they fit the buffer.
std::string hex(const void* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

int format_into(char* buffer, KDsize size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = kdVsnprintfKHR(buffer, size, format, ap);
  va_end(ap);
  return result;
}

TEST(KdMemory, ZeroSizesCallNoHookAndLeaveTheBlockAlone) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    use_heap_a();
    logVerbosityLevel = 1;
    EXPECT_EQ(kdMalloc(0), nullptr);
    auto* block = static_cast<char*>(kdMalloc(16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 16);
    // A zero size returns null without freeing, so null here does not mean the block is gone: the
    // caller still owns it.
    EXPECT_EQ(kdRealloc(block, 0), nullptr);
    EXPECT_EQ(heap_a.allocs, 1);
    EXPECT_EQ(heap_a.reallocs, 0);
    EXPECT_EQ(heap_a.frees, 0);
    EXPECT_EQ(block[15], 0x5A);  // still ours, unchanged
    auto* grown = static_cast<char*>(kdRealloc(block, 4000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 0x5A);
    EXPECT_EQ(grown[15], 0x5A);
    kdFree(grown);
    kdFree(nullptr);  // reaches the hook
    EXPECT_EQ(heap_a.frees, 2);
    EXPECT_EQ(heap_a.null_frees, 1);
    EXPECT_EQ(heap_a.live, 0);
    harness::note("block " + hex(block) + " grown " + hex(grown));
  });
  test::expect_exit(r);
  ASSERT_EQ(r.notes.size(), 1u);
  // The child passed its addresses out in a note. In "block 1f00 grown 2a00" the first address
  // starts after six characters and ends at the space at 10, so four characters are taken.
  std::string block = r.notes[0].substr(6, r.notes[0].find(' ', 6) - 6);
  std::string grown = r.notes[0].substr(r.notes[0].rfind(' ') + 1);
  // kdMalloc(0) writes no line; kdRealloc writes none at all.
  EXPECT_EQ(own_lines(r),
            (std::vector<std::string>{"2 Allocating memory at address 0x" + block + " of size 16 bytes",
                                      "2 Freeing memory at address 0x" + grown,
                                      "2 Freeing memory at address 0x0"}));
}

TEST(KdMemory, QuietWhileTheVerbosityIsZeroAndAFailedHookGivesNull) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    use_heap_a();
    heap_a.fail_at = 2;
    void* first = kdMalloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(kdMalloc(8), nullptr);
    EXPECT_EQ(kdMalloc(SIZE_MAX - 4), nullptr);  // no room for the block's header
    kdFree(first);
    EXPECT_EQ(heap_a.live, 0);
  });
  test::expect_exit(r);
  EXPECT_TRUE(own_texts(r).empty());
}

TEST(KdMemory, TheDefaultHooksUseTheRuntimeArena) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    size_t before = rt::arena_free_bytes();
    void* block = kdMalloc(100);
    ASSERT_NE(block, nullptr);
    // The drop must exceed the 100 bytes asked for, because the block also carries a header.
    EXPECT_LT(rt::arena_free_bytes(), before - 100);
    block = kdRealloc(block, 200);
    ASSERT_NE(block, nullptr);
    kdFree(block);
    EXPECT_EQ(rt::arena_free_bytes(), before);
    EXPECT_EQ(kdMalloc(rt::ARENA_SIZE), nullptr);
  });
  test::expect_exit(r);
}

TEST(KdRegression, ABlockGoesBackThroughTheHooksThatMadeIt) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    use_heap_a();
    void* a1 = kdMalloc(32);
    void* a2 = kdMalloc(32);
    void* a3 = kdRealloc(nullptr, 32);  // an allocation through the reallocation hook
    use_heap_b();
    void* b1 = kdMalloc(32);
    // Heap B is registered by now, but heap A made a2, so A's hook must grow it. With a3 that
    // makes two reallocations for A and none for B.
    a2 = kdRealloc(a2, 64);
    EXPECT_EQ(heap_a.reallocs, 2);
    EXPECT_EQ(heap_b.reallocs, 0);
    kdFree(a1);
    kdFree(a2);
    kdFree(a3);
    kdFree(b1);
    EXPECT_EQ(heap_a.frees, 3);
    EXPECT_EQ(heap_b.frees, 1);
    EXPECT_EQ(heap_a.live, 0);
    EXPECT_EQ(heap_b.live, 0);
  });
  test::expect_exit(r);
}

TEST(KdMemory, ANullHookIsRefusedWithALineOnlyWhileVerbose) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    use_heap_a();
    for (int verbosity : {0, 1}) {
      logVerbosityLevel = verbosity;
      kdRegisterMallocNdk(nullptr);
      kdRegisterReallocNdk(nullptr);
      kdRegisterFreeNdk(nullptr);
      kdRegisterMallocExNdk(nullptr);
      kdRegisterFreeExNdk(nullptr);
    }
    logVerbosityLevel = 0;
    // One block passes through malloc, realloc and free, so a count of 1 on each shows that the
    // refused calls left heap A's hooks in place.
    kdFree(kdRealloc(kdMalloc(4), 8));
    EXPECT_EQ(heap_a.allocs, 1);
    EXPECT_EQ(heap_a.reallocs, 1);
    EXPECT_EQ(heap_a.frees, 1);
  });
  test::expect_exit(r);
  EXPECT_EQ(own_lines(r),
            (std::vector<std::string>{"1 kdRegisterMallocNdk NULL funtion pointer not allowed",
                                      "1 kdRegisterReallocNdk NULL funtion pointer not allowed",
                                      "1 kdRegisterFreeNdk NULL funtion pointer not allowed",
                                      "1 kdRegisterMallocExNdk NULL funtion pointer not allowed",
                                      "1 kdRegisterFreeExNdk NULL funtion pointer not allowed"}));
}

TEST(KdLog, TracesOnlyWhileVerboseAndFormatsWhatever) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    std::string long_text(300, 'x');
    kdLogMessage("quiet");
    EXPECT_EQ(kdLogMessagefKHR("%s", long_text.c_str()), 300);
    logVerbosityLevel = 5;
    kdLogMessage("loud");
    EXPECT_EQ(kdLogMessagefKHR("%d-%s", 42, "forty-two"), 12);
    char buffer[8];
    // The whole text has 3 + 7 = 10 characters. The buffer of 8 keeps seven and the terminator,
    // but the result is the untruncated length.
    EXPECT_EQ(format_into(buffer, sizeof buffer, "abc%s", "defghij"), 10);
    EXPECT_STREQ(buffer, "abcdefg");
  });
  test::expect_exit(r);
  EXPECT_EQ(own_lines(r), (std::vector<std::string>{"2 loud", "2 42-forty-two"}));
}

TEST(KdLog, CatfailLogsItsTextAsIsAndAborts) {
  // The %s has no argument to match, so the text must reach the log as data and not as a format
  // string.
  ChildResult r = run_traced([](u2r_thunk_table*) { kdCatfailNdk("vg: out of %s memory"); });
  EXPECT_EQ(r.end, ChildResult::End::Aborted);
  EXPECT_EQ(own_lines(r), std::vector<std::string>{"1 vg: out of %s memory"});
}

TEST(KdStorage, KeysAreNewEachTimeAndValuesBelongToEachThread) {
  ChildResult r = run_traced([](u2r_thunk_table* t) {
    int id = 0;
    // Mapping the same id twice gives two keys, so the caller has to keep the key and cannot find
    // it again by id.
    KDThreadStorageKeyKHR k1 = kdMapThreadStorageKHR(&id);
    KDThreadStorageKeyKHR k2 = kdMapThreadStorageKHR(&id);
    EXPECT_NE(k1, 0u);
    EXPECT_NE(k1, k2);
    int mine = 1, theirs = 2;
    EXPECT_EQ(kdSetThreadStorageKHR(k1, &mine), 0);
    test::Threads threads(t);
    threads.start([&] {
      EXPECT_EQ(kdGetThreadStorageKHR(k1), nullptr);
      EXPECT_EQ(kdSetThreadStorageKHR(k1, &theirs), 0);
      EXPECT_EQ(kdGetThreadStorageKHR(k1), &theirs);
    });
    // The lambda refers to locals of this body, and k1 is unmapped below, so the thread has to
    // finish first.
    threads.wait();
    EXPECT_EQ(kdGetThreadStorageKHR(k1), &mine);
    EXPECT_EQ(kdGetThreadStorageKHR(k2), nullptr);
    kdUnMapThreadStorageKHR(k1);
    EXPECT_EQ(kdGetThreadStorageKHR(k1), nullptr);
    EXPECT_EQ(kdGetError(), 0);
    EXPECT_EQ(kdSetThreadStorageKHR(k1, &mine), 1);  // a key that no longer exists
    EXPECT_EQ(kdGetError(), KD_ENOMEM);
    // Cleared so that the KD_ENOENT below can only come from the second unmapping.
    kdSetError(0);
    logVerbosityLevel = 1;
    kdUnMapThreadStorageKHR(k1);
    EXPECT_EQ(kdGetError(), KD_ENOENT);
  });
  test::expect_exit(r);
  EXPECT_EQ(own_lines(r), (std::vector<std::string>{"1 kdUnMapThreadStorageKHR failed key 1"}));
}

TEST(KdStorage, AFailedKeyCreationGivesKeyZero) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_KEY_CREATE, 0, {}, sim::FaultAction::Fail, 11});
    logVerbosityLevel = 1;
    EXPECT_EQ(kdMapThreadStorageKHR(nullptr), 0u);
    EXPECT_EQ(kdGetError(), KD_ENOMEM);
    sim::clear_faults();
  });
  test::expect_exit(r);
  // The key line is written on failure as well, with the 0 that is returned.
  EXPECT_EQ(own_lines(r),
            (std::vector<std::string>{"2 kdMapThreadStorageKHR failed! result code = 11",
                                      "2 kdMapThreadStorageKHR key 0"}));
}

// Every platform refusal reaches the caller: a busy destroy as KD_EBUSY, any
// other as KD_EINVAL, each with its line whatever the verbosity.
TEST(KdRegression, MutexCallsReportEveryPlatformRefusal) {
  ChildResult r = run_traced([](u2r_thunk_table* t) {
    use_heap_a();
    KDThreadMutex* m = kdThreadMutexCreate(nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(heap_a.live, 1);
    EXPECT_EQ(kdThreadMutexLock(m), 0);
    // Each successful lock needs its own unlock: two succeed further down and the third is
    // refused.
    EXPECT_EQ(kdThreadMutexLock(m), 0);  // recursive
    test::Threads threads(t);
    threads.start([&] { EXPECT_EQ(kdThreadMutexUnlock(m), KD_EINVAL); });  // not the holder
    threads.wait();
    // A held mutex is not destroyed. Its record has to stay allocated, or the unlocks that follow
    // would use freed memory.
    EXPECT_EQ(kdThreadMutexFree(m), KD_EBUSY);
    EXPECT_EQ(kdGetError(), KD_EBUSY);
    EXPECT_EQ(heap_a.live, 1);  // kept
    EXPECT_EQ(kdThreadMutexUnlock(m), 0);
    EXPECT_EQ(kdThreadMutexUnlock(m), 0);
    EXPECT_EQ(kdThreadMutexUnlock(m), KD_EINVAL);  // no longer held
    // Injects a platform failure with code 22: the next free reports KD_EINVAL and keeps the
    // record, so the same pointer can be freed again, then with success.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MUTEX_DESTROY, 1, {}, sim::FaultAction::Fail, 22});
    EXPECT_EQ(kdThreadMutexFree(m), KD_EINVAL);
    EXPECT_EQ(heap_a.live, 1);
    EXPECT_EQ(kdThreadMutexFree(m), 0);
    EXPECT_EQ(heap_a.live, 0);
    EXPECT_EQ(kdThreadMutexLock(nullptr), KD_EINVAL);
    EXPECT_EQ(kdThreadMutexUnlock(nullptr), KD_EINVAL);
    EXPECT_EQ(kdThreadMutexFree(nullptr), KD_EINVAL);
    sim::clear_faults();
  });
  test::expect_exit(r);
  // In order: the busy free, the third unlock, the injected destroy failure, then the three calls
  // with null. The refused unlock on the second thread is not among these lines.
  EXPECT_EQ(own_lines(r), (std::vector<std::string>{
                                            "1 kdThreadMutexFree EBUSY error",
                                            "1 kdThreadMutexUnlock EINVAL error",
                                            "1 kdThreadMutexFree EINVAL error",
                                            "1 kdThreadMutexLock EINVAL error",
                                            "1 kdThreadMutexUnlock EINVAL error",
                                            "1 kdThreadMutexFree EINVAL error",
                                        }));
}

TEST(KdMutex, CreationFailuresFreeTheRecordAndSetTheError) {
  ChildResult r = run_traced([](u2r_thunk_table*) {
    use_heap_a();
    logVerbosityLevel = 1;
    // With the first allocation failing there is no record, yet the cleanup still passes null to
    // the free hook, as null_frees shows.
    heap_a.fail_at = 1;
    EXPECT_EQ(kdThreadMutexCreate(nullptr), nullptr);
    EXPECT_EQ(kdGetError(), KD_ENOMEM);
    EXPECT_EQ(heap_a.null_frees, 1);
    // Now the record is allocated and only its initialisation fails, so it must be freed again:
    // live ends at 0.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MUTEX_INIT, 0, {}, sim::FaultAction::Fail, 11});
    EXPECT_EQ(kdThreadMutexCreate(nullptr), nullptr);
    EXPECT_EQ(kdGetError(), KD_EINVAL);
    EXPECT_EQ(heap_a.live, 0);
    sim::clear_faults();
  });
  test::expect_exit(r);
  std::vector<std::string> lines = own_texts(r);
  // Each attempt writes four lines: 0 to 3 for the failed allocation, 4 to 7 for the failed
  // initialisation.
  ASSERT_EQ(lines.size(), 8u);
  // The 28 is the size requested for the mutex record, so a change of its size changes this line.
  EXPECT_EQ(lines[0], "Allocating memory at address 0x0 of size 28 bytes");
  EXPECT_EQ(lines[1], "kdThreadMutexCreate");
  EXPECT_EQ(lines[2], "kdThreadMutexCreate failed");
  EXPECT_EQ(lines[3], "Freeing memory at address 0x0");
  EXPECT_EQ(lines[6], "kdThreadMutexCreate pthread_mutex_init failed");
  EXPECT_EQ(lines[7].rfind("Freeing memory at address 0x", 0), 0u);
}

TEST(KdBytes, CompareAsUnsignedBytes) {
  // 0x80 is 128 unsigned but negative as a signed char, so a signed comparison would turn the
  // first two results round.
  const unsigned char high[] = {1, 0x80}, low[] = {1, 0x01};
  EXPECT_GT(kdMemcmp(high, low, 2), 0);
  EXPECT_LT(kdMemcmp(low, high, 2), 0);
  EXPECT_EQ(kdMemcmp(high, low, 1), 0);
  unsigned char buffer[4] = {};
  // Only the low byte of the value is stored: 0x1AB becomes 0xAB. The count of 3 leaves the fourth
  // byte at 0.
  EXPECT_EQ(kdMemset(buffer, 0x1AB, 3), buffer);
  EXPECT_EQ(buffer[2], 0xAB);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(kdMemcpy(buffer, low, 2), buffer);
  EXPECT_EQ(buffer[1], 0x01);
}

}  // namespace
}  // namespace ndk
