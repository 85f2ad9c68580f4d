// The drawing surface record.
#include "common/firmware/graphics/vge/vge_surface.h"

#include "common/firmware/graphics/vge/vge_context.h"

namespace ndk {

// Wraps buffers it is handed in a surface record, and frees the record's working arrays. A bad
// argument returns 0 before the first write, leaving the record as it was. Filling does not touch
// the arrays, so they must already be valid.
uint32_t vgeSrfInitByAddr(VGEDrawingSurface* surface, uint32_t* pixels, uint8_t* mask, int32_t width,
                          int32_t height, uint32_t linear) {
  if (surface == nullptr || pixels == nullptr) return 0;
  if (width < 1 || height < 1 || width > VGE_SURFACE_MAX_DIMENSION || height > VGE_SURFACE_MAX_DIMENSION)
    return 0;
  surface->width = width;
  surface->height = height;
  surface->pixels = pixels;
  surface->dataStride = width * 4;
  surface->realFormat = linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE;
  surface->alphaMaskPixels = mask;
  surface->wholeCleared = 0;
  surface->dirtyRegionsOverflow = 0;
  surface->clearColor = 0;
  surface->scissorVersion = 0;
  surface->initialized = 1;
  surface->initializedByAddr = 1;
  return 1;
}

void vgeSrfDynResourcesDestroy(VGEDrawingSurface* surface) {
  surface->clippedScissorRects.release();
  surface->scissorEvents.release();
  surface->currentSpanList.release();
  surface->mergedSpanList.release();
  surface->currentSpanEvents.release();
  surface->dirtyRegions.release();
  surface->splitDirtyRegions.release();
  // With the bands freed, version 0 keeps the old number from passing for a region that is still
  // built.
  surface->scissorVersion = 0;
}

}  // namespace ndk
