/* The timer device "/dev/ndkTimer": its functions, records, results and the
 * message that an expired timer posts.
 *
 * Every thread has its own handle, configured with its task id. A handle holds
 * at most one one-shot timer; when it expires the device posts one 28-byte
 * message_t (common/inc_pub/message.h) to the queue whose id is the configured
 * task id (among the process's own queues, not the global ones):
 *   Device  DEVICE_TIMER (4)
 *   Event   MSG_PROCESS_TIMER (3, inc/ndk.h)
 *   SubMsg  the timer's cookie
 *   Data[0] the interval that the timer was set with, in milliseconds
 *   Length, DataItem and Data[1] are 0.
 * A message that finds the queue full, or no such queue, is dropped: the
 * device never waits for room. Closing a handle cancels its timer. */
#ifndef NDK_DDINDKTIMER_H
#define NDK_DDINDKTIMER_H

#include <stddef.h>
#include <stdint.h>

#include "common/nativedk/include/time.h"

NDK_BEGIN_DECLS

#define NDKTIMER_DEVICE_NAME "/dev/ndkTimer"

/* Functions 0 to 8 are the common device functions. Each line gives the call
 * shape (usys_call_fcn_N) and what travels:
 *   CONFIGURE                0: word = task id
 *   SET                      8: timerInfo_t in (8); ExistingTimer_t out (8, or null and 0)
 *   CLEAR                    0: word 0; cancels the handle's timer
 *   GET_UTC_TIME             9: Time_t out (8)
 *   GET_LOCAL_TIME           7: UTC Time_t in (8); local Time_t out (8);
 *                               result = 1 during daylight saving, else 0
 *   GET_TICKS ...            2: word 0; result = the count or the rate
 *   MILLI_SLEEP ...          2: word = milliseconds; result = 0 */
enum {
  NDKTIMER_FN_CONFIGURE = 9,
  NDKTIMER_FN_SET = 10,
  NDKTIMER_FN_CLEAR = 11,
  NDKTIMER_FN_GET_UTC_TIME = 12,
  NDKTIMER_FN_GET_LOCAL_TIME = 13,
  NDKTIMER_FN_GET_TICKS = 14,
  NDKTIMER_FN_GET_TICKS_PER_SECOND = 15,
  NDKTIMER_FN_MILLI_SLEEP = 16,
  NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL = 17,
  NDKTIMER_FN_GET_FAST_TICKS = 18,
  NDKTIMER_FN_GET_FAST_TICKS_PER_SECOND = 19
};

/* The device's own results; a call that succeeds returns 0. */
enum {
  NDKTIMER_OK = 0,
  NDKTIMER_ERR_BAD_ARGUMENT = 1,   /* a missing buffer or result word, a wrong length */
  NDKTIMER_ERR_NOT_CONFIGURED = 2, /* Set on a handle that was never configured */
  NDKTIMER_ERR_NO_LOCAL_TIME = 3,  /* no local time for that UTC time */
  NDKTIMER_ERR_CLOSED = 4          /* the handle was closed while the call ran */
};

/* Ticks count milliseconds and fast ticks microseconds of the monotonic clock,
 * both from 0 when the device starts, as 32-bit counts that wrap. */
#define NDKTIMER_TICKS_PER_SECOND 1000u
#define NDKTIMER_FAST_TICKS_PER_SECOND 1000000u

/* Set's request. A time of 0 cancels the running timer and sets none. */
typedef struct timerInfo_t {
  TimeInterval_t time; /* milliseconds from the call */
  uint32_t cookie;     /* the caller's value, returned in the message */
} timerInfo_t;

/* ExistingTimer_t (common/nativedk/include/time.h) is what Set fills with the
 * timer that it replaced: the milliseconds that were left (rounded up) and its
 * cookie, or {0, 0} when none was running. A timer that was due but not yet
 * posted reads {0, its cookie} and is not posted any more. */

NDK_STATIC_ASSERT(sizeof(timerInfo_t) == 8, "timerInfo_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(timerInfo_t, time) == 0, "timerInfo_t.time");
NDK_STATIC_ASSERT(offsetof(timerInfo_t, cookie) == 4, "timerInfo_t.cookie");
NDK_STATIC_ASSERT(sizeof(ExistingTimer_t) == 8, "ExistingTimer_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(ExistingTimer_t, remainingTime) == 0, "ExistingTimer_t.remainingTime");
NDK_STATIC_ASSERT(offsetof(ExistingTimer_t, previousCookie) == 4, "ExistingTimer_t.previousCookie");
NDK_STATIC_ASSERT(sizeof(Time_t) == 8, "Time_t is 64 bits");
NDK_STATIC_ASSERT(sizeof(TimeInterval_t) == 4, "TimeInterval_t is 32 bits");

NDK_END_DECLS

#endif
