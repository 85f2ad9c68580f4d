// Hooks of the vector graphics wrapper.
#pragma once

#include "common/inc_pub/basetype.h"

namespace ndk {

// Further replacements in the u2r thunk table: none.
void init_openvg_thunks();
// The root loop's graphics debug control: answers 1 for every level.
DWORD root_vgWrap_debug_control(DWORD ctrl_level);

}  // namespace ndk
