// Image objects: creation, destruction, child images and parameters (OpenVG
// 1.1, sections 10.3, 10.4 and 10.6).
#include "common/firmware/graphics/vge/vge_image.h"

#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_params.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge {

namespace {

// Creates pixel images, carves child images out of them and frees each one when its last reference
// goes. A created image owns a zeroed pixel block; a child points into its parent's block and
// holds a reference on the parent, so the pixels outlive the parent's handle while a child still
// uses them. The handle itself counts as one reference, which register_image drops on failure and
// release_handle drops on destruction. The shared checks image_for_use and data_arguments_ok
// record the error themselves, so a caller just returns when they refuse.
void release_handle(VGEContext* ctx, void* object) {
  auto* image = static_cast<VGEImage*>(object);
  // Cleared before the reference is dropped, because children may keep the record alive and
  // vgGetParent must then pass over this ancestor.
  image->handle = VG_INVALID_HANDLE;
  image_unref(ctx, image);
}

// VG_IMAGE_FORMAT, VG_IMAGE_WIDTH and VG_IMAGE_HEIGHT: read-only integers.
ParamShape image_shape(int32_t param) {
  return param == VG_IMAGE_FORMAT || param == VG_IMAGE_WIDTH || param == VG_IMAGE_HEIGHT ? ParamShape::Scalar
                                                                                       : ParamShape::Unknown;
}

int32_t image_vector_size(VGEContext*, void*, int32_t) { return 1; }

// The parameters can't be written, so a set stores nothing; its result tells only whether EGL
// holds the image.
VGErrorCode image_set(VGEContext*, void* owner, int32_t, const ParamIn&) {
  return static_cast<VGEImage*>(owner)->inUseByEgl ? VG_IMAGE_IN_USE_ERROR : VG_NO_ERROR;
}

void image_get(VGEContext*, void* owner, int32_t param, const ParamOut& out) {
  const auto* image = static_cast<const VGEImage*>(owner);
  int32_t v = param == VG_IMAGE_FORMAT ? image->format : param == VG_IMAGE_WIDTH ? image->width : image->height;
  out.put_int(0, v);
}

const ParamFamily image_params = {image_shape, image_vector_size, image_set, image_get};
const ObjectKind image_kind = {VGE_IMAGE_HANDLE_ID, release_handle, &image_params};

// The quality bits of VGImageQuality.
constexpr VGbitfield ALL_QUALITIES =
    VG_IMAGE_QUALITY_NONANTIALIASED | VG_IMAGE_QUALITY_FASTER | VG_IMAGE_QUALITY_BETTER;

// Takes over the reference that the caller set up. If no handle can be had, that reference is
// dropped here, which frees the image and, for a child, gives back the reference on its parent;
// the caller must not touch the image afterwards.
VGImage register_image(VGEContext* ctx, VGEImage* image, const char* call) {
  VGImage h = handle_add(ctx, &image_kind, image, call);
  if (h == VG_INVALID_HANDLE) {
    image->handle = VG_INVALID_HANDLE;
    image_unref(ctx, image);
    return VG_INVALID_HANDLE;
  }
  image->handle = h;
  return h;
}

const VGEImage* root_of(const VGEImage* image) {
  while (image->parentImage != nullptr) image = image->parentImage;
  return image;
}

}  // namespace

void image_ref(VGEImage* image) { ++image->referenceCounter; }

void image_unref(VGEContext* ctx, VGEImage* image) {
  // A loop rather than recursion up the chain. If a parent's handle is gone and its only child is
  // released, the child's count goes from 1 to 0, then the parent's does too, and both are freed
  // in one call. The parent pointer is read before its record is freed, and a child's storage is
  // null, so the shared pixels go only with the root.
  while (image != nullptr && --image->referenceCounter == 0) {
    VGEImage* parent = image->parentImage;
    free_block(image->storage);
    free_block(image);
    image = parent;  // the child's reference on its parent goes with it
  }
}

VGEImage* image_for_use(VGEContext* ctx, VGImage handle) {
  auto* image = static_cast<VGEImage*>(handle_object(ctx, handle, VGE_IMAGE_HANDLE_ID));
  if (image == nullptr) {
    set_error(ctx, VG_BAD_HANDLE_ERROR);
    return nullptr;
  }
  if (image->inUseByEgl) {
    set_error(ctx, VG_IMAGE_IN_USE_ERROR);
    return nullptr;
  }
  return image;
}

// Siblings count as related even when their rectangles don't overlap, and so does an image with
// itself.
bool images_related(const VGEImage* a, const VGEImage* b) { return root_of(a) == root_of(b); }

bool data_aligned(const void* data, VGImageFormat format) {
  uint32_t bits = format_bits(format);
  // Formats below 8 bits need no alignment: the size is 1, the mask 0, and every address passes.
  // For 32 bits the size is 4 and the mask 3, so an address ending in 2 is refused. The mask works
  // because the sizes are powers of two.
  uint32_t bytes = bits >= 8 ? bits / 8 : 1;
  return (reinterpret_cast<uintptr_t>(data) & (bytes - 1)) == 0;
}

bool data_arguments_ok(VGEContext* ctx, const void* data, VGImageFormat format, int32_t width, int32_t height) {
  if (!format_valid(format)) {
    set_error(ctx, VG_UNSUPPORTED_IMAGE_FORMAT_ERROR);
    return false;
  }
  // The alignment test needs the bit size of the format, so it can run only after the format has
  // been found valid.
  if (width <= 0 || height <= 0 || data == nullptr || !data_aligned(data, format)) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return false;
  }
  return true;
}

}  // namespace vge

