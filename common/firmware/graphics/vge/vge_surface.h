// Private to the vector graphics engine.
// The drawing surface: premultiplied 32-bit ARGB pixels, top row first, and
// an optional 8-bit alpha mask laid out the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/firmware/graphics/vge/vge_grow.h"
#include "common/inc_pub/openvg.h"

namespace ndk {

constexpr int32_t VGE_SURFACE_MAX_DIMENSION = 2048;

// All zero is a valid empty record.
struct VGEDrawingSurface {
  uint32_t initialized;
  uint32_t initializedByAddr;  // the buffers belong to someone else
  int32_t width;
  int32_t height;
  uint32_t* pixels;
  int32_t dataStride;  // width x 4
  uint32_t realFormat;  // VG_sARGB_8888_PRE or VG_lARGB_8888_PRE; all bits set after release
  uint8_t* alphaMaskPixels;  // width x height coverage bytes, or null
  uint32_t isPixmapSurface;
  // The scissor region (vge_scissor.h): the rectangles clipped to the surface
  // (vge::RowRect), the region's bands (vge::ScissorBand), their x intervals
  // (vge::ScissorSpan), and the band edges while it is built (int32_t).
  VgeGrowArray clippedScissorRects;
  VgeGrowArray scissorEvents;
  VgeGrowArray currentSpanList;
  VgeGrowArray mergedSpanList;  // not used: no spans are merged across calls
  VgeGrowArray currentSpanEvents;
  // Not used: this engine keeps no dirty regions.
  VgeGrowArray dirtyRegions;
  VgeGrowArray splitDirtyRegions;
  uint32_t wholeCleared;
  uint32_t dirtyRegionsOverflow;
  uint32_t clearColor;
  // The vge::State::scissor_version the region was built from (0: none).
  uint32_t scissorVersion;
};

// Fills the record for buffers owned by the caller: width x 4 bytes a row, a
// mask of width x height bytes (or null). 0 when a buffer is null or a size is
// outside 1 to VGE_SURFACE_MAX_DIMENSION.
uint32_t vgeSrfInitByAddr(VGEDrawingSurface* surface, uint32_t* pixels, uint8_t* mask, int32_t width,
                          int32_t height, uint32_t linear);
// Frees the surface's working arrays.
void vgeSrfDynResourcesDestroy(VGEDrawingSurface* surface);

}  // namespace ndk

namespace vge {

using namespace ndk;

inline bool surface_linear(const VGEDrawingSurface* s) { return s->realFormat == VG_lARGB_8888_PRE; }

// The first pixel of OpenVG row y (y = 0 is the bottom row).
inline uint32_t* surface_row(const VGEDrawingSurface* s, int32_t y) {
  return s->pixels + static_cast<ptrdiff_t>(s->height - 1 - y) * s->width;
}

}  // namespace vge
