// Private to the vector graphics engine.
// The drawing surface: premultiplied 32-bit ARGB pixels, top row first, and
// an optional 8-bit alpha mask laid out the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/firmware/graphics/vge/vge_array.h"
#include "common/inc_pub/openvg.h"

namespace vge {

// The scissor region's pieces (vge_scissor.h).
// Pixels [x0, x1) x [y0, y1) in surface rows.
struct RowRect {
  int32_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct ScissorSpan {
  int32_t x0, x1;  // [x0, x1)
};

struct ScissorBand {
  int32_t y0, y1;  // rows [y0, y1)
  uint32_t first;  // index of its first span
  uint32_t count;  // spans in the band (at least 1)
};

}  // namespace vge

namespace ndk {

constexpr int32_t VGE_SURFACE_MAX_DIMENSION = 2048;

// All zero is a valid empty record (an all-zero vge::Array is empty).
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
  // The scissor region (vge_scissor.h): the rectangles clipped to the
  // surface, the region's bands, their x intervals, and the band edges while
  // it is built.
  vge::Array<vge::RowRect> clippedScissorRects;
  vge::Array<vge::ScissorBand> scissorEvents;
  vge::Array<vge::ScissorSpan> currentSpanList;
  vge::Array<vge::ScissorSpan> mergedSpanList;  // not used: no spans are merged across calls
  vge::Array<int32_t> currentSpanEvents;
  // Not used: this engine keeps no dirty regions.
  vge::Array<vge::RowRect> dirtyRegions;
  vge::Array<vge::RowRect> splitDirtyRegions;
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
