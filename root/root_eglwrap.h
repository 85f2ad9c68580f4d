// Hooks of the EGL wrapper.
#pragma once

namespace ndk {

// Further replacements in the u2r thunk table: none.
void init_eglwrap_thunks();

}  // namespace ndk
