// Contract of platform heaps, virtual-memory control and the runtime.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "harness/child.h"
#include "platform/runtime.h"
#include "platform/sim/faults.h"
#include "platform/sim/memory.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {


// Turns the test's variadic arguments into the va_list that rt::vsnprintf takes, and hands its
// result back unchanged so that the returned length can be checked too.
int format(char* buf, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = rt::vsnprintf(buf, size, fmt, args);
  va_end(args);
  return n;
}

}  // namespace

TEST(Heaps, ACreatedHeapReservesTheLimitRoundedUpTo64K) {
  expect_returned(run_in_child([] {
    HEAP heap{};
    // The limit is 0x20 whole units of 64K plus 0x5000, so it rounds up to 0x21 units, which is
    // 0x210000 bytes.
    ASSERT_EQ(USYSLIB_HeapCreate(0x100000, 0x205000, &heap), 0);
    EXPECT_EQ(heap.size, 0x210000u);
    EXPECT_EQ(heap.vaBase % SYSLIB_PAGE_SIZE, 0u);
    void* a = USYSLIB_HeapAlloc(&heap, 100);
    void* b = USYSLIB_HeapAlloc(&heap, 100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    uint32_t base = heap.vaBase;
    for (void* p : {a, b}) {
      // heap.vaBase is a 32-bit number, so the pointer is narrowed to the same width before the
      // two are compared.
      uint32_t at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
      EXPECT_GE(at, base);
      EXPECT_LT(at, base + heap.size);
      std::memset(p, 0x5A, 100);  // usable memory
    }
    USYSLIB_HeapFree(&heap, a);
    EXPECT_EQ(USYSLIB_HeapAlloc(&heap, 100), a);  // freed room is reused
    // One byte more than the whole reservation, so no layout of the blocks could make it fit.
    EXPECT_EQ(USYSLIB_HeapAlloc(&heap, 0x210001), nullptr);
    EXPECT_EQ(USYSLIB_HeapDestroy(&heap), 0);
    // The record still exists after the destroy but no longer stands for a heap, so an allocation
    // from it answers null.
    EXPECT_EQ(USYSLIB_HeapAlloc(&heap, 16), nullptr);
    EXPECT_EQ(USYSLIB_HeapCreate(0x100000, 0, &heap), -1);
    EXPECT_EQ(USYSLIB_HeapCreate(0x100000, 0x10000, nullptr), -1);
  }));
}

TEST(Heaps, TheDefaultHeapAllocatesAndAnUncreatedRecordAllocatesNothing) {
  ChildResult r = run_in_child([] {
    void* block = USYSLIB_HeapAlloc(nullptr, 24);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 24);
    USYSLIB_HeapFree(nullptr, block);
    HEAP never{};
    EXPECT_EQ(USYSLIB_HeapAlloc(&never, 16), nullptr);
    int local;
    USYSLIB_HeapFree(&never, &local);  // ignored
    // Two allocations have been made by now; the fault makes the next one from the default heap
    // answer null.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_HEAP_ALLOC, 1});
    EXPECT_EQ(USYSLIB_HeapAlloc(nullptr, 24), nullptr);
  });
  expect_returned(r);
  auto allocs = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_HEAP_ALLOC);
  // The default heap, the uncreated record and the faulted call give one entry each: failed
  // allocations are recorded as well.
  ASSERT_EQ(allocs.size(), 3u);
  EXPECT_EQ(allocs[0].words, (std::vector<uint32_t>{0, 24}));
  EXPECT_EQ(allocs[2].result, 0);
}

TEST(VirtualMemory, ControlIsRefusedOutsideCreatedHeapsAndForBadArguments) {
  expect_returned(run_in_child([] {
    HEAP heap{};
    // The limit is already a multiple of 64K, so the heap ends exactly at base + 0x100000 and the
    // range checks below can rely on that edge.
    ASSERT_EQ(USYSLIB_HeapCreate(0x100000, 0x100000, &heap), 0);
    uint32_t base = heap.vaBase;
    EXPECT_EQ(USYSLIB_VMCtrl(base, 0x100000, SYSLIB_VM_READ_WRITE), 0);
    EXPECT_NE(USYSLIB_VMCtrl(base, 0x101000, SYSLIB_VM_READ_WRITE), 0);  // one page too far
    EXPECT_NE(USYSLIB_VMCtrl(base - 0x1000, 0x1000, SYSLIB_VM_READ_WRITE), 0);
    // In 32 bits 0xFFFFF000 + 0x2000 is 0x1000, an end below the start, which a plain comparison
    // of ends could take for a small range.
    EXPECT_NE(USYSLIB_VMCtrl(0xFFFFF000u, 0x2000, SYSLIB_VM_READ_WRITE), 0);  // wraps
    // The start lies in the middle of a page, and protection works on whole pages only.
    EXPECT_NE(USYSLIB_VMCtrl(base + 0x800, 0x1000, SYSLIB_VM_READ_WRITE), 0);
    EXPECT_NE(USYSLIB_VMCtrl(base, 0x1000, 0x300), 0);  // no such protection
    EXPECT_NE(USYSLIB_VMCtrl(base, 0x1000, 0x20000), 0);
    // An empty range changes nothing and counts as success.
    EXPECT_EQ(USYSLIB_VMCtrl(base, 0, SYSLIB_VM_READ_WRITE), 0);
    for (uint32_t flags : {SYSLIB_VM_NO_ACCESS, SYSLIB_VM_READ_ONLY, SYSLIB_VM_CODE,
                           SYSLIB_VM_FULL_ACCESS, SYSLIB_VM_READ_WRITE | SYSLIB_VM_HEAP_USE,
                           SYSLIB_VM_DECOMMIT}) {
      EXPECT_EQ(USYSLIB_VMCtrl(base, 0x1000, flags), 0) << std::hex << flags;
    }
  }));
}

