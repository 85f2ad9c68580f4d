// Private to the vector graphics engine.
// Clipping of pixel copies: pixel (sx + i, sy + j) of a source goes to pixel
// (dx + i, dy + j) of a destination; pairs outside either's bounds are skipped.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vge {

struct CopyRect {
  int32_t dx, dy, sx, sy, width, height;
};

// Bounds are [0, dw) x [0, dh) and [0, sw) x [0, sh); a source in application
// memory has no bounds (pass INT32_MAX). False when nothing remains.
inline bool clip_copy(CopyRect* r, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  int64_t i0 = std::max<int64_t>({0, -int64_t{r->dx}, -int64_t{r->sx}});
  int64_t i1 = std::min<int64_t>({r->width, int64_t{dw} - r->dx, int64_t{sw} - r->sx});
  int64_t j0 = std::max<int64_t>({0, -int64_t{r->dy}, -int64_t{r->sy}});
  int64_t j1 = std::min<int64_t>({r->height, int64_t{dh} - r->dy, int64_t{sh} - r->sy});
  if (i1 <= i0 || j1 <= j0) return false;
  r->dx = static_cast<int32_t>(r->dx + i0), r->sx = static_cast<int32_t>(r->sx + i0);
  r->dy = static_cast<int32_t>(r->dy + j0), r->sy = static_cast<int32_t>(r->sy + j0);
  r->width = static_cast<int32_t>(i1 - i0), r->height = static_cast<int32_t>(j1 - j0);
  return true;
}

}  // namespace vge
