// Graphics start-up: the application's first graphics call.
#pragma once

#include "common/nativedk/include/graphicsInit.h"

namespace ndk {

// Sets the OpenKODE verbosity and allocators from the record (when given) and
// starts EGL once per process.
void GraphicsInit(const graphicsInit_t* initialize);

}  // namespace ndk
