// Faults mended in the raster operations and the LCD queries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_inner.h"
#include "common/firmware/graphics/raster_versatile.h"
#include "graphics_test_util.h"

namespace {

// Heap blocks taken through operator new on this thread while counting is on.
thread_local bool counting_allocations = false;
thread_local int allocations_counted = 0;

}  // namespace

// The test program's operator new counts for the tests that watch it; it
// allocates as the default one does. Out of line, so that the compiler pairs
// no inlined free with a new it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting_allocations) ++allocations_counted;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace ndk {

using harness::ChildResult;

// The display-id query looks at its result pointer first: a null one answers
// FALSE without a handle, a line or a device call.
TEST(RasterRegression, DisplayIdIntoANullPointerSendsNothing) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, nullptr), FALSE);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::app_lines_with_severity(r).empty());
  EXPECT_TRUE(test::graphics_calls(r).empty());
}

// The transparent copy, which checks nothing else, touches no memory when a
// buffer is null.
TEST(RasterRegression, TransparentCopyOfANullBufferTouchesNothing) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    WORD pixels[16] = {1, 2, 3, 4};
    t->RasterTransparentCopyC16(nullptr, 4, 0, pixels, 4, 0, 4, 4, 0);
    t->RasterTransparentCopyC16(pixels, 4, 0, nullptr, 4, 0, 4, 4, 0);
    t->RasterTransparentCopyC16(nullptr, 4, 0, nullptr, 4, 0, 4, 4, 0);
    EXPECT_EQ(std::vector<WORD>(pixels, pixels + 4), (std::vector<WORD>{1, 2, 3, 4}));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::app_lines_with_severity(r).empty());
}

// A monochrome expansion of a type other than row-wise (0) or column-wise (1)
// writes nothing: it has no rectangle to write.
TEST(RasterRegression, MonochromeExpansionOfAnUnknownTypeWritesNothing) {
  BYTE bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<WORD> dst(4 * 4, 0x7777);
  std::vector<DWORD> wide(4 * 4, 0x77777777u);
  for (WORD type : {2, 3, 0xFFFF}) {
    RasterConvertMonochromeToColour(bits, 1, 0, dst.data(), 4, 0, 2, 2, 0xFFFF, 0, type);
    RasterConvertMonochromeToColourC32(bits, 1, 0, wide.data(), 4, 0, 2, 2, 1, 0, type);
  }
  EXPECT_EQ(dst, std::vector<WORD>(16, 0x7777));
  EXPECT_EQ(wide, std::vector<DWORD>(16, 0x77777777u));
}

// The transpose sets no bit past a destination row's dstStride bytes, even
// when the width needs more.
TEST(RasterRegression, TransposeWithAShortDestinationStrideStaysInItsRows) {
  BYTE src[12];
  for (BYTE& b : src) b = 0x07;  // twelve source rows, three bits each
  BYTE dst[3 + 1] = {0, 0, 0, 0xEE};
  RasterMonochromeTranspose(src, 1, dst, 1, 12, 3);  // rows need two bytes, have one
  EXPECT_EQ(std::vector<BYTE>(dst, dst + 4), (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xEE}));
}

// The expansion, the transpose, the stretch and the ARGB8888 conversion
// touch no memory when a buffer is null.
TEST(RasterRegression, TableConversionsAndTheStretchOfANullBufferTouchNothing) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    BYTE bits[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    WORD pixels[8] = {};
    DWORD argb[8] = {};
    t->RasterConvertMonochromeToColour(nullptr, 1, 0, pixels, 2, 0, 2, 2, 0xFFFF, 0, 0);
    t->RasterConvertMonochromeToColour(bits, 1, 0, nullptr, 2, 0, 2, 2, 0xFFFF, 0, 0);
    t->RasterMonochromeTranspose(nullptr, 1, bits, 1, 8, 8);
    t->RasterMonochromeTranspose(bits, 1, nullptr, 1, 8, 8);
    t->RasterStretchBltC16(nullptr, 2, 0, 2, 2, pixels, 4, 0, 4, 2);
    t->RasterARGB8888ToRGB565Copy(argb, 2, 0, nullptr, 2, 0, 2, 2);
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 8), std::vector<BYTE>(8, 0xFF));
    EXPECT_EQ(std::vector<WORD>(pixels, pixels + 8), std::vector<WORD>(8, 0));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::graphics_calls(r).empty());
}

