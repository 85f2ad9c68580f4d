#include "root_lock.h"

#include "root_pthread.h"

namespace ndk {

usys::SYSLIB_SYNC RootLock::get() {
  usys::SYSLIB_SYNC lock = existing();
  if (lock != nullptr) return lock;
  ThreadTableLock table;
  if (sync_ == nullptr) {
    __atomic_store_n(&sync_, usys::USYSLIB_SyncCreate(0, uid_, &storage_), __ATOMIC_RELEASE);
  }
  return sync_;
}

}  // namespace ndk
