// Semaphores over the semaphore device "/dev/Semaphore".
#pragma once

#include <cstdint>

#include "common/nativedk/include/semaphore.h"
#include "common/nativedk/include/time.h"

namespace ndk {

constexpr uint32_t UNUSED_HANDLE = 0;
constexpr uint32_t USED_HANDLE = 1;

// An entry of the named-semaphore table; the application holds a pointer to
// it, whose first word is the handle.
struct semHandle_t {
  sem_t handle;
  uint32_t used;   // UNUSED_HANDLE or USED_HANDLE
  uint32_t opens;  // sem_open calls not yet closed; the entry is used while it is above 0
};

constexpr uint32_t NDK_SEMAPHORE_MAX_COUNT = 32;

extern int32_t sem_fd;
extern semHandle_t semHandleTable[NDK_SEMAPHORE_MAX_COUNT];

// Opens the device and clears the named-semaphore table: 1, or 0 on failure.
int init_semaphores();

sem_t* sem_open(const char* name, int semflg, mode_t mode, unsigned int value);
int sem_close(sem_t* semid);
int sem_unlink(const char* name);
int sem_init(sem_t* sem, int pshared, unsigned int value);
int sem_destroy(sem_t* semid);
int sem_wait(sem_t* semid);
int sem_trywait(sem_t* semid);
// waitTime is an interval from the call.
int sem_timedwait(sem_t* semid, const struct timespec* waitTime);
int sem_post(sem_t* semid);

}  // namespace ndk
