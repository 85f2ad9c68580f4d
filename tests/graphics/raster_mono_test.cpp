// Monochrome expansion to colour, row-wise and column-wise, and the transpose.
#include <gtest/gtest.h>

#include <vector>

#include "common/firmware/graphics/raster.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

constexpr WORD FG = 0xF800, BG = 0x001F;

}  // namespace

TEST(RasterMonochrome, RowWiseExpansionReadsEachRowFromBitSrcx) {
  // Rows of two bytes; bit 3 of each row's first byte is where reading starts.
  BYTE src[2][2] = {{0x08 | 0x40, 0x01}, {0x10, 0x00}};
  std::vector<WORD> dst(2 * 8, 0x7777);
  RasterConvertMonochromeToColour(&src[0][0], 2, 3, dst.data(), 8, 1, 6, 2, FG, BG, 0);
  // Row 0 bits 3..8: 1 0 0 1 0 1; row 1 bits 3..8: 0 1 0 0 0 0.
  EXPECT_EQ(dst, (std::vector<WORD>{0x7777, FG, BG, BG, FG, BG, FG, 0x7777,
                                    0x7777, BG, FG, BG, BG, BG, BG, 0x7777}));

  BYTE one = 0x01;
  WORD row[8];
  RasterConvertMonochromeToColour(&one, 1, 0, row, 8, 0, 8, 1, FG, BG, 0);
  EXPECT_EQ(std::vector<WORD>(row, row + 8), (std::vector<WORD>{FG, BG, BG, BG, BG, BG, BG, BG}));

  DWORD wide[3];
  RasterConvertMonochromeToColourC32(&one, 1, 0, wide, 3, 0, 3, 1, 0xFFFFFFFFu, 0xFF000000u, 0);
  EXPECT_EQ(std::vector<DWORD>(wide, wide + 3),
            (std::vector<DWORD>{0xFFFFFFFFu, 0xFF000000u, 0xFF000000u}));
}

// Column-wise, the source holds one row per destination column.
TEST(RasterMonochrome, ColumnWiseExpansionTurnsSourceRowsIntoColumns) {
  BYTE src[2] = {0x81, 0x0F};  // width 2 source rows of 8 bits, one byte apart
  std::vector<WORD> dst(8 * 3, 0x7777);
  RasterConvertMonochromeToColour(src, 1, 0, dst.data(), 3, 1, 2, 8, FG, BG, 1);
  for (DWORD r = 0; r < 8; ++r) {
    EXPECT_EQ(dst[r * 3], 0x7777) << r;
    EXPECT_EQ(dst[r * 3 + 1], (r == 0 || r == 7) ? FG : BG) << r;
    EXPECT_EQ(dst[r * 3 + 2], r < 4 ? FG : BG) << r;
  }
}

TEST(RasterMonochrome, TransposeSwapsRowsAndBitsAndClearsTheDestinationFirst) {
  BYTE src[2] = {0x05, 0x06};
  BYTE dst[4] = {0xFF, 0xFF, 0xFF, 0xEE};
  RasterMonochromeTranspose(src, 1, dst, 1, 2, 3);
  EXPECT_EQ(std::vector<BYTE>(dst, dst + 4), (std::vector<BYTE>{0x01, 0x02, 0x03, 0xEE}));

  // Twelve source rows of ten bits: destination rows of two bytes.
  BYTE tall[12][2];
  for (int j = 0; j < 12; ++j) {
    tall[j][0] = static_cast<BYTE>(1 << (j % 8));
    tall[j][1] = static_cast<BYTE>(j & 3);
  }
  BYTE out[10][2];
  RasterMonochromeTranspose(&tall[0][0], 2, &out[0][0], 2, 12, 10);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 12; ++c) {
      bool want = ((tall[c][r / 8] >> (r % 8)) & 1) != 0;
      bool got = ((out[r][c / 8] >> (c % 8)) & 1) != 0;
      EXPECT_EQ(got, want) << r << "," << c;
    }
    EXPECT_EQ(out[r][1] & 0xF0, 0);  // columns 12 to 15 are clear
  }

  BYTE cleared[6] = {1, 2, 3, 4, 5, 6};
  RasterMonochromeTranspose(src, 1, cleared, 2, 0, 3);  // width 0 still clears
  EXPECT_EQ(std::vector<BYTE>(cleared, cleared + 6), (std::vector<BYTE>{0, 0, 0, 0, 0, 0}));
}

}  // namespace ndk
