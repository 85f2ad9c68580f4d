// The break area as the application moves it through the table, what the
// system side is told of each move, and the memory-pool query.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "root/app_run.h"
#include "common/nativedk/common/strdup.h"
#include "harness/boot.h"
#include "inc/DDIUserCtrl.h"
#include "platform/runtime.h"
#include "platform/sim/faults.h"
#include "platform/sim/usrctrl.h"
#include "root/root_heaps.h"
#include "root/root_log.h"

namespace ndk {

using namespace test;
using harness::ChildResult;

namespace {

constexpr uint32_t LIMIT = 0x200000;
// The last error that a refused move of the break leaves behind.
constexpr int NO_RESOURCE = 55;
void* const FAILED = reinterpret_cast<void*>(-1);

// The journal keeps addresses as 32-bit words, so pointers are narrowed before they are compared
// with it.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Half open: start belongs to the area and end is the break, so an area with start equal to end is
// empty.
struct Area {
  uint32_t start, end;
  bool operator==(const Area&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to show mismatched areas in hex.
void PrintTo(const Area& a, std::ostream* out) { *out << std::hex << "[" << a.start << ", " << a.end << ")"; }

// Every heap report that the device was sent, in order.
std::vector<Area> heap_reports(const ChildResult& r) {
  std::vector<Area> reports;
  for (const sim::JournalEntry& e : user_control_commands(r, USERCTRL_CMD_REPORT_HEAPCFG)) {
    heap_status_t report{};
    EXPECT_EQ(e.in.size(), 1u);
    EXPECT_EQ(e.in[0].bytes.size(), sizeof report);
    std::memcpy(&report, e.in[0].bytes.data(), sizeof report);
    reports.push_back({report.start, report.end});
  }
  return reports;
}

// The platform heap's base, from start-up's commit of its first megabyte.
uint32_t heap_base(const ChildResult& r) {
  // Relies on the first memory-control call of the run being start-up's commit. With no such call
  // the expectation fails and 0 is returned, so the vector is not indexed while empty.
  auto commits = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_VM_CTRL);
  EXPECT_FALSE(commits.empty());
  return commits.empty() ? 0 : commits[0].words[0];
}

// The child notes numbers in decimal. A missing note fails the test and reads as 0.
uint32_t noted_word(const ChildResult& r, std::size_t i = 0) {
  EXPECT_GT(r.notes.size(), i);
  return r.notes.size() > i ? static_cast<uint32_t>(std::stoul(r.notes[i])) : 0;
}

}  // namespace

TEST(BreakArea, SbrkAndBrkMoveTheBreakWithinTheLimitAndReportEveryMove) {
  harness::Boot b;
  b.system.usrctrl.heap_max_size = LIMIT;
  // Moves the break's start 0x3000 above the heap's base, so the test can tell the two addresses
  // apart.
  b.system.usrctrl.heap_start_offset = 0x3000;
  b.app = [](u2r_thunk_table* t) {
    char* s = static_cast<char*>(t->sbrk(0));
    harness::note(std::to_string(word_of(s)));
    EXPECT_EQ(t->sbrk(0x1000), s);
    EXPECT_EQ(t->sbrk(0), s + 0x1000);
    // The break stands at s + 0x1000 here. Adding LIMIT would end at s + 0x201000, past the limit,
    // and taking 0x2000 away would end at s - 0x1000, below the start. The two int extremes try
    // the arithmetic itself.
    for (ssize_t length : {ssize_t{LIMIT}, ssize_t{-0x2000}, ssize_t{INT_MIN}, ssize_t{INT_MAX}}) {
      // Cleared before each try, so that the error read afterwards comes from this call and not
      // from the one before.
      t->setlasterr(0);
      EXPECT_EQ(t->sbrk(length), FAILED) << length;
      EXPECT_EQ(t->getlasterr(), NO_RESOURCE) << length;
    }
    // When shrinking, too, sbrk returns the break as it was before the move.
    EXPECT_EQ(t->sbrk(-0x1000), s + 0x1000);
    EXPECT_EQ(t->brk(s + LIMIT), 0);  // exactly the limit
    // One byte past the limit, just below the start, and well past the limit. Together with the
    // accepted s + LIMIT above, the first shows that the upper bound is inclusive.
    for (char* end : {s + LIMIT + 1, s - 4, s + LIMIT + 0x1000}) {
      t->setlasterr(0);
      EXPECT_EQ(t->brk(end), -1);
      EXPECT_EQ(t->getlasterr(), NO_RESOURCE);
    }
    EXPECT_EQ(t->brk(s), 0);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  uint32_t s = noted_word(r);
  EXPECT_EQ(s, heap_base(r) + 0x3000);

  auto creates = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_HEAP_CREATE);
  ASSERT_FALSE(creates.empty());
  EXPECT_EQ(creates[0].words[0], HEAP_COMMIT_SIZE);
  // The second word is 0x205000. The highest break, s + LIMIT, lies 0x203000 above the base and so
  // still falls within that size.
  EXPECT_EQ(creates[0].words[1], LIMIT + 0x5000);
  auto first_commit = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_VM_CTRL).at(0);
  // The first commit begins at the heap's base, 0x3000 below the first break, not at the break
  // itself.
  EXPECT_EQ(first_commit.words, (std::vector<uint32_t>{s - 0x3000, HEAP_COMMIT_SIZE, 0x200}));

