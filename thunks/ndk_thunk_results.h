// The failure results of the slot list's placeholder column (u2r_slots.def),
// as statements for a function whose return type is named `result`. The
// placeholders answer them, and so do the OpenGL ES entry points when they fail.
#pragma once

#include "root/root_err.h"

// C-style casts: a result may be an integer given to a pointer type ((void*)-1).
#define NDK_PH_VOID return
#define NDK_PH_NULL return nullptr
#define NDK_PH_EGL_FALSE return 0
#define NDK_PH_RESULT(value) return (result)(value)
#define NDK_PH_FAIL_LASTERR(err) \
  ::ndk::setlasterr(err);        \
  return (result)(-1)
