// Per-thread storage: 64 words per thread, held in the thread's record.
#include "platform/sim/faults.h"
#include "platform/src/thread.h"

namespace usys {

// Calls pass the stop point first, so a thread told to stop outside its sync sections ends there,
// and then touch only the calling thread's own record, which is why the words need no lock.
uint32_t USYSLIB_TlsGet(uint32_t slot) {
  detail::stop_point();
  int32_t failed;
  if (detail::platform_fault(sim::PC_TLS_GET, {slot}, &failed)) return static_cast<uint32_t>(failed);
  if (slot >= USYSLIB_TLS_SLOTS) return USYSLIB_TLS_BAD_SLOT;
  return detail::self().tls[slot];
}

uint32_t USYSLIB_TlsSet(uint32_t slot, uint32_t value) {
  detail::stop_point();
  int32_t failed;
  // A scripted failure returns before the store, so the slot keeps its old word.
  if (detail::platform_fault(sim::PC_TLS_SET, {slot, value}, &failed)) {
    return static_cast<uint32_t>(failed);
  }
  if (slot >= USYSLIB_TLS_SLOTS) return USYSLIB_TLS_BAD_SLOT;
  uint32_t& word = detail::self().tls[slot];
  uint32_t previous = word;
  word = value;
  return previous;
}

uint32_t* USYSLIB_TlsGetAddr(uint32_t slot) {
  detail::stop_point();
  if (slot >= USYSLIB_TLS_SLOTS) return reinterpret_cast<uint32_t*>(USYSLIB_TLS_BAD_SLOT);
  return &detail::self().tls[slot];
}

void* __user_perthread_libspace(void) {
  detail::stop_point();
  return &detail::self().tls[USYSLIB_TLS_LIBSPACE];
}

}  // namespace usys
