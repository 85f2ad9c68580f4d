// RasterCopyC16's choice between the display processor and software, on
// both sides of both cut-offs, and its fallback whatever way the display
// processor fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines_with_severity;
using test::format;
using test::graphics_calls;

// Room for the largest route with its spare columns: 1000 rows at a stride of 1003 are 1003000
// pixels, and an offset of 8 still leaves them inside 1010000. A larger route needs this raised as
// well.
constexpr size_t AREA = 1010 * 1000;

// Two pixel areas 64-byte aligned; an offset of 8 pixels sets bit 4.
struct Areas {
  // Without the fixed alignment, bit 4 of the two addresses would depend on where the block
  // landed, and a route's offsets would no longer decide which cut-off applies to it.
  alignas(64) WORD src[AREA];
  alignas(64) WORD dst[AREA];
};

// Allocated at the first call and kept until the process ends. The two areas take about 4 MB, too
// much to put on a stack without care, and later copies reuse them, so each copy must set up both
// again.
Areas& areas() {
  static auto* a = new Areas;
  return *a;
}

// Offsets are in pixels from the aligned start of an area. The last field says whether the copy is
// expected to ask the display processor.
struct Route {
  const char* why;
  size_t src_offset, dst_offset;
  DWORD width, height;
  bool mdp;
};

// Each cut-off has a case exactly at it and one a single pixel below: 200 * 220 = 44000 and 210 *
// 100 = 21000 are sent, 43999 and 20999 are not. In the last row even a million pixels stay in
// software. The request checks below rely on the first row's numbers.
const Route ROUTES[] = {
    {"44000 pixels", 0, 0, 200, 220, true},
    {"43999 pixels", 0, 0, 43999, 1, false},
    {"one bit 4, 21000 pixels", 8, 0, 210, 100, true},
    {"one bit 4, 20999 pixels", 0, 8, 20999, 1, false},
    {"both bits 4", 8, 8, 1000, 1000, false},
};

// Rows of three pixels more than the rectangle, which starts at column 1 of
// the source and column 2 of the destination.
DWORD stride_of(const Route& route) { return route.width + 3; }

// Copies with the source's pixels numbered and checks the destination,
// noting the two pointers.
void copy_and_check(u2r_thunk_table* t, const Route& route) {
  Areas& a = areas();
  WORD* src = a.src + route.src_offset;
  WORD* dst = a.dst + route.dst_offset;
  const DWORD stride = stride_of(route);
  // Neighbouring pixels differ by 7, and since 7 is odd the 16-bit values repeat only after 65536
  // pixels, so a copy shifted by a column or a row shows up. Stopping 64 short of AREA leaves room
  // for the offset of src.
  for (size_t i = 0; i < AREA - 64; ++i) src[i] = static_cast<WORD>(i * 7 + 1);
  std::fill(a.dst, a.dst + AREA, WORD{0});
  t->RasterCopyC16(src, stride, 1, dst, stride, 2, route.width, route.height);
  // The flag ends both loops at the first wrong pixel, so a bad copy reports one failure and not
  // up to a million.
  bool same = true;
  for (DWORD r = 0; r < route.height && same; ++r) {
    for (DWORD i = 0; i < stride && same; ++i) {
      // Destination column 2 takes source column 1, hence i - 1. Columns 0, 1 and width + 2 lie
      // outside the rectangle and must still hold the zero they were filled with.
      WORD expected = i >= 2 && i < route.width + 2 ? src[r * stride + i - 1] : 0;
      same = dst[r * stride + i] == expected;
    }
  }
  EXPECT_TRUE(same) << route.why;
  // The log lines contain these addresses, so the test body needs them to build the text it
  // expects.
  harness::note(format("%p %p", static_cast<void*>(src), static_cast<void*>(dst)));
}

// Builds one copy's log from the noted pointers. A null failure means the display processor did
// the copy, an empty one that it failed without a line of its own, and other text is the line
// logged before the fallback. Without mdp_line the failure is ignored.
std::vector<std::string> expected_lines(const std::string& pointers, const Route& route,
                                        bool mdp_line, const char* failure = nullptr) {
  void* src = nullptr;
  void* dst = nullptr;
  std::sscanf(pointers.c_str(), "%p %p", &src, &dst);
  std::vector<std::string> lines = {
      format("2: RasterCopyC16:  src=%p dst=%p size=%ux%u", src, dst, route.width, route.height)};
  if (!mdp_line) {
    lines.push_back(format("2: RasterCopyC16: ASM should be faster than MDP, src: %x dest: %x, "
                           "w: %u h: %u",
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(src)),
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(dst)), route.width,
                           route.height));
    return lines;
  }
  lines.push_back("2: RasterCopyC16: Invoking MDP.");
  if (failure != nullptr) {
    if (*failure != '\0') lines.push_back(failure);
    lines.push_back("2: RasterCopyC16: MDP failed. Invoking software copy.");
  }
  return lines;
}

}  // namespace

