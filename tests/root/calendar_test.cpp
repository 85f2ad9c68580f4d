// The root task's calendar: localtime_r and localtime over the timer device's
// local time, on a thread of the simulated process (they have no slot of the
// u2r thunk table).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "root/calendar_check.h"
#include "harness/child.h"
#include "platform/sim/faults.h"
#include "inc/ndk.h"
#include "platform/sim/system.h"
#include "root/root_times.h"

namespace ndk {
namespace {

using harness::ChildResult;

// Checks the conversion of unsigned 32-bit seconds into calendar parts, and the time call that
// supplies such seconds. Each test runs its body in a child and first calls start_calendar_thread,
// since the calls need the device handles kept in thread-local slots. The parent then reads the
// child's log, which shows the low 32 bits of the milliseconds the conversion worked on. In this
// table a year counts from 1900, and the month, weekday and day of the year count from 0.
struct Expected {
  uint32_t time;
  int32_t year, mon, mday, hour, min, sec, wday, yday;
};

TEST(Calendar, ThePartsDatesWithoutALocalOffset) {
  // Static, so that the lambda can read it without a capture. The second row is 789 days of 86,400
  // seconds: 365 + 365 + 59, which is day 59 of 1972, 29 February. Its weekday is (4 + 789) % 7 =
  // 2, counted from the Thursday of the first row.
  static const std::vector<Expected> cases = {
      {0, 70, 0, 1, 0, 0, 0, 4, 0},
      {68169600, 72, 1, 29, 0, 0, 0, 2, 59},
      {94694400, 73, 0, 1, 0, 0, 0, 1, 0},
      {94694399, 72, 11, 31, 23, 59, 59, 0, 365},
      {951868800, 100, 2, 1, 0, 0, 0, 3, 60},     // 2000-03-01: 2000 is a leap year
      {4107542400u, 200, 2, 1, 0, 0, 0, 1, 59},   // 2100-03-01: 2100 is not
      {0xFFFFFFFFu, 206, 1, 7, 6, 28, 15, 0, 37},  // 2106-02-07 06:28:15
  };
  ChildResult r = harness::run_in_child([] {
    test::start_calendar_thread({.local_time_fails = true});
    for (const Expected& c : cases) {
      time_t t = c.time;
      struct tm out;
      // A part that the conversion leaves unwritten keeps this pattern and fails its comparison.
      std::memset(&out, 0x5A, sizeof out);
      ASSERT_EQ(localtime_r(&t, &out), &out);
      EXPECT_EQ(out.tm_year, c.year) << c.time;
      EXPECT_EQ(out.tm_mon, c.mon) << c.time;
      EXPECT_EQ(out.tm_mday, c.mday) << c.time;
      EXPECT_EQ(out.tm_hour, c.hour) << c.time;
      EXPECT_EQ(out.tm_min, c.min) << c.time;
      EXPECT_EQ(out.tm_sec, c.sec) << c.time;
      EXPECT_EQ(out.tm_wday, c.wday) << c.time;
      EXPECT_EQ(out.tm_yday, c.yday) << c.time;
      EXPECT_EQ(out.tm_isdst, 0) << c.time;
    }
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  std::vector<std::string> lines = test::calendar_lines(r);
  ASSERT_GE(lines.size(), 8u);
  // 68,169,600,000 ms keeps its low 32 bits: 3,745,090,560.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 8),
            (std::vector<std::string>{"localtime_r: time 3745090560.", "getlocaltime - RDAL call failed",
                                      "localtime_r: adjusted time 3745090560.",
                                      "localtime_r: TZ and DST offset 0."}));
  for (const sim::LogLine& line : r.logs()) {
    if (line.text().rfind("localtime_r", 0) == 0) {
      EXPECT_EQ(line.severity, 0u) << line.text();
    }
  }
}

TEST(Calendar, TheDevicesLocalTimeAndDaylightSaving) {
  ChildResult r = harness::run_in_child([] {
    // Two hours east of UTC in summer (daylight saving), one in winter.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // The C library takes up the changed TZ here, before the conversions ask for local time. An
    // offset in a TZ string counts westward, so CET-1 lies one hour east.
    tzset();
    test::start_calendar_thread({});
    time_t summer = 1719835200;  // 2024-07-01 12:00:00 UTC
    struct tm out = {};
    ASSERT_EQ(localtime_r(&summer, &out), &out);
    EXPECT_EQ(out.tm_hour, 14);
    EXPECT_EQ(out.tm_isdst, 1);
    time_t winter = 1704110400;  // 2024-01-01 12:00:00 UTC
    ASSERT_EQ(localtime_r(&winter, &out), &out);
    EXPECT_EQ(out.tm_hour, 13);
    EXPECT_EQ(out.tm_isdst, 0);
    EXPECT_EQ(out.tm_yday, 0);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  // The device answers here, so a conversion logs three lines, without the failure line of the
  // test above.
  std::vector<std::string> lines = test::calendar_lines(r);
  // 1,719,835,200,000 ms: low 32 bits 1,848,281,600; 7,200,000 ms later locally.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "localtime_r: time 1848281600.");
  EXPECT_EQ(lines[1], "localtime_r: adjusted time 1855481600.");
  EXPECT_EQ(lines[2], "localtime_r: TZ and DST offset 7200000.");
}

TEST(Calendar, LocaltimeFillsTheOneSharedRecordAndNullArgumentsWriteNothing) {
  ChildResult r = harness::run_in_child([] {
    test::start_calendar_thread({.local_time_fails = true});
    time_t first = 94694399, second = 0;
    struct tm* a = localtime(&first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tm_year, 72);
    struct tm* b = localtime(&second);
    EXPECT_EQ(a, b);  // the same record, now the second date
    EXPECT_EQ(a->tm_year, 70);
    EXPECT_EQ(localtime(nullptr), nullptr);
    // The null argument has left the shared record on the second date.
    EXPECT_EQ(b->tm_year, 70);
    struct tm out;
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(localtime_r(nullptr, &out), nullptr);
    EXPECT_EQ(localtime_r(&first, nullptr), nullptr);
    // All four bytes still hold the fill, so the refused call wrote nothing.
    EXPECT_EQ(out.tm_sec, 0x5A5A5A5A);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  EXPECT_EQ(test::calendar_lines(r).size(), 8u);  // two conversions of four lines, none for the null ones
}

TEST(Calendar, TimeGivesTheUtcSecondsAndWritesThemWhereAsked) {
  ChildResult r = harness::run_in_child([] {
    // The largest 32-bit second plus 999 ms: the fraction is dropped, not rounded up, which would
    // wrap the result to 0.
    test::start_calendar_thread({.fixed_utc_ms = 4294967295999ull});
    time_t where = 1;
    EXPECT_EQ(time(&where), 0xFFFFFFFFu);
    EXPECT_EQ(where, 0xFFFFFFFFu);
    sim::set_timer_config({.fixed_utc_ms = 1234567});
    EXPECT_EQ(time(nullptr), 1234u);
    sim::add_fault({NDKTIMER_DEVICE_NAME, NDKTIMER_FN_GET_UTC_TIME});
    where = 1;
    // A failure returns the same number as the last valid second above; only the untouched
    // variable tells the two apart.
    EXPECT_EQ(time(&where), 0xFFFFFFFFu);
    EXPECT_EQ(where, 1u);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
}

}  // namespace
}  // namespace ndk
