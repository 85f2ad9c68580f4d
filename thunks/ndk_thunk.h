// The one u2r thunk table of the process and its fill.
#pragma once

#include "thunks/ndk_thunk_defs.h"

namespace ndk {

extern u2r_thunk_table u2r_table;
extern u2r_thunk_table* p_u2r_table;

// Stores all 433 slots in slot order, each with the call that bears the
// member's name (the root task's own, or a placeholder while it is not built).
void init_thunks();

namespace placeholder {
// What a slot answers while its entry point is not built: a severity-1 line
// "<name>: not available" and the slot's failure result.
#define NDK_SLOT(slot, name, ret, params, args, ph) ret name params;
#include "thunks/u2r_slots.def"
#undef NDK_SLOT
}  // namespace placeholder

}  // namespace ndk
