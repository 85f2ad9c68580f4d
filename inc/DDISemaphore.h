/* The semaphore device "/dev/Semaphore" (interface version 1.1): its function
 * numbers, the record of an open by name, and its result words.
 *
 * Every semaphore is kept by the device and named by a 32-bit handle, never 0
 * and never -1, that is never given out twice. A function's call answers 0 when
 * the device took it (then the result word holds the outcome), -1 when it could
 * not be delivered, and SEM_RESULT_BAD_ARGUMENT when the result word's address
 * is null (nothing is done). The result word is written before any work (with
 * SEM_RESULT_BAD_ARGUMENT) and again with the outcome.
 *
 * Waits are granted in the order the waiters arrived: a post hands its unit to
 * the longest waiter, so the count stays 0 while anyone waits. */
#ifndef NDK_DDI_SEMAPHORE_H
#define NDK_DDI_SEMAPHORE_H

#include <stddef.h>
#include <stdint.h>

#include "common/nativedk/include/fcntl.h"

NDK_BEGIN_DECLS

#define SEM_DEVICE_NAME "/dev/Semaphore"
#define SEM_DEVICE_VERSION_MAJOR 1
#define SEM_DEVICE_VERSION_MINOR 1

/* Functions after the nine common device functions, with their call shapes. */
#define SEM_FN_INT_INIT 9       /* shape 7: value (in 4), sem_t (out 4: the new handle), result */
#define SEM_FN_INT_DESTROY 10   /* shape 2: handle, result */
#define SEM_FN_INT_WAIT 11      /* shape 2: handle, result */
#define SEM_FN_INT_TRYWAIT 12   /* shape 2: handle, result */
#define SEM_FN_INT_TIMEDWAIT 13 /* shape 7: handle (in 4), milliseconds (in 8, unsigned), result */
#define SEM_FN_INT_POST 14      /* shape 2: handle, result */
#define SEM_FN_INT_OPEN 15      /* shape 15: name (in, length with terminator), SemOpenParam_t
                                   (in 12), handle (out 4), result, reason (out 4, optional) */
#define SEM_FN_INT_CLOSE 16     /* shape 2: handle, result */
#define SEM_FN_INT_UNLINK 17    /* shape 7: name (in), handle (out 4: the named one's), result */

/* The arguments of sem_open after the name, unchanged. semflg: NDK_O_CREAT
 * creates the semaphore when the name is unknown, NDK_O_EXCL with NDK_O_CREAT
 * refuses a name that exists; other bits are not looked at. mode is kept but
 * not enforced; value is the initial count of a new semaphore. */
typedef struct SemOpenParam_t {
  int32_t semflg;
  uint32_t mode;
  uint32_t value;
} SemOpenParam_t;

NDK_STATIC_ASSERT(sizeof(SemOpenParam_t) == 12, "SemOpenParam_t is 12 bytes");
NDK_STATIC_ASSERT(offsetof(SemOpenParam_t, semflg) == 0, "SemOpenParam_t.semflg");
NDK_STATIC_ASSERT(offsetof(SemOpenParam_t, mode) == 4, "SemOpenParam_t.mode");
NDK_STATIC_ASSERT(offsetof(SemOpenParam_t, value) == 8, "SemOpenParam_t.value");

/* The largest count; an init or open above it, or a post that would pass it,
 * is refused. */
#define SEM_DEVICE_VALUE_MAX 0x7FFFFFFFu
/* The longest name, its terminator included. */
#define SEM_DEVICE_NAME_MAX 256u

/* Result words. */
#define SEM_RESULT_OK 0u
#define SEM_RESULT_WOULD_BLOCK 1u  /* trywait: the count is 0 */
#define SEM_RESULT_TIMED_OUT 2u    /* timedwait: no post within the time (0 ms: the count was 0) */
#define SEM_RESULT_NO_SUCH 3u      /* no semaphore has this handle (any more), or no such name */
#define SEM_RESULT_EXISTS 4u       /* open with O_CREAT | O_EXCL of a name that exists */
#define SEM_RESULT_BAD_ARGUMENT 5u /* a buffer null or of the wrong length, a bad name, a value
                                      above the maximum, destroy of a named semaphore or close
                                      of an unnamed one */
#define SEM_RESULT_OVERFLOW 6u     /* post: the count is at its maximum */
#define SEM_RESULT_DESTROYED 7u    /* the semaphore was destroyed, or ended, while the caller
                                      waited */
#define SEM_RESULT_NO_SPACE 8u     /* the device holds as many semaphores as it can */
#define SEM_RESULT_INTERRUPTED 9u  /* the waiting thread was stopped (it never sees this) */
/* IntOpen's result word for every failure (the root task tests for -1 alone);
 * the reason, one of the codes above, goes into the optional fourth buffer. */
#define SEM_RESULT_OPEN_FAILED 0xFFFFFFFFu

NDK_END_DECLS

#endif
