// How the simulated system side waits on behalf of a platform thread that
// called it: a device's wait ends when it is ready, when its deadline passes,
// or when the calling thread is told to stop (the POSIX layer's kill), so that
// no device call outlives a kill.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace sim {

using WaitClock = std::chrono::steady_clock;
// No value: no deadline.
using Deadline = std::optional<WaitClock::time_point>;

Deadline deadline_after_us(uint64_t microseconds);
Deadline deadline_after_ms(uint64_t milliseconds);

enum class WaitEnd : uint8_t { Ready, TimedOut, Stopped };

// The calling thread's stop, as its waits see it: requested by the POSIX
// layer's kill, and empty while the thread holds a sync section, where it
// never stops.
std::stop_token caller_stop_token();
// Whether the calling thread has been told to stop and holds no sync section.
bool caller_must_stop();

// Waits on cv, with lock held, until ready() holds, the deadline passes, or
// the token's stop is requested.
template <class Ready>
WaitEnd wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                   std::stop_token token, const Deadline& deadline, Ready ready) {
  bool done = deadline ? cv.wait_until(lock, token, *deadline, ready) : cv.wait(lock, token, ready);
  if (done) return WaitEnd::Ready;
  if (token.stop_requested()) return WaitEnd::Stopped;
  return WaitEnd::TimedOut;
}

// The same for the calling thread's own stop. On Stopped the device returns,
// and the platform stops the thread at the end of its call.
template <class Ready>
WaitEnd block(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
              const Deadline& deadline, Ready ready) {
  return wait_until(lock, cv, caller_stop_token(), deadline, ready);
}

// Parking, for a device that wakes its waiting threads one by one: a waiter
// takes prepare_sleep() and lists what it gets under the device's lock (with
// whatever tells it that it was woken), releases the lock and sleeps; a waker
// takes it off the list under that lock and hands it to a Wakeups, which
// wakes it once the lock is released. A waiter looks again at what it waits
// for after every sleep: a wake-up may be left from before, and a kill wakes
// it too.
struct Sleeper;  // the platform's record of a thread, as a device lists it

// The calling thread, with any wake-up left from before forgotten.
Sleeper* prepare_sleep();
// Sleeps until a wake-up, the deadline, or the calling thread's stop.
WaitEnd sleep_until_woken(const Deadline& deadline);

// Threads to wake: added with the device's lock held, woken when it is
// destroyed, which must be after the lock is released (declare it first).
class Wakeups {
 public:
  Wakeups() = default;
  Wakeups(const Wakeups&) = delete;
  Wakeups& operator=(const Wakeups&) = delete;
  ~Wakeups();
  void add(Sleeper* sleeper);

 private:
  static constexpr std::size_t INLINE = 4;
  Sleeper* inline_[INLINE];
  std::size_t count_ = 0;
  std::vector<Sleeper*> more_;
};

}  // namespace sim
