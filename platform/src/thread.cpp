#include "platform/src/thread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

namespace usys::detail {
namespace {

// Host stacks are at least this big, whatever the thread asked for: the
// sanitizers and the host's own calls need room that the device never would.
constexpr uint32_t MIN_HOST_STACK = 512 * 1024;
constexpr auto SAMPLER_PERIOD = std::chrono::milliseconds(10);

struct Registry {
  std::mutex lock;
  std::condition_variable_any ended;  // a thread stopped or exited, for end_waiters
  int end_waiters = 0;
  std::condition_variable emptied;    // live_counted reached 0
  std::vector<PlatformThread*> threads;  // every record not reaped yet
  std::vector<utcb_t*> free_blocks;      // control blocks of reaped records
  pthread_t next_handle = 1;
  int live_counted = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the process
  return *r;
}

// Marks an adopted host thread's record as ended when the host thread ends.
struct AdoptedThreadEnd {
  PlatformThread* record = nullptr;
  ~AdoptedThreadEnd() {
    if (record == nullptr) return;
    current_thread = nullptr;
    std::lock_guard<std::mutex> g(registry().lock);
    record->has_cpu_clock = false;
    record->state.store(ThreadState::Exited);
  }
};
thread_local AdoptedThreadEnd adopted_end;

PlatformThread* register_thread(uint32_t uid, bool counted) {
  auto* t = new PlatformThread;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.free_blocks.empty()) {
    t->utcb = new utcb_t{};
  } else {
    t->utcb = r.free_blocks.back();
    r.free_blocks.pop_back();
    *t->utcb = {};
  }
  r.threads.push_back(t);
  t->handle = r.next_handle++;
  t->utcb->words[UTCB_MY_GLOBAL_ID] = (t->handle << 14) | 1;  // unique, never 0
  t->uid = uid;
  t->counted = counted;
  if (counted) ++r.live_counted;
  return t;
}

void bind_host_thread(PlatformThread* t) {
  current_thread = t;
  t->host = ::pthread_self();
  clockid_t clock;
  bool has_clock = ::pthread_getcpuclockid(t->host, &clock) == 0;
  std::lock_guard<std::mutex> g(registry().lock);
  t->cpu_clock = clock;
  t->has_cpu_clock = has_clock;
}

bool cpu_milliseconds(clockid_t clock, uint32_t* ms) {
  timespec ts{};
  if (::clock_gettime(clock, &ts) != 0) return false;
  *ms = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000);
  return true;
}

// Every period: reads each running thread's CPU time into its control block,
// so that another thread can read the tick count as plain memory; and frees
// the records of threads that have ended and that nobody holds. It is the one
// reaper, and it recycles the blocks of what it reaped only after its reads,
// so that it never writes a block that a new thread has taken.
void sampler_loop() {
  Registry& r = registry();
  struct Sample {
    clockid_t clock;
    uint32_t* ticks;
  };
  std::vector<Sample> samples;
  std::vector<PlatformThread*> reaped;
  for (;;) {
    std::this_thread::sleep_for(SAMPLER_PERIOD);
    samples.clear();
    reaped.clear();
    {
      std::lock_guard<std::mutex> g(r.lock);
      auto ended = [&](PlatformThread* t) {
        if (t->state.load() == ThreadState::Running) {
          if (t->has_cpu_clock) samples.push_back({t->cpu_clock, &t->utcb->words[UTCB_PROFILING_TICKS]});
          return false;
        }
        if (t->holds.load(std::memory_order_acquire) != 0) return false;
        reaped.push_back(t);
        return true;
      };
      std::erase_if(r.threads, ended);
    }
    for (const Sample& s : samples) {
      uint32_t ms;
      if (cpu_milliseconds(s.clock, &ms)) __atomic_store_n(s.ticks, ms, __ATOMIC_RELAXED);
    }
    if (reaped.empty()) continue;
    std::lock_guard<std::mutex> g(r.lock);
    for (PlatformThread* t : reaped) {
      r.free_blocks.push_back(t->utcb);
      delete t;
    }
  }
}

