// The vector graphics binding: the current pair in thread storage, making a
// pair current, the surface's pixels, and an image lent to EGL as the client
// buffer of a pbuffer.
#include "common/firmware/graphics/vge/vg_priv.h"

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "common/firmware/include/kd_usermode.h"

namespace ndk {

// Keeps each thread's current context and surface in two thread-storage slots and moves pixels
// between an OpenVG image and an EGL surface. vgInitOvg has to map the slots before the getters
// and setters can be used. A pair counts as current only when both halves are present. For a
// pbuffer made from an image, lock copies the image into the surface and marks it as held by EGL;
// unlock copies the pixels back, or finishes the destruction of an image whose handle was retired
// meanwhile.
std::atomic<uint32_t> currentContextKey{0};
std::atomic<uint32_t> currentSurfaceKey{0};

namespace {

// The acquire pairs with the release in vgInitOvg, so a thread that sees a new key also sees the
// mapping made before it.
uint32_t key_of(const std::atomic<uint32_t>& key) { return key.load(std::memory_order_acquire); }

}  // namespace

void vgInitOvg() {
  kdLogMessage("vgInitOvg");
  // The keys change one after the other. A thread reading in between finds an empty slot under the
  // new key, and vgeCtxSrfCurrentGet then reports no pair rather than a mixed one.
  currentContextKey.store(kdMapThreadStorageKHR(nullptr), std::memory_order_release);
  currentSurfaceKey.store(kdMapThreadStorageKHR(nullptr), std::memory_order_release);
}

VGContext vgeCtxCurrentGet() { return static_cast<VGContext>(kdGetThreadStorageKHR(key_of(currentContextKey))); }

// Returns the context just set, not the one it replaces.
VGContext vgeCtxCurrentSet(VGContext context) {
  kdSetThreadStorageKHR(key_of(currentContextKey), context);
  return context;
}

VGSurface vgeSrfCurrentGet() { return static_cast<VGSurface>(kdGetThreadStorageKHR(key_of(currentSurfaceKey))); }

VGSurface vgeSrfCurrentSet(VGSurface surface) {
  kdSetThreadStorageKHR(key_of(currentSurfaceKey), surface);
  return surface;
}

void vgeCtxSrfCurrentGet(VGContext* context, VGSurface* surface) {
  VGContext c = vgeCtxCurrentGet();
  VGSurface s = vgeSrfCurrentGet();
  // Only the local copies are cleared; what the thread has stored stays as it is.
  if (c == nullptr || s == nullptr) c = nullptr, s = nullptr;
  *context = c;
  *surface = s;
}

// Stores the halves unchecked; a pair with one null half later reads as no pair.
void vgeCtxSrfCurrentSet(VGContext context, VGSurface surface) {
  vgeCtxCurrentSet(context);
  vgeSrfCurrentSet(surface);
}

EGLBoolean vgMakeCurrent(VGContext context, VGSurface surface) {
  VGContext current_context;
  VGSurface current_surface;
  vgeCtxSrfCurrentGet(&current_context, &current_surface);
  kdLogMessage("vgMakeCurrent");
  // Null for both means release. Null for just one is refused further down, with the current pair
  // left untouched.
  if (context == nullptr && surface == nullptr) {
    if (current_context != nullptr) {
      vgeSrfCurrentSet(nullptr);
      vgeCtxCurrentSet(nullptr);
    }
    return EGL_TRUE;
  }
  if (context == nullptr || surface == nullptr) {
    kdLogMessage("Invalid parameters for vgMakeCurrent");
    return EGL_FALSE;
  }
  vgeSrfCurrentSet(surface);
  vgeCtxCurrentSet(context);
  return EGL_TRUE;
}

VGubyte* vgGetSurface(VGSurface surface, VGImageFormat* format) {
  if (surface == nullptr || surface->pixels == nullptr) return nullptr;
  // Written only on success, so after a null return the caller's format still holds its old value.
  if (format != nullptr) *format = static_cast<VGImageFormat>(surface->realFormat);
  return reinterpret_cast<VGubyte*>(surface->pixels);
}

namespace {

// The image of a handle in an initialised context (live handles only).
VGEImage* image_of(VGContext context, VGImage handle) {
  if (context == nullptr || context->initialized == 0) return nullptr;
  // The type has to be checked before the cast below, because the entry's object pointer carries
  // no type and the handle may name a path or a paint.
  if (vgeCtxHandleValid(context, handle) != VGE_IMAGE_HANDLE_ID) return nullptr;
  return static_cast<VGEImage*>(vge::handle_find(context, handle)->object);
}

// A count of 1 is an idle image and 2 means something else holds it too. A child image counts as
// in use even at 1.
bool in_use(const VGEImage* image) { return image->referenceCounter > 1 || image->parent != 0; }

// The surface's last row: the image's bottom row lands there, upright.
uint8_t* surface_last_row(VGSurface surface) {
  // Rows are taken as packed, 4 bytes a pixel: for 16 by 8 pixels the offset is 7 * 16 * 4 = 448.
  // Stepping back by dataStride reaches the first row only if dataStride equals width * 4.
  return reinterpret_cast<uint8_t*>(surface->pixels) + (surface->height - 1) * surface->width * 4;
}

}  // namespace

BOOL vgPrivImageInUseByOpenVG(VGContext context, VGImage image) {
  kdLogMessage("vgPrivImageInUseByOpenVG");
  VGEImage* img = image_of(context, image);
  return img != nullptr && in_use(img) ? 1 : 0;
}

void vgPrivImageInfoGet(VGContext* context, VGImage image, BOOL* isOpenVGImage, BOOL* isInUse,
                        int* width, int* height, BOOL* colorSpaceLinear, BOOL* alphaFormatPre,
                        int* redSize, int* greenSize, int* blueSize, int* alphaSize,
                        int* luminanceSize) {
  VGContext current = vgeCtxCurrentGet();
  kdLogMessage("vgPrivImageInfoGet");
  VGEImage* img = image_of(current, image);
  *isOpenVGImage = *isInUse = *colorSpaceLinear = *alphaFormatPre = 0;
  *width = *height = *redSize = *greenSize = *blueSize = *alphaSize = *luminanceSize = 0;
  *context = nullptr;
  // The outputs were zeroed above, so a failed lookup still leaves each of them defined.
  if (img == nullptr) return;
  const uint32_t* row = pxlFormatTable[vge::format_row(img->format)];
  *isOpenVGImage = 1;
  *isInUse = in_use(img) ? 1 : 0;
  *width = img->width;
  *height = img->height;
  *colorSpaceLinear = (row[VGE_PXL_FLAGS] & VGE_PXL_FLAG_LINEAR) ? 1 : 0;
  *alphaFormatPre = (row[VGE_PXL_FLAGS] & VGE_PXL_FLAG_PREMULTIPLIED) ? 1 : 0;
  *redSize = static_cast<int>(row[VGE_PXL_RED_SIZE]);
  *greenSize = static_cast<int>(row[VGE_PXL_GREEN_SIZE]);
  *blueSize = static_cast<int>(row[VGE_PXL_BLUE_SIZE]);
  *alphaSize = static_cast<int>(row[VGE_PXL_ALPHA_SIZE]);
  // The format table gives no luminance size, so it is set here by format.
  if (img->format == VG_sL_8 || img->format == VG_lL_8) *luminanceSize = 8;
  if (img->format == VG_BW_1) *luminanceSize = 1;
  *context = current;
}

// The copy covers the smaller of the image and the surface, so that neither is
// read or written past its end.
void vgPrivImageLock(VGContext context, VGImage image, VGSurface surface) {
  kdLogMessage("vgPrivImageLock");
  VGEImage* img = image_of(context, image);
  if (img == nullptr || surface == nullptr) return;
  int32_t w = surface->width < img->width ? surface->width : img->width;
  int32_t h = surface->height < img->height ? surface->height : img->height;
  // The negative stride walks the surface upwards from its last row. With a 10 by 20 image and a
  // 16 by 16 surface, w is 10 and h 16: image row 0 lands in surface row 15 and image row 15 in
  // surface row 0.
  vgePxlMapConvert(surface_last_row(surface), static_cast<VGImageFormat>(surface->realFormat),
                   -surface->dataStride, 0, 0, img->pixels, img->format, img->dataStride,
                   static_cast<int32_t>(img->pixelOffset), 0, w, h, 0, 1);
  img->inUseByEgl = 1;
}

void vgPrivImageUnlock(VGContext context, VGImage image, VGSurface surface) {
  kdLogMessage("vgPrivImageUnlock");
  if (context == nullptr || context->initialized == 0) return;
  // image_of would not do here: it accepts live handles only, and a retired one must still be
  // found to be released.
  vge::HandleEntry* e = vge::handle_find_any(context, image);
  if (e == nullptr || e->kind->type != VGE_IMAGE_HANDLE_ID) return;
  auto* img = static_cast<VGEImage*>(e->object);
  if (e->retired) {
    // Destroyed while EGL had it: nobody can see the pixels any more.
    img->inUseByEgl = 0;
    // The handle goes before the reference, so the table never points to an image that the unref
    // may have freed. Neither e nor img may be used after this.
    vge::handle_remove(context, image);
    vge::image_unref(context, img);
    return;
  }
  // Without a surface nothing is copied back, but the image is still released from EGL below.
  if (surface != nullptr) {
    int32_t w = surface->width < img->width ? surface->width : img->width;
    int32_t h = surface->height < img->height ? surface->height : img->height;
    vgePxlMapConvert(img->pixels, img->format, img->dataStride, static_cast<int32_t>(img->pixelOffset), 0,
                     surface_last_row(surface), static_cast<VGImageFormat>(surface->realFormat),
                     -surface->dataStride, 0, 0, w, h, 0, 1);
  }
  img->inUseByEgl = 0;
}

}  // namespace ndk
