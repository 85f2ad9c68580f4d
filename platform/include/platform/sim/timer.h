// The simulated timer device "/dev/ndkTimer" (its functions and records:
// inc/DDINDKTimer.h). Clocks come from the host: UTC from its realtime clock,
// local time from its time zone (TZ), ticks from its monotonic clock; sleeps
// really sleep unless a test makes them instant. One host thread of the device
// posts the messages of expired timers.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

// The knobs that tests turn.
struct TimerConfig {
  // When set, GetUTCTime answers this many milliseconds since 1970 and the
  // clock stands still there; otherwise it reads the host's realtime clock.
  std::optional<uint64_t> fixed_utc_ms;
  // GetLocalTime fails (NDKTIMER_ERR_NO_LOCAL_TIME) and fills nothing.
  bool local_time_fails = false;
  // MilliSleep answers at once with success.
  bool instant_sleeps = false;
  // MilliSleepNonCritical (the profiling thread's sleep) answers at once.
  bool instant_noncritical_sleeps = false;
};

// Registers the device, replacing one installed before.
void install_timer(const TimerConfig& config = {});
// Changes the knobs of the installed device while the process runs.
void set_timer_config(const TimerConfig& config);

struct TimerStats {
  uint32_t posted = 0;   // expiry messages written to their queue
  uint32_t dropped = 0;  // expiries whose queue was full or did not exist
};
TimerStats timer_stats();

// Waits until no timer is pending and the device's expiry thread has ended;
// false on time-out.
bool wait_timer_idle(int timeout_ms);

// Threads sleeping in MilliSleep or MilliSleepNonCritical now (for
// hand-shakes in tests).
int timer_sleepers();

}  // namespace sim
