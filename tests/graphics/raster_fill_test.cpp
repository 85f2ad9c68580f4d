// Fills, the 32-bit memset and the inverts against plain per-pixel
// references on seeded random rectangles and alignments.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using test::Guarded;

// Units are pixels, and x + width never exceeds stride, so pixel i of row r is at r * stride + x +
// i.
struct Area {
  DWORD stride, x, width, height;
};

Area random_area(std::mt19937& rng) {
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  Area a{};
  a.width = pick(0, 9) == 0 ? pick(41, 400) : pick(1, 40);
  a.height = pick(1, 5);
  // About one area in four has no gap between rows, making the whole area one contiguous run; the
  // others usually have pixels between rows that must survive.
  bool single_run = pick(0, 3) == 0;
  a.x = single_run ? 0 : pick(0, 5);
  a.stride = a.x + a.width + (single_run ? 0 : pick(0, 5));
  return a;
}

// Runs op on random areas of a guarded buffer at random addresses, multiples
// of `granule` bytes from a 16-byte boundary, and compares the buffer
// with what expect makes of each pixel inside the area.
template <class Pixel>
void compare(std::function<void(Pixel*, const Area&, DWORD value)> op,
             std::function<Pixel(Pixel old, DWORD value)> expect, uint32_t seed, size_t granule) {
  std::mt19937 rng(seed);
  for (int n = 0; n < 2000; ++n) {
    Area a = random_area(rng);
    // Rounds the offset down to a multiple of granule: 13 becomes 12 with granule 4 and stays 13
    // with granule 1. Granule 1 thus also yields addresses that are not multiples of the pixel
    // size.
    size_t alignment = rng() % 16 / granule * granule;
    Guarded<Pixel> memory(a.stride * a.height + 3, alignment);
    memory.fill_random(rng);
    DWORD value = rng();
    std::vector<Pixel> expected = memory.pixels();
    for (DWORD r = 0; r < a.height; ++r) {
      for (DWORD i = 0; i < a.width; ++i) {
        // The expectation is computed on a copy before op runs, and p still holds the old pixel
        // when expect is called, which the inverts depend on.
        Pixel& p = expected[r * a.stride + a.x + i];
        p = expect(p, value);
      }
    }
    op(memory.data(), a, value);
    ASSERT_TRUE(memory.guards_intact()) << "case " << n;
    // Whole buffers are compared, so a write into a row gap or the three spare pixels fails too.
    ASSERT_EQ(memory.pixels(), expected) << "case " << n << ": stride " << a.stride << " x " << a.x
                                         << " size " << a.width << "x" << a.height
                                         << " alignment " << alignment;
  }
}

}  // namespace

TEST(RasterFillReference, FillsAndInvertsOfSixteenBitPixels) {
  compare<WORD>([](WORD* d, const Area& a, DWORD v) {
    RasterFillC16(d, a.stride, a.x, a.width, a.height, static_cast<WORD>(v));
  }, [](WORD, DWORD v) { return static_cast<WORD>(v); }, 1, 1);
  compare<WORD>([](WORD* d, const Area& a, DWORD) {
    RasterInvertC16(d, a.stride, a.x, a.width, a.height);
  }, [](WORD old, DWORD) { return static_cast<WORD>(~old); }, 2, 1);
}

