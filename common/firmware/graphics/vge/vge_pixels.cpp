// Reading and writing drawing surface pixels, and copies within the surface
// (OpenVG 1.1, sections 10.9 and 10.10). No transformation, masking or
// blending; writes are scissored, reads are not.
#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"
#include "common/firmware/graphics/vge/vge_rect.h"
#include "common/firmware/graphics/vge/vge_scissor.h"

namespace vge {

namespace {

// The surface as the converter addresses it in OpenVG coordinates: pixel
// (x, y) with y = 0 the bottom row.
struct SurfaceView {
  uint8_t* base;  // the bottom row
  int32_t stride;  // negative: rows go up in memory
  VGImageFormat format;
};

SurfaceView view_of(const VGEDrawingSurface* s) {
  // Starting at the bottom row and negating the stride turns upward steps in y into steps back in
  // memory: with a dataStride of 256, row 3 begins 768 bytes before base.
  return {reinterpret_cast<uint8_t*>(surface_row(s, 0)), -s->dataStride, static_cast<VGImageFormat>(s->realFormat)};
}

// Calls write(piece) for each piece of the copy whose destination, on the
// surface, lies inside the clip.
template <typename Write>
void for_each_scissored(const Clip& clip, const VGEDrawingSurface* s, const CopyRect& r, Write&& write) {
  for_each_clipped(clip, rows_of(s, r.dx, r.dy, r.width, r.height), [&](const RowRect& p) {
    CopyRect q;
    q.dx = p.x0;
    // Rows in p count from the top and y1 is exclusive, so the piece's lower edge sets q.dy: on a
    // surface 100 high, y0 = 10 and y1 = 30 give dy 70 and height 20.
    q.dy = s->height - p.y1;
    q.width = p.x1 - p.x0;
    q.height = p.y1 - p.y0;
    // The source moves by the same offset as the destination: if r starts at dx 10 and sx 0, a
    // piece at dx 15 reads from sx 5.
    q.sx = r.sx + (q.dx - r.dx);
    q.sy = r.sy + (q.dy - r.dy);
    write(q);
  });
}

// Records the error itself, so a caller only has to return when this is false. Zero is as illegal
// as a negative size.
bool positive(VGEContext* ctx, VGint width, VGint height) {
  if (width > 0 && height > 0) return true;
  set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
  return false;
}


}  // namespace

}  // namespace vge

