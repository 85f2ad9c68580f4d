// Private to the timer device: the host's realtime clock and time zone, read
// with 64-bit seconds so that times past 2038 convert as well.
#pragma once

#include <cstdint>
#include <optional>

namespace sim::host_time {

// Milliseconds since 1970-01-01 UTC on the host's realtime clock.
uint64_t utc_now_ms();

struct LocalTime {
  uint64_t ms;  // local milliseconds since 1970-01-01
  bool daylight_saving;
};

// The host's local time (its TZ) for a UTC time; none when the host cannot
// convert it or the local time falls before 1970 or past the 64-bit range.
std::optional<LocalTime> local_from_utc(uint64_t utc_ms);

}  // namespace sim::host_time