// A forked child has no sampler until its first spawn starts its own.
std::atomic<bool> sampler_started{false};

void ensure_sampler() {
  if (sampler_started.load(std::memory_order_acquire)) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (sampler_started.load()) return;
  static bool forks_watched = [] {
    return ::pthread_atfork(nullptr, nullptr, [] { sampler_started.store(false); }) == 0;
  }();
  (void)forks_watched;
  std::thread(sampler_loop).detach();
  sampler_started.store(true, std::memory_order_release);
}

void finish_thread(PlatformThread* t, ThreadState how) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  t->has_cpu_clock = false;
  t->state.store(how);
  if (t->counted && --r.live_counted == 0) r.emptied.notify_all();
  if (r.end_waiters > 0) r.ended.notify_all();
}

void* host_start(void* p) {
  auto* t = static_cast<PlatformThread*>(p);
  bind_host_thread(t);
  // end_current_thread() jumps back here; nothing below relies on locals
  // changed after setjmp.
  int how = setjmp(t->end_jump);
  if (how == 0) {
    t->released.wait(false);
    t->start(t->arg);
    run_key_destructors(*t);
    how = static_cast<int>(ThreadState::Exited);
  }
  current_thread = nullptr;
  finish_thread(t, static_cast<ThreadState>(how));  // the last use of the record
  return nullptr;
}

long futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value,
                   timeout, nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

constinit thread_local PlatformThread* current_thread = nullptr;

PlatformThread& adopt_current_thread() {
  PlatformThread* t = register_thread(0, false);
  bind_host_thread(t);
  adopted_end.record = t;
  return *t;
}

PlatformThread* hold_thread(pthread_t handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (PlatformThread* t : r.threads) {
    if (t->handle == handle) return hold(*t);
  }
  return nullptr;
}

pthread_t spawn(void* (*start)(void*), void* arg, uint32_t stack_size, uint32_t uid, bool counted,
                std::initializer_list<SlotValue> slots, pthread_t* handle_out,
                const std::function<void()>& on_created) {
  ensure_sampler();
  PlatformThread* t = register_thread(uid, counted);
  if (handle_out != nullptr) *handle_out = t->handle;
  for (const SlotValue& s : slots) t->tls[s.slot] = s.value;
  t->start = start;
  t->arg = arg;
  t->stack_size = stack_size;
  t->platform_created = true;
  // Without on_created the new thread need not wait for its creator.
  t->released.store(!on_created);

  ::pthread_attr_t host_attr;
  ::pthread_attr_init(&host_attr);
  ::pthread_attr_setstacksize(&host_attr, std::max(stack_size, MIN_HOST_STACK));
  ::pthread_attr_setdetachstate(&host_attr, PTHREAD_CREATE_DETACHED);
  ::pthread_t host;
  int rc = ::pthread_create(&host, &host_attr, host_start, t);
  ::pthread_attr_destroy(&host_attr);
  if (rc != 0) {
    finish_thread(t, ThreadState::Exited);
    if (handle_out != nullptr) *handle_out = 0;
    return 0;
  }
  pthread_t handle = t->handle;
  if (on_created) {
    on_created();
    hold(*t);  // the new thread may end and be reaped as soon as it is released
    t->released.store(true);
    t->released.notify_one();
    release_hold(t);
  }
  return handle;
}

void end_current_thread(ThreadState how) {
  PlatformThread& t = self();
  if (t.platform_created) std::longjmp(t.end_jump, static_cast<int>(how));
  finish_thread(&t, how);
  for (;;) ::pause();
}

bool wait_until_ended(PlatformThread& target) {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.lock);
  ++r.end_waiters;
  WaitEnd end = block(lock, r.ended, std::nullopt,
                      [&] { return target.state.load() != ThreadState::Running; });
  --r.end_waiters;
  return end == WaitEnd::Ready;
}

