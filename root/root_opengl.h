// The OpenGL ES 1.1 entry points (slots 195 to 338 of the u2r thunk table):
// each forwards its call to the OpenGL device "/dev/OpenGL" on the calling
// thread's own handle and hands back what the device answers.
#pragma once

#include <cstdint>

#include "common/inc_pub/gl.h"

namespace ndk {

// The calling thread's OpenGL device handle (storage slot IDX_THREAD_OPENGL),
// opened on its first OpenGL ES call; -1 when it has none, and then the next
// call tries again.
int32_t getOpenGLHandle();

#define NDK_GL(slot, name, ret, params, args, ph, shape, kind, sent) ret name params;
#include "thunks/u2r_opengl.def"
#undef NDK_GL

}  // namespace ndk
