// Time, timers and sleeps over the timer device "/dev/ndkTimer", and the
// POSIX-style calls built on them (common/nativedk/common/sleep.cpp, time.cpp).
#pragma once

#include <cstdint>

#include "common/nativedk/include/time.h"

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

// How long a timed wait may last: an interval from the moment of the call, as
// every timespec that the system takes. Every timed wait (condition waits,
// semaphores, nanosleep) takes its interval through here, where tv_nsec is
// checked once, and takes it in the unit of its own platform call.
class Deadline {
 public:
  // False, leaving *out as it was, for a tv_nsec outside 0 to 999,999,999.
  static bool of(const struct timespec& interval, Deadline* out);

  // For a platform event wait: microseconds, rounded up, computed in 64 bits
  // and saturated below the value that means "wait for ever".
  uint32_t wait_us() const;
  // Whole milliseconds, rounded down, in 64 bits.
  uint64_t milliseconds() const;
  uint32_t seconds() const { return seconds_; }
  uint32_t nanoseconds() const { return nanoseconds_; }

 private:
  uint32_t seconds_ = 0;
  uint32_t nanoseconds_ = 0;
};

}  // namespace ndk
