// Process-wide locks of the root task: platform sync objects, which are
// recursive, and which a thread told to stop never stops inside.
#pragma once

#include <cstdint>

#include "platform/usyslib.h"

namespace ndk {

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
