/*
 * Makes each lock once by double-checked creation: existing() settles later calls with an acquire
 * load, and only first users contend for thread_sync.
 */
#include "root/root_lock.h"

#include "root/root_log.h"

namespace ndk {

usys::SYSLIB_SYNC thread_sync;

namespace {

constexpr uint32_t THREAD_TABLE_LOCK_FLAGS = 0x8000;

usys::SYSLIB_SYNC_RECORD thread_sync_storage;

}  // namespace

void create_thread_table_lock() {
  thread_sync = usys::USYSLIB_SyncCreate(THREAD_TABLE_LOCK_FLAGS, THREAD_TABLE_LOCK_UID,
                                         &thread_sync_storage);
  if (thread_sync == nullptr) log_print(0, "Failed to create the thread table lock");
}

usys::SYSLIB_SYNC RootLock::get() {
  usys::SYSLIB_SYNC lock = existing();
  if (lock != nullptr) return lock;
  ThreadTableLock table;
  // Checked again under the table's lock, as another first user may have finished meanwhile. After
  // a failed creation the next call tries again.
  if (sync_ == nullptr) {
    __atomic_store_n(&sync_, usys::USYSLIB_SyncCreate(0, uid_, &storage_), __ATOMIC_RELEASE);
  }
  return sync_;
}

}  // namespace ndk
