// The host's clock and time zone with 64-bit time_t. This file includes no
// C++ library header that uses time_t, so its wider time_t meets no other
// translation unit's.
#define _FILE_OFFSET_BITS 64
#define _TIME_BITS 64

#include "platform/sim/host_time.h"

#include <time.h>

namespace sim::host_time {

static_assert(sizeof(time_t) == 8, "the host's time is read with 64-bit seconds");

uint64_t utc_now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

std::optional<LocalTime> local_from_utc(uint64_t utc_ms) {
  time_t seconds = static_cast<time_t>(utc_ms / 1000);  // below 2^54: always fits
  tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  int64_t offset_ms = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  if (offset_ms < 0 && utc_ms < static_cast<uint64_t>(-offset_ms)) return std::nullopt;
  if (offset_ms > 0 && utc_ms > UINT64_MAX - static_cast<uint64_t>(offset_ms)) return std::nullopt;
  return LocalTime{utc_ms + static_cast<uint64_t>(offset_ms), local.tm_isdst > 0};
}

}  // namespace sim::host_time
