// Private to the vector graphics engine.
// Clipping to the drawing surface and scissoring (OpenVG 1.1, section 7.1).
// The union of the scissor rectangles is kept as horizontal bands of surface
// rows (row 0 is the top row, as in vge_coverage.h), each with its sorted,
// disjoint x intervals; it is rebuilt only when the rectangles, the context or
// the surface change.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

// Where drawing may write: the whole surface, or the bands of the scissor
// region, in increasing rows.
struct Clip {
  RowRect bounds;  // the surface, or the region's bounding box
  bool scissored;
  const ScissorBand* bands;
  uint32_t band_count;
  const ScissorSpan* spans;
};

// A value for State::scissor_version that no context has used (never 0).
uint32_t new_scissor_version();

// The clip for drawing on the current surface, or false with
// VG_OUT_OF_MEMORY_ERROR recorded.
bool clip_for_drawing(const Current& cur, Clip* clip, const char* call);

// The OpenVG rectangle (x, y, width, height), y up, in surface rows, clipped
// to the surface (64-bit arithmetic: no overflow).
RowRect rows_of(const VGEDrawingSurface* s, int64_t x, int64_t y, int64_t width, int64_t height);

inline RowRect intersect(const RowRect& a, const RowRect& b) {
  RowRect r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
  return r;
}

// Calls visit(piece) for each of the disjoint pieces of rect that lie inside
// the clip, top to bottom.
template <typename Visit>
void for_each_clipped(const Clip& clip, const RowRect& rect, Visit&& visit) {
  RowRect r = intersect(rect, clip.bounds);
  if (r.empty()) return;
  if (!clip.scissored) {
    visit(r);
    return;
  }
  for (uint32_t b = 0; b < clip.band_count; ++b) {
    const ScissorBand& band = clip.bands[b];
    if (band.y1 <= r.y0) continue;
    if (band.y0 >= r.y1) break;
    int32_t y0 = band.y0 > r.y0 ? band.y0 : r.y0, y1 = band.y1 < r.y1 ? band.y1 : r.y1;
    for (uint32_t k = 0; k < band.count; ++k) {
      const ScissorSpan& s = clip.spans[band.first + k];
      int32_t x0 = s.x0 > r.x0 ? s.x0 : r.x0, x1 = s.x1 < r.x1 ? s.x1 : r.x1;
      if (x0 < x1) visit(RowRect{x0, y0, x1, y1});
    }
  }
}

}  // namespace vge
