// The stretch blit: its lines and checks, the display processor's scale
// gate, and the bilinear filter against a model of its formulas.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_inner.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines_with_severity;

// The filter as written down: 16.16 positions from 0, the last column and
// row clamped, weights rounded from products of 0xFFFF - f and f.
std::vector<WORD> model_stretch(const std::vector<WORD>& src, DWORD sw, DWORD sh, DWORD dw,
                                DWORD dh) {
  // Widens a channel to 8 bits by repeating its top bits below it, so full scale stays full scale:
  // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. Shifting the extra bits off again
  // returns the original value.
  auto widen = [](WORD p, int channel) -> uint64_t {
    DWORD r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return channel == 0 ? (r << 3 | r >> 2) : channel == 1 ? (g << 2 | g >> 4) : (b << 3 | b >> 2);
  };
  // Both divisions round down and need dw and dh to be at least 1. Going from 2 columns to 4 gives
  // 131072 / 4 = 32768, half a source pixel per step.
  const uint64_t step_x = (uint64_t{sw} << 16) / dw, step_y = (uint64_t{sh} << 16) / dh;
  std::vector<WORD> out(size_t{dw} * dh);
  for (DWORD i = 0; i < dh; ++i) {
    uint64_t y = (i * step_y) >> 16, fy = (i * step_y) & 0xFFFF;
    // As the step is rounded down, y never passes sh - 1; it is the row after it that needs the
    // clamp, since y + 1 would be row sh on the last one. The source needs at least one row, or sh
    // - 1 would wrap.
    uint64_t y0 = std::min<uint64_t>(y, sh - 1), y1 = y >= sh - 1 ? sh - 1 : y + 1;
    for (DWORD j = 0; j < dw; ++j) {
      uint64_t x = (j * step_x) >> 16, fx = (j * step_x) & 0xFFFF;
      uint64_t x0 = std::min<uint64_t>(x, sw - 1), x1 = x >= sw - 1 ? sw - 1 : x + 1;
      // With both fractions 0 this weight is 65534, not 65536. The loss is at most 2 * 255 in the
      // sum, less than the 0x8000 added before the last shift, so a pixel that is hit exactly
      // keeps its value.
      uint64_t w00 = ((0xFFFF - fx) * (0xFFFF - fy) + 0x8000) >> 16;
      uint64_t w01 = (fx * (0xFFFF - fy) + 0x8000) >> 16;
      uint64_t w10 = ((0xFFFF - fx) * fy + 0x8000) >> 16;
      uint64_t w11 = (fx * fy + 0x8000) >> 16;
      uint64_t c[3];
      for (int k = 0; k < 3; ++k) {
        c[k] = (widen(src[y0 * sw + x0], k) * w00 + widen(src[y0 * sw + x1], k) * w01 +
                widen(src[y1 * sw + x0], k) * w10 + widen(src[y1 * sw + x1], k) * w11 + 0x8000) >>
               16;
      }
      // The low bits are cut off without rounding. A channel halfway between 0 and 255 comes to
      // 128 here, which packs as 16, 32 and 16, the pixel 0x8410.
      out[size_t{i} * dw + j] = static_cast<WORD>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
    }
  }
  return out;
}

// Stretches through the table with the device refusing, noting the result.
std::vector<WORD> refused_stretch(u2r_thunk_table* t, std::vector<WORD> src, DWORD sw, DWORD sh,
                                  DWORD dw, DWORD dh) {
  // The filling is a value the worked results do not contain, so a pixel left unwritten fails the
  // comparison.
  std::vector<WORD> dst(size_t{dw} * dh, 0x7777);
  t->RasterStretchBltC16(src.data(), sw, 0, sw, sh, dst.data(), dw, 0, dw, dh);
  return dst;
}

}  // namespace

