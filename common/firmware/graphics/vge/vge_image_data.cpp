// Reading and writing image pixels, and copies between images (OpenVG 1.1,
// sections 10.5 and 10.7).
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"
#include "common/firmware/graphics/vge/vge_rect.h"

namespace vge {

namespace {

// The checks that vgImageSubData and vgGetImageSubData share, in the
// standard's order; the image, or null with the error recorded.
VGEImage* image_data_call(VGEContext* ctx, VGImage handle, const void* data, VGImageFormat format,
                          VGint width, VGint height) {
  // The handle is judged before the data arguments, and the second check is skipped when the first
  // fails, so only one error is recorded.
  VGEImage* image = image_for_use(ctx, handle);
  return image != nullptr && data_arguments_ok(ctx, data, format, width, height) ? image : nullptr;
}

// A child image of 1 or 4 bits per pixel may begin inside a byte, so x has to be counted from the
// start of that byte: with pixelOffset 5, x = 2 is column 7. Every pixel access in these calls
// must go through this, or such a child would be read or written shifted.
int32_t column(const VGEImage* image, int32_t x) { return static_cast<int32_t>(image->pixelOffset) + x; }

}  // namespace

}  // namespace vge

namespace ndk {

void vgClearImage(VGImage image, VGint x, VGint y, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEImage* img = vge::image_for_use(cur.ctx, image);
  if (img == nullptr) return;
  if (width <= 0 || height <= 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  vge::CopyRect r{x, y, 0, 0, width, height};
  // There is no source, so its size is given as unlimited and only the image's bounds can cut the
  // rectangle. An empty result is not an error.
  if (!vge::clip_copy(&r, img->width, img->height, INT32_MAX, INT32_MAX)) return;
  // The clear colour is converted once to the image's own format, then the same word is written to
  // each pixel.
  uint32_t word = vge::pixel_from_color(img->format, cur.ctx->state.clear_color);
  vge::fill_pixels(img->pixels, img->format, img->dataStride, vge::column(img, r.dx), r.dy, r.width, r.height,
                   word);
}

void vgImageSubData(VGImage image, const void* data, VGint dataStride, VGImageFormat dataFormat, VGint x,
                    VGint y, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEImage* img = vge::image_data_call(cur.ctx, image, data, dataFormat, width, height);
  if (img == nullptr) return;
  vge::CopyRect r{x, y, 0, 0, width, height};
  // The extent of the application's data is unknown here, so only the image clips. The converter
  // then starts at r.sx and r.sy rather than 0, which keeps data pixel (i, j) paired with image
  // pixel (x + i, y + j) when x or y is negative.
  if (!vge::clip_copy(&r, img->width, img->height, INT32_MAX, INT32_MAX)) return;
  vgePxlMapConvert(img->pixels, img->format, img->dataStride, vge::column(img, r.dx), r.dy, data, dataFormat,
                   dataStride, r.sx, r.sy, r.width, r.height, 0, 0);
}

void vgGetImageSubData(VGImage image, void* data, VGint dataStride, VGImageFormat dataFormat, VGint x, VGint y,
                       VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEImage* img = vge::image_data_call(cur.ctx, image, data, dataFormat, width, height);
  if (img == nullptr) return;
  // Image pixel (x + i, y + j) goes to data pixel (i, j).
  vge::CopyRect r{0, 0, x, y, width, height};
  // The image is the source this time, so its size goes in the last two arguments and the data
  // side is the unlimited one.
  if (!vge::clip_copy(&r, INT32_MAX, INT32_MAX, img->width, img->height)) return;
  vgePxlMapConvert(data, dataFormat, dataStride, r.dx, r.dy, img->pixels, img->format, img->dataStride,
                   vge::column(img, r.sx), r.sy, r.width, r.height, 0, 1);
}

// Related images share storage and a format: the converter then copies as
// through a scratch buffer.
void vgCopyImage(VGImage dst, VGint dx, VGint dy, VGImage src, VGint sx, VGint sy, VGint width, VGint height,
                 VGboolean dither) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  // Both handles are looked up before either image is tested for use by EGL. With image_for_use on
  // each in turn, a busy destination would hide a bad source handle.
  auto* d = static_cast<VGEImage*>(vge::handle_object(cur.ctx, dst, VGE_IMAGE_HANDLE_ID));
  auto* s = static_cast<VGEImage*>(vge::handle_object(cur.ctx, src, VGE_IMAGE_HANDLE_ID));
  if (d == nullptr || s == nullptr) {
    vge::set_error(cur.ctx, VG_BAD_HANDLE_ERROR);
    return;
  }
  if (d->inUseByEgl || s->inUseByEgl) {
    vge::set_error(cur.ctx, VG_IMAGE_IN_USE_ERROR);
    return;
  }
  if (width <= 0 || height <= 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  vge::CopyRect r{dx, dy, sx, sy, width, height};
  // Clipped against both images at once, so the part that remains lies inside each of them.
  if (!vge::clip_copy(&r, d->width, d->height, s->width, s->height)) return;
  vgePxlMapConvert(d->pixels, d->format, d->dataStride, vge::column(d, r.dx), r.dy, s->pixels, s->format,
                   s->dataStride, vge::column(s, r.sx), r.sy, r.width, r.height, dither, 1);
}

}  // namespace ndk
