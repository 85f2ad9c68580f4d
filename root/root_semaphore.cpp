#include "root_semaphore.h"

#include <cstring>

#include "../inc/DDISemaphore.h"
#include "platform/usyslib.h"
#include "root_log.h"

namespace ndk {

int32_t sem_fd;
semHandle_t semHandleTable[NDK_SEMAPHORE_MAX_COUNT];

int init_semaphores() {
  log_print(2, "Initializing semaphores");
  sem_fd = usys::USYSLIB_open(SEM_DEVICE_NAME, 0, 0);
  if (sem_fd == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, "Error initializing semapore DAL from root");
    return 0;
  }
  std::memset(semHandleTable, 0, sizeof semHandleTable);
  return 1;
}

}  // namespace ndk
