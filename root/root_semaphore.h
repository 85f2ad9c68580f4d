// Semaphores over the semaphore device "/dev/Semaphore".
#pragma once

#include <cstdint>

#include "../common/nativedk/include/semaphore.h"

namespace ndk {

struct semHandle_t {
  sem_t handle;
  uint32_t used;  // UNUSED_HANDLE or USED_HANDLE
};

constexpr uint32_t NDK_SEMAPHORE_MAX_COUNT = 32;

extern int32_t sem_fd;
extern semHandle_t semHandleTable[NDK_SEMAPHORE_MAX_COUNT];

// Opens the device and clears the named-semaphore table: 1, or 0 on failure.
int init_semaphores();

}  // namespace ndk
