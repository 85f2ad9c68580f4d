// Placeholders for the slots whose calls are not built yet: each logs
// "<name>: not available" at severity 1 and answers the slot's failure result.
#include "root/root_log.h"
#include "thunks/ndk_thunk.h"
#include "thunks/ndk_thunk_results.h"

namespace ndk::placeholder {

#define NDK_SLOT(slot, name, ret, params, args, ph) \
  ret name params {                                 \
    using result [[maybe_unused]] = ret;            \
    ::ndk::log_print(1, #name ": not available");   \
    ph;                                             \
  }
#include "thunks/u2r_slots.def"

}  // namespace ndk::placeholder
