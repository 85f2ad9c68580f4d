// The device's waits: short slices of host poll, ended by the platform's kill.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/sim/fs.h"
#include "platform/sim/fs_internal.h"
#include "platform/sim/waits.h"

namespace sim {
namespace {

std::atomic<int> waiting_calls{0};

// How long one wait lasts at most before it looks for a stop request.
constexpr int SLICE_MS = 10;

bool stop_requested() { return caller_must_stop(); }

}  // namespace

int fs_waiting_calls() { return waiting_calls.load(); }

namespace vfs {

WaitingCall::WaitingCall() { waiting_calls.fetch_add(1); }
WaitingCall::~WaitingCall() { waiting_calls.fetch_sub(1); }

WaitEnd wait_ready(std::vector<pollfd>& fds, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const bool limited = timeout_ms >= 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  for (;;) {
    int slice = SLICE_MS;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      slice = static_cast<int>(std::clamp<decltype(left)>(left, 0, SLICE_MS));
    }
    int n = ::poll(fds.data(), fds.size(), slice);
    if (n > 0) return WaitEnd::Ready;
    if (n < 0 && errno != EINTR) return WaitEnd::Ready;  // the caller's next call reports it
    if (stop_requested()) return WaitEnd::Stopped;
    if (limited && Clock::now() >= deadline) return WaitEnd::TimedOut;
  }
}

bool pause_slice() {
  std::vector<pollfd> none;
  return wait_ready(none, SLICE_MS) == WaitEnd::TimedOut;
}

ssize_t write_without_sigpipe(int fd, const void* data, size_t length) {
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t n = ::write(fd, data, length);
  int error = errno;
  if (n < 0 && error == EPIPE && !already_pending) {
    // The host sent SIGPIPE to this thread; take it back before unblocking.
    const struct timespec no_wait = {0, 0};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace vfs
}  // namespace sim
