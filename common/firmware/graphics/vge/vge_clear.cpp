// Fast clearing (OpenVG 1.1, section 7.3).
#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"
#include "common/firmware/graphics/vge/vge_scissor.h"

namespace ndk {

// The clear colour, converted as a filled path's paint would be, is written
// into the rectangle within the surface and the scissor region; no
// antialiasing, masking or blending.
void vgClear(VGint x, VGint y, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  if (width <= 0 || height <= 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  vge::Clip clip;
  if (!vge::clip_for_drawing(cur, &clip, "vgClear")) return;
  VGEDrawingSurface* s = cur.surface;
  uint32_t word = vge::pixel_from_color(static_cast<VGImageFormat>(s->realFormat), cur.ctx->state.clear_color);
  vge::for_each_clipped(clip, vge::rows_of(s, x, y, width, height), [&](const vge::RowRect& r) {
    RasterFillC32(s->pixels + static_cast<ptrdiff_t>(r.y0) * s->width + r.x0, s->width, 0, r.x1 - r.x0,
                  r.y1 - r.y0, word);
  });
}

}  // namespace ndk
