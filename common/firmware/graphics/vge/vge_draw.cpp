// vgDrawPath and vgRenderToMask: the path's fill outline or stroke outline,
// rasterised under the fill rule (strokes: non-zero) and the rendering
// quality, into the compositor or the mask renderer of vgcore's side.
#include "common/firmware/graphics/vge/vge_draw.h"

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "common/firmware/graphics/vge/vge_path_fill.h"

namespace vge {

namespace {

StrokeStyle stroke_style(const State& s) {
  StrokeStyle style;
  style.width = s.stroke_line_width;
  style.cap = s.stroke_cap_style == VG_CAP_ROUND ? Cap::kRound : s.stroke_cap_style == VG_CAP_SQUARE ? Cap::kSquare
                                                                                                     : Cap::kButt;
  style.join = s.stroke_join_style == VG_JOIN_ROUND ? Join::kRound : s.stroke_join_style == VG_JOIN_BEVEL ? Join::kBevel
                                                                                                      : Join::kMiter;
  style.miter_limit = s.stroke_miter_limit;
  style.dashes = s.stroke_dash_count > 0 ? s.stroke_dash_pattern : nullptr;
  style.dash_count = s.stroke_dash_count;
  style.dash_phase = s.stroke_dash_phase;
  style.dash_phase_reset = s.stroke_dash_phase_reset;
  return style;
}

}  // namespace

// One pass of the path's filled or stroked geometry into sink, inside clip;
// retried once when memory runs out (nothing reaches the sink before the
// outline is whole).
VGErrorCode render_pass(const Current& cur, const Path& path, bool stroke, const Matrix& user_to_surface,
                        const RowRect& clip, CoverageSink& sink, const char* call) {
  VGEContext* ctx = cur.ctx;
  const State& s = ctx->state;
  const Affine m = affine_of(multiply(surface_flip(cur.surface->height), user_to_surface));
  const float tolerance = curve_tolerance(ctx->curvesQuality);
  const Coverage coverage = coverage_of(s.rendering_quality);
  const FillRule rule = stroke || s.fill_rule == VG_NON_ZERO ? FillRule::kNonZero : FillRule::kEvenOdd;
  return rasterize(ctx, call, {clip.x0, clip.y0, clip.x1, clip.y1}, rule, coverage, sink, [&](GeometryWork& w) {
    return stroke ? w.stroker.stroke(path, m, tolerance, stroke_style(s), w.raster)
                  : fill_outline(path, m, tolerance, w.raster);
  });
}

void draw_path(const Current& cur, const Path& path, VGbitfield modes, const Matrix& user_to_surface,
               const char* call) {
  for (VGPaintMode mode : {VG_FILL_PATH, VG_STROKE_PATH}) {
    if ((modes & mode) == 0) continue;
    if (mode == VG_STROKE_PATH && !(cur.ctx->state.stroke_line_width > 0)) continue;
    Compositor compositor;
    if (!compositor.begin(cur, mode, user_to_surface, call)) continue;
    record(cur.ctx, render_pass(cur, path, mode == VG_STROKE_PATH, user_to_surface, compositor.clip(), compositor,
                                call));
  }
}

}  // namespace vge

namespace ndk {

// OpenVG 1.1, section 8.8: the fill first, then the stroke.
void vgDrawPath(VGPath path, VGbitfield paintModes) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Path* p = vge::path_from_handle(cur.ctx, path);
  if (p == nullptr) return;
  if (!vge::paint_modes_valid(paintModes)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  const vge::Matrix& m = cur.ctx->state.matrices[vge::matrix_index(VG_MATRIX_PATH_USER_TO_SURFACE)];
  vge::draw_path(cur, *p, paintModes, m, "vgDrawPath");
}

// OpenVG 1.1, section 7.2: one pass of the mask operation for the fill, then
// one for the stroke; clearing and filling ignore the path.
void vgRenderToMask(VGPath path, VGbitfield paintModes, VGMaskOperation operation) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Path* p = vge::path_from_handle(cur.ctx, path);
  if (p == nullptr) return;
  if (!vge::paint_modes_valid(paintModes) || !vge::mask_operation_valid(operation)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  if (operation == VG_CLEAR_MASK || operation == VG_FILL_MASK) {
    vge::mask_fill_whole(cur, operation);
    return;
  }
  const vge::Matrix& m = cur.ctx->state.matrices[vge::matrix_index(VG_MATRIX_PATH_USER_TO_SURFACE)];
  for (VGPaintMode mode : {VG_FILL_PATH, VG_STROKE_PATH}) {
    if ((paintModes & mode) == 0) continue;
    vge::MaskRenderer mask;
    if (!mask.begin(cur, operation, "vgRenderToMask")) continue;
    const VGErrorCode e =
        vge::render_pass(cur, *p, mode == VG_STROKE_PATH, m, mask.clip(), mask, "vgRenderToMask");
    if (e == VG_NO_ERROR) mask.finish();
    else vge::set_error(cur.ctx, e);
  }
}

}  // namespace ndk
