// Private to the vector graphics engine.
// What the image filters (OpenVG 1.1, chapter 12) share: the checks of their
// two images, the source normalised to four floats a pixel, the edge
// extension of the tiling modes, and the way back into the destination
// through the channel mask.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_image.h"

namespace vge {

struct FilterCall {
  VGEContext* ctx;
  VGEImage* dst;
  VGEImage* src;
  bool linear;         // VG_FILTER_FORMAT_LINEAR
  bool premultiplied;  // VG_FILTER_FORMAT_PREMULTIPLIED
  int32_t width;       // the area written: the two images' intersection from
  int32_t height;      // their lower-left corners
};

// The two images checked in the standard's order: VG_BAD_HANDLE_ERROR,
// VG_IMAGE_IN_USE_ERROR, then VG_ILLEGAL_ARGUMENT_ERROR when they overlap.
// False with the error recorded.
bool filter_begin(VGEContext* ctx, VGImage dst, VGImage src, FilterCall* call);

// The whole source as four floats a pixel (R G B A), row 0 first, in the
// filter's working format; null with VG_OUT_OF_MEMORY_ERROR recorded. Free it
// with free_block.
float* normalized_source(const FilterCall& f, const char* call);

// width x height pixels of four floats (row 0 first) in the working format, or
// the one given, into the destination through VG_FILTER_CHANNEL_MASK.
void store_result(const FilterCall& f, const float* pixels);
void store_result(const FilterCall& f, const float* pixels, bool linear, bool premultiplied);

// VG_TILE_FILL_COLOR in the working format.
void fill_colour(const FilterCall& f, float out[4]);

// A value of the VGTilingMode enumeration.
inline bool tiling_valid(int32_t mode) { return mode >= VG_TILE_FILL && mode <= VG_TILE_REFLECT; }

// Section 9.4.1 for source edge extension: the index that stands for i in a
// row of n, or -1 for the fill colour.
int32_t tile_index(int64_t i, int32_t n, VGTilingMode mode);

}  // namespace vge
