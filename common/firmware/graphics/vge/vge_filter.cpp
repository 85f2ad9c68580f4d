// What the image filters share: the checks of their images and the working
// format (OpenVG 1.1, chapter 12 and section 12.1).
#include "common/firmware/graphics/vge/vge_filter.h"

#include <algorithm>

#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge::filter {

namespace {

// An image's rectangle in the pixels of the image at the root of its family.
struct Placement {
  const VGEImage* root;
  int64_t x0, y0, x1, y1;
};

// Climbs to the topmost parent, then turns the byte distance between the two pixel pointers into a
// row and column there. With 32-bit pixels and a stride of 64, offset 140 gives row 2 and, from
// the 12 bytes left, column 3 (plus pixelOffset).
Placement placement_of(const VGEImage* image) {
  const VGEImage* root = image;
  while (root->parentImage != nullptr) root = root->parentImage;
  ptrdiff_t offset = image->pixels - root->pixels;
  int64_t y = offset / root->dataStride;
  int64_t x = (offset % root->dataStride) * 8 / format_bits(image->format) + image->pixelOffset;
  return {root, x, y, x + image->width, y + image->height};
}

// Images under different roots never count as overlapping. Rectangles are half-open, so neighbours
// that only touch pass: columns 0 to 4 and 4 to 8 fail at 4 < 4.
bool overlap(const VGEImage* a, const VGEImage* b) {
  Placement p = placement_of(a), q = placement_of(b);
  return p.root == q.root && p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
}

}  // namespace

bool start(Call* call, VGImage dst, VGImage src) {
  Current cur;
  if (!current(&cur)) return false;
  VGEContext* ctx = cur.ctx;
  // Set ahead of the checks; the other fields are filled only once all of them pass.
  call->ctx = ctx;
  auto* d = static_cast<VGEImage*>(handle_object(ctx, dst, VGE_IMAGE_HANDLE_ID));
  auto* s = static_cast<VGEImage*>(handle_object(ctx, src, VGE_IMAGE_HANDLE_ID));
  if (d == nullptr || s == nullptr) {
    set_error(ctx, VG_BAD_HANDLE_ERROR);
    return false;
  }
  if (d->inUseByEgl || s->inUseByEgl) {
    set_error(ctx, VG_IMAGE_IN_USE_ERROR);
    return false;
  }
  // An image given as both source and destination is refused here too, as it overlaps itself.
  if (overlap(d, s)) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return false;
  }
  *call = {ctx, d, s, std::min(d->width, s->width), std::min(d->height, s->height)};
  return true;
}

VGImageFormat rgba_format(bool linear, bool premultiplied) {
  if (linear) return premultiplied ? VG_lRGBA_8888_PRE : VG_lRGBA_8888;
  return premultiplied ? VG_sRGBA_8888_PRE : VG_sRGBA_8888;
}

VGImageFormat working_format(const State& s) {
  return rgba_format(s.filter_format_linear, s.filter_format_premultiplied);
}

Rgba color_in(VGImageFormat working, const float rgba[4]) {
  Rgba c{unit(rgba[0]), unit(rgba[1]), unit(rgba[2]), unit(rgba[3])};
  // Clamping comes first, so the conversion starts from values in [0, 1].
  return convert::convert_pixel(c, convert::describe(VG_sRGBA_8888), convert::describe(working));
}

}  // namespace vge::filter
