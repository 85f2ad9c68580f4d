// The root task's calendar against the host C library's, which this file sees
// with a 64-bit time_t (the build sets _TIME_BITS=64 for it alone): the first
// and the last second of days across the whole unsigned 32-bit range.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "root/calendar_check.h"
#include "harness/child.h"
#include "root/root_times.h"

static_assert(sizeof(::time_t) == 8, "the reference needs the host's 64-bit time_t");

namespace ndk {
namespace {

constexpr uint64_t SECONDS_PER_DAY = 86400;
constexpr uint64_t LAST_SECOND = 0xFFFFFFFFu;
// A stride that is prime to 7 and to the lengths of months and years, so that
// the days checked fall on every weekday and every day of the month.
constexpr uint64_t DAY_STRIDE = 11;

int compare_with_host(uint32_t seconds) {
  ndk::time_t ours_in = seconds;
  ndk::tm ours;
  if (ndk::localtime_r(&ours_in, &ours) != &ours) return 1;
  ::time_t host_in = static_cast<::time_t>(seconds);
  ::tm host;
  if (::gmtime_r(&host_in, &host) == nullptr) return 1;
  EXPECT_EQ(ours.tm_year, host.tm_year) << seconds;
  EXPECT_EQ(ours.tm_mon, host.tm_mon) << seconds;
  EXPECT_EQ(ours.tm_mday, host.tm_mday) << seconds;
  EXPECT_EQ(ours.tm_hour, host.tm_hour) << seconds;
  EXPECT_EQ(ours.tm_min, host.tm_min) << seconds;
  EXPECT_EQ(ours.tm_sec, host.tm_sec) << seconds;
  EXPECT_EQ(ours.tm_wday, host.tm_wday) << seconds;
  EXPECT_EQ(ours.tm_yday, host.tm_yday) << seconds;
  EXPECT_EQ(ours.tm_isdst, 0) << seconds;
  return ours.tm_year != host.tm_year || ours.tm_yday != host.tm_yday ||
                 ours.tm_mday != host.tm_mday || ours.tm_hour != host.tm_hour
             ? 1
             : 0;
}

TEST(CalendarReference, FirstAndLastSecondOfDaysAcrossTheUnsigned32BitRange) {
  harness::ChildResult r = harness::run_in_child([] {
    // Local time equals UTC: the device has none, so the conversion takes UTC.
    test::start_calendar_thread({.local_time_fails = true});
    const uint64_t last_day = LAST_SECOND / SECONDS_PER_DAY;
    int mismatches = 0;
    for (uint64_t day = 0; day <= last_day && mismatches < 10; day += DAY_STRIDE) {
      uint64_t first = day * SECONDS_PER_DAY;
      uint64_t last = first + SECONDS_PER_DAY - 1;
      mismatches += compare_with_host(static_cast<uint32_t>(first));
      if (last <= LAST_SECOND) mismatches += compare_with_host(static_cast<uint32_t>(last));
    }
    // The last day, whose end the 32-bit range cuts, and the last second.
    mismatches += compare_with_host(static_cast<uint32_t>(last_day * SECONDS_PER_DAY));
    mismatches += compare_with_host(static_cast<uint32_t>(LAST_SECOND));
    EXPECT_EQ(mismatches, 0);
  });
  EXPECT_EQ(r.end, harness::ChildResult::End::Returned);
}

}  // namespace
}  // namespace ndk
