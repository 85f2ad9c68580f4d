// vgMask and mask layers (OpenVG 1.1, section 7.2).
#include "common/firmware/graphics/vge/vge_mask.h"

#include <algorithm>
#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/graphics/vge/vge_convert.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_rect.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

namespace {

// Combines coverage values into the surface's 8-bit mask and manages mask layers, which are
// separate masks reached by handle. vgMask takes an image or a layer as its source, brings each
// row into a small buffer chunk by chunk and lets mask_apply merge it; vgCopyMask goes the other
// way, from the surface mask to a layer. Surface rows are stored top first but layer and image
// rows bottom first, so the surface is addressed through mask_row. A layer has no reference count:
// its handle is its only owner, and destroying it frees the values at once.
void release_layer(VGEContext*, void* object) {
  auto* layer = static_cast<MaskLayer*>(object);
  free_block(layer->values);
  free_block(layer);
}

const ObjectKind mask_layer_kind = {VGE_MASK_LAYER_HANDLE_ID, release_layer, nullptr};

MaskLayer* layer_of(VGEContext* ctx, VGMaskLayer handle) {
  auto* layer = static_cast<MaskLayer*>(handle_object(ctx, handle, VGE_MASK_LAYER_HANDLE_ID));
  if (layer == nullptr) set_error(ctx, VG_BAD_HANDLE_ERROR);
  return layer;
}

// The surface mask's row for OpenVG row y (0 at the bottom).
uint8_t* mask_row(const VGEDrawingSurface* s, int32_t y) {
  // With a height of 10, row 0 is the tenth row in memory and row 9 the first. Rows are exactly
  // width bytes, without padding.
  return s->alphaMaskPixels + static_cast<ptrdiff_t>(s->height - 1 - y) * s->width;
}

// An image's coverage values (section 7.2): alpha where the format has it,
// else red or luminance, each over its maximum; bi-level black 0, white 1.
void image_values(const VGEImage* image, int32_t x, int32_t y, int32_t n, uint8_t* out) {
  convert::Format f = convert::describe(image->format);
  bool use_alpha = f.size[3] != 0;
  const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->dataStride;
  uint32_t words[convert::CHUNK];
  for (int32_t i = 0; i < n; i += convert::CHUNK) {
    // The last chunk may be shorter; words holds no more than CHUNK pixels.
    int32_t m = std::min(convert::CHUNK, n - i);
    // The offset is added for images of less than 8 bits per pixel that begin inside a byte.
    convert::load8(f, row, static_cast<int32_t>(image->pixelOffset) + x + i, m, words);
    for (int32_t k = 0; k < m; ++k)
      out[i + k] = static_cast<uint8_t>(use_alpha ? alpha_of(words[k]) : red_of(words[k]));
  }
}

}  // namespace

void mask_apply(VGMaskOperation op, uint8_t* mask, const uint8_t* values, int32_t n) {
  // Clear and fill don't read values, which vgMask relies on: it leaves its buffer unset for them.
  // The default case takes union, intersect and subtract; a union of old 100 with new 51 gives 100
  // + 51 x 155 / 255 = 131.
  switch (op) {
    case VG_CLEAR_MASK: std::memset(mask, 0, n); return;
    case VG_FILL_MASK: std::memset(mask, 0xFF, n); return;
    case VG_SET_MASK: std::memcpy(mask, values, n); return;
    default:
      for (int32_t i = 0; i < n; ++i) mask[i] = static_cast<uint8_t>(mask_value(op, mask[i], values[i]));
  }
}

}  // namespace vge

