// The rectangle copies against a plain reference copy through a temporary
// buffer, on seeded random rectangles, alignments and overlaps, with every
// pixel outside the destination rectangle checked.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using test::Guarded;

struct Rect {
  size_t src;  // first rows, as pixel indices into one memory
  size_t dst;
  DWORD srcStride, srcx, dstStride, dstx, width, height;
};

template <class Pixel>
void reference_copy(std::vector<Pixel>& memory, const Rect& c) {
  std::vector<Pixel> moved;
  for (DWORD r = 0; r < c.height; ++r) {
    for (DWORD i = 0; i < c.width; ++i) moved.push_back(memory[c.src + r * c.srcStride + c.srcx + i]);
  }
  size_t k = 0;
  for (DWORD r = 0; r < c.height; ++r) {
    for (DWORD i = 0; i < c.width; ++i) memory[c.dst + r * c.dstStride + c.dstx + i] = moved[k++];
  }
}

// A random rectangle: two apart, or one moved within the same rows (equal
// strides), by up to two rows either way.
Rect random_rect(std::mt19937& rng, bool overlapping) {
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  Rect c{};
  c.width = pick(0, 9) == 0 ? pick(41, 300) : pick(1, 40);
  c.height = pick(1, 6);
  bool single_run = pick(0, 3) == 0;
  c.srcx = single_run ? 0 : pick(0, 5);
  c.dstx = single_run ? 0 : pick(0, 5);
  c.srcStride = c.srcx + c.width + (single_run ? 0 : pick(0, 5));
  c.dstStride = overlapping ? c.srcStride : c.dstx + c.width + (single_run ? 0 : pick(0, 5));
  if (overlapping) {
    c.dstx = c.srcx;
    size_t reach = 2 * c.srcStride + 3;
    c.src = reach + pick(0, 3);
    c.dst = c.src + pick(0, static_cast<uint32_t>(2 * reach)) - reach;
  } else {
    c.src = pick(0, 3);
    c.dst = c.src + c.srcStride * c.height + pick(0, 7);
  }
  return c;
}

// The pixels that the rectangle's rows reach.
size_t extent(const Rect& c) {
  return std::max(c.src + c.srcStride * c.height, c.dst + c.dstStride * c.height);
}

template <class Pixel, class Copy>
void compare_with_reference(Copy copy, uint32_t seed, int cases) {
  std::mt19937 rng(seed);
  for (int n = 0; n < cases; ++n) {
    bool overlapping = n % 2 == 1;
    size_t alignment = (rng() % 16) & ~(sizeof(Pixel) - 1);
    Rect c = random_rect(rng, overlapping);
    Guarded<Pixel> memory(extent(c) + 5, alignment);
    memory.fill_random(rng);
    std::vector<Pixel> expected = memory.pixels();
    reference_copy(expected, c);
    copy(memory.data() + c.src, c.srcStride, c.srcx, memory.data() + c.dst, c.dstStride, c.dstx,
         c.width, c.height);
    ASSERT_TRUE(memory.guards_intact()) << "case " << n;
    ASSERT_EQ(memory.pixels(), expected)
        << "case " << n << ": src " << c.src << " dst " << c.dst << " strides " << c.srcStride
        << "/" << c.dstStride << " x " << c.srcx << "/" << c.dstx << " size " << c.width << "x"
        << c.height << " alignment " << alignment;
  }
}

}  // namespace

TEST(RasterCopyReference, SixteenBitSoftwareCopy) {
  compare_with_reference<WORD>(RasterCopyC16_Asm, 16, 3000);
}

TEST(RasterCopyReference, ThirtyTwoBitCopy) { compare_with_reference<DWORD>(RasterCopyC32, 32, 2000); }

TEST(RasterCopyReference, EightBitCopy) { compare_with_reference<BYTE>(RasterCopyC8, 8, 2000); }

