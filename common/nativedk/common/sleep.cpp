// sleep and usleep over nanosleep.
#include "root/root_err.h"
#include "root/root_times.h"

namespace ndk {
namespace {

constexpr uint32_t MICROSECONDS_PER_SECOND = 1000000;
constexpr uint32_t NANOSECONDS_PER_MICROSECOND = 1000;

}  // namespace

// The seconds not slept: what a cut sleep left in rem (a started second counts
// whole), or all of them when the sleep failed.
unsigned int sleep(unsigned int seconds) {
  if (seconds == 0) return 0;
  struct timespec request = {seconds, 0};
  struct timespec rest = {0, 0};
  if (nanosleep(&request, &rest) == 0) return 0;
  if (getlasterr() == ERR_SLEEP_CUT) return rest.tv_sec + (rest.tv_nsec != 0 ? 1 : 0);
  return seconds;
}

int usleep(useconds_t useconds) {
  if (useconds == 0) return 0;
  struct timespec request = {
      useconds / MICROSECONDS_PER_SECOND,
      static_cast<int32_t>((useconds % MICROSECONDS_PER_SECOND) * NANOSECONDS_PER_MICROSECOND)};
  return nanosleep(&request, nullptr) == 0 ? 0 : -1;
}

}  // namespace ndk
