// Hooks of the EGL wrapper.
#pragma once

#include "common/firmware/graphics/egl_calls.h"
#include "common/nativedk/common/graphicsOs.h"

namespace ndk {

// Further replacements in the u2r thunk table: none.
void init_eglwrap_thunks();

}  // namespace ndk
