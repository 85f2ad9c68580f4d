/*
 * Keeps the last error number in thread-local storage, where the get, set and address calls all
 * reach the same slot.
 */
#include "root/root_err.h"

#include "inc/ndk.h"
#include "platform/usyslib.h"

namespace ndk {

int getlasterr(void) { return static_cast<int>(usys::USYSLIB_TlsGet(IDX_THREAD_LAST_ERROR)); }

void setlasterr(int err) { usys::USYSLIB_TlsSet(IDX_THREAD_LAST_ERROR, static_cast<uint32_t>(err)); }

// The address is that of the calling thread's own slot, so each thread must ask for its own.
volatile int* _last_error_accessor(void) {
  return reinterpret_cast<volatile int*>(usys::USYSLIB_TlsGetAddr(IDX_THREAD_LAST_ERROR));
}

}  // namespace ndk
