// Time, timers and sleeps over the timer device "/dev/ndkTimer", and the
// POSIX-style calls built on them (common/nativedk/common/sleep.cpp, time.cpp).
#pragma once

#include <cstdint>

#include "../common/nativedk/include/time.h"

namespace ndk {

// The calling thread's timer device handle, reopened when the thread has none;
// -1 (last error 58) when it cannot be had.
int32_t getTimerHandle();
void ndk_sleep(uint32_t milliseconds);
void ndk_sleep_noncritical(uint32_t milliseconds);

int set_timer(TimeInterval_t msec, uint32_t cookie, ExistingTimer_t* prev);
TimeInterval_t getticks(void);
TimeInterval_t gettickspersecond(void);
int getutctime(Time_t* utc);
int nanosleep(const struct timespec* req, struct timespec* rem);
uint32_t getfastticks(void);
uint32_t getfasttickspersecond(void);
int getlocaltime(const Time_t* base, Time_t* localtime, int* isdst);

unsigned int sleep(unsigned int seconds);
int usleep(useconds_t useconds);
int gettimeofday(struct timeval* tp, void* rp);
time_t time(time_t* tloc);
struct tm* localtime(const time_t* time);
struct tm* localtime_r(const time_t* time, struct tm* tm);
int isleapyear(int32_t year);

// Intervals that the root task takes as a timespec: valid while tv_nsec is
// within 0 to 999,999,999.
inline bool valid_interval(const struct timespec& interval) {
  return interval.tv_nsec >= 0 && interval.tv_nsec <= 999999999;
}
// A valid interval as the platform wait's time-out: microseconds, rounded up,
// computed in 64 bits and saturated below the value that means "wait for ever".
uint32_t interval_to_wait_us(const struct timespec& interval);

}  // namespace ndk
