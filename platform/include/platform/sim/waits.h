// How the simulated system side waits on behalf of a platform thread that
// called it: a device's wait ends when it is ready, when its deadline passes,
// or when the calling thread is told to stop (the POSIX layer's kill), so that
// no device call outlives a kill.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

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

}  // namespace sim
