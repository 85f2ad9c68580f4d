// The binding's engine contexts and drawing surfaces for EGL.
#include <cstring>
#include <new>

#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "common/firmware/include/kd_usermode.h"

namespace ndk {

// Creates and destroys engine contexts and drawing surfaces on the kd heap. The three surface
// calls share create_surface, which clamps the size, zeroes a record and has vgeSrfInit attach its
// buffers; vgDestroySurface undoes this through vgeSrfDestroy. initializedByAddr and
// isPixmapSurface record who owns the buffers, and teardown reads them to decide what to free.
// When setup fails, both kinds of object go to their own destroy call.
VGContext vgCreateContext() {
  kdLogMessage("vgCreateContext");
  auto* context = static_cast<VGEContext*>(kdMalloc(sizeof(VGEContext)));
  if (context == nullptr) return nullptr;
  context->initialized = 0;
  const VGEContextConfParams params{VGE_CURVES_QUALITY};
  if (vgeCtxInit(context, nullptr, &params) != 0) return context;
  kdLogMessage("vgInitContextAM failed to initialize context");
  vgDestroyContext(context);
  return nullptr;
}

EGLBoolean vgDestroyContext(VGContext context) {
  VGContext current = vgeCtxCurrentGet();
  kdLogMessage("vgDestroyContext");
  if (context == nullptr) return EGL_TRUE;
  // A current context is unset before it is freed, or the current pointer would be left dangling.
  if (context == current) vgeCtxCurrentSet(nullptr);
  vgeCtxDestroy(context);
  kdFree(context);
  return EGL_TRUE;
}

namespace {

// 0 and -5 become 1 and 3000 becomes 2048, so a size from here passes the range check in
// vgeSrfInitByAddr.
int32_t clamp_dimension(int32_t v) {
  if (v > VGE_SURFACE_MAX_DIMENSION) return VGE_SURFACE_MAX_DIMENSION;
  return v <= 0 ? 1 : v;
}

VGSurface create_surface(const char* name, bool is_pixmap, void* pixmap, int32_t width, int32_t height, int32_t colourSpace,
                         VGboolean alphaMask) {
  width = clamp_dimension(width);
  height = clamp_dimension(height);
  kdLogMessage(name);
  auto* surface = static_cast<VGEDrawingSurface*>(kdMalloc(sizeof(VGEDrawingSurface)));
  if (surface == nullptr) return nullptr;
  // vgeSrfInit reads initialized, isPixmapSurface and pixels to choose its path, so the raw memory
  // has to be zeroed first.
  new (surface) VGEDrawingSurface{};
  if (is_pixmap) {
    surface->isPixmapSurface = 1;
    surface->pixels = static_cast<uint32_t*>(pixmap);
  }
  uint32_t linear = colourSpace == EGL_VG_COLORSPACE_LINEAR ? 1 : 0;
  uint32_t mask = alphaMask == 1 ? 1 : 0;
  if (vgeSrfInit(surface, width, height, linear, mask) != 1) {
    // initialized is still 0 here and vgeSrfInit has freed what it allocated, so this call just
    // frees the record.
    vgDestroySurface(surface);
    return nullptr;
  }
  // A pixmap's pixels are the application's picture: they are kept.
  if (!is_pixmap) vgeInternalDrawingSurfaceClear(surface, 0, 0, width, height);
  return surface;
}

}  // namespace

VGSurface vgCreateSurface(int32_t width, int32_t height, int32_t colourSpace, VGboolean alphaMask) {
  return create_surface("vgCreateSurface", false, nullptr, width, height, colourSpace, alphaMask);
}

VGSurface vgCreateSurfaceFromClient(VGImage, int32_t width, int32_t height, int32_t colourSpace,
                                    VGboolean alphaMask) {
  return create_surface("vgCreateSurfaceFromClient", false, nullptr, width, height, colourSpace, alphaMask);
}

VGSurface vgCreatePixmapSurface(void* pixmap, int32_t width, int32_t height, int32_t colourSpace,
                                VGboolean alphaMask) {
  return create_surface("vgCreatePixmapSurface", true, pixmap, width, height, colourSpace, alphaMask);
}

uint32_t vgeSrfInit(VGEDrawingSurface* surface, int32_t width, int32_t height, uint32_t linearColorSpace,
                    uint32_t alphaMask) {
  // A record already set up is left alone and counts as success, whatever size is asked for.
  if (surface->initialized) return 1;
  uint32_t* pixels = surface->pixels;
  bool own_pixels = surface->isPixmapSurface == 0;
  if (own_pixels) {
    pixels = static_cast<uint32_t*>(kdMalloc(static_cast<size_t>(width) * height * 4));
    if (pixels == nullptr) return 0;
  }
  uint8_t* mask = nullptr;
  if (alphaMask != 0) {
    mask = static_cast<uint8_t*>(kdMalloc(static_cast<size_t>(width) * height));
    if (mask == nullptr) {
      if (own_pixels) kdFree(pixels);
      return 0;
    }
    // OpenVG 1.1, section 7.2: the mask starts at 1 everywhere.
    std::memset(mask, 0xFF, static_cast<size_t>(width) * height);
  }
  // A null pixmap is turned down here, after the mask was allocated, which is why the mask is
  // freed below.
  if (vgeSrfInitByAddr(surface, pixels, mask, width, height, linearColorSpace) != 0) {
    // vgeSrfInitByAddr marked the buffers as foreign; 0 lets vgeSrfDestroy free them, while a
    // pixmap's pixels stay protected by isPixmapSurface.
    surface->initializedByAddr = 0;
    return 1;
  }
  if (own_pixels) kdFree(pixels);
  if (mask != nullptr) kdFree(mask);
  return 0;
}

void vgeSrfDestroy(VGEDrawingSurface* surface) {
  if (surface->initialized == 0) return;
  vgeSrfDynResourcesDestroy(surface);
  if (surface->pixels != nullptr && surface->initializedByAddr == 0 && surface->isPixmapSurface == 0)
    kdFree(surface->pixels);
  surface->pixels = nullptr;
  surface->wholeCleared = surface->dirtyRegionsOverflow = surface->clearColor = 0;
  surface->width = surface->height = surface->dataStride = 0;
  surface->realFormat = 0xFFFFFFFFu;
  // isPixmapSurface is not tested here: the mask of a pixmap surface comes from vgeSrfInit and is
  // freed with it.
  if (surface->alphaMaskPixels != nullptr && surface->initializedByAddr == 0) kdFree(surface->alphaMaskPixels);
  surface->alphaMaskPixels = nullptr;
  surface->initialized = surface->initializedByAddr = 0;
}

EGLBoolean vgDestroySurface(VGSurface surface) {
  kdLogMessage("vgDestroySurface");
  if (surface == nullptr) return EGL_TRUE;
  vgeSrfDestroy(surface);
  kdFree(surface);
  return EGL_TRUE;
}

}  // namespace ndk
