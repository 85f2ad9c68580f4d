/* Counting semaphores of the semaphore device. The flags of sem_open are the
 * system's O_CREAT and O_EXCL of fcntl.h. */
#ifndef NDK_SEMAPHORE_H
#define NDK_SEMAPHORE_H

#include <stdint.h>

#include "fcntl.h"
#include "sys/types.h"
#include "time.h"

NDK_BEGIN_DECLS

/* The device handle of one semaphore. A named semaphore is handed out as a
 * pointer to a word of the root task that holds its handle. */
typedef uint32_t sem_t;

NDK_STATIC_ASSERT(sizeof(sem_t) == 4, "sem_t is one word");

NDK_END_DECLS

#endif
