// Faults mended in the raster operations and the LCD queries.
#include <gtest/gtest.h>

#include <vector>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_inner.h"
#include "graphics_test_util.h"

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

}  // namespace ndk