namespace ndk {

VGImage vgCreateImage(VGImageFormat format, VGint width, VGint height, VGbitfield allowedQuality) {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  VGEContext* ctx = cur.ctx;
  if (!vge::format_valid(format)) {
    vge::set_error(ctx, VG_UNSUPPORTED_IMAGE_FORMAT_ERROR);
    return VG_INVALID_HANDLE;
  }
  // The product is taken in 64 bits so that it can't wrap before it is compared.
  if (width <= 0 || height <= 0 || width > vge::MAX_IMAGE_WIDTH || height > vge::MAX_IMAGE_HEIGHT ||
      int64_t{width} * height > vge::MAX_IMAGE_PIXELS || (allowedQuality & ~vge::ALL_QUALITIES) != 0) {
    vge::set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
  }
  // Rows of whole 32-bit words.
  uint32_t stride = (vge::format_row_bytes(format, width) + 3) & ~3u;
  // The pixel limit counts neither the bytes per pixel nor the padding (a row of 5 bytes takes 8),
  // so the block has a limit of its own.
  if (int64_t{stride} * height > vge::MAX_IMAGE_BYTES) {
    vge::set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
  }
  auto* image = static_cast<VGEImage*>(vge::alloc(ctx, sizeof(VGEImage), "vgCreateImage", "vgeImageInit"));
  if (image == nullptr) return VG_INVALID_HANDLE;
  // The fields not set below rely on this: no parent, not in use by EGL, pixel offset 0.
  std::memset(image, 0, sizeof *image);
  image->storage = static_cast<uint8_t*>(vge::alloc(ctx, size_t{stride} * height, "vgCreateImage", "vgeImageInit"));
  if (image->storage == nullptr) {
    // Freed directly, since the count is still 0 and image_unref would wrap it instead of reaching
    // zero.
    vge::free_block(image);
    return VG_INVALID_HANDLE;
  }
  std::memset(image->storage, 0, size_t{stride} * height);
  image->referenceCounter = 1;
  image->format = format;
  image->width = width;
  image->height = height;
  image->pixels = image->storage;
  image->dataStride = static_cast<int32_t>(stride);
  image->allowedQuality = allowedQuality;
  return vge::register_image(ctx, image, "vgCreateImage");
}

// The handle is invalid at once. An image that EGL has in use keeps its record
// for the binding, which frees it when EGL gives it back; any other image lives
// on only while children, paints or glyphs use it.
void vgDestroyImage(VGImage image) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  // Looked up without image_for_use, because an image that EGL has in use may still be destroyed.
  vge::HandleEntry* e = vge::handle_find(cur.ctx, image);
  if (e == nullptr || e->kind->type != VGE_IMAGE_HANDLE_ID) {
    vge::set_error(cur.ctx, VG_BAD_HANDLE_ERROR);
    return;
  }
  auto* img = static_cast<VGEImage*>(e->object);
  if (img->inUseByEgl) {
    vge::handle_retire(cur.ctx, image);
    return;
  }
  // The handle goes first, so that no lookup can reach a record that the release may free. The
  // object was read from the entry beforehand for the same reason.
  vge::handle_remove(cur.ctx, image);
  vge::release_handle(cur.ctx, img);
}

VGImage vgChildImage(VGImage parent, VGint x, VGint y, VGint width, VGint height) {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  VGEContext* ctx = cur.ctx;
  VGEImage* p = vge::image_for_use(ctx, parent);
  if (p == nullptr) return VG_INVALID_HANDLE;
  // The child must lie wholly inside the parent; nothing is clipped. The sums are 64-bit because x
  // = 10 with a width of INT32_MAX would overflow 32 bits.
  if (x < 0 || x >= p->width || y < 0 || y >= p->height || width <= 0 || height <= 0 ||
      int64_t{x} + width > p->width || int64_t{y} + height > p->height) {
    vge::set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
  }
  auto* child = static_cast<VGEImage*>(vge::alloc(ctx, sizeof(VGEImage), "vgChildImage", "vgeImageInit"));
  if (child == nullptr) return VG_INVALID_HANDLE;
  std::memset(child, 0, sizeof *child);
  uint32_t bits = vge::format_bits(p->format);
  uint32_t first = p->pixelOffset + static_cast<uint32_t>(x);  // pixel number in the parent's row
  child->referenceCounter = 1;
  child->format = p->format;
  child->width = width;
  child->height = height;
  // With 1 bit per pixel, a parent offset of 3 and x = 10, first is 13: the child starts at byte
  // 13 / 8 = 1 of the row, with pixelOffset 13 % 8 = 5. From 8 bits up the byte address is exact
  // and the offset stays 0.
  child->pixels = p->pixels + static_cast<ptrdiff_t>(y) * p->dataStride + first * bits / 8;
  child->pixelOffset = bits < 8 ? first % (8 / bits) : 0;
  child->dataStride = p->dataStride;
  child->parent = parent;
  child->allowedQuality = p->allowedQuality;
  child->parentImage = p;
  // Must come before registration, whose failure path drops this reference through image_unref.
  vge::image_ref(p);
  return vge::register_image(ctx, child, "vgChildImage");
}

// The closest ancestor whose handle is still valid, else the image itself.
VGImage vgGetParent(VGImage image) {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  VGEImage* img = vge::image_for_use(cur.ctx, image);
  if (img == nullptr) return VG_INVALID_HANDLE;
  // The handle field alone is not enough: an image destroyed while EGL uses it keeps the field,
  // but its retired handle is no longer found.
  for (const VGEImage* a = img->parentImage; a != nullptr; a = a->parentImage)
    if (a->handle != VG_INVALID_HANDLE && vge::handle_find(cur.ctx, a->handle) != nullptr) return a->handle;
  return image;
}

}  // namespace ndk
