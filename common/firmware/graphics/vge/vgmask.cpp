// Clearing a drawing surface for the binding.
#include "common/firmware/graphics/vge/vg_priv.h"

namespace ndk {

void vgeInternalDrawingSurfaceClear(VGEDrawingSurface* surface, int32_t x, int32_t y, int32_t width,
                                    int32_t height) {
  vgeSwInternalDrawingSurfaceClear(surface, x, y, width, height);
}

}  // namespace ndk
