/* Time types: POSIX-style seconds and intervals, and the system's 64-bit
 * millisecond clock and one-shot timer records. */
#ifndef NDK_TIME_H
#define NDK_TIME_H

#include <stddef.h>
#include <stdint.h>

#include "sys/types.h"

NDK_BEGIN_DECLS

/* Milliseconds since 1970-01-01, UTC or local time as the call says. */
typedef uint64_t Time_t;
/* Ticks or timer milliseconds. */
typedef uint32_t TimeInterval_t;

/* Every timespec that the system takes is an interval from the moment of the
 * call, never an absolute time. */
struct timespec {
  uint32_t tv_sec;
  int32_t tv_nsec;
};

struct timeval {
  time_t tv_sec;
  suseconds_t tv_usec;
};

struct tm {
  int32_t tm_sec;
  int32_t tm_min;
  int32_t tm_hour;
  int32_t tm_mday;
  int32_t tm_mon;
  int32_t tm_year;
  int32_t tm_wday;
  int32_t tm_yday;
  int32_t tm_isdst;
};

/* What was left of the timer that a new set_timer replaced. */
typedef struct ExistingTimer_t {
  TimeInterval_t remainingTime;
  uint32_t previousCookie;
} ExistingTimer_t;

NDK_STATIC_ASSERT(sizeof(Time_t) == 8, "Time_t is 64 bits");
NDK_STATIC_ASSERT(sizeof(struct timespec) == 8, "timespec is 8 bytes");
NDK_STATIC_ASSERT(offsetof(struct timespec, tv_nsec) == 4, "timespec.tv_nsec");
NDK_STATIC_ASSERT(sizeof(struct timeval) == 8, "timeval is 8 bytes");
NDK_STATIC_ASSERT(offsetof(struct timeval, tv_usec) == 4, "timeval.tv_usec");
NDK_STATIC_ASSERT(sizeof(struct tm) == 36, "tm is nine 32-bit words");
NDK_STATIC_ASSERT(offsetof(struct tm, tm_isdst) == 32, "tm.tm_isdst");
NDK_STATIC_ASSERT(sizeof(ExistingTimer_t) == 8, "ExistingTimer_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(ExistingTimer_t, previousCookie) == 4, "ExistingTimer_t.previousCookie");

NDK_END_DECLS

#endif