namespace ndk {

void vgMask(VGHandle mask, VGMaskOperation operation, VGint x, VGint y, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  VGEContext* ctx = cur.ctx;
  // Clear and fill ignore the mask handle, so even an invalid one is accepted. An unknown
  // operation counts as using it, so a bad handle is reported before the bad operation.
  bool uses_mask = operation != VG_CLEAR_MASK && operation != VG_FILL_MASK;
  vge::HandleEntry* e = uses_mask ? vge::handle_find(ctx, mask) : nullptr;
  if (uses_mask && (e == nullptr || (e->kind->type != VGE_IMAGE_HANDLE_ID &&
                                     e->kind->type != VGE_MASK_LAYER_HANDLE_ID))) {
    vge::set_error(ctx, VG_BAD_HANDLE_ERROR);
    return;
  }
  const VGEImage* image = e != nullptr && e->kind->type == VGE_IMAGE_HANDLE_ID ? static_cast<VGEImage*>(e->object)
                                                                               : nullptr;
  const vge::MaskLayer* layer =
      e != nullptr && e->kind->type == VGE_MASK_LAYER_HANDLE_ID ? static_cast<vge::MaskLayer*>(e->object) : nullptr;
  if (image != nullptr && image->inUseByEgl) {
    vge::set_error(ctx, VG_IMAGE_IN_USE_ERROR);
    return;
  }
  if (!vge::mask_operation_valid(operation) || width <= 0 || height <= 0) {
    vge::set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  VGEDrawingSurface* s = cur.surface;
  // A surface without a mask makes the call do nothing, but only after the arguments have been
  // checked and their errors recorded.
  if (s->alphaMaskPixels == nullptr) return;
  // Mask pixel (i, j) from (0, 0) goes to surface pixel (x + i, y + j).
  int32_t mw = image != nullptr ? image->width : layer != nullptr ? layer->width : INT32_MAX;
  // Without a source the size is unlimited, and only the surface clips.
  int32_t mh = image != nullptr ? image->height : layer != nullptr ? layer->height : INT32_MAX;
  vge::CopyRect r{x, y, 0, 0, width, height};
  if (!vge::clip_copy(&r, s->width, s->height, mw, mh)) return;
  uint8_t values[vge::convert::CHUNK];
  for (int32_t j = 0; j < r.height; ++j) {
    // r.dy + j counts upwards from the bottom, as the source rows do; mask_row turns it into the
    // stored row.
    uint8_t* row = vge::mask_row(s, r.dy + j) + r.dx;
    for (int32_t i = 0; i < r.width; i += vge::convert::CHUNK) {
      int32_t n = std::min(vge::convert::CHUNK, r.width - i);
      if (image != nullptr) {
        vge::image_values(image, r.sx + i, r.sy + j, n, values);
      } else if (layer != nullptr) {
        std::memcpy(values, layer->values + static_cast<ptrdiff_t>(r.sy + j) * layer->width + r.sx + i, n);
      }
      vge::mask_apply(operation, row + i, values, n);
    }
  }
}

VGMaskLayer vgCreateMaskLayer(VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  if (width <= 0 || height <= 0 || width > vge::MAX_IMAGE_WIDTH || height > vge::MAX_IMAGE_HEIGHT ||
      int64_t{width} * height > vge::MAX_IMAGE_PIXELS) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
  }
  // No error is recorded here; the invalid handle is the only sign.
  if (cur.surface->alphaMaskPixels == nullptr) return VG_INVALID_HANDLE;
  auto* layer =
      static_cast<vge::MaskLayer*>(vge::alloc(cur.ctx, sizeof(vge::MaskLayer), "vgCreateMaskLayer", "vgeMaskLayerInit"));
  if (layer == nullptr) return VG_INVALID_HANDLE;
  size_t bytes = size_t(width) * height;
  // The record isn't zeroed, so its fields must all be set before handle_add makes it reachable.
  layer->values = static_cast<uint8_t*>(vge::alloc(cur.ctx, bytes, "vgCreateMaskLayer", "vgeMaskLayerInit"));
  if (layer->values == nullptr) {
    vge::free_block(layer);
    return VG_INVALID_HANDLE;
  }
  std::memset(layer->values, 0xFF, bytes);  // all ones at first
  layer->width = width;
  layer->height = height;
  VGMaskLayer h = vge::handle_add(cur.ctx, &vge::mask_layer_kind, layer, "vgCreateMaskLayer");
  // handle_add leaves the object alone when it fails, so the layer is freed here.
  if (h == VG_INVALID_HANDLE) vge::release_layer(cur.ctx, layer);
  return h;
}

void vgDestroyMaskLayer(VGMaskLayer maskLayer) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::MaskLayer* layer = vge::layer_of(cur.ctx, maskLayer);
  if (layer == nullptr) return;
  // Removed before the memory is freed, so that the handle can't lead to a dead layer.
  vge::handle_remove(cur.ctx, maskLayer);
  vge::release_layer(cur.ctx, layer);
}

// The value is rounded to the nearest step, the larger one on a tie.
void vgFillMaskLayer(VGMaskLayer maskLayer, VGint x, VGint y, VGint width, VGint height, VGfloat value) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::MaskLayer* layer = vge::layer_of(cur.ctx, maskLayer);
  if (layer == nullptr) return;
  // Written as a negated range test so that a NaN value is refused too. Unlike vgMask and
  // vgCopyMask, this call doesn't clip: a rectangle that sticks out of the layer is an error.
  if (!(value >= 0.0f && value <= 1.0f) || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      int64_t{x} + width > layer->width || int64_t{y} + height > layer->height) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  // 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255, so the result fits a byte.
  auto v = static_cast<uint8_t>(value * 255.0f + 0.5f);
  for (int32_t j = 0; j < height; ++j)
    std::memset(layer->values + static_cast<ptrdiff_t>(y + j) * layer->width + x, v, width);
}

void vgCopyMask(VGMaskLayer maskLayer, VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::MaskLayer* layer = vge::layer_of(cur.ctx, maskLayer);
  if (layer == nullptr) return;
  if (width <= 0 || height <= 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  VGEDrawingSurface* s = cur.surface;
  if (s->alphaMaskPixels == nullptr) return;
  vge::CopyRect r{dx, dy, sx, sy, width, height};
  // The layer is the destination and the surface the source, so the layer's size comes first.
  if (!vge::clip_copy(&r, layer->width, layer->height, s->width, s->height)) return;
  // Copied row by row because the two run in opposite vertical order and may differ in width.
  for (int32_t j = 0; j < r.height; ++j)
    std::memcpy(layer->values + static_cast<ptrdiff_t>(r.dy + j) * layer->width + r.dx,
                vge::mask_row(s, r.sy + j) + r.sx, r.width);
}

}  // namespace ndk
