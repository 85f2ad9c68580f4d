// Shared memory over the shared memory device "/dev/shmem", on the calling
// thread's own handle.
#pragma once

#include <cstddef>

#include "common/nativedk/include/sys/shm.h"

namespace ndk {

// The segment id, or -1.
int shmget(key_t key, size_t size, int shmflags);
// The attach address, or (void*)-1. shmaddr is not used.
void* shmat(int shmid, const void* shmaddr, int shmflags);
// 0, or -1 when the device call fails.
int shmdt(const void* shmaddr);
int shmctl(int shmid, int cmd, struct shmid_ds* desc);

}  // namespace ndk
