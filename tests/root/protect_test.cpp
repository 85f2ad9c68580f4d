// Protection and advice over the pages of the break area: the platform flags
// that each attribute and advice becomes, the refusals and their lines, and
// what the protection does to the application's own accesses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "root/app_run.h"
#include "harness/boot.h"
#include "platform/sim/faults.h"

namespace ndk {

using namespace test;
using harness::ChildResult;

namespace {

constexpr uint32_t PAGE = 0x1000;
constexpr int INVALID = 34;
constexpr int PROTECTION_RANGE = 11;
constexpr int NO_RESOURCE = 55;

uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The VMCtrl calls on the break area after start-up's commit, as {address, length, flags}.
std::vector<std::vector<uint32_t>> vm_controls(const ChildResult& r) {
  std::vector<std::vector<uint32_t>> controls;
  auto calls = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_VM_CTRL);
  for (std::size_t i = 1; i < calls.size(); ++i) controls.push_back(calls[i].words);
  return controls;
}

std::string hex_line(const char* format, uint32_t a, uint32_t b) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

uint32_t noted_start(const ChildResult& r) {
  EXPECT_FALSE(r.notes.empty());
  return r.notes.empty() ? 0 : static_cast<uint32_t>(std::stoul(r.notes[0]));
}

constexpr const char* MISALIGNED = "Error: Start %x or length %x is not page aligned";
constexpr const char* OUTSIDE = "Sai %x with %x ";

// A refused call, its start relative to the area's start S (with the break at
// S + 0x2000), what it answers and the line it logs.
struct Refusal {
  enum Line { None, Misaligned, Outside };
  int32_t start_offset;
  uint32_t length;
  int arg;  // the attribute or the advice
  int last_error;
  Line line;
};

// Runs the cases through call on a break area grown to S + 0x2000, checking the
// results in the child, and notes S.
template <class Call>
harness::Boot refusal_boot(const std::vector<Refusal>& cases, Call call) {
  harness::Boot b = boot_with([cases, call](u2r_thunk_table* t) {
    char* s = static_cast<char*>(t->sbrk(0x2000));
    harness::note(std::to_string(word_of(s)));
    for (const Refusal& c : cases) {
      t->setlasterr(0);
      EXPECT_EQ(call(t, s + c.start_offset, c.length, c.arg), -1) << c.start_offset << " " << c.length;
      EXPECT_EQ(t->getlasterr(), c.last_error) << c.start_offset << " " << c.length;
    }
  });
  b.log_level = 1;
  return b;
}

// The severity-0 lines of the cases, and no platform call.
void expect_refusal_lines(const ChildResult& r, const std::vector<Refusal>& cases) {
  uint32_t s = noted_start(r);
  std::vector<std::string> expected;
  for (const Refusal& c : cases) {
    uint32_t start = s + static_cast<uint32_t>(c.start_offset);
    if (c.line == Refusal::Misaligned) expected.push_back(hex_line(MISALIGNED, start, c.length));
    if (c.line == Refusal::Outside) expected.push_back(hex_line(OUTSIDE, start, s));
  }
  std::vector<std::string> logged;
  for (const sim::LogLine& l : app_logs(r)) {
    if (l.severity == 0) logged.push_back(l.text());
  }
  EXPECT_EQ(logged, expected);
  EXPECT_TRUE(vm_controls(r).empty());
}

}  // namespace

TEST(MemoryProtection, EachAttributeBecomesItsPlatformFlags) {
  struct Case {
    int attr;
    uint32_t flags;
  };
  static const Case cases[] = {
      {0, 0x000}, {1, 0x100}, {2, 0x200}, {3, 0x200}, {4, 0x400}, {5, 0x400}, {6, 0x700},
      {7, 0x700}, {16, 0x000}, {8, 0x000}, {9, 0x100}, {15, 0x700}, {17, 0x100},
  };
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    char* s = static_cast<char*>(t->sbrk(0x2000));
    harness::note(std::to_string(word_of(s)));
    for (const Case& c : cases) EXPECT_EQ(t->mprotect(s, PAGE, c.attr), 0) << c.attr;
    EXPECT_EQ(t->mprotect(s + 0x2000, 0, 3), 0);  // an empty range at the break is inside
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  uint32_t s = noted_start(r);
  std::vector<std::vector<uint32_t>> expected;
  for (const Case& c : cases) expected.push_back({s, PAGE, c.flags});
  expected.push_back({s + 0x2000, 0, 0x200});
  EXPECT_EQ(vm_controls(r), expected);
}