// The stretch's steps and positions are 64-bit: a source 70000 pixels wide
// (whose width << 16 does not fit 32 bits) samples its whole width.
TEST(RasterRegression, StretchStepsOfWideSourcesDoNotWrap) {
  const DWORD sw = 70000;
  std::vector<WORD> src(sw);
  for (DWORD i = 0; i < sw; ++i) src[i] = i < sw / 2 ? 0x0000 : 0xFFFF;
  std::vector<WORD> dst(4, 0x7777);
  raster::stretch_bilinear(src.data(), sw, 0, sw, 1, dst.data(), 4, 0, 4, 1);
  EXPECT_EQ(dst, (std::vector<WORD>{0x0000, 0x0000, 0xFFFF, 0xFFFF}));
}

// The software stretch takes no heap memory: the root task's runtime heap is
// a fixed 8 KB arena, which a column table for a wide destination (12 bytes a
// column) would not fit, and an operation that returns nothing cannot report
// a refused allocation.
TEST(RasterRegression, SoftwareStretchTakesNoHeapMemory) {
  std::vector<WORD> src = {0x0000, 0xFFFF};
  std::vector<WORD> dst(800, 0x7777);
  counting_allocations = true;
  allocations_counted = 0;
  raster::stretch_bilinear(src.data(), 2, 0, 2, 1, dst.data(), 800, 0, 800, 1);
  counting_allocations = false;
  EXPECT_EQ(allocations_counted, 0);
  EXPECT_EQ(dst[0], 0x0000);
  EXPECT_EQ(dst[799], 0xFFFF);
}

// The RGBA8888 blend takes six bits of green, as the ARGB8888 one does:
// opaque white stays white.
TEST(RasterRegression, PremultipliedRgbaBlendKeepsSixBitsOfGreen) {
  DWORD white[9];
  for (DWORD& p : white) p = 0xFFFFFFFFu;
  WORD dst[9] = {};
  RasterAlphaBlendRGBA8888toRGB565A8Pre(white, 9, FALSE, dst, 9, nullptr, 9, 9, 1);
  EXPECT_EQ(std::vector<WORD>(dst, dst + 9), std::vector<WORD>(9, 0xFFFF));  // eight at once, one alone
  DWORD green = 0x00FC00FFu;  // green 0xFC, opaque
  RasterAlphaBlendRGBA8888toRGB565A8Pre(&green, 1, FALSE, dst, 1, nullptr, 1, 1, 1);
  EXPECT_EQ(dst[0], 0x07E0);
}

// The premultiplied blends compare strides with the width as unsigned
// numbers once they are known not to be negative: a width of 2^31 or more
// fails instead of passing and running over the buffers.
TEST(RasterRegression, PremultipliedBlendStridesAreComparedWithTheWidthUnsigned) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    DWORD src[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    WORD dst[4] = {};
    BYTE alpha[4] = {};
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(src, 4, FALSE, dst, 4, nullptr, 4, 0x80000000u, 1);
    t->RasterAlphaBlendRGBA8888toRGB565A8Pre(src, 4, FALSE, dst, 4, alpha, 4, 0xFFFFFFFFu, 1);
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(src, 0x80000000u, FALSE, dst, 4, nullptr, 4, 1, 1);
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(src, 4, FALSE, dst, 0xFFFFFFFFu, nullptr, 4, 1, 1);
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(src, 4, FALSE, dst, 4, alpha, 0xFFFFFFFFu, 1, 1);
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(src, 4, FALSE, dst, 4, nullptr, 0xFFFFFFFFu, 1, 1);
    EXPECT_EQ(std::vector<WORD>(dst, dst + 4), (std::vector<WORD>{0xFFFF, 0, 0, 0}));
    EXPECT_EQ(std::vector<BYTE>(alpha, alpha + 4), std::vector<BYTE>(4, 0));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  const std::string negative = "1: Illegal negative stride in RasterAlphaBlendARGB8888ToRGB565A8Pre";
  const std::string short_stride =
      "1: Stride cannot be less than width in RasterAlphaBlendARGB8888ToRGB565A8Pre";
  EXPECT_EQ(test::app_lines_with_severity(r),
            (std::vector<std::string>{short_stride, short_stride, negative, negative, short_stride}));
}

