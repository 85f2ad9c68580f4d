// The software clear of a new drawing surface.
#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace ndk {

// Only a rectangle that covers the whole surface clears it (the mask stays).
void vgeSwInternalDrawingSurfaceClear(VGEDrawingSurface* surface, int32_t x, int32_t y, int32_t width,
                                      int32_t height) {
  if (x > 0 || y > 0 || int64_t{x} + width < surface->width || int64_t{y} + height < surface->height) return;
  RasterMemsetC32(surface->pixels, 0, static_cast<DWORD>(surface->width) * surface->height);
}

}  // namespace ndk
