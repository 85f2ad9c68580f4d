// The vector graphics benchmarks' engine: one context and a 2048 x 2048 sRGB
// drawing surface on the host's heap, made once for the whole run and current
// on the calling thread whenever it is asked for.
#pragma once

#include <cstdlib>

#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "common/firmware/include/kd_usermode.h"

namespace vgbench {

struct Engine {
  ndk::VGContext ctx;
  ndk::VGSurface surface;
  Engine() {
    ndk::kdRegisterMallocNdk(&std::malloc);
    ndk::kdRegisterReallocNdk(&std::realloc);
    ndk::kdRegisterFreeNdk(&std::free);
    ndk::vgInitOvg();
    ctx = ndk::vgCreateContext();
    surface = ndk::vgCreateSurface(2048, 2048, EGL_VG_COLORSPACE_sRGB, ndk::VG_FALSE);
  }
};

inline Engine& engine() {
  static Engine e;
  ndk::vgMakeCurrent(e.ctx, e.surface);
  return e;
}

}  // namespace vgbench