namespace ndk {

void vgSetPixels(VGint dx, VGint dy, VGImage src, VGint sx, VGint sy, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEImage* img = vge::image_for_use(cur.ctx, src);
  if (img == nullptr || !vge::positive(cur.ctx, width, height)) return;
  VGEDrawingSurface* s = cur.surface;
  vge::CopyRect r{dx, dy, sx, sy, width, height};
  vge::Clip clip;
  // Trims r to both the surface and the image before the clip is asked for; if either call returns
  // false, the copy ends with nothing written.
  if (!vge::clip_copy(&r, s->width, s->height, img->width, img->height) ||
      !vge::clip_for_drawing(cur, &clip, "vgSetPixels"))
    return;
  vge::SurfaceView v = vge::view_of(s);
  vge::for_each_scissored(clip, s, r, [&](const vge::CopyRect& q) {
    // pixelOffset is added to x only, so column 0 of the image lies pixelOffset pixels into the
    // rows that start at img->pixels.
    vgePxlMapConvert(v.base, v.format, v.stride, q.dx, q.dy, img->pixels, img->format, img->dataStride,
                     static_cast<int32_t>(img->pixelOffset) + q.sx, q.sy, q.width, q.height, 0, 1);
  });
}

void vgWritePixels(const void* data, VGint dataStride, VGImageFormat dataFormat, VGint dx, VGint dy, VGint width,
                   VGint height) {
  vge::Current cur;
  if (!vge::current(&cur) || !vge::data_arguments_ok(cur.ctx, data, dataFormat, width, height)) return;
  VGEDrawingSurface* s = cur.surface;
  vge::CopyRect r{dx, dy, 0, 0, width, height};
  vge::Clip clip;
  // The caller's memory comes without a size, so INT32_MAX leaves the source unbounded and only
  // the surface limits the copy. The caller must supply data that covers the width, height and
  // stride it passes.
  if (!vge::clip_copy(&r, s->width, s->height, INT32_MAX, INT32_MAX) ||
      !vge::clip_for_drawing(cur, &clip, "vgWritePixels"))
    return;
  vge::SurfaceView v = vge::view_of(s);
  vge::for_each_scissored(clip, s, r, [&](const vge::CopyRect& q) {
    vgePxlMapConvert(v.base, v.format, v.stride, q.dx, q.dy, data, dataFormat, dataStride, q.sx, q.sy, q.width,
                     q.height, 0, 0);
  });
}

void vgGetPixels(VGImage dst, VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEImage* img = vge::image_for_use(cur.ctx, dst);
  if (img == nullptr || !vge::positive(cur.ctx, width, height)) return;
  VGEDrawingSurface* s = cur.surface;
  vge::CopyRect r{dx, dy, sx, sy, width, height};
  if (!vge::clip_copy(&r, img->width, img->height, s->width, s->height)) return;
  vge::SurfaceView v = vge::view_of(s);
  // Image and surface swap roles compared with vgSetPixels. No scissor pieces are needed, so one
  // call converts the whole trimmed rectangle.
  vgePxlMapConvert(img->pixels, img->format, img->dataStride, static_cast<int32_t>(img->pixelOffset) + r.dx, r.dy,
                   v.base, v.format, v.stride, r.sx, r.sy, r.width, r.height, 0, 1);
}

void vgReadPixels(void* data, VGint dataStride, VGImageFormat dataFormat, VGint sx, VGint sy, VGint width,
                  VGint height) {
  vge::Current cur;
  if (!vge::current(&cur) || !vge::data_arguments_ok(cur.ctx, data, dataFormat, width, height)) return;
  VGEDrawingSurface* s = cur.surface;
  vge::CopyRect r{0, 0, sx, sy, width, height};
  if (!vge::clip_copy(&r, INT32_MAX, INT32_MAX, s->width, s->height)) return;
  vge::SurfaceView v = vge::view_of(s);
  // r.dx and r.dy are passed on rather than zeros, so that if clip_copy moves the destination
  // origin, the pixels still land at their matching place in data.
  vgePxlMapConvert(data, dataFormat, dataStride, r.dx, r.dy, v.base, v.format, v.stride, r.sx, r.sy, r.width,
                   r.height, 0, 1);
}

// Overlapping regions copy as through a scratch buffer. Without scissoring the
// converter does that itself; with it, the pieces could read each other's
// results, so the source is first copied aside.
void vgCopyPixels(VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur) || !vge::positive(cur.ctx, width, height)) return;
  VGEDrawingSurface* s = cur.surface;
  vge::CopyRect r{dx, dy, sx, sy, width, height};
  vge::Clip clip;
  // Source and destination are the same surface, so its size bounds both sides of the rectangle.
  if (!vge::clip_copy(&r, s->width, s->height, s->width, s->height) ||
      !vge::clip_for_drawing(cur, &clip, "vgCopyPixels"))
    return;
  vge::SurfaceView v = vge::view_of(s);
  if (!clip.scissored) {
    vgePxlMapConvert(v.base, v.format, v.stride, r.dx, r.dy, v.base, v.format, v.stride, r.sx, r.sy, r.width,
                     r.height, 0, 1);
    return;
  }
  // The copy keeps the surface's format in tightly packed rows of 4 bytes a pixel.
  int32_t row_bytes = r.width * 4;
  // Widening to size_t before multiplying keeps a large region from overflowing int32_t: 160000
  // bytes by 20000 rows is 3200000000.
  auto* copy = static_cast<uint8_t*>(vge::scratch(cur.ctx, size_t(row_bytes) * r.height, "vgCopyPixels"));
  if (copy == nullptr) return;
  vgePxlMapConvert(copy, v.format, row_bytes, 0, 0, v.base, v.format, v.stride, r.sx, r.sy, r.width, r.height, 0,
                   1);
  vge::for_each_scissored(clip, s, r, [&](const vge::CopyRect& q) {
    // Pixel (0, 0) of the copy holds the surface's (r.sx, r.sy), so that origin is subtracted:
    // with r.sx at 40, a piece whose sx is 45 reads column 5 of the copy.
    vgePxlMapConvert(v.base, v.format, v.stride, q.dx, q.dy, copy, v.format, row_bytes, q.sx - r.sx, q.sy - r.sy,
                     q.width, q.height, 0, 1);
  });
}

}  // namespace ndk
