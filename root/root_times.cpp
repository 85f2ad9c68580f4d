#include "root_times.h"

#include "../inc/DDINDKTimer.h"
#include "../inc/ndk.h"
#include "platform/usyslib.h"
#include "root_err.h"
#include "root_log.h"

namespace ndk {
namespace {

void sleep_on_timer(uint32_t function, uint32_t milliseconds) {
  int32_t handle = getTimerHandle();
  if (handle == -1) {
    log_print(1, "Failed to open timer");
    return;
  }
  uint32_t result = 0;
  if (usys::usys_call_fcn_2(function, handle, milliseconds, &result) != 0) {
    log_print(1, "Failed to sleep");
  }
}

}  // namespace

int32_t getTimerHandle() {
  uint32_t current = usys::USYSLIB_TlsGet(IDX_THREAD_TIMER_FD);
  if (current != 0) return static_cast<int32_t>(current);
  log_print(1, "Timer handle should have already been created.");
  const char* failure = nullptr;
  int32_t handle = usys::USYSLIB_open(NDKTIMER_DEVICE_NAME, 0, 0);
  if (handle == usys::USYSLIB_BAD_HANDLE) {
    failure = "Failed to open timer";
  } else if (usys::USYSLIB_TlsSet(IDX_THREAD_TIMER_FD, static_cast<uint32_t>(handle)) != 0) {
    usys::USYSLIB_close(handle);
    failure = "Failed set timer handle in TLS";
  } else if (usys::usys_call_fcn_0(NDKTIMER_FN_CONFIGURE, handle,
                                   usys::USYSLIB_TlsGet(IDX_THREAD_SELF_ID)) != 0) {
    failure = "Failed configure timer";
  }
  if (failure != nullptr) {
    setlasterr(ERR_DEVICE);
    log_print(1, failure);
    return -1;
  }
  return handle;
}

void ndk_sleep(uint32_t milliseconds) { sleep_on_timer(NDKTIMER_FN_MILLI_SLEEP, milliseconds); }

void ndk_sleep_noncritical(uint32_t milliseconds) {
  sleep_on_timer(NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL, milliseconds);
}

}  // namespace ndk
