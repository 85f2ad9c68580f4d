// Calls of the user control device "/dev/usr".
#pragma once

#include <cstdint>

#include "inc/DDIUserCtrl.h"
#include "platform/usyslib.h"

namespace ndk {

inline int32_t IntLog(int32_t handle, uint32_t severity, const char* text, uint32_t length) {
  return usys::usys_call_fcn_6(USERCTRL_FN_LOG, handle, severity, const_cast<char*>(text), length);
}

// One numbered command; the buffer travels both ways.
inline int32_t IntControl(int32_t handle, uint32_t command, void* buffer, uint32_t length) {
  return usys::usys_call_fcn_6(USERCTRL_FN_CONTROL, handle, command, buffer, length);
}

// The calling thread's own handle.
inline int32_t userctrl_handle() {
  return static_cast<int32_t>(usys::USYSLIB_TlsGet(IDX_THREAD_USERCTRL_FD));
}

}  // namespace ndk
