// Drawing images to the surface (OpenVG 1.1, section 10.8): the image's
// outline through the image-user-to-surface matrix into the rasteriser, each
// covered pixel coloured by sampling the image backwards.
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace ndk {

// A projective matrix must give every corner a positive w, else nothing is
// drawn; with one, the image mode is normal whatever is set.
void vgDrawImage(VGImage image) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEContext* ctx = cur.ctx;
  VGEImage* img = vge::image_for_use(ctx, image);
  if (img == nullptr) return;
  const vge::State& s = ctx->state;
  const vge::Matrix& ti = s.matrices[vge::matrix_index(VG_MATRIX_IMAGE_USER_TO_SURFACE)];
  const float w = static_cast<float>(img->width), h = static_cast<float>(img->height);
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  bool projective = !ti.affine();
  if (projective)
    for (const auto& c : corners)
      if (!(ti.w0 * c[0] + ti.w1 * c[1] + ti.w2 > 0)) return;
  vge::Compositor compositor;
  VGImageMode mode = projective ? VG_DRAW_IMAGE_NORMAL : s.image_mode;
  if (!compositor.begin_image(cur, img, ti, mode, "vgDrawImage")) return;
  vge::GeometryWork* work = vge::geometry_work(ctx, "vgDrawImage");
  if (work == nullptr) return;
  const vge::RowRect& clip = compositor.clip();
  const vge::Matrix to_rows = vge::multiply(vge::surface_flip(cur.surface->height), ti);
  bool antialias = s.rendering_quality != VG_RENDERING_QUALITY_NONANTIALIASED;
  VGErrorCode e = vge::with_memory_retry(ctx, "vgDrawImage", "vgeRasterRender", [&] {
    vge::Rasterizer& r = work->raster;
    r.reset({clip.x0, clip.y0, clip.x1, clip.y1});
    for (int k = 0; k < 4; ++k) {
      float x = corners[k][0], y = corners[k][1];
      float d = to_rows.w0 * x + to_rows.w1 * y + to_rows.w2;
      vge::Point p{(to_rows.sx * x + to_rows.shx * y + to_rows.tx) / d, (to_rows.shy * x + to_rows.sy * y + to_rows.ty) / d};
      if (k == 0) {
        r.move_to(p);
      } else {
        r.line_to(p);
      }
    }
    r.close();
    return r.render(vge::FillRule::kNonZero, antialias, compositor) ? VG_NO_ERROR : VG_OUT_OF_MEMORY_ERROR;
  });
  vge::record(ctx, e);
}

}  // namespace ndk
