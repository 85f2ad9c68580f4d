// Private to the vector graphics engine.
// What the image filters (OpenVG 1.1, chapter 12) share: the checks of their
// two images, source rows read in the filters' working format (section 12.1),
// and filtered rows written into the destination under the channel mask
// (section 12.2). Filters work on rows of four floats a pixel, R, G, B, A.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_convert.h"
#include "common/firmware/graphics/vge/vge_image.h"

namespace vge::filter {

using convert::Rgba;

// A filter call: its context, its images and the area it writes, the
// intersection of the two images with their lower-left corners aligned.
struct Call {
  VGEContext* ctx;
  VGEImage* dst;
  VGEImage* src;
  int32_t width;
  int32_t height;
};

// What every filter does first: finds the current context (false without
// one) and checks the images in the standard's order: a live image handle
// each (VG_BAD_HANDLE_ERROR), neither in use by EGL (VG_IMAGE_IN_USE_ERROR),
// no pixel in common (VG_ILLEGAL_ARGUMENT_ERROR). False with the error
// recorded.
bool start(Call* call, VGImage dst, VGImage src);

inline void illegal_argument(const Call& call) { set_error(call.ctx, VG_ILLEGAL_ARGUMENT_ERROR); }

// An application array of elements of the given size is aligned for them.
inline bool aligned(const void* p, uintptr_t element_size) {
  return (reinterpret_cast<uintptr_t>(p) & (element_size - 1)) == 0;
}

// sRGBA_8888, sRGBA_8888_PRE, lRGBA_8888 or lRGBA_8888_PRE: the formats whose
// colour space and premultiplication name the working formats.
VGImageFormat rgba_format(bool linear, bool premultiplied);
// The working format that VG_FILTER_FORMAT_LINEAR and
// VG_FILTER_FORMAT_PREMULTIPLIED choose.
VGImageFormat working_format(const State& s);

// v clamped to [0, 1]; NaN counts as 0.
inline float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// A non-premultiplied sRGBA colour (each value clamped to [0, 1]) in the
// given working format.
Rgba color_in(VGImageFormat working, const float rgba[4]);

// Source pixels in the working format: scaled to [0, 1], alpha divided out,
// grey replicated, colour space changed, alpha multiplied in (section 12.1).
class Source {
 public:
  Source(const VGEImage* image, VGImageFormat working);
  // Pixels [x, x + n) of row y, all inside the image.
  void read(int32_t x, int32_t y, int32_t n, Rgba* out) const;
  // Asks for the memory of those pixels ahead of their read.
  void prefetch(int32_t x, int32_t y, int32_t n) const;

  // Reads 32-bit pixels of 8-bit channels as v / 255 (opaque: alpha 1).
  using ReadBytes = void (*)(const uint8_t* row, int32_t x, int32_t n, bool opaque, Rgba* out);

 private:
  enum class Step { None, Clamp, Premultiply, Unpremultiply, Convert };
  const VGEImage* image_;
  convert::Format format_;
  convert::Format working_;
  Step step_;
  uint32_t shift_[4];
  uint32_t mask_[4];
  // Each channel's value in the working colour space, by its stored bits.
  const float* table_[4];
  ReadBytes read_bytes_;  // when the tables hold v / 255 of bytes
};

// Filtered pixels into the destination: clamped to [0, 1], converted from the
// result format (the working format, or the output format of a lookup), only
// the channels of VG_FILTER_CHANNEL_MASK written (section 12.2).
class Destination {
 public:
  Destination(VGEImage* image, VGImageFormat result, VGbitfield channel_mask);
  // Pixels [x, x + n) of row y; the row is clamped in place.
  void write(int32_t y, int32_t x, Rgba* row, int32_t n) const;

  // What happens to a filtered pixel on its way into a word of 8-bit channels.
  struct ByteRule {
    bool clamp;          // colours to alpha: the result is premultiplied
    bool unpremultiply;  // the destination is not
    bool premultiply;    // the result is not, the destination is
    uint32_t x_bits;
    uint32_t keep;  // bits that the channel mask leaves alone
  };
  using WriteBytes = void (*)(uint8_t* row, int32_t x, int32_t n, const Rgba* in, const ByteRule& rule);

 private:
  enum class Mode { Direct, Convert, MergePremultiplied };
  VGEImage* image_;
  convert::Format format_;
  convert::Format result_;
  convert::Format plain_;  // the destination's format without premultiplication
  Mode mode_;
  VGbitfield channels_;  // the mask's VG_RED, VG_GREEN, VG_BLUE and VG_ALPHA bits
  uint32_t keep_;  // bits of a destination word that the mask leaves alone
  bool unpremultiply_;  // Direct: result premultiplied, destination not
  bool premultiply_;    // Direct: the other way
  float max_[4];        // Direct: 2^size - 1 of each channel
  uint32_t shift_[4];
  uint32_t x_bits_;
  WriteBytes write_bytes_;  // Direct into 32-bit pixels of 8-bit channels
};

// The pixel row bytes of an image row y and its first pixel's column there.
inline uint8_t* image_row(const VGEImage* image, int32_t y) {
  return image->pixels + static_cast<ptrdiff_t>(y) * image->dataStride;
}

}  // namespace vge::filter