TEST(RasterFillReference, FillsMemsetsAndInvertsOfThirtyTwoBitPixels) {
  compare<DWORD>([](DWORD* d, const Area& a, DWORD v) {
    RasterFillC32(d, a.stride, a.x, a.width, a.height, v);
  }, [](DWORD, DWORD v) { return v; }, 3, 1);
  // This is the one operation run with granule 4, so its addresses stay DWORD-aligned here.
  compare<DWORD>([](DWORD* d, const Area& a, DWORD v) {
    RasterFillC32_Asm(d, a.stride, a.x, a.width, a.height, v);
  }, [](DWORD, DWORD v) { return v; }, 4, 4);
  // Memsets of each row from the area's first column.
  compare<DWORD>([](DWORD* d, const Area& a, DWORD v) {
    // The count is in pixels, not bytes.
    for (DWORD r = 0; r < a.height; ++r) RasterMemsetC32(d + r * a.stride + a.x, v, a.width);
  }, [](DWORD, DWORD v) { return v; }, 5, 1);
  // TRUE spares the top byte, where ARGB has its alpha; FALSE, below, spares the low byte, where
  // RGBA has it.
  compare<DWORD>([](DWORD* d, const Area& a, DWORD) {
    RasterInvertC32(d, a.stride, a.x, a.width, a.height, TRUE);
  }, [](DWORD old, DWORD) { return old ^ 0x00FFFFFFu; }, 6, 1);
  compare<DWORD>([](DWORD* d, const Area& a, DWORD) {
    RasterInvertC32(d, a.stride, a.x, a.width, a.height, FALSE);
  }, [](DWORD old, DWORD) { return old ^ 0xFFFFFF00u; }, 7, 1);
}

TEST(RasterFillPixels, WorkedValues) {
  DWORD argb = 0x80123456u, rgba = 0x12345680u;
  RasterInvertC32(&argb, 1, 0, 1, 1, TRUE);
  RasterInvertC32(&rgba, 1, 0, 1, 1, FALSE);
  EXPECT_EQ(argb, 0x80EDCBA9u);
  EXPECT_EQ(rgba, 0xEDCBA980u);
  WORD black = 0x0000;
  RasterInvertC16(&black, 1, 0, 1, 1);
  EXPECT_EQ(black, 0xFFFF);
  // An odd first column and an odd width fill exactly the rectangle.
  WORD row[2][8] = {};
  // Columns 3 to 7 are filled, 3 + 5 reaching exactly the stride of 8, so an overrun in row 0
  // would land in row 1's first columns, which must stay 0.
  RasterFillC16(&row[0][0], 8, 3, 5, 2, 0x07E0);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row[r][i], i >= 3 ? 0x07E0 : 0) << r << "," << i;
  }
}

// Destinations that end at a page with no access, or start right after one.
TEST(RasterFillPixels, NoFillOrInvertTouchesPastItsRows) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto* area = static_cast<uint8_t*>(
      ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  // The first and last of the four pages are closed, so a stray access next to the two open ones
  // faults at once, reads included.
  ASSERT_EQ(::mprotect(area, page, PROT_NONE), 0);
  ASSERT_EQ(::mprotect(area + 3 * page, page, PROT_NONE), 0);
  uint8_t* low = area + page;
  uint8_t* high = area + 3 * page;
  for (DWORD width : {1u, 3u, 8u, 9u, 17u, 100u, 333u}) {
    SCOPED_TRACE(width);
    const DWORD height = 2, stride = width + 3;
    // The last row counts without its padding: width 1 gives 1 * 4 + 1 = 5 pixels. Otherwise the
    // three padding pixels would hide a small overrun at the high end.
    const size_t pixels = (height - 1) * stride + width;
    // The area starts at the first open byte, ends at the last one, or starts one pixel in, which
    // changes its alignment.
    for (uint8_t* at : {low, high - pixels * 2, low + 2}) {
      auto* d = reinterpret_cast<WORD*>(at);
      RasterFillC16(d, stride, 0, width, height, 0x1234);
      RasterInvertC16(d, stride, 0, width, height);
    }
    for (uint8_t* at : {low, high - pixels * 4, low + 4}) {
      auto* d = reinterpret_cast<DWORD*>(at);
      RasterFillC32(d, stride, 0, width, height, 0x11223344);
      RasterInvertC32(d, stride, 0, width, height, TRUE);
      RasterMemsetC32(d, 7, static_cast<DWORD>(pixels));
    }
    // Starts halfway between DWORD boundaries and ends two bytes before the closed page, so
    // rounding the end up by a whole pixel would fault.
    RasterMemsetC32(reinterpret_cast<DWORD*>(high - pixels * 4 - 2), 9, static_cast<DWORD>(pixels));
  }
  ::munmap(area, 4 * page);
}

}  // namespace ndk
