#include "thunks/ndk_thunk.h"

#include <tuple>
#include <type_traits>

#include "root/root_calls.h"
#include "platform/runtime.h"
#include "platform/usyslib.h"

namespace ndk {

u2r_thunk_table u2r_table;
u2r_thunk_table* p_u2r_table = &u2r_table;

namespace {

using usys::USYSLIB_TlsGetAddr;  // slot 77 leads straight into the platform

// What a call of one entry type through a pointer of another keeps: the same
// number of parameters, each of the same size and kind (pointer or not), and
// a result of the same size and kind, so that the same words cross either way.
template <class T>
constexpr int word_kind() {
  if constexpr (std::is_void_v<T>) {
    return 0;
  } else if constexpr (std::is_pointer_v<T>) {
    return 1;
  } else {
    return 2 + static_cast<int>(sizeof(T));
  }
}
template <class T>
using word_kind_t = std::integral_constant<int, word_kind<T>()>;

template <class F, class G>
constexpr bool same_words = false;
template <class R1, class... A1, class R2, class... A2>
constexpr bool same_words<R1 (*)(A1...), R2 (*)(A2...)> =
    std::is_same_v<std::tuple<word_kind_t<R1>, word_kind_t<A1>...>,
                   std::tuple<word_kind_t<R2>, word_kind_t<A2>...>>;

// The call that bears each member's name: a placeholder until it is built.
struct NamedCalls {
#define NDK_SLOT(slot, name, ret, params, args, ph) name##_func name = &placeholder::name;
#include "thunks/u2r_slots.def"
#undef NDK_SLOT
};

NamedCalls named_calls() {
  NamedCalls calls;
#define NDK_BUILT(name)                                                         \
  static_assert(std::is_same_v<decltype(&name), name##_func>, #name " type"); \
  calls.name = &name;
#include "thunks/u2r_built.def"
#undef NDK_BUILT
  // Where the root task serves a slot with a call of another name (the second
  // pass), the call of the member's own name is mostly the platform's, whose
  // records are its own handles: the same words, other types.
#define NDK_OVERRIDE(slot, name, final_entry, named_call)                              \
  static_assert(same_words<decltype(&named_call), name##_func>, #named_call " type"); \
  calls.name = reinterpret_cast<name##_func>(&named_call);
#include "thunks/u2r_overrides.def"
#undef NDK_OVERRIDE
  return calls;
}

}  // namespace

void init_thunks() {
  // One pass in slot order.
  NamedCalls calls = named_calls();
#define NDK_SLOT(slot, name, ret, params, args, ph) u2r_table.name = calls.name;
#include "thunks/u2r_slots.def"
#undef NDK_SLOT
}

}  // namespace ndk
