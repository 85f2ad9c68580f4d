// Drawing images to the surface (OpenVG 1.1, section 10.8): the image's
// outline through the image-user-to-surface matrix into the rasteriser, each
// covered pixel coloured by sampling the image backwards.
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

// A projective matrix must give every corner a positive w, else nothing is
// drawn; with one, the image mode is normal whatever is set.
void draw_image(const Current& cur, VGEImage* img, const Matrix& ti, const char* call) {
  VGEContext* ctx = cur.ctx;
  const State& s = ctx->state;
  const float w = static_cast<float>(img->width), h = static_cast<float>(img->height);
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  bool projective = !ti.affine();
  if (projective)
    for (const auto& c : corners)
      if (!(ti.w0 * c[0] + ti.w1 * c[1] + ti.w2 > 0)) return;
  Compositor compositor;
  VGImageMode mode = projective ? VG_DRAW_IMAGE_NORMAL : s.image_mode;
  if (!compositor.begin_image(cur, img, ti, mode, call)) return;
  const RowRect& clip = compositor.clip();
  const Matrix to_rows = multiply(surface_flip(cur.surface->height), ti);
  VGErrorCode e = rasterize(ctx, call, {clip.x0, clip.y0, clip.x1, clip.y1}, FillRule::kNonZero, coverage_of(s.rendering_quality), compositor,
                            [&](GeometryWork& work) {
    Rasterizer& r = work.raster;
    for (int k = 0; k < 4; ++k) {
      float x = corners[k][0], y = corners[k][1];
      float d = to_rows.w0 * x + to_rows.w1 * y + to_rows.w2;
      Point p{(to_rows.sx * x + to_rows.shx * y + to_rows.tx) / d, (to_rows.shy * x + to_rows.sy * y + to_rows.ty) / d};
      if (k == 0) {
        r.move_to(p);
      } else {
        r.line_to(p);
      }
    }
    r.close();
    return r.ok();
  });
  record(ctx, e);
}

}  // namespace vge

namespace ndk {

void vgDrawImage(VGImage image) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEImage* img = vge::image_for_use(cur.ctx, image);
  if (img == nullptr) return;
  vge::draw_image(cur, img, cur.ctx->state.matrices[vge::matrix_index(VG_MATRIX_IMAGE_USER_TO_SURFACE)],
                  "vgDrawImage");
}

}  // namespace ndk