  // Start-up's report, then one per move that was taken (sbrk(0) included).
  const std::vector<Area> expected = {{s, s},        {s, s},          {s, s + 0x1000}, {s, s + 0x1000},
                                      {s, s},        {s, s + LIMIT}, {s, s}};
  // In order: start-up, sbrk(0), sbrk(0x1000), sbrk(0), sbrk(-0x1000), brk to the limit, brk back
  // to s. The seven refused moves add no report, so one sent for a refusal would shift the list
  // and fail here.
  EXPECT_EQ(heap_reports(r), expected);
}

TEST(BreakArea, MemoryThatSbrkHandsOutIsUsablePastTheFirstMegabyte) {
  harness::Boot b;
  b.system.usrctrl.heap_max_size = LIMIT;
  b.app = [](u2r_thunk_table* t) {
    // One and a half megabytes: within LIMIT, but more than the first commit covers, so the memset
    // fails unless sbrk makes the rest usable.
    constexpr uint32_t size = 0x180000;
    char* s = static_cast<char*>(t->sbrk(size));
    ASSERT_NE(s, FAILED);
    std::memset(s, 0x5A, size);
    // The first and last bytes, and the two on either side of the HEAP_COMMIT_SIZE mark.
    for (uint32_t offset : {0u, uint32_t{HEAP_COMMIT_SIZE - 1}, uint32_t{HEAP_COMMIT_SIZE}, size - 1}) {
      EXPECT_EQ(s[offset], 0x5A) << offset;
    }
    // A failed ASSERT only leaves the lambda, so this note tells the parent that the whole body
    // ran.
    harness::note("written");
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, std::vector<std::string>{"written"});
}

TEST(MemoryPoolInfo, FillsTheTwoTotalsOrZeroesThemWhenTheCommandFails) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    sys_mempool_info_t info;
    // The fill pattern marks fields that the call leaves alone: they still read 0xEEEEEEEE
    // afterwards.
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(t->getmempoolinfo(&info), 1);
    EXPECT_EQ(info.totalMem, 0x3000000u);
    EXPECT_EQ(info.usedMem, 0x123400u);
    for (uint32_t untouched : {info.usedMemHighWater, info.sysMemOnset, info.sysMemAbate}) {
      EXPECT_EQ(untouched, 0xEEEEEEEEu);
    }
    // Filled again, so that the zeros below must come from the failing call and not from an
    // earlier value.
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(t->getmempoolinfo(&info), 0);  // the second command fails
    EXPECT_EQ(info.totalMem, 0u);
    EXPECT_EQ(info.usedMem, 0u);
    EXPECT_EQ(info.sysMemAbate, 0xEEEEEEEEu);
  });
  b.system.usrctrl.mempool_total = 0x3000000;
  b.system.usrctrl.mempool_used = 0x123400;
  // The fault hits the second pool query of the run, which is the second call in the lambda; the
  // first one goes through.
  b.faults = {{USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL, 2, USERCTRL_CMD_GET_MEMPOOL_INFO,
               sim::FaultAction::Fail, USERCTRL_ERROR_BAD_BUFFER}};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  auto sent = user_control_commands(r, USERCTRL_CMD_GET_MEMPOOL_INFO);
  ASSERT_EQ(sent.size(), 2u);
  // The caller's structure held 0xEE bytes at this point, so the zeros show that the command is
  // sent from a cleared buffer and not from the caller's memory.
  EXPECT_EQ(sent[0].in.at(0).bytes, std::string(8, '\0'));  // zero beforehand
  EXPECT_EQ(sent[0].in.at(0).length, 8u);
  std::vector<sim::LogLine> lines = app_logs(r);
  // Two calls but one line: the successful query logs nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text(), "getmempoolinfo: Failed to get memory pool information");
  EXPECT_EQ(lines[0].severity, 0u);
}

TEST(GraphicsHeap, NothingCreatesItSoItsAllocationsFail) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    EXPECT_EQ(t->graphics_alloc(16), nullptr);
    // A size of zero gives null as well, not an empty block.
    EXPECT_EQ(t->graphics_alloc(0), nullptr);
    EXPECT_EQ(t->graphics_realloc(nullptr, 16), nullptr);
    // Freeing null has to return quietly; the note after it shows that execution went on.
    t->graphics_free(nullptr);
    harness::note("done");
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, std::vector<std::string>{"done"});
}

}  // namespace ndk

