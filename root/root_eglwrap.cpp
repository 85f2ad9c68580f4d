#include "root/root_eglwrap.h"

namespace ndk {

void init_eglwrap_thunks() {}

}  // namespace ndk