TEST(MemoryProtection, MisalignedAndOutsideRangesAreRefusedWithTheirLines) {
  const std::vector<Refusal> cases = {
      {0x800, PAGE, 3, INVALID, Refusal::Misaligned},
      {0, 0x800, 3, INVALID, Refusal::Misaligned},
      {0, 0x3000, 3, PROTECTION_RANGE, Refusal::Outside},  // one page past the break
      {-0x1000, PAGE, 3, PROTECTION_RANGE, Refusal::Outside},
      {0x3000, 0, 3, PROTECTION_RANGE, Refusal::Outside},  // empty, but past the break
  };
  harness::Boot b = refusal_boot(cases, [](u2r_thunk_table* t, char* start, uint32_t length, int attr) {
    return t->mprotect(start, length, attr);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  expect_refusal_lines(r, cases);
}

TEST(MemoryProtection, APlatformRefusalIsReportedWithItsLine) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    char* s = static_cast<char*>(t->sbrk(0x2000));
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_VM_CTRL, 0, word_of(s), sim::FaultAction::Fail, -1});
    EXPECT_EQ(t->mprotect(s, PAGE, 1), -1);
    EXPECT_EQ(t->getlasterr(), NO_RESOURCE);
    EXPECT_EQ(t->posix_madvise(s, PAGE, 4), -1);
    EXPECT_EQ(t->getlasterr(), NO_RESOURCE);
  });
  b.log_level = 1;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::LogLine> lines = app_logs(r);
  ASSERT_EQ(lines.size(), 1u);  // posix_madvise logs none
  EXPECT_EQ(lines[0].text(), "mprotect: USYSLIB_VMCtrl - failed");
  EXPECT_EQ(lines[0].severity, 0u);
}

TEST(MemoryProtection, ProtectionChangesWhatTheApplicationMayDoToItsPages) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    char* s = static_cast<char*>(t->sbrk(0x2000));
    s[0] = 1;
    ASSERT_EQ(t->mprotect(s, PAGE, 1), 0);
    EXPECT_EQ(s[0], 1);  // still readable
    ASSERT_EQ(t->mprotect(s, PAGE, 3), 0);
    s[0] = 2;  // writable again
    s[PAGE] = 3;
    ASSERT_EQ(t->mprotect(s, PAGE, 1), 0);
    s[PAGE] = 4;  // the next page keeps its protection
    harness::note("read-only");
    *static_cast<volatile char*>(s) = 5;
    harness::note("written through a read-only page");
  };
  ChildResult r = harness::boot(b);
  EXPECT_TRUE(r.end == ChildResult::End::Crashed || r.end == ChildResult::End::Aborted)
      << harness::to_string(r.end);
  EXPECT_EQ(r.notes, std::vector<std::string>{"read-only"});
  auto controls = vm_controls(r);
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls.back()[2], 0x100u);
}

TEST(MemoryAdvice, CommitAndDecommitBecomeTheirPlatformFlags) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    char* s = static_cast<char*>(t->sbrk(0x2000));
    harness::note(std::to_string(word_of(s)));
    std::memset(s, 0xAB, 0x2000);
    EXPECT_EQ(t->posix_madvise(s, PAGE, 5), 0);
    EXPECT_EQ(t->posix_madvise(s, 0x2000, 4), 0);
    EXPECT_EQ(s[0], 0);  // a decommitted page comes back empty
    EXPECT_EQ(static_cast<unsigned char>(s[PAGE]), 0xAB);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  uint32_t s = noted_start(r);
  EXPECT_EQ(vm_controls(r), (std::vector<std::vector<uint32_t>>{{s, PAGE, 0x10}, {s, 0x2000, 0x10200}}));
}

TEST(MemoryAdvice, RangesAreTestedBeforeTheAdvice) {
  const std::vector<Refusal> cases = {
      {0x800, PAGE, 4, INVALID, Refusal::Misaligned},
      {0, 0, 4, NO_RESOURCE, Refusal::None},
      {0, 0x3000, 4, NO_RESOURCE, Refusal::None},  // one page past the break
      {-0x1000, PAGE, 4, NO_RESOURCE, Refusal::None},
      {0x2000, PAGE, 3, NO_RESOURCE, Refusal::None},  // outside: the advice is not looked at
      {0, PAGE, 3, INVALID, Refusal::None},
      {0, PAGE, 6, INVALID, Refusal::None},
  };
  harness::Boot b = refusal_boot(cases, [](u2r_thunk_table* t, char* start, uint32_t length, int advice) {
    return t->posix_madvise(start, length, advice);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  expect_refusal_lines(r, cases);
  int warnings = 0;
  for (const sim::LogLine& l : app_logs(r)) {
    if (l.text() == "Warning: Invalid memory advice is specified") {
      EXPECT_EQ(l.severity, 1u);
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 2);
}

}  // namespace ndk
