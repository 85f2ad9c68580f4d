// Fills, the 32-bit memset and the inverts.
#include <cstdint>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_checks.h"
#include "common/firmware/graphics/raster_pixels.h"
#include "root/root_log.h"

namespace ndk {

namespace {

using raster::address;

// Runs row(d, bytes) over each row of the rectangle, or once over the whole
// rectangle when its rows follow each other without padding.
template <class Pixel, class Row>
void each_run(Pixel* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height, Row row) {
  uint8_t* d = reinterpret_cast<uint8_t*>(dst) + uintptr_t{dstx} * sizeof(Pixel);
  size_t row_bytes = size_t{width} * sizeof(Pixel);
  // For a rectangle that passed the checks, a stride equal to the width means dstx is 0, so the
  // single run starts at the buffer's first pixel. A 320 x 240 fill of 16-bit pixels becomes one
  // run of 153600 bytes.
  if (dstStride == width) {
    row(d, row_bytes * height);
    return;
  }
  const uintptr_t pitch = uintptr_t{dstStride} * sizeof(Pixel);
  for (DWORD r = 0; r < height; ++r, d += pitch) row(d, row_bytes);
}

// The pattern is 32 bits for either pixel size. For 16-bit pixels it must hold the colour in both
// halves, because a run can start or end in the middle of a 32-bit word.
template <class Pixel>
void fill_words(Pixel* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                uint32_t pattern) {
  each_run(dst, dstStride, dstx, width, height,
           [pattern](uint8_t* d, size_t n) { raster::fill_pattern(d, n, pattern); });
}

// Pixels at an address that is not a multiple of their size, one at a time.
template <class Pixel, class Op>
void each_pixel(Pixel* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height, Op op) {
  // Takes the same rectangle as each_run but hands op a single pixel's address, so op can go
  // through load and store without needing alignment.
  uint8_t* d = reinterpret_cast<uint8_t*>(dst) + uintptr_t{dstx} * sizeof(Pixel);
  const uintptr_t pitch = uintptr_t{dstStride} * sizeof(Pixel);
  for (DWORD r = 0; r < height; ++r, d += pitch) {
    for (DWORD i = 0; i < width; ++i) op(d + size_t{i} * sizeof(Pixel));
  }
}

}  // namespace

void RasterFillC16(WORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height, WORD colour) {
  if (!raster::fill_checks("RasterFillC16", dst, dstStride, dstx, width, height, colour)) return;
  // Testing the buffer address is enough: the x offset and the stride add whole pixels, an even
  // number of bytes, so every pixel shares its parity.
  if ((address(dst) & 1) != 0) {
    each_pixel(dst, dstStride, dstx, width, height,
               [colour](uint8_t* d) { raster::store<WORD>(d, colour); });
    return;
  }
  // The colour is doubled into both halves, 0x1234 becoming 0x12341234. It is widened before the
  // shift so that the upper half is computed unsigned.
  fill_words(dst, dstStride, dstx, width, height, colour | uint32_t{colour} << 16);
}

void RasterFillC32(DWORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                   DWORD colour) {
  if (!raster::fill_checks("RasterFillC32", dst, dstStride, dstx, width, height, colour)) return;
  // Whole pixels are 4 bytes, so if the buffer address is a multiple of 4, each row's start is
  // too.
  if ((address(dst) & 3) == 0) {
    RasterFillC32_Asm(dst, dstStride, dstx, width, height, colour);
    return;
  }
  log_print(1, "Slow RasterFillC32 has been started due to misalignment of dst pointer");
  each_pixel(dst, dstStride, dstx, width, height,
             [colour](uint8_t* d) { raster::store<DWORD>(d, colour); });
}

// Does no checks of its own. Direct callers must pass a valid rectangle and an address that is a
// multiple of 4.
void RasterFillC32_Asm(DWORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                       DWORD colour) {
  fill_words(dst, dstStride, dstx, width, height, colour);
}

void RasterMemsetC32(DWORD* dst, DWORD colour, DWORD count) {
  // A zero count returns before dst is looked at.
  if (count == 0) return;
  if ((address(dst) & 3) == 0) {
    // The argument order changes here: this function takes the colour before the count, the inner
    // one the count before the value. Both are DWORD, so a mix-up would compile.
    RasterMemsetC32_Asm(dst, count, colour);
    return;
  }
  // Up to 8 misaligned pixels are written without a message. The count affects only the logging.
  if (count > 8) {
    log_print(1, "Slow RasterMemsetC32 has been started due to misalignment of dst pointer");
  }
  auto* d = reinterpret_cast<uint8_t*>(dst);
  for (DWORD i = 0; i < count; ++i) raster::store<DWORD>(d + size_t{i} * 4, colour);
}

void RasterMemsetC32_Asm(DWORD* dst, DWORD count, DWORD value) {
  // One row whose stride equals its width, which each_run turns into a single run of count x 4
  // bytes.
  fill_words(dst, count, 0, count, 1, value);
}

void RasterInvertC16(WORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  if (!raster::invert_checks("RasterInvertC16", dst, dstStride, dstx, width, height)) return;
  if ((address(dst) & 1) != 0) {
    each_pixel(dst, dstStride, dstx, width, height, [](uint8_t* d) {
      // The complement is computed as an int, so the cast drops the upper bits: 0x1234 gives
      // 0xEDCB. Inverting twice restores the pixel.
      raster::store<WORD>(d, static_cast<WORD>(~raster::load<WORD>(d)));
    });
    return;
  }
  // With every bit of the pattern set, it does not matter whether a run starts on a 32-bit
  // boundary.
  each_run(dst, dstStride, dstx, width, height,
           [](uint8_t* d, size_t n) { raster::xor_pattern(d, n, 0xFFFFFFFFu); });
}

void RasterInvertC32(DWORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                     BOOL alphaInMsb) {
  if (!raster::invert_checks("RasterInvertC32", dst, dstStride, dstx, width, height)) return;
  // The mask spares the alpha byte. With alpha on top, 0x80102030 becomes 0x80EFDFCF; with alpha
  // lowest, 0x10203080 becomes 0xEFDFCF80.
  const DWORD mask = alphaInMsb != 0 ? 0x00FFFFFFu : 0xFFFFFF00u;
  if ((address(dst) & 3) != 0) {
    each_pixel(dst, dstStride, dstx, width, height, [mask](uint8_t* d) {
      raster::store<DWORD>(d, raster::load<DWORD>(d) ^ mask);
    });
    return;
  }
  // The mask's bytes differ, so it must stay in step with the pixels. It does, because each run
  // starts on a pixel and covers whole pixels of 4 bytes.
  each_run(dst, dstStride, dstx, width, height,
           [mask](uint8_t* d, size_t n) { raster::xor_pattern(d, n, mask); });
}

}  // namespace ndk
