// Seconds and the calendar: gettimeofday, time, localtime and localtime_r, with
// the root task's own conversion of seconds since 1970 to a calendar date.
#include <cstring>

#include "root/root_log.h"
#include "root/root_times.h"

namespace ndk {
namespace {

constexpr uint64_t MILLISECONDS_PER_SECOND = 1000;
constexpr uint32_t MICROSECONDS_PER_MILLISECOND = 1000;
constexpr uint64_t SECONDS_PER_DAY = 86400;
constexpr uint64_t SECONDS_PER_HOUR = 3600;
constexpr uint64_t SECONDS_PER_MINUTE = 60;
constexpr int32_t EPOCH_YEAR = 1970;
constexpr int32_t TM_YEAR_BASE = 1900;
constexpr int32_t EPOCH_WEEKDAY = 4;  // 1970-01-01 was a Thursday
// Leap years from year 1 up to 1969.
constexpr int32_t LEAP_YEARS_BEFORE_EPOCH = 477;
constexpr int32_t MONTHS = 12;

constexpr int32_t DAYS_IN_YEAR[2] = {365, 366};
// Row 1 is for leap years.
constexpr int32_t days_in_month[2][MONTHS] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// What localtime returns: one record for the whole process.
struct tm buffer;

// Leap years from 1970 up to and including year.
int32_t leap_years_since_epoch(int32_t year) {
  if (year < EPOCH_YEAR) return 0;
  return year / 4 - year / 100 + year / 400 - LEAP_YEARS_BEFORE_EPOCH;
}

}  // namespace

int isleapyear(int32_t year) {
  if (year % 400 == 0) return 1;
  if (year % 100 == 0) return 0;
  return year % 4 == 0 ? 1 : 0;
}

int gettimeofday(struct timeval* tp, void*) {
  if (tp == nullptr) return -1;
  Time_t utc = 0;
  if (getutctime(&utc) < 0) return -1;
  tp->tv_sec = static_cast<time_t>(utc / MILLISECONDS_PER_SECOND);
  tp->tv_usec =
      static_cast<suseconds_t>(utc % MILLISECONDS_PER_SECOND * MICROSECONDS_PER_MILLISECOND);
  return 0;
}

time_t time(time_t* tloc) {
  Time_t utc = 0;
  if (getutctime(&utc) < 0) return static_cast<time_t>(-1);
  time_t seconds = static_cast<time_t>(utc / MILLISECONDS_PER_SECOND);
  if (tloc != nullptr) *tloc = seconds;
  return seconds;
}

struct tm* localtime(const time_t* time) {
  if (time == nullptr) return nullptr;
  std::memset(&buffer, 0, sizeof buffer);
  return localtime_r(time, &buffer);
}

struct tm* localtime_r(const time_t* time, struct tm* tm) {
  if (time == nullptr || tm == nullptr) return nullptr;
  Time_t utc = static_cast<Time_t>(*time) * MILLISECONDS_PER_SECOND;
  log_printf(0, "localtime_r: time %u.", static_cast<uint32_t>(utc));
  Time_t local = 0;
  int isdst = 0;
  if (getlocaltime(&utc, &local, &isdst) == -1) local = utc;
  log_printf(0, "localtime_r: adjusted time %u.", static_cast<uint32_t>(local));
  log_printf(0, "localtime_r: TZ and DST offset %u.", static_cast<uint32_t>(local - utc));

  uint64_t secs = local / MILLISECONDS_PER_SECOND;
  int32_t days = static_cast<int32_t>(static_cast<uint32_t>(secs / SECONDS_PER_DAY));
  // The year from 365-day years can only be one too late: the leap days of
  // every 32-bit time add up to far less than a year.
  int32_t years = days / DAYS_IN_YEAR[0];
  int32_t year = EPOCH_YEAR + years;
  int32_t yday = days - DAYS_IN_YEAR[0] * years - leap_years_since_epoch(year - 1);
  if (yday < 0) {
    --year;
    yday += DAYS_IN_YEAR[isleapyear(year)];
  }

  tm->tm_yday = yday;
  tm->tm_mon = 0;
  const int32_t* month_lengths = days_in_month[isleapyear(year)];
  for (int32_t rest = yday; rest >= 0 && tm->tm_mon < MONTHS; ++tm->tm_mon) {
    if (rest < month_lengths[tm->tm_mon]) {
      tm->tm_mday = rest + 1;
      break;
    }
    rest -= month_lengths[tm->tm_mon];
  }
  tm->tm_sec = static_cast<int32_t>(secs % SECONDS_PER_MINUTE);
  tm->tm_min = static_cast<int32_t>(secs % SECONDS_PER_HOUR / SECONDS_PER_MINUTE);
  tm->tm_hour = static_cast<int32_t>(secs % SECONDS_PER_DAY / SECONDS_PER_HOUR);
  tm->tm_year = year - TM_YEAR_BASE;
  tm->tm_wday = (days + EPOCH_WEEKDAY) % 7;
  tm->tm_isdst = isdst != 0 ? 1 : 0;
  return tm;
}

}  // namespace ndk