// With a destination plane, a channel's quotient is held at 63. White over
// white reaches 64 for 35 pairs of alpha values (source 5 over destination 26
// among them); each now comes out white, where 64's bits made it black.
TEST(RasterRegression, VersatileBlendHoldsAChannelAt63) {
  auto reaches_64 = [](int a, int d) {
    const int A = a + (a >> 7), w = (256 - A) * (d + (d >> 7));
    const int out_alpha = A + ((w + 127) >> 8);
    const long long q = (65536 + out_alpha / 2) / out_alpha;
    return (A * 63LL + ((w * 63LL) >> 8)) * q / 65536 >= 64;
  };
  int pairs = 0;
  for (int a = 0; a < 256; ++a) {
    for (int d = 0; d < 256; ++d) {
      if (a + d == 0 || !reaches_64(a, d)) continue;
      ++pairs;
      WORD s = 0xFFFF, w = 0xFFFF;
      BYTE sa = static_cast<BYTE>(a), da = static_cast<BYTE>(d);
      RasterVersatileAlphaBlendSrcA8DstA8C16_Asm(&s, 1, 0, &w, 1, 0, &sa, 1, 0, &da, 1, 0, 1, 1);
      EXPECT_EQ(w, 0xFFFF) << a << " over " << d;
    }
  }
  EXPECT_EQ(pairs, 35);
  WORD s = 0xFFFF, w = 0xFFFF;
  BYTE sa = 5, da = 26;
  RasterVersatileAlphaBlendC16(&s, 1, 0, &sa, 1, 0, 8, &w, 1, 0, &da, 1, 0, 255, 1, 1);
  EXPECT_EQ(w, 0xFFFF);
}

// Rows of more than 32769 pixels are blended whole.
TEST(RasterRegression, VersatileBlendServesRowsLongerThan32769Pixels) {
  const DWORD width = 40000;
  std::vector<WORD> src(width, 0xFFFF), dst(width, 0x0000);
  std::vector<BYTE> src_alpha(width, 255), dst_alpha(width, 255);
  RasterVersatileAlphaBlendC16(src.data(), width, 0, src_alpha.data(), width, 0, 8, dst.data(), width,
                               0, dst_alpha.data(), width, 0, 128, width, 1);
  EXPECT_EQ(dst[0], dst[width - 1]);
  EXPECT_NE(dst[width - 1], 0x0000);
  EXPECT_EQ(dst_alpha[width - 1], 255);
}

// The blends of the table touch no memory when a buffer they need is null;
// a null destination plane stays legal.
TEST(RasterRegression, BlendsOfANullBufferTouchNothing) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    WORD pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DWORD plane[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    DWORD argb[8];
    for (DWORD& p : argb) p = 0x80FFFFFFu;
    const std::vector<WORD> before(pixels, pixels + 8);
    t->RasterImageTransparentC16(nullptr, 8, 0, pixels, 8, 0, plane, 1, 0, 8, 1, 0);
    t->RasterImageTransparentC16(pixels, 8, 0, pixels, 8, 0, nullptr, 1, 0, 8, 1, 0);
    t->RasterGlobalAlphaBlendC16(nullptr, 8, 0, 100, 8, 1, 0xFFFF);
    t->RasterAlphaBlendC16(nullptr, 8, 0, plane, 1, 0, 8, 1, 0xFFFF, 0);
    t->RasterAlphaBlendC16(pixels, 8, 0, nullptr, 1, 0, 8, 1, 0xFFFF, 0);
    t->RasterImageAlphaBlendC16(nullptr, 8, 0, pixels, 8, 0, plane, 1, 0, 8, 1, 0);
    t->RasterComponentAlphaBlend(pixels, 8, 0, nullptr, 1, 0, 8, 1, 0xFFFF, 0);
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(nullptr, 8, FALSE, pixels, 8, nullptr, 8, 8, 1);
    t->RasterAlphaBlendRGBA8888toRGB565A8Pre(argb, 8, FALSE, nullptr, 8, nullptr, 8, 8, 1);
    EXPECT_EQ(std::vector<WORD>(pixels, pixels + 8), before);
    t->RasterAlphaBlendARGB8888toRGB565A8Pre(argb, 8, FALSE, pixels, 8, nullptr, 8, 8, 1);
    EXPECT_NE(std::vector<WORD>(pixels, pixels + 8), before);  // no plane: blended
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::app_lines_with_severity(r).empty());
}

}  // namespace ndk