TEST(VirtualMemory, ProtectionIsReal) {
  static uint32_t base;
  ChildResult r = run_in_child([] {
    HEAP heap{};
    ASSERT_EQ(USYSLIB_HeapCreate(0x100000, 0x100000, &heap), 0);
    base = heap.vaBase;
    ASSERT_EQ(USYSLIB_VMCtrl(base, 0x2000, SYSLIB_VM_READ_WRITE), 0);
    // Volatile keeps the compiler from dropping or merging these accesses; the second store has to
    // reach the page to raise the fault.
    auto* page = reinterpret_cast<volatile uint32_t*>(base);
    page[0] = 1;
    ASSERT_EQ(USYSLIB_VMCtrl(base, 0x1000, SYSLIB_VM_READ_ONLY), 0);
    EXPECT_EQ(page[0], 1u);
    harness::note("read");
    page[0] = 2;  // ends the process
    harness::note("wrote");
  });
  EXPECT_EQ(r.end, ChildResult::End::Crashed);
  // "read" without "wrote" places the crash at the store: reading the read-only page still worked.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"read"}));
}

TEST(VirtualMemory, FreshPagesAreCommittedOnceAndProtectedPagesAreLeftAlone) {
  expect_returned(run_in_child([] {
    HEAP heap{};
    ASSERT_EQ(USYSLIB_HeapCreate(0x100000, 0x100000, &heap), 0);
    uint32_t base = heap.vaBase;
    EXPECT_FALSE(sim::page_ever_committed(base));
    ASSERT_EQ(USYSLIB_VMCtrl(base, 0x1000, SYSLIB_VM_READ_ONLY), 0);
    // The end is exclusive, so this covers pages 0 to 2. Page 0 is committed already and is passed
    // over without making the call fail.
    EXPECT_TRUE(sim::commit_fresh_pages(base, base + 0x3000));
    EXPECT_TRUE(sim::page_ever_committed(base + 0x2000));
    EXPECT_FALSE(sim::page_ever_committed(base + 0x3000));
    // Offset 0x2FFF is the last byte of page 2.
    reinterpret_cast<volatile char*>(base)[0x2FFF] = 1;  // committed read-write
    // The range runs past the end of the 0x100000-byte heap, so it is refused.
    EXPECT_FALSE(sim::commit_fresh_pages(base, base + 0x200000));
  }));
}

TEST(Runtime, TheArenaHoldsEightKilobytesAndIsNeverExtended) {
  expect_returned(run_in_child([] {
    std::size_t before = rt::arena_free_bytes();
    EXPECT_LE(before, rt::ARENA_SIZE);
    // The arena's own bookkeeping may take fewer than 64 bytes while nothing is allocated.
    EXPECT_GT(before, rt::ARENA_SIZE - 64);
    EXPECT_EQ(rt::malloc(rt::ARENA_SIZE), nullptr);
    std::vector<void*> blocks;
    while (void* p = rt::malloc(1000)) {
      std::memset(p, 1, 1000);
      blocks.push_back(p);
    }
    // Eight blocks take 8000 of 8192 bytes, and the 192 left, less the bookkeeping, cannot hold a
    // ninth.
    EXPECT_EQ(blocks.size(), 8u);
    rt::free(blocks[3]);
    // The hole is the only room of that size, so the same address comes back and blocks[3] is
    // valid again for the loop that frees everything.
    EXPECT_EQ(rt::malloc(1000), blocks[3]);
    for (void* p : blocks) rt::free(p);
    EXPECT_EQ(rt::arena_free_bytes(), before);  // neighbours merge again

    char* s = static_cast<char*>(rt::malloc(8));
    std::strcpy(s, "abcdefg");
    s = static_cast<char*>(rt::realloc(s, 3000));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abcdefg");
    // The result is not stored in s: a failed realloc leaves the old block allocated, and it still
    // has to be freed.
    EXPECT_EQ(rt::realloc(s, 9000), nullptr);
    rt::free(s);
    int local;
    rt::free(&local);  // not a block of the arena: ignored
    rt::free(nullptr);
  }));
}

TEST(Runtime, VsnprintfWritesAtMostSizeMinusOneCharacters) {
  expect_returned(run_in_child([] {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // The whole text "1234-abc" has 8 characters and that is the answer, although size 5 leaves
    // room for only four of them and the terminator.
    EXPECT_EQ(format(buf, 5, "%d-%s", 1234, "abc"), 8);
    EXPECT_STREQ(buf, "1234");
    EXPECT_EQ(buf[5], 'x');
    EXPECT_EQ(rt::rename("a", "b"), 0);
  }));
}

TEST(Runtime, AbortEndsTheProcess) {
  ChildResult r = run_in_child([] {
    harness::note("before");
    rt::abort();
  });
  EXPECT_EQ(r.end, ChildResult::End::Aborted);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"before"}));
}

}  // namespace usys
