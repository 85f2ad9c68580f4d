// The common buffer checks of the copies, fills and inverts: their order,
// their lines, and that a refused call writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines_with_severity;
using test::format;

// Feeds the copy, fill and invert calls tables of good and bad arguments and compares the
// application's log with lines built from the same tables. The calls run in the lambda given to
// run_app, on a destination refilled with 0x5A5A5A5A for each case that must come back unchanged;
// the accepted cases have zero width or height, so they write nothing either. Calls and expected
// lines walk the tables in the same order, which the comparison depends on. The last test does
// write, through misaligned pointers.
constexpr DWORD STRIDE = 8;
constexpr WORD SENTINEL = 0x5A5A;

// An operation under test with the buffers it gets: (src, srcx, dst, dstx,
// width, height), both strides STRIDE.
using CopyCall = std::function<void(u2r_thunk_table*, void* src, DWORD srcx, void* dst, DWORD dstx,
                                    DWORD width, DWORD height)>;

struct CopyOperation {
  const char* name;
  CopyCall call;
};

// The lambdas take untyped buffers so that one pair of arrays serves 8, 16 and 32-bit pixels. The
// list is built once for the calls and again for the expected lines.
std::vector<CopyOperation> copy_operations() {
  return {
      {"RasterCopyC16", [](u2r_thunk_table* t, void* s, DWORD sx, void* d, DWORD dx, DWORD w, DWORD h) {
         t->RasterCopyC16(static_cast<WORD*>(s), STRIDE, sx, static_cast<WORD*>(d), STRIDE, dx, w, h);
       }},
      {"RasterCopyC32", [](u2r_thunk_table*, void* s, DWORD sx, void* d, DWORD dx, DWORD w, DWORD h) {
         RasterCopyC32(static_cast<DWORD*>(s), STRIDE, sx, static_cast<DWORD*>(d), STRIDE, dx, w, h);
       }},
      {"RasterCopyC8", [](u2r_thunk_table*, void* s, DWORD sx, void* d, DWORD dx, DWORD w, DWORD h) {
         RasterCopyC8(static_cast<BYTE*>(s), STRIDE, sx, static_cast<BYTE*>(d), STRIDE, dx, w, h);
       }},
      {"RasterByteSwapCopyC16",
       [](u2r_thunk_table*, void* s, DWORD sx, void* d, DWORD dx, DWORD w, DWORD h) {
         RasterByteSwapCopyC16(static_cast<WORD*>(s), STRIDE, sx, static_cast<WORD*>(d), STRIDE, dx,
                               w, h);
       }},
      {"RasterByteSwapCopyC32",
       [](u2r_thunk_table*, void* s, DWORD sx, void* d, DWORD dx, DWORD w, DWORD h) {
         RasterByteSwapCopyC32(static_cast<DWORD*>(s), STRIDE, sx, static_cast<DWORD*>(d), STRIDE,
                               dx, w, h);
       }},
  };
}

struct CopyCase {
  bool null_src;
  DWORD srcx, dstx, width, height;
  const char* message;  // null: passes silently
};

// With a stride of 8, a start of 8 is still accepted and 9 is refused, even at width 0. The width
// must fit between the start and the stride: 2 + 7 and 3 + 6 both give 9, one too many.
const CopyCase COPY_CASES[] = {
    {false, STRIDE, STRIDE, 0, 1, nullptr},        // x equal to the stride, width 0
    {false, 0, 0, 4, 0, nullptr},                  // height 0
    {false, STRIDE + 1, 0, 0, 1, "Invalid parameters for %s API"},
    {false, 0, STRIDE + 1, 0, 1, "Invalid parameters for %s API"},
    {true, 0, 0, 1, 1, "Invalid parameters for %s API"},
    {false, 2, 0, STRIDE - 1, 1, "Invalid width %s API!"},  // one pixel past the room
    {false, 0, 3, STRIDE - 2, 0, "Invalid width %s API!"},  // before the size check
};

}  // namespace

TEST(RasterChecks, CopiesCheckParametersThenWidthsThenTheSize) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    static DWORD src[2 * STRIDE], dst[2 * STRIDE];
    for (const CopyOperation& op : copy_operations()) {
      for (const CopyCase& c : COPY_CASES) {
        for (DWORD& p : dst) p = 0x5A5A5A5Au;
        op.call(t, c.null_src ? nullptr : src, c.srcx, dst, c.dstx, c.width, c.height);
        for (DWORD p : dst) EXPECT_EQ(p, 0x5A5A5A5Au) << op.name;
      }
    }
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> expected;
  for (const CopyOperation& op : copy_operations()) {
    for (const CopyCase& c : COPY_CASES) {
      if (c.message == nullptr) continue;
      // Each refusal logs three lines: the strides and starts, the size, then the message. Five
      // refused cases for five operations make 75.
      expected.push_back(format("1: %s: srcStride=%u srcx=%u dstStride=%u dstx=%u", op.name, STRIDE,
                                c.srcx, STRIDE, c.dstx));
      expected.push_back(format("1: %s: width=%u height=%u", op.name, c.width, c.height));
      expected.push_back("1: " + format(c.message, op.name));
    }
  }
  EXPECT_EQ(app_lines_with_severity(r), expected);
}

