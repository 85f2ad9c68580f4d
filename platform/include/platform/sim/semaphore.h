// The simulated semaphore device "/dev/Semaphore": counting semaphores,
// unnamed and named, kept by handle (records and result words: inc/DDISemaphore.h).
#pragma once

#include <cstdint>

namespace sim {

struct SemaphoreConfig {
  uint32_t max_value = 0x7FFFFFFFu;  // the largest count (SEM_DEVICE_VALUE_MAX)
  uint32_t max_semaphores = 4096;    // semaphores that may exist at once
};

// Registers the device under "/dev/Semaphore" with no semaphores.
void install_semaphore(const SemaphoreConfig& config = {});

// A post from the system side (another device's thread), as IntPost does it.
// True when the post was counted; false when no semaphore has the handle or its
// count is at the maximum.
bool semaphore_post(uint32_t handle);

// Threads waiting inside the device on that semaphore (0 when there is none),
// for hand-shakes in tests.
int semaphore_waiters(uint32_t handle);

}  // namespace sim
