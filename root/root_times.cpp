/*
 * Turns time requests into timer device calls over one handle per thread, which getTimerHandle
 * takes from a storage slot or opens when the slot is empty. The calls that check pointer
 * arguments get the handle first, so a thread without a timer fails before a null pointer is
 * noticed. Some failures set the last error and others only write a log line or return a value.
 * Deadline checks a timespec once and then converts it, and nanosleep builds its millisecond count
 * from the checked parts.
 */
#include "root/root_times.h"

#include "inc/DDINDKTimer.h"
#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root_err.h"
#include "root/root_log.h"

namespace ndk {
namespace {

constexpr uint32_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr uint32_t NANOSECONDS_PER_MILLISECOND = 1000000;
constexpr uint32_t NANOSECONDS_PER_MICROSECOND = 1000;
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;
constexpr uint32_t MILLISECONDS_PER_SECOND = 1000;
// A longer sleep is cut to this many seconds, the rest reported in rem.
constexpr uint32_t LONGEST_SLEEP_SECONDS = 1000000;
// The longest finite platform wait: one below SYSLIB_WAIT_FOREVER.
constexpr uint64_t LONGEST_WAIT_US = usys::SYSLIB_WAIT_FOREVER - 1;

// The timer device's query functions: a word 0 in, the answer in a result word.
bool query(int32_t handle, uint32_t function, uint32_t* answer) {
  return usys::usys_call_fcn_2(function, handle, 0, answer) == 0;
}

void sleep_on_timer(uint32_t function, uint32_t milliseconds) {
  // Failures here are only logged, so the caller goes on without having slept and is not told.
  int32_t handle = getTimerHandle();
  if (handle == -1) {
    log_print(1, "Failed to open timer");
    return;
  }
  uint32_t result = 0;
  if (usys::usys_call_fcn_2(function, handle, milliseconds, &result) != 0) {
    log_print(1, "Failed to sleep");
  }
}

// The fast-tick queries: 0 without a handle or when the device fails.
uint32_t fast_query(uint32_t function, const char* failure) {
  int32_t handle = getTimerHandle();
  if (handle == -1) return 0;
  uint32_t answer = 0;
  if (!query(handle, function, &answer)) {
    log_print(1, failure);
    return 0;
  }
  return answer;
}

}  // namespace

int32_t getTimerHandle() {
  // A slot value of 0 counts as no handle; any other value is returned as it stands.
  uint32_t current = usys::USYSLIB_TlsGet(IDX_THREAD_TIMER_FD);
  if (current != 0) return static_cast<int32_t>(current);
  log_print(1, "Timer handle should have already been created.");
  // Each step of the chain runs only when those before it succeeded. A text left in failure means
  // that one of them did not, and they share one exit with the device error and -1.
  const char* failure = nullptr;
  int32_t handle = usys::USYSLIB_open(NDKTIMER_DEVICE_NAME, 0, 0);
  if (handle == usys::USYSLIB_BAD_HANDLE) {
    failure = "Failed to open timer";
  } else if (usys::USYSLIB_TlsSet(IDX_THREAD_TIMER_FD, static_cast<uint32_t>(handle)) != 0) {
    // A handle that no slot keeps could not be found again, and the next call would open another,
    // so it is closed here.
    usys::USYSLIB_close(handle);
    failure = "Failed set timer handle in TLS";
  } else if (usys::usys_call_fcn_0(NDKTIMER_FN_CONFIGURE, handle,
                                   usys::USYSLIB_TlsGet(IDX_THREAD_SELF_ID)) != 0) {
    failure = "Failed configure timer";  // the handle stays stored: not configured again
  }
  if (failure != nullptr) {
    setlasterr(ERR_DEVICE);
    log_print(1, failure);
    return -1;
  }
  return handle;
}

void ndk_sleep(uint32_t milliseconds) { sleep_on_timer(NDKTIMER_FN_MILLI_SLEEP, milliseconds); }

void ndk_sleep_noncritical(uint32_t milliseconds) {
  sleep_on_timer(NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL, milliseconds);
}

int set_timer(TimeInterval_t msec, uint32_t cookie, ExistingTimer_t* prev) {
  int32_t handle = getTimerHandle();
  if (handle == -1) return -1;
  timerInfo_t info = {msec, cookie};
  // A null prev goes with an output size of 0, so the device is given no room to write to.
  if (usys::usys_call_fcn_8(NDKTIMER_FN_SET, handle, &info, sizeof info, prev,
                            prev != nullptr ? sizeof *prev : 0) != 0) {
    log_print(1, "set_timer - RDAL call failed");
    return -1;
  }
  return 0;
}

TimeInterval_t getticks(void) {
  // Failure gives all ones here, while the fast-tick calls and gettickspersecond give 0.
  constexpr TimeInterval_t NO_TICKS = 0xFFFFFFFFu;
  int32_t handle = getTimerHandle();
  if (handle == -1) {
    log_print(1, "Error calling getticks DAL");
    return NO_TICKS;
  }
  uint32_t ticks = 0;
  if (!query(handle, NDKTIMER_FN_GET_TICKS, &ticks)) {
    setlasterr(ERR_DEVICE);
    log_print(1, "Error calling getticks DAL");
    return NO_TICKS;
  }
  return ticks;
}

TimeInterval_t gettickspersecond(void) {
  int32_t handle = getTimerHandle();
  if (handle == -1) {
    log_print(0, "Error calling gettickspersecond");
    return 0;
  }
  uint32_t rate = 0;
  if (!query(handle, NDKTIMER_FN_GET_TICKS_PER_SECOND, &rate)) {
    log_print(0, "gettickspersecond - RDAL call failed");
    return 0;
  }
  return rate;
}

uint32_t getfastticks(void) {
  return fast_query(NDKTIMER_FN_GET_FAST_TICKS, "getfastticks - RDAL call failed");
}

uint32_t getfasttickspersecond(void) {
  return fast_query(NDKTIMER_FN_GET_FAST_TICKS_PER_SECOND,
                    "getfasttickspersecond - RDAL call failed");
}

int getutctime(Time_t* utc) {
  int32_t handle = getTimerHandle();
  if (handle == -1) return -1;
  if (utc == nullptr) {
    setlasterr(ERR_MISSING_ARGUMENT);
    log_print(1, "getutctime Null utc pointer");
    return -1;
  }
  if (usys::usys_call_fcn_9(NDKTIMER_FN_GET_UTC_TIME, handle, utc, sizeof *utc) != 0) {
    setlasterr(ERR_DEVICE);
    log_print(1, "Error calling getutctime DAL");
    return -1;
  }
  return 0;
}

int getlocaltime(const Time_t* base, Time_t* localtime, int* isdst) {
  int32_t handle = getTimerHandle();
  if (handle == -1) {
    setlasterr(ERR_MISSING_ARGUMENT);
    return -1;
  }
  if (base == nullptr || localtime == nullptr || isdst == nullptr) {
    setlasterr(ERR_INVALID);
    return -1;
  }
  // isdst is passed as the call's result word, so the device's answer lands in it directly.
  if (usys::usys_call_fcn_7(NDKTIMER_FN_GET_LOCAL_TIME, handle, const_cast<Time_t*>(base),
                            sizeof *base, localtime, sizeof *localtime,
                            reinterpret_cast<uint32_t*>(isdst)) != 0) {
    log_print(1, "getlocaltime - RDAL call failed");
    return -1;
  }
  return 0;
}

// The sleep lasts the interval rounded down to whole milliseconds, plus one.
int nanosleep(const struct timespec* req, struct timespec* rem) {
  int32_t handle = getTimerHandle();
  if (handle == -1) return -1;
  if (req == nullptr) {
    setlasterr(ERR_MISSING_ARGUMENT);
    log_print(1, "nanosleep - null request");
    return -1;
  }
  Deadline interval;
  if (!Deadline::of(*req, &interval)) {
    setlasterr(ERR_INVALID);
    log_print(1, "nanosleep - nano seconds are 1 second or greater");
    return -1;
  }
  // The added millisecond makes up for the rounding down: 2,500,000 ns gives 2 + 1 = 3 ms, and an
  // interval of 0 still sleeps 1 ms.
  uint32_t milliseconds = interval.nanoseconds() / NANOSECONDS_PER_MILLISECOND + 1;
  bool cut = interval.seconds() >= LONGEST_SLEEP_SECONDS;
  // The limit keeps the count within 32 bits: 1,000,000 s is 1,000,000,000 ms, while 4,294,968 s
  // would wrap. A request of 1,000,005 s sleeps 1,000,000 s and leaves 5 s in rem. The nanoseconds
  // there are 0 because the fraction is already part of this sleep. rem is written before the
  // device call, so it is set even when that call fails.
  if (cut) {
    milliseconds += LONGEST_SLEEP_SECONDS * MILLISECONDS_PER_SECOND;
    if (rem != nullptr) *rem = {interval.seconds() - LONGEST_SLEEP_SECONDS, 0};
  } else {
    milliseconds += interval.seconds() * MILLISECONDS_PER_SECOND;
  }
  uint32_t result = 0;
  if (usys::usys_call_fcn_2(NDKTIMER_FN_MILLI_SLEEP, handle, milliseconds, &result) != 0) {
    setlasterr(ERR_DEVICE);
    log_print(1, "nanosleep - RDAL call failed");
    return -1;
  }
  // The cut sleep did run to its end; the error tells the caller that the seconds in rem are still
  // to be slept.
  if (cut) {
    setlasterr(ERR_SLEEP_CUT);
    return -1;
  }
  return 0;
}

bool Deadline::of(const struct timespec& interval, Deadline* out) {
  if (interval.tv_nsec < 0 || interval.tv_nsec >= static_cast<int32_t>(NANOSECONDS_PER_SECOND)) {
    return false;
  }
  out->seconds_ = interval.tv_sec;
  out->nanoseconds_ = static_cast<uint32_t>(interval.tv_nsec);
  return true;
}

uint32_t Deadline::wait_us() const {
  // Rounding up keeps a wait from ending early: 1,000 ns gives 1 us and 1,001 ns gives 2. The
  // 64-bit constant widens the product, so 5,000 s becomes 5,000,000,000 us and is then cut to the
  // longest wait instead of wrapping in the cast.
  uint64_t us = seconds_ * MICROSECONDS_PER_SECOND +
                (nanoseconds_ + NANOSECONDS_PER_MICROSECOND - 1) / NANOSECONDS_PER_MICROSECOND;
  return static_cast<uint32_t>(us < LONGEST_WAIT_US ? us : LONGEST_WAIT_US);
}

uint64_t Deadline::milliseconds() const {
  // seconds_ is widened before the product, which would wrap in 32 bits from 4,294,968 s on. 1 s
  // and 999,999,999 ns give 1,999.
  return uint64_t{seconds_} * MILLISECONDS_PER_SECOND + nanoseconds_ / NANOSECONDS_PER_MILLISECOND;
}

}  // namespace ndk
