#include "thunks/ndk_slot_table.h"

namespace ndk {

constexpr u2r_slot_name u2r_slot_names[NDK_U2R_SLOT_COUNT] = {
#define NDK_SLOT(slot, name, ret, params, args, placeholder) {slot, #name},
#include "thunks/u2r_slots.def"
#undef NDK_SLOT
};

namespace {

constexpr bool slots_in_order() {
  for (uint32_t i = 0; i < NDK_U2R_SLOT_COUNT; ++i) {
    if (u2r_slot_names[i].slot != i || u2r_slot_names[i].name == nullptr) return false;
  }
  return true;
}

}  // namespace

// An array shorter than the table would leave zero entries at its end.
static_assert(slots_in_order(), "u2r_slots.def lists every slot once, in slot order");

}  // namespace ndk