TEST(RasterCopyRouting, LargeRectanglesGoToTheDisplayProcessorAndSmallOnesStayInSoftware) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    for (const Route& route : ROUTES) copy_and_check(t, route);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  // The loop below indexes the notes by route, so a missing one has to stop the test here.
  ASSERT_EQ(r.notes.size(), std::size(ROUTES));
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(ROUTES); ++i) {
    std::vector<std::string> lines = expected_lines(r.notes[i], ROUTES[i], ROUTES[i].mdp);
    expected.insert(expected.end(), lines.begin(), lines.end());
  }
  EXPECT_EQ(app_lines_with_severity(r), expected);

  std::vector<sim::JournalEntry> copies = graphics_calls(r, ROOT_GRAPHICS_FN_COPY_C16);
  // Only the first and third routes are sent, so copies[0] is the 200 by 220 one, whose stride is
  // 200 + 3 = 203.
  ASSERT_EQ(copies.size(), 2u);
  auto sent = test::bytes_as<RasterCopyMdp2Config>(test::sent_buffer(copies[0], 2));
  EXPECT_EQ(sent.result, 1);
  EXPECT_EQ(sent.srcStride, 203u);
  EXPECT_EQ(sent.srcx, 1u);
  EXPECT_EQ(sent.dstStride, 203u);
  EXPECT_EQ(sent.dstx, 2u);
  EXPECT_EQ(sent.width, 200u);
  EXPECT_EQ(sent.height, 220u);
  EXPECT_EQ(sent.alpha, FALSE);
  EXPECT_EQ(sent.rotation, IMG_NOROT);
  void* src = nullptr;
  void* dst = nullptr;
  std::sscanf(r.notes[0].c_str(), "%p %p", &src, &dst);
  // Buffers 0 and 1 of the request carry the source and destination addresses as 32-bit words;
  // buffer 2 is the configuration read above.
  EXPECT_EQ(test::bytes_as<uint32_t>(test::sent_buffer(copies[0], 0)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(src)));
  EXPECT_EQ(test::bytes_as<uint32_t>(test::sent_buffer(copies[0], 1)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dst)));
}

// However the display processor does not do a copy, the software copy gives
// the same pixels, after the fallback line.
TEST(RasterCopyRouting, EveryDisplayProcessorFailureFallsBackToTheSameSoftwareCopy) {
  struct Failure {
    const char* what;
    std::vector<sim::Fault> faults;
    std::map<uint32_t, uint32_t> answers;
    const char* line;  // the request's own line, if any
  };
  // The answer 2 shows that a nonzero result word is not enough to count as success. Neither
  // answer has a line of its own, while a failed call, an undelivered one and a failed open each
  // log one at severity 0.
  const Failure failures[] = {
      {"refused", {}, {{ROOT_GRAPHICS_FN_COPY_C16, 0}}, ""},
      {"another result word", {}, {{ROOT_GRAPHICS_FN_COPY_C16, 2}}, ""},
      {"failed call", {{ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_COPY_C16, 0}}, {},
       "0: RasterCopyC16_mdp2() failed."},
      {"undelivered call",
       {{ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_COPY_C16, 0, std::nullopt,
         sim::FaultAction::Undelivered}},
       {},
       "0: RasterCopyC16_mdp2() failed."},
      {"no device", {{ROOT_GRAPHICS_DEVICE_NAME, sim::FN_OPEN, 0}}, {},
       "0: Failed to open graphics driver"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    // The first route is one that goes to the display processor, so each failure is actually met.
    // The pixels are checked inside the copy helper.
    harness::Boot b = test::boot_with([](u2r_thunk_table* t) { copy_and_check(t, ROUTES[0]); });
    // The expected lines include ones of severity 2, which this level has to let through.
    b.log_level = 2;
    b.faults = f.faults;
    b.system.rootgraphics.answers = f.answers;
    ChildResult r = harness::boot(b);
    ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(app_lines_with_severity(r), expected_lines(r.notes[0], ROUTES[0], true, f.line));
  }
}

}  // namespace ndk
