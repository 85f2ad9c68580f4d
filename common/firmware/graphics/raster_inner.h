// Private to the raster operations: the software paths of the operations that
// offer their work to the display processor first, for the benchmarks and the
// tests that measure or check them without a device.
#pragma once

#include "common/inc_pub/basetype.h"

namespace ndk::raster {

// ARGB8888 to RGB565 by truncation, in the direction of the plain copies.
void convert_argb8888_to_rgb565(const DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                DWORD dstStride, DWORD dstx, DWORD width, DWORD height);

// The bilinear stretch in 16.16 fixed point; sizes at least 1.
void stretch_bilinear(const WORD* src, DWORD srcStride, DWORD srcx, DWORD srcWidth,
                      DWORD srcHeight, WORD* dst, DWORD dstStride, DWORD dstx, DWORD dstWidth,
                      DWORD dstHeight);

}  // namespace ndk::raster
