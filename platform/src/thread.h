// Private to the platform library: platform threads, their stop (the POSIX
// layer's kill), their parking, and the wait on a condition variable that the
// other waits go through.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/sim/waits.h"
#include "platform/usyslib.h"

namespace usys::detail {

using Clock = sim::WaitClock;
using sim::Deadline;
using sim::deadline_after_ms;
using sim::deadline_after_us;
using sim::WaitEnd;

enum class ThreadState : uint8_t { Running, Stopped, Exited };

struct KeyValue {
  uint32_t generation;
  void* value;
};

// One per thread that makes platform calls, from its first call until it has
// ended and the sampler has reaped it. Its control block outlives it: blocks
// go back to a pool and are never freed, so that a late reader of a block
// reads a stale word, never freed memory.
struct PlatformThread {
  uint32_t tls[USYSLIB_TLS_SLOTS] = {};
  utcb_t* utcb = nullptr;
  pthread_t handle = 0;           // the POSIX layer's handle: never 0, never given out twice
  std::atomic<ThreadState> state{ThreadState::Running};
  std::stop_source stop;          // requested by pthread_kill
  // park()'s word: WAKE_NONE, WAKE_SLEEPING while in the kernel, WAKE_GIVEN once woken.
  std::atomic<uint32_t> wake_word{0};
  // Other threads that use the record without the registry's lock (a waker
  // between its lock and its wake, a killer): the reaper keeps it meanwhile.
  std::atomic<int> holds{0};
  int sync_depth = 0;             // sync sections held; only the thread itself changes it
  bool platform_created = false;  // started by the platform: ends by jumping to its start
  bool counted = false;           // counts as a thread of the simulated process
  std::jmp_buf end_jump;
  ::pthread_t host{};
  clockid_t cpu_clock{};
  bool has_cpu_clock = false;     // under the registry's lock
  void* (*start)(void*) = nullptr;
  std::atomic<bool> released{false};  // the creator lets the new thread run
  void* arg = nullptr;
  uint32_t uid = 0;
  uint32_t stack_size = 0;        // as asked; the host stack may be larger
  KeyValue keys[POSIX_MAX_KEYS] = {};
};

// The calling thread's record (the platform is linked into executables only,
// so the initial-exec model keeps this a plain load).
extern constinit thread_local PlatformThread* current_thread __attribute__((tls_model("initial-exec")));
// Adopts a host thread that the platform did not start, on its first call.
PlatformThread& adopt_current_thread();

inline PlatformThread& self() {
  PlatformThread* t = current_thread;
  return t != nullptr ? *t : adopt_current_thread();
}
// Null when the calling thread never made a platform call.
inline PlatformThread* self_if_known() { return current_thread; }

// The record of a thread of the POSIX layer that has not been reaped, held
// (holds) so that it stays until release_hold(); null when there is none.
PlatformThread* hold_thread(pthread_t handle);
inline void release_hold(PlatformThread* t) { t->holds.fetch_sub(1, std::memory_order_release); }

// Starts a platform thread, with the given storage slots written before it
// runs. counted threads keep the simulated process alive. Returns the handle,
// or 0 when the host cannot start a thread.
struct SlotValue {
  uint32_t slot;
  uint32_t value;
};
// The handle is also written to *handle_out (when given) before the thread runs.
// on_created (when given) runs on the calling thread once the new thread
// exists and before it runs; without it the new thread runs at once.
pthread_t spawn(void* (*start)(void*), void* arg, uint32_t stack_size, uint32_t uid, bool counted,
                std::initializer_list<SlotValue> slots = {}, pthread_t* handle_out = nullptr,
                const std::function<void()>& on_created = {});

// Waits until the target has stopped or exited; false when the caller itself
// was told to stop meanwhile. The caller holds the target.
bool wait_until_ended(PlatformThread& target);
// Threads that keep the simulated process alive, and a wait until none is left
// (false on time-out).
int live_counted_threads();
std::vector<uint32_t> live_counted_uids();
std::size_t thread_records();
// Whether the thread of that handle is parked in a wait now.
bool is_parked(pthread_t handle);
bool wait_for_no_threads(const Deadline& deadline);

// Ends the calling thread for good, in the given state: a thread the platform
// started returns to its start by a jump (no frame is unwound); any other
// thread parks for ever.
[[noreturn]] void end_current_thread(ThreadState how);

// True when the calling thread has been told to stop and holds no sync section.
inline bool must_stop(const PlatformThread& t) {
  return t.sync_depth == 0 && t.stop.stop_requested();
}

// Every entry point of the library: a stopped thread stops at the entry of its
// next call, and after a wait that the stop ended.
inline void stop_point() {
  PlatformThread& t = self();
  if (must_stop(t)) end_current_thread(ThreadState::Stopped);
}

// The calling thread's stop token for its waits: empty inside sync sections.
inline std::stop_token stop_token_of(const PlatformThread& t) {
  return t.sync_depth == 0 ? t.stop.get_token() : std::stop_token{};
}

// Waits on cv, with lock held, until ready() holds, the deadline passes, or the
// thread is told to stop (only outside sync sections). On Stopped the caller
// returns to its entry point, which then calls stop_point().
template <class Ready>
WaitEnd block(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
              const Deadline& deadline, Ready ready) {
  return sim::wait_until(lock, cv, stop_token_of(self()), deadline, ready);
}

// Parking: a thread waits for a wake-up of its own, given by the thread that
// changed what it waits for. The waiter prepares, lists itself where the
// waker finds it (under the waker's lock), releases that lock and parks; the
// waker holds the waiter under its lock and wakes it after releasing it. A
// waiter always looks again at what it waits for: a wake-up may be left from
// before, and a kill wakes it too.
constexpr uint32_t WAKE_NONE = 0;
constexpr uint32_t WAKE_SLEEPING = 1;
constexpr uint32_t WAKE_GIVEN = 2;

inline void prepare_park(PlatformThread& me) { me.wake_word.store(WAKE_NONE, std::memory_order_relaxed); }
// Until woken, the deadline, or (outside sync sections) the thread's stop.
WaitEnd park(PlatformThread& me, const Deadline& deadline);
// With the lock under which t is listed: keeps t's record for one wake().
inline PlatformThread* hold(PlatformThread& t) {
  t.holds.fetch_add(1, std::memory_order_relaxed);
  return &t;
}
// Wakes a held thread and drops the hold.
void wake(PlatformThread* t);

// Threads to wake once the lock they were listed under is released: held when
// added, woken by wake_all() or the destructor.
class WakeList {
 public:
  WakeList() = default;
  WakeList(const WakeList&) = delete;
  WakeList& operator=(const WakeList&) = delete;
  ~WakeList() { wake_all(); }

  void add(PlatformThread& t) {
    if (count_ < INLINE) {
      inline_[count_++] = hold(t);
    } else {
      more_.push_back(hold(t));
    }
  }
  void wake_all() {
    for (std::size_t i = 0; i < count_; ++i) wake(inline_[i]);
    for (PlatformThread* t : more_) wake(t);
    count_ = 0;
    more_.clear();
  }

 private:
  static constexpr std::size_t INLINE = 8;
  PlatformThread* inline_[INLINE];
  std::size_t count_ = 0;
  std::vector<PlatformThread*> more_;
};

// Runs the POSIX layer's key destructors for the calling thread.
void run_key_destructors(PlatformThread& t);

// Journals a platform library call (device PLATFORM_LIBRARY).
void journal_platform_call(uint32_t call, std::initializer_list<uint32_t> words, int32_t result);
// Applies a scripted fault to a platform library call; true with *result set
// when the call must fail.
bool scripted_platform_fault(uint32_t call, std::initializer_list<uint32_t> words, int32_t* result);
inline bool platform_fault(uint32_t call, std::initializer_list<uint32_t> words, int32_t* result) {
  return sim::faults_armed() && scripted_platform_fault(call, words, result);
}

}  // namespace usys::detail