// The heap module's own calls, which no slot reaches, on the platform alone.
namespace ndk {
namespace {

// The user control device and the calling thread's handle of it, as start-up
// leaves them, then the user heap.
uint32_t create_user_heap(uint32_t limit) {
  sim::UserControlConfig config;
  config.heap_max_size = limit;
  sim::install_usrctrl(config);
  // The order matters: the device is installed before it is opened, and its handle is stored in
  // the thread's slot before the heap is created, as start-up would have it.
  usys::USYSLIB_TlsSet(IDX_THREAD_USERCTRL_FD, static_cast<uint32_t>(usys::USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0)));
  logging_level.store(0);
  EXPECT_EQ(user_heap_create(), &syst_heap);
  return syst_heap.start;
}

// Reads the journal of the running process, so a child can check its own log lines before any
// ChildResult exists.
std::vector<std::string> log_texts_now() {
  std::vector<std::string> texts;
  for (const sim::LogLine& l : sim::log_lines(sim::journal().snapshot())) texts.push_back(l.text());
  return texts;
}

}  // namespace

TEST(GraphicsHeap, ACreatedHeapKeepsEachBlocksSizeAndReallocCopiesTheSmallerOne) {
  ChildResult r = harness::run_in_child([] {
    ASSERT_EQ(graphics_heap_create(0x100000), 0);
    auto* a = static_cast<unsigned char*>(graphics_alloc(10));
    ASSERT_NE(a, nullptr);
    // The requested size is kept in the 32-bit word directly in front of the block.
    // graphics_realloc needs it to know how much of the old block it may copy.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(a)[-1], 10u);
    for (int i = 0; i < 10; ++i) a[i] = static_cast<unsigned char>(i + 1);
    // Shrinking copies min(10, 4) = 4 bytes and growing afterwards copies min(4, 100) = 4. Only
    // those four are compared, since nothing is promised about the other 96.
    auto* b = static_cast<unsigned char*>(graphics_realloc(a, 4));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(b)[-1], 4u);
    auto* c = static_cast<unsigned char*>(graphics_realloc(b, 100));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(c, c + 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    graphics_free(c);
    // Twice the 0x100000 that the heap was created with.
    EXPECT_EQ(graphics_realloc(nullptr, 0x200000), nullptr);  // more than the heap holds
    EXPECT_EQ(graphics_heap_destroy(), 0);
    // After the destroy, allocation fails just as it does when no heap was created.
    EXPECT_EQ(graphics_alloc(16), nullptr);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
}

TEST(StrDup, CopiesIntoTheRuntimesArenaWhileItHasRoom) {
  ChildResult r = harness::run_in_child([] {
    EXPECT_EQ(strdup(nullptr), nullptr);
    std::size_t free_before = rt::arena_free_bytes();
    char* empty = strdup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    // Even an empty string uses arena space, for its terminator at least.
    EXPECT_LT(rt::arena_free_bytes(), free_before);
    // Bytes above 0x7F that are not valid UTF-8, to show that they are copied unchanged.
    const char text[] = "na\xefve \x80 bytes";
    char* copy = strdup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // As many characters as there are free bytes, so with the terminator the copy needs one byte
    // more than the arena has.
    std::string too_long(rt::arena_free_bytes(), 'x');
    EXPECT_EQ(strdup(too_long.c_str()), nullptr);
    rt::free(copy);
    rt::free(empty);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
}

TEST(MadviseDiagnostic, CommitsAndDecommitsInsideAnAreaAboveFourMegabytes) {
  ChildResult r = harness::run_in_child([] {
    // The highest range that the diagnostic touches ends at s + 0x400000, so five megabytes hold
    // all of them.
    uint32_t s = create_user_heap(0x500000);
    EXPECT_EQ(madvice_test(), 0);
    EXPECT_EQ(syst_heap.end, s);  // the break is back
    std::vector<std::string> texts = log_texts_now();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "MAdvise test complete");
    std::vector<std::vector<uint32_t>> controls;
    for (const sim::JournalEntry& e :
         sim::select(sim::journal().snapshot(), sim::PLATFORM_LIBRARY, sim::PC_VM_CTRL)) {
      controls.push_back(e.words);
    }
    // After the heap's own first commit come s + 0x100000 to s + 0x300000, then s + 0x200000 to s
    // + 0x400000 twice. The later range overlaps the upper half of the earlier one, and its last
    // call repeats the flags of the first.
    EXPECT_EQ(controls, (std::vector<std::vector<uint32_t>>{{s, HEAP_COMMIT_SIZE, 0x200},
                                                            {s + 0x100000, 0x200000, 0x10200},
                                                            {s + 0x200000, 0x200000, 0x10},
                                                            {s + 0x200000, 0x200000, 0x10200}}));
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
}

TEST(MadviseDiagnostic, FailsInAnAreaTooSmallForItsRanges) {
  ChildResult r = harness::run_in_child([] {
    // The diagnostic's first range would end at s + 0x300000, past the end of a two-megabyte area.
    uint32_t s = create_user_heap(0x200000);
    EXPECT_EQ(madvice_test(), -1);
    // The break is put back on the failing path too.
    EXPECT_EQ(syst_heap.end, s);
    std::vector<std::string> texts = log_texts_now();
    ASSERT_GE(texts.size(), 2u);
    // The reason is the line before the last, hence the check for at least two lines.
    EXPECT_EQ(texts[texts.size() - 2], "MAdvise test: commit refused");
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
}

}  // namespace ndk