WaitEnd park(PlatformThread& me, const Deadline& deadline) {
  const bool stoppable = me.sync_depth == 0;
  timespec until{};
  if (deadline) {
    auto since_epoch = deadline->time_since_epoch();  // steady_clock counts CLOCK_MONOTONIC
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since_epoch - seconds).count());
  }
  for (;;) {
    uint32_t word = WAKE_NONE;
    if (!me.wake_word.compare_exchange_strong(word, WAKE_SLEEPING, std::memory_order_acquire)) {
      if (word == WAKE_GIVEN) return WaitEnd::Ready;
    }
    if (stoppable && me.stop.stop_requested()) return WaitEnd::Stopped;
    long r = futex(&me.wake_word, FUTEX_WAIT_BITSET, WAKE_SLEEPING, deadline ? &until : nullptr);
    if (r != 0 && errno == ETIMEDOUT) {
      return me.wake_word.load(std::memory_order_acquire) == WAKE_GIVEN ? WaitEnd::Ready
                                                                      : WaitEnd::TimedOut;
    }
  }
}

void wake(PlatformThread* t) {
  if (t->wake_word.exchange(WAKE_GIVEN, std::memory_order_release) == WAKE_SLEEPING) {
    futex(&t->wake_word, FUTEX_WAKE, 1, nullptr);
  }
  release_hold(t);
}

int live_counted_threads() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.live_counted;
}

std::vector<uint32_t> live_counted_uids() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<uint32_t> uids;
  for (const PlatformThread* t : r.threads) {
    if (t->counted && t->state.load() == ThreadState::Running) uids.push_back(t->uid);
  }
  return uids;
}

std::size_t thread_records() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.threads.size();
}

bool is_parked(pthread_t handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const PlatformThread* t : r.threads) {
    if (t->handle == handle) {
      return t->state.load() == ThreadState::Running &&
             t->wake_word.load(std::memory_order_acquire) == WAKE_SLEEPING;
    }
  }
  return false;
}

bool wait_for_no_threads(const Deadline& deadline) {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.lock);
  auto none_left = [&] { return r.live_counted == 0; };
  if (deadline) return r.emptied.wait_until(lock, *deadline, none_left);
  r.emptied.wait(lock, none_left);
  return true;
}

}  // namespace usys::detail

namespace usys {

utcb_t* l4_utcb(void) { return detail::self().utcb; }

}  // namespace usys

namespace sim {

Deadline deadline_after_us(uint64_t microseconds) {
  return WaitClock::now() + std::chrono::microseconds(
                                std::min<uint64_t>(microseconds, uint64_t{1} << 50));
}

Deadline deadline_after_ms(uint64_t milliseconds) {
  return deadline_after_us(std::min<uint64_t>(milliseconds, uint64_t{1} << 40) * 1000);
}

namespace {

// A Sleeper names a PlatformThread and is never defined: the record's insides
// stay private to the platform.
usys::detail::PlatformThread& record_of(Sleeper* sleeper) {
  return *reinterpret_cast<usys::detail::PlatformThread*>(sleeper);
}

}  // namespace

Sleeper* prepare_sleep() {
  usys::detail::PlatformThread& me = usys::detail::self();
  usys::detail::prepare_park(me);
  return reinterpret_cast<Sleeper*>(&me);
}

WaitEnd sleep_until_woken(const Deadline& deadline) {
  return usys::detail::park(usys::detail::self(), deadline);
}

void Wakeups::add(Sleeper* sleeper) {
  usys::detail::hold(record_of(sleeper));
  if (count_ < INLINE) {
    inline_[count_++] = sleeper;
  } else {
    more_.push_back(sleeper);
  }
}

Wakeups::~Wakeups() {
  for (std::size_t i = 0; i < count_; ++i) usys::detail::wake(&record_of(inline_[i]));
  for (Sleeper* s : more_) usys::detail::wake(&record_of(s));
}

std::stop_token caller_stop_token() { return usys::detail::stop_token_of(usys::detail::self()); }

bool caller_must_stop() { return usys::detail::must_stop(usys::detail::self()); }

}  // namespace sim
