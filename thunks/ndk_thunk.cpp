#include "ndk_thunk.h"

#include <type_traits>

#include "../root/root_calls.h"
#include "platform/runtime.h"
#include "platform/usyslib.h"

namespace ndk {

u2r_thunk_table u2r_table;
u2r_thunk_table* p_u2r_table = &u2r_table;

namespace {

using usys::USYSLIB_TlsGetAddr;  // slot 77 leads straight into the platform

// The call that bears each member's name: a placeholder until it is built.
struct NamedCalls {
#define NDK_SLOT(slot, name, ret, params, args, ph) name##_func name = &placeholder::name;
#include "u2r_slots.def"
#undef NDK_SLOT
};

NamedCalls named_calls() {
  NamedCalls calls;
#define NDK_BUILT(name)                                                         \
  static_assert(std::is_same_v<decltype(&name), name##_func>, #name " type"); \
  calls.name = &name;
#include "u2r_built.def"
#undef NDK_BUILT
  // Where the root task serves a slot with a call of another name (the second
  // pass), the call of the member's own name is the platform's or the runtime's.
  calls.pthread_self = reinterpret_cast<pthread_self_func>(&usys::pthread_self);
  calls.pthread_attr_init = reinterpret_cast<pthread_attr_init_func>(&usys::pthread_attr_init);
  calls.pthread_attr_destroy =
      reinterpret_cast<pthread_attr_destroy_func>(&usys::pthread_attr_destroy);
  calls.pthread_exit = reinterpret_cast<pthread_exit_func>(&usys::pthread_exit);
  calls.pthread_kill = reinterpret_cast<pthread_kill_func>(&usys::pthread_kill);
  calls.pthread_mutex_destroy =
      reinterpret_cast<pthread_mutex_destroy_func>(&usys::pthread_mutex_destroy);
  calls.pthread_mutex_init = reinterpret_cast<pthread_mutex_init_func>(&usys::pthread_mutex_init);
  calls.pthread_mutexattr_destroy =
      reinterpret_cast<pthread_mutexattr_destroy_func>(&usys::pthread_mutexattr_destroy);
  calls.pthread_mutexattr_init =
      reinterpret_cast<pthread_mutexattr_init_func>(&usys::pthread_mutexattr_init);
  calls.pthread_mutex_lock = reinterpret_cast<pthread_mutex_lock_func>(&usys::pthread_mutex_lock);
  calls.pthread_mutex_unlock =
      reinterpret_cast<pthread_mutex_unlock_func>(&usys::pthread_mutex_unlock);
  calls.pthread_key_create = reinterpret_cast<pthread_key_create_func>(&usys::pthread_key_create);
  calls.pthread_key_delete = reinterpret_cast<pthread_key_delete_func>(&usys::pthread_key_delete);
  calls.pthread_create = reinterpret_cast<pthread_create_func>(&usys::pthread_create);
  calls.pthread_getspecific =
      reinterpret_cast<pthread_getspecific_func>(&usys::pthread_getspecific);
  calls.pthread_setspecific =
      reinterpret_cast<pthread_setspecific_func>(&usys::pthread_setspecific);
  calls.rename = &rt::rename;
  return calls;
}

}  // namespace

void init_thunks() {
  // One pass in slot order.
  NamedCalls calls = named_calls();
#define NDK_SLOT(slot, name, ret, params, args, ph) u2r_table.name = calls.name;
#include "u2r_slots.def"
#undef NDK_SLOT
}

}  // namespace ndk
