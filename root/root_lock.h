// Process-wide locks of the root task: platform sync objects, which are
// recursive, and which a thread told to stop never stops inside.
#pragma once

#include <cstdint>

#include "platform/usyslib.h"

namespace ndk {

// The uids of the root task's platform locks, one list for the process.
enum LockUid : uint32_t {
  THREAD_TABLE_LOCK_UID = 0xF0667,    // the thread table's slots; first users of every RootLock
  CONTROL_MESSAGE_LOCK_UID = 0xF0668, // the control-message record
  COND_LOCK_UID = 0xF0669,            // condition-variable registrations
  SEM_TABLE_LOCK_UID = 0xF0670,       // the named-semaphore table
  LCD_CONFIG_LOCK_UID = 0xF0671,      // the LCD configuration record
  STRING_CACHE_LOCK_UID = 0xF0672,    // the OpenGL ES string caches
  BREAK_LOCK_UID = 0xF0B4E,           // the user heap's break
};

// Holds a sync object for a scope; a null object holds nothing.
class Hold {
 public:
  explicit Hold(usys::SYSLIB_SYNC lock) : lock_(lock) { usys::USYSLIB_SyncEnter(lock_); }
  ~Hold() { usys::USYSLIB_SyncExit(lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  usys::SYSLIB_SYNC lock_;
};

// The lock under which the thread table's slots are claimed and cleared; null
// until start-up creates it, or when it could not be created.
extern usys::SYSLIB_SYNC thread_sync;
// Creates thread_sync (the table fill does, before any thread but Thread 1 exists).
void create_thread_table_lock();

// Holds thread_sync for a scope.
class ThreadTableLock : public Hold {
 public:
  ThreadTableLock() : Hold(thread_sync) {}
};

// A lock made on its first use, under the thread table's lock so that two
// first users make one; null when the platform cannot make it.
class RootLock {
 public:
  explicit constexpr RootLock(uint32_t uid) : uid_(uid) {}
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

  usys::SYSLIB_SYNC get();
  // The lock if it was made, without making it.
  usys::SYSLIB_SYNC existing() const { return __atomic_load_n(&sync_, __ATOMIC_ACQUIRE); }

 private:
  const uint32_t uid_;
  usys::SYSLIB_SYNC_RECORD storage_{};
  usys::SYSLIB_SYNC sync_ = nullptr;
};

}  // namespace ndk
