// Placeholders for the slots whose calls are not built yet: each logs
// "<name>: not available" at severity 1 and answers the slot's failure result.
#include "root/root_err.h"
#include "root/root_log.h"
#include "thunks/ndk_thunk.h"

namespace ndk::placeholder {

// C-style casts: a result may be an integer given to a pointer type ((void*)-1).
#define NDK_PH_VOID return
#define NDK_PH_NULL return nullptr
#define NDK_PH_EGL_FALSE return 0
#define NDK_PH_RESULT(value) return (result)(value)
#define NDK_PH_FAIL_LASTERR(err) \
  ::ndk::setlasterr(err);        \
  return (result)(-1)
#define NDK_SLOT(slot, name, ret, params, args, ph) \
  ret name params {                                 \
    using result [[maybe_unused]] = ret;            \
    ::ndk::log_print(1, #name ": not available");   \
    ph;                                             \
  }
#include "thunks/u2r_slots.def"

}  // namespace ndk::placeholder