TEST(RasterStretch, WorkedVectorsWhenTheDisplayProcessorRefuses) {
  sim::RootGraphicsConfig device;
  // An answer of 0 makes the device turn the stretch down, so the pixels compared below come from
  // the software filter.
  device.answers[ROOT_GRAPHICS_FN_STRETCH_C16] = 0;
  ChildResult r = test::run_traced(
      [](u2r_thunk_table* t) {
        using V = std::vector<WORD>;
        // The positions are 0, 0.5, 1 and 1.5. The second mixes black and white equally, and the
        // fourth mixes the last column with itself because of the clamp, so it stays white.
        EXPECT_EQ(refused_stretch(t, {0x0000, 0xFFFF}, 2, 1, 4, 1), (V{0x0000, 0x8410, 0xFFFF, 0xFFFF}));
        // The same pixels stacked in a column give the same values, as rows and columns are
        // weighted alike.
        EXPECT_EQ(refused_stretch(t, {0x0000, 0xFFFF}, 1, 2, 1, 4), (V{0x0000, 0x8410, 0xFFFF, 0xFFFF}));
        // The step is exactly 2, so the positions fall on columns 0 and 2 with no fraction.
        // Columns 1 and 3 are skipped, not averaged in.
        EXPECT_EQ(refused_stretch(t, {0xF800, 0x001F, 0x07E0, 0xFFFF}, 4, 1, 2, 1), (V{0xF800, 0x07E0}));
        EXPECT_EQ(refused_stretch(t, {0xF800, 0x001F, 0x07E0, 0xFFFF}, 4, 1, 1, 1), (V{0xF800}));
        // At equal sizes the step is 65536 and the fractions are 0, so arbitrary pixels must
        // survive the widening and packing unchanged.
        V same = {0x1234, 0xFEDC, 0x0001, 0x8000, 0x7FFF, 0xAAAA};
        EXPECT_EQ(refused_stretch(t, same, 3, 2, 3, 2), same);
      },
      device);
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> one_call = {
      "1: RasterStretchBltC16: src, srcStride, srcx, srcWidth, srcHeight",
      "1: RasterStretchBltC16: dst, dstStride, dstx, dstWidth, dstHeight",
      "2: RasterStretchBltC16: Invoking MDP.",
      "2: RasterStretchBltC16: MDP failed. Invoking software copy."};
  std::vector<std::string> expected;
  // The lines carry no sizes or addresses, so the five calls above log identical blocks. Another
  // call needs this count raised.
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), one_call.begin(), one_call.end());
  EXPECT_EQ(app_lines_with_severity(r), expected);
}

// Factors of exactly 4 and 1/4 go to the display processor; past them the
// filter runs, after its two lines.
TEST(RasterStretch, TheScaleGateDecidesWhetherTheDisplayProcessorIsAsked) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    std::vector<WORD> src(40 * 2, 0x1234), dst(41 * 2, 0);
    // Only the width is scaled; the height stays 2. The factors are 4, 0.25, 4.1 and 0.225, in
    // that order, and the line positions checked below depend on it.
    for (auto [sw, dw] : {std::pair{10u, 40u}, std::pair{40u, 10u}, std::pair{10u, 41u},
                          std::pair{40u, 9u}}) {
      t->RasterStretchBltC16(src.data(), sw, 0, sw, 2, dst.data(), dw, 0, dw, 2);
      // The source has one colour, so the last pixel has a known value whichever way the stretch
      // is done.
      EXPECT_EQ(dst[dw * 2 - 1], 0x1234) << sw << " to " << dw;
      // Without this a later stretch that wrote nothing could pass on the pixels of an earlier
      // one.
      std::fill(dst.begin(), dst.end(), 0);
    }
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> calls = test::graphics_calls(r, ROOT_GRAPHICS_FN_STRETCH_C16);
  ASSERT_EQ(calls.size(), 2u);
  auto first = test::bytes_as<RasterStretchBltC16_mdp2Config>(test::sent_buffer(calls[0], 2));
  EXPECT_EQ(first.src_dx, 10u);
  EXPECT_EQ(first.src_dy, 2u);
  EXPECT_EQ(first.dst_dx, 40u);
  EXPECT_EQ(first.dst_dy, 2u);
  EXPECT_EQ(first.dstStride, 40u);
  std::vector<std::string> lines = app_lines_with_severity(r);
  EXPECT_EQ(test::count_lines(r, "RasterStretchBltC16: Failed scale check."), 2);
  EXPECT_EQ(test::count_lines(r, "The scale factor must be between 0.25 and 4.0 for MDP."), 2);
  ASSERT_EQ(lines.size(), 2u * 3 + 2u * 5);
  EXPECT_EQ(lines[5], "2: RasterStretchBltC16: Invoking MDP.");
  EXPECT_EQ(lines[6], "1: RasterStretchBltC16: src, srcStride, srcx, srcWidth, srcHeight");
  EXPECT_EQ(lines[8], "2: RasterStretchBltC16: Failed scale check.");
  EXPECT_EQ(lines[9], "1: The scale factor must be between 0.25 and 4.0 for MDP.");
  EXPECT_EQ(lines[10], "2: RasterStretchBltC16: MDP failed. Invoking software copy.");
}

