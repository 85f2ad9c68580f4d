// The names of the u2r thunk table's slots, in slot order, for log lines and
// tests. Root task only (NDK_ROOT_TASK).
#pragma once

#include <cstdint>

#include "thunks/ndk_thunk_defs.h"

namespace ndk {

struct u2r_slot_name {
  uint32_t slot;
  const char* name;
};

extern const u2r_slot_name u2r_slot_names[NDK_U2R_SLOT_COUNT];

}  // namespace ndk