TEST(RasterChecks, FillsAndInvertsCheckTheirOneBuffer) {
  struct Case {
    bool null_dst;
    DWORD dstx, width, height;
    const char* message;
  };
  // The last case starts at 1 and is 8 wide, reaching 9 in a stride of 8. Both cases without a
  // message are empty, one by width and the other by height.
  static const Case cases[] = {
      {false, STRIDE, 0, 1, nullptr},
      {false, 1, 3, 0, nullptr},
      {false, STRIDE + 1, 1, 1, "Invalid parameters for %s API"},
      {true, 0, 1, 1, "Invalid parameters for %s API"},
      {false, 1, STRIDE, 1, "Invalid width for %s API"},
  };
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    static DWORD dst[2 * STRIDE];
    for (const Case& c : cases) {
      for (DWORD& p : dst) p = 0x5A5A5A5Au;
      DWORD* d = c.null_dst ? nullptr : dst;
      t->RasterFillC16(reinterpret_cast<WORD*>(d), STRIDE, c.dstx, c.width, c.height, 0x1234);
      RasterFillC32(d, STRIDE, c.dstx, c.width, c.height, 0x80000001u);
      t->RasterInvertC16(reinterpret_cast<WORD*>(d), STRIDE, c.dstx, c.width, c.height);
      t->RasterInvertC32(d, STRIDE, c.dstx, c.width, c.height, TRUE);
      for (DWORD p : dst) EXPECT_EQ(p, 0x5A5A5A5Au);
    }
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    if (c.message == nullptr) continue;
    // A refused fill or invert logs two lines, with its values together on the first; the fills
    // add their colour.
    auto add = [&](const char* name, const std::string& values) {
      expected.push_back(format("1: %s: dstStride=%u dstx=%u width=%u height=%u", name, STRIDE,
                                c.dstx, c.width, c.height) + values);
      expected.push_back("1: " + format(c.message, name));
    };
    add("RasterFillC16", " colour=4660");
    // The colour is printed as a signed number: 0x1234 gives 4660, while 0x80000001 has the top
    // bit set and gives -2147483647.
    add("RasterFillC32", " colour=-2147483647");
    add("RasterInvertC16", "");
    add("RasterInvertC32", "");
  }
  EXPECT_EQ(app_lines_with_severity(r), expected);
}

// Misaligned 32-bit destinations are filled all the same, one store at a time
// and, but for short memsets, with a line.
TEST(RasterChecks, MisalignedThirtyTwoBitFillsAreReportedAndDone) {
  ChildResult r = test::run_app([](u2r_thunk_table*) {
    alignas(16) static BYTE bytes[64];
    // Two bytes past a 16-byte boundary, so none of the 32-bit words from here on is aligned.
    auto* odd = reinterpret_cast<DWORD*>(bytes + 2);
    auto word_at = [&](int i) {
      DWORD w;
      std::memcpy(&w, bytes + 2 + 4 * i, 4);
      return w;
    };
    // Stride 4, start 1, width 3 and two rows cover words 1 to 3 and 5 to 7; word 0 lies before
    // the start and stays 0.
    RasterFillC32(odd, 4, 1, 3, 2, 0xCAFEF00Du);
    EXPECT_EQ(word_at(0), 0u);
    EXPECT_EQ(word_at(1), 0xCAFEF00Du);
    EXPECT_EQ(word_at(7), 0xCAFEF00Du);
    RasterFillC32(odd, 4, 1, 0, 2, 1);  // nothing to do: no line
    // Clears what the fill wrote, so that the 0 just past each memset shows where it stopped.
    std::memset(bytes, 0, sizeof bytes);
    RasterMemsetC32(odd, 5, 0);
    RasterMemsetC32(odd, 5, 5);
    EXPECT_EQ(word_at(4), 5u);
    EXPECT_EQ(word_at(5), 0u);
    RasterMemsetC32(odd, 9, 9);
    EXPECT_EQ(word_at(8), 9u);
    EXPECT_EQ(word_at(9), 0u);
    RasterMemsetC32(reinterpret_cast<DWORD*>(bytes + 4), 1, 12);  // aligned: no line
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  // One line for the fill and one for the memsets: the five-word memset is short enough to go
  // unreported, the nine-word one is not.
  EXPECT_EQ(app_lines_with_severity(r),
            (std::vector<std::string>{
                "1: Slow RasterFillC32 has been started due to misalignment of dst pointer",
                "1: Slow RasterMemsetC32 has been started due to misalignment of dst pointer"}));
}

}  // namespace ndk