// The copy that routes: small rectangles and pointers with bit 4 set in
// both stay in software without a device.
TEST(RasterCopyReference, RoutedCopyInSoftware) {
  std::mt19937 rng(1616);
  Guarded<WORD> memory(2 * 1000 * 1000 + 64, 0);
  memory.fill_random(rng);
  WORD* base = memory.data();
  // Pixel indices 8 apart differ in bit 4 of their address.
  const size_t first = (reinterpret_cast<uintptr_t>(base) & 16) != 0 ? 0 : 8;
  const size_t src = first, dst = first + 1000 * 1000 + 32;
  std::vector<WORD> expected = memory.pixels();
  reference_copy(expected, Rect{src, dst, 1000, 0, 1000, 0, 1000, 1000});
  RasterCopyC16(base + src, 1000, 0, base + dst, 1000, 0, 1000, 1000);
  EXPECT_EQ(memory.pixels(), expected);
  EXPECT_TRUE(memory.guards_intact());
}

TEST(RasterCopyPixels, ByteSwappingAndTransparentCopies) {
  WORD src16[6] = {0x1234, 0x00FF, 0xBEEF, 0x1234, 0x0001, 0xF800};
  WORD dst16[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  RasterByteSwapCopyC16(src16, 3, 1, dst16, 4, 1, 2, 2);
  EXPECT_EQ(std::vector<WORD>(dst16, dst16 + 8),
            (std::vector<WORD>{1, 0xFF00, 0xEFBE, 4, 5, 0x0100, 0x00F8, 8}));

  DWORD src32[2] = {0x11223344, 0x80FF0001};
  DWORD dst32[2] = {0, 0};
  RasterByteSwapCopyC32(src32, 2, 0, dst32, 2, 0, 2, 1);
  EXPECT_EQ(dst32[0], 0x44332211u);
  EXPECT_EQ(dst32[1], 0x0100FF80u);

  WORD keep[6] = {9, 9, 9, 9, 9, 9};
  RasterTransparentCopyC16(src16, 3, 0, keep, 3, 0, 3, 2, 0x1234);
  EXPECT_EQ(std::vector<WORD>(keep, keep + 6), (std::vector<WORD>{9, 0x00FF, 0xBEEF, 9, 0x0001, 0xF800}));
  WORD all_transparent[3] = {7, 7, 7};
  WORD untouched[3] = {1, 2, 3};
  RasterTransparentCopyC16(all_transparent, 3, 0, untouched, 3, 0, 3, 1, 7);
  EXPECT_EQ(std::vector<WORD>(untouched, untouched + 3), (std::vector<WORD>{1, 2, 3}));
}

// A source whose last row ends at a page with no access, and one whose first
// row starts right after such a page: nothing reads past the rectangle.
TEST(RasterCopyPixels, NoCopyReadsOrWritesPastItsRows) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto* area = static_cast<uint8_t*>(
      ::mmap(nullptr, 5 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(::mprotect(area, page, PROT_NONE), 0);
  ASSERT_EQ(::mprotect(area + 4 * page, page, PROT_NONE), 0);
  uint8_t* low = area + page;       // right after a page with no access
  uint8_t* high = area + 4 * page;  // right before one
  for (DWORD width : {1u, 7u, 8u, 9u, 31u, 33u, 100u, 513u}) {
    SCOPED_TRACE(width);
    const DWORD height = 3, stride = width + 1;
    const size_t span16 = ((height - 1) * stride + width) * 2;
    const size_t span32 = ((height - 1) * stride + width) * 4;
    auto* src16 = reinterpret_cast<WORD*>(high - span16);
    auto* dst16 = reinterpret_cast<WORD*>(low);
    RasterCopyC16_Asm(src16, stride, 0, dst16, stride, 0, width, height);
    RasterCopyC16_Asm(dst16, stride, 0, src16, stride, 0, width, height);
    auto* src32 = reinterpret_cast<DWORD*>(high - span32);
    auto* dst32 = reinterpret_cast<DWORD*>(low);
    RasterCopyC32(src32, stride, 0, dst32, stride, 0, width, height);
    RasterCopyC32(dst32, stride, 0, src32, stride, 0, width, height);
    RasterCopyC8(high - span16 / 2, stride, 0, low, stride, 0, width, height);
    RasterCopyC8(low, stride, 0, high - span16 / 2, stride, 0, width, height);
    // Within one buffer, both ways, each reaching both pages.
    RasterCopyC16_Asm(dst16 + 1, stride, 0, dst16, stride, 0, width, height);
    RasterCopyC16_Asm(src16 - 1, stride, 0, src16, stride, 0, width, height);
  }
  ::munmap(area, 5 * page);
}

}  // namespace ndk
