// The calling thread's last error (storage slot IDX_THREAD_LAST_ERROR).
#pragma once

namespace ndk {

// The root task's own error numbers.
enum : int {
  ERR_PROTECTION_RANGE = 11,
  ERR_TRY_AGAIN = 15,
  ERR_BUSY = 18,
  ERR_JOIN = 24,
  ERR_MISSING_ARGUMENT = 28,
  ERR_SLEEP_CUT = 33,
  ERR_INVALID = 34,
  ERR_SEMAPHORE_TABLE_FULL = 39,
  ERR_NO_ROOT_GRAPHICS = 50,
  ERR_LIBRARY_LOAD = 51,
  ERR_NO_RESOURCE = 55,
  ERR_DEVICE = 58,
  ERR_NOT_SUPPORTED = 66,
  ERR_NOT_PERMITTED = 71,
  ERR_NO_SUCH_THREAD = 78,
  ERR_TIMED_OUT = 81,
  ERR_QUEUE_FULL = 84,
};

int getlasterr(void);
void setlasterr(int err);
volatile int* _last_error_accessor(void);

}  // namespace ndk
