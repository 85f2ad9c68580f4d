/*
 * Hooks with fixed answers: no table slot is changed, and the level is ignored.
 */
#include "root/root_vgwrap.h"

namespace ndk {

void init_openvg_thunks() {}

DWORD root_vgWrap_debug_control(DWORD) { return 1; }

}  // namespace ndk
