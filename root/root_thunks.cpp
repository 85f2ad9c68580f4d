/*
 * Fills the u2r table in layers: init_thunks runs first, so where a later step writes the same
 * slot, the later entry stays.
 */
#include "root/root_thunks.h"

#include <cstring>
#include <type_traits>

#include "root/root_calls.h"

namespace ndk {

void init_pthread_thunks() {
  init_thread_table();
  std::memset(utcb_ticks_ptr, 0, sizeof utcb_ticks_ptr);
  using usys::__user_perthread_libspace;
// The type check stops the build when an entry's signature differs from its slot's.
#define NDK_OVERRIDE(slot, name, final_entry, named_call)                             \
  static_assert(std::is_same_v<decltype(&final_entry), name##_func>, #final_entry " type"); \
  u2r_table.name = &final_entry;
#include "thunks/u2r_overrides.def"
#undef NDK_OVERRIDE
}

void init_all_thunks() {
  init_thunks();
  init_pthread_thunks();
  init_openvg_thunks();
  init_eglwrap_thunks();
}

}  // namespace ndk
