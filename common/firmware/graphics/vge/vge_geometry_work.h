// Private to the vector graphics engine.
// What the geometry side's entry points share: the context's working memory
// for rasterising and stroking, the engine's one retry after memory ran out,
// and the conversions between the context's records and the geometry's.
#pragma once

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_geometry.h"
#include "common/firmware/graphics/vge/vge_matrix.h"
#include "common/firmware/graphics/vge/vge_path.h"
#include "common/firmware/graphics/vge/vge_raster.h"
#include "common/firmware/graphics/vge/vge_stroke.h"

namespace vge {

// Kept by the context between draws; cached memory that recover_memory frees.
struct GeometryWork {
  Rasterizer raster;
  Stroker stroker;
};

// The context's working memory, made on first use; null with
// VG_OUT_OF_MEMORY_ERROR recorded.
GeometryWork* geometry_work(VGEContext* ctx, const char* call);
// Frees it (the context's recover_memory and destruction).
void geometry_work_release(VGEContext* ctx);

// The path of a handle, or null with VG_BAD_HANDLE_ERROR recorded.
Path* path_from_handle(VGEContext* ctx, VGPath handle);

inline void record(VGEContext* ctx, VGErrorCode e) {
  if (e != VG_NO_ERROR) set_error(ctx, e);
}

// Runs op (which changes nothing when it fails); when it answers
// VG_OUT_OF_MEMORY_ERROR, traces "<call> (<step> fail, now try to recover
// memory)", frees the context's cached memory and runs it once more.
template <typename Op>
VGErrorCode with_memory_retry(VGEContext* ctx, const char* call, const char* step, Op&& op) {
  VGErrorCode e = op();
  if (e != VG_OUT_OF_MEMORY_ERROR) return e;
  trace_recovery(call, step);
  recover_memory(ctx);
  return op();
}

// The coverage a rendering quality asks for: the area of the path's inside in
// each pixel (OpenVG 1.1, section 2.4: the fill rule is applied before the
// filter) at the default quality, the cheaper mean winding where edges cross
// inside a pixel when speed is asked for.
inline Coverage coverage_of(VGRenderingQuality quality) {
  switch (quality) {
    case VG_RENDERING_QUALITY_NONANTIALIASED: return Coverage::kPixelCentres;
    case VG_RENDERING_QUALITY_FASTER: return Coverage::kMeanWinding;
    default: return Coverage::kExactArea;
  }
}

// Resets the context's rasteriser to `clip`, has outline(GeometryWork&) add
// the edges to its rasteriser (false when memory ran out), and renders them into sink; retried once
// when memory runs out, the working memory fetched afresh each time (the
// retry frees it).
template <typename Outline>
VGErrorCode rasterize(VGEContext* ctx, const char* call, ClipBox clip, FillRule rule, Coverage coverage,
                      CoverageSink& sink, Outline&& outline) {
  return with_memory_retry(ctx, call, "vgeRasterize", [&] {
    GeometryWork* work = geometry_work(ctx, call);
    if (work == nullptr) return VG_OUT_OF_MEMORY_ERROR;
    work->raster.reset(clip);
    return outline(*work) && work->raster.render(rule, coverage, sink) ? VG_NO_ERROR : VG_OUT_OF_MEMORY_ERROR;
  });
}

inline Affine affine_of(const Matrix& m) {
  Affine a;
  a.sx = m.sx, a.shx = m.shx, a.tx = m.tx;
  a.shy = m.shy, a.sy = m.sy, a.ty = m.ty;
  return a;
}

}  // namespace vge
