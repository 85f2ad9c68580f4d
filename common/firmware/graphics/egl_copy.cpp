// Surface pixels into application bitmaps through the raster copies.
#include "common/firmware/graphics/egl_copy.h"

#include "common/firmware/graphics/raster.h"

namespace ndk {

namespace {

// One call of the copy's raster operation; strides in pixels.
void raster_copy(PixelCopy copy, const BYTE* source, DWORD source_stride, BYTE* target, DWORD target_stride,
                 DWORD width, DWORD height) {
  // The raster operations read and write bytes, so the pixel pointers need
  // not be aligned.
  auto* s = const_cast<BYTE*>(source);
  // Each pointer cast fixes the unit in which that side's stride counts: WORD for 16-bit pixels,
  // DWORD for 32-bit ones. The casts must agree with source_pixel_bytes and target_pixel_bytes,
  // which turn byte strides into these units.
  switch (copy) {
    case PixelCopy::Argb8888ToRgb565:
      RasterARGB8888ToRGB565Copy(reinterpret_cast<DWORD*>(s), source_stride, 0, reinterpret_cast<WORD*>(target),
                                 target_stride, 0, width, height);
      break;
    case PixelCopy::Copy32:
      RasterCopyC32(reinterpret_cast<DWORD*>(s), source_stride, 0, reinterpret_cast<DWORD*>(target), target_stride,
                    0, width, height);
      break;
    case PixelCopy::Copy16:
      RasterCopyC16(reinterpret_cast<WORD*>(s), source_stride, 0, reinterpret_cast<WORD*>(target), target_stride, 0,
                    width, height);
      break;
    case PixelCopy::Rgb565ToArgb8888:
      RasterRGB565A8PreToARGB8888Copy(reinterpret_cast<WORD*>(s), source_stride, nullptr, 0,
                                      reinterpret_cast<DWORD*>(target), target_stride, width, height);
      break;
    case PixelCopy::Rgb565ToRgba8888:
      RasterRGB565A8PreToRGBA8888Copy(reinterpret_cast<WORD*>(s), source_stride, nullptr, 0,
                                      reinterpret_cast<DWORD*>(target), target_stride, width, height);
      break;
  }
}

}  // namespace

// A value added to PixelCopy counts as 4 bytes here until the test names it.
DWORD source_pixel_bytes(PixelCopy copy) {
  return copy == PixelCopy::Copy16 || copy == PixelCopy::Rgb565ToArgb8888 || copy == PixelCopy::Rgb565ToRgba8888 ? 2
                                                                                                                  : 4;
}

// Argb8888ToRgb565 is the one narrowing copy, 4 bytes in and 2 out; the two Rgb565 conversions
// widen from 2 to 4.
DWORD target_pixel_bytes(PixelCopy copy) {
  return copy == PixelCopy::Argb8888ToRgb565 || copy == PixelCopy::Copy16 ? 2 : 4;
}

void copy_pixels(PixelCopy copy, const BYTE* source, DWORD source_stride, BYTE* target, DWORD target_stride,
                 DWORD width, DWORD height) {
  if (width == 0 || height == 0) return;
  DWORD in = source_pixel_bytes(copy), out = target_pixel_bytes(copy);
  // For Copy32 a stride of 4096 bytes becomes 1024 pixels and one call does it all. A stride of
  // 4098 leaves a remainder of 2, which the division would drop, shifting each later row.
  if (source_stride % in == 0 && target_stride % out == 0) {
    raster_copy(copy, source, source_stride / in, target, target_stride / out, width, height);
    return;
  }
  // Row starts are computed in bytes, so the odd stride survives. With a height of 1 the stride
  // passed on never leads to another row, and width merely fills the argument.
  for (DWORD row = 0; row < height; ++row) {
    raster_copy(copy, source + uintptr_t{row} * source_stride, width, target + uintptr_t{row} * target_stride, width,
                width, 1);
  }
}

}  // namespace ndk
