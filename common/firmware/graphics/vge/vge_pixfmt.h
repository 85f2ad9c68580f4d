// Private to the vector graphics engine.
// Image formats (OpenVG 1.1, section 10.2) and the one converter between them
// (section 3.4.4), used by images, pixel copies, the drawing surface and the
// binding.
#pragma once

#include <cstdint>

#include "common/inc_pub/openvg.h"

namespace ndk {

// The engine's description of every format code: row (format & 15) +
// ((format >> 6) & 3) * 15 of eleven words. Rows of codes that OpenVG 1.1 does
// not define are all zero.
constexpr int VGE_PXL_FORMAT_ROWS = 60;
enum VgePxlFormatWord : uint32_t {
  VGE_PXL_RED_SHIFT = 0,
  VGE_PXL_GREEN_SHIFT = 1,
  VGE_PXL_BLUE_SHIFT = 2,
  VGE_PXL_ALPHA_SHIFT = 3,
  VGE_PXL_BITS_PER_PIXEL = 4,
  VGE_PXL_RED_SIZE = 5,
  VGE_PXL_GREEN_SIZE = 6,
  VGE_PXL_BLUE_SIZE = 7,
  VGE_PXL_ALPHA_SIZE = 8,
  VGE_PXL_ORDER_GROUP = 9,  // 0 RGBA, 2 ARGB, 3 BGRA, 1 ABGR
  VGE_PXL_FLAGS = 10,
  VGE_PXL_WORDS = 11,
};
constexpr uint32_t VGE_PXL_FLAG_LINEAR = 1u << 0;
constexpr uint32_t VGE_PXL_FLAG_PREMULTIPLIED = 1u << 1;
constexpr uint32_t VGE_PXL_FLAG_HAS_ALPHA = 1u << 2;

extern const uint32_t pxlFormatTable[VGE_PXL_FORMAT_ROWS][VGE_PXL_WORDS];

// Converts width x height pixels: pixel (srcX + i, srcY + j) of the source,
// found (srcY + j) * srcStride bytes from src, goes to pixel (dstX + i, dstY + j)
// of the destination in the same way. A negative stride walks rows upwards.
// consistentSrc non-zero promises that a premultiplied source already has every
// colour at most its alpha, so the clamp of section 3.4.4 may be skipped. The
// two rectangles may overlap (one buffer, one format); the result is that of a
// copy through a scratch buffer. Dithering is never applied. Both formats must
// be valid (vge::format_valid).
void vgePxlMapConvert(void* dst, VGImageFormat dstFormat, int32_t dstStride, int32_t dstX,
                      int32_t dstY, const void* src, VGImageFormat srcFormat, int32_t srcStride,
                      int32_t srcX, int32_t srcY, int32_t width, int32_t height, uint32_t dither,
                      uint32_t consistentSrc);

}  // namespace ndk

namespace vge {

using namespace ndk;

constexpr int format_row(uint32_t format) { return (format & 15) + ((format >> 6) & 3) * 15; }

// A value of the VGImageFormat enumeration.
bool format_valid(int32_t format);

// Bits per pixel of a valid format (1, 4, 8, 16 or 32).
inline uint32_t format_bits(VGImageFormat format) {
  return pxlFormatTable[format_row(format)][VGE_PXL_BITS_PER_PIXEL];
}

// Bytes of a row of width pixels, starting at pixel 0 (sub-byte rows are padded
// to whole bytes).
inline uint32_t format_row_bytes(VGImageFormat format, uint32_t width) {
  return (width * format_bits(format) + 7) / 8;
}

// The luminance formats (VG_sL_8, VG_lL_8, VG_BW_1).
inline bool format_luminance(uint32_t format) {
  uint32_t low = format & 15;
  return low == VG_sL_8 || low == VG_lL_8 || low == VG_BW_1;
}

// A colour given as non-premultiplied sRGBA (each value clamped to [0, 1]) as
// a pixel word of the format, converted as section 3.4.4 converts pixels.
uint32_t pixel_from_color(VGImageFormat format, const float rgba[4]);

// Sets width x height pixels, addressed as vgePxlMapConvert addresses them, to
// one pixel word.
void fill_pixels(void* dst, VGImageFormat format, int32_t stride, int32_t x, int32_t y, int32_t width,
                 int32_t height, uint32_t word);

// The standard's gamma mapping, linear to sRGB (OpenVG 1.1, section 3.4.2).
float gamma_from_linear(float x);
// Its inverse, sRGB to linear.
float linear_from_gamma(float x);

// Every stored value v of a channel of size bits (0 to 8) as v / (2^size - 1),
// or 1 for size 0, kept in its colour space or mapped into the other one: the
// tables that the converter and the filters read channels through, made once
// for the process (not on the caller's stack).
enum class ChannelSpace { Same, ToLinear, ToGamma };
const float* channel_values(uint32_t size, ChannelSpace space);

}  // namespace vge