TEST(RasterStretch, ChecksLogTheirLinesAndWriteNothing) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    static WORD src[16], dst[16];
    t->RasterStretchBltC16(src, 4, 0, 0, 2, dst, 4, 0, 2, 2);  // a zero size
    t->RasterStretchBltC16(src, 4, 0, 2, 2, dst, 4, 0, 2, 0);
    t->RasterStretchBltC16(src, 4, 5, 2, 2, dst, 4, 0, 2, 2);  // srcx past the stride
    // Column 3 itself is inside the stride of 4, but 3 + 2 = 5 is past it, so this gets the
    // working area line and not the coordinates one.
    t->RasterStretchBltC16(src, 4, 3, 2, 2, dst, 4, 0, 2, 2);  // past the row
    for (WORD p : dst) EXPECT_EQ(p, 0);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  const std::string names = "1: RasterStretchBltC16: src, srcStride, srcx, srcWidth, srcHeight";
  const std::string names2 = "1: RasterStretchBltC16: dst, dstStride, dstx, dstWidth, dstHeight";
  EXPECT_EQ(app_lines_with_severity(r),
            (std::vector<std::string>{
                names, names2, "1: RasterStretchBltC16: srcStride=4 srcx=0 dstStride=4 dstx=0",
                "1: RasterStretchBltC16: dw=2 dh=2, sw=0 sh=2",
                "1: Invalid parameters for RasterStretchBltC16 API", names, names2,
                "1: RasterStretchBltC16: srcStride=4 srcx=0 dstStride=4 dstx=0",
                "1: RasterStretchBltC16: dw=2 dh=0, sw=2 sh=2",
                "1: Invalid parameters for RasterStretchBltC16 API", names, names2,
                "1: RasterStretchBltC16: coordinates should not exceed strides",
                "1: RasterStretchBltC16: srcStride=4 srcx=5 dstStride=4 dstx=0",
                "1: RasterStretchBltC16: srcWidth=2 srcHeight=2 dstWidth=2 dstHeight=2", names,
                names2, "1: RasterStretchBltC16: working area is over the limit",
                "1: RasterStretchBltC16: srcStride=4 srcx=3 dstStride=4 dstx=0",
                "1: RasterStretchBltC16: srcWidth=2 srcHeight=2 dstWidth=2 dstHeight=2"}));
  // The checks come before the display processor is asked, so a rejected stretch sends no request.
  EXPECT_TRUE(test::graphics_calls(r, ROOT_GRAPHICS_FN_STRETCH_C16).empty());
}

TEST(RasterStretch, TheFilterMatchesItsModelOnRandomSizes) {
  // The fixed seed makes a failing size come back on the next run.
  std::mt19937 rng(2104);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  for (int n = 0; n < 300; ++n) {
    // The filter is called directly, past the scale gate, so factors far beyond 4 and 1/4 are
    // covered too. Sizes of 1 are included because there the first column or row is also the
    // clamped last one.
    DWORD sw = pick(1, 40), sh = pick(1, 12), dw = pick(1, 90), dh = pick(1, 20);
    std::vector<WORD> src(size_t{sw} * sh);
    for (WORD& p : src) p = static_cast<WORD>(rng());
    test::Guarded<WORD> dst(size_t{dw} * dh, (rng() % 8) * 2);
    raster::stretch_bilinear(src.data(), sw, 0, sw, sh, dst.data(), dw, 0, dw, dh);
    ASSERT_EQ(dst.pixels(), model_stretch(src, sw, sh, dw, dh)) << sw << "x" << sh << " to " << dw << "x" << dh;
    ASSERT_TRUE(dst.guards_intact());
  }
}

// A source whose last pixel ends at a page with no access is not read past.
TEST(RasterStretch, TheFilterReadsNothingPastTheSourceRectangle) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto* area = static_cast<uint8_t*>(
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  // From here on a read in the second page faults and ends the process, which is how an overrun
  // shows; the loop below needs no expectation of its own.
  ASSERT_EQ(::mprotect(area + page, page, PROT_NONE), 0);
  const DWORD sw = 7, sh = 5, stride = 9;
  // The rectangle spans 4 * 9 + 7 = 43 pixels, so it starts 86 bytes before the page boundary. The
  // two spare columns of the last row would already lie in the protected page, so reading by
  // stride instead of width faults.
  auto* src = reinterpret_cast<WORD*>(area + page - ((sh - 1) * stride + sw) * 2);
  // The sizes enlarge, reduce and keep the rectangle. In the last case the fractions are 0, yet a
  // read of the next pixel would fault even though its weight is 0.
  for (auto [dw, dh] : {std::pair{30u, 19u}, std::pair{3u, 2u}, std::pair{7u, 5u}}) {
    std::vector<WORD> dst(size_t{dw} * dh);
    raster::stretch_bilinear(src, stride, 0, sw, sh, dst.data(), dw, 0, dw, dh);
  }
  ::munmap(area, 2 * page);
}

}  // namespace ndk
