// Condition variables: waiters register in their thread-table slot.
#include "root_pthread.h"

namespace ndk {
namespace {

constexpr uint32_t COND_LOCK_UID = 0xF0669;

// Registration, wake-up and time-out are one step with respect to each other.
usys::SYSLIB_SYNC cond_lock() {
  static usys::SYSLIB_SYNC_RECORD storage;
  static usys::SYSLIB_SYNC lock = usys::USYSLIB_SyncCreate(0, COND_LOCK_UID, &storage);
  return lock;
}

}  // namespace

void cond_forget_waiter(user_thread& slot) {
  usys::USYSLIB_SyncEnter(cond_lock());
  auto* cond = reinterpret_cast<pthread_cond_t*>(static_cast<uintptr_t>(slot.cond_uid));
  slot.cond_uid = 0;
  if (cond != nullptr && cond->waiters.counter > 0) --cond->waiters.counter;
  usys::USYSLIB_SyncExit(cond_lock());
}

}  // namespace ndk
