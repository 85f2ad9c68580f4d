#include "platform/src/thread.h"

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
  std::condition_variable_any changed;  // a thread stopped or exited
  std::vector<PlatformThread*> threads;
  int live_counted = 0;
  pid_t sampler_pid = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the process
  return *r;
}


// Marks an adopted host thread's record as ended when the host thread ends.
struct AdoptedThreadEnd {
  PlatformThread* record = nullptr;
  ~AdoptedThreadEnd() {
    if (record != nullptr) record->state.store(ThreadState::Exited);
  }
};
thread_local AdoptedThreadEnd adopted_end;

PlatformThread* register_thread(uint32_t uid, bool counted) {
  auto* t = new PlatformThread;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.threads.push_back(t);
  t->handle = static_cast<pthread_t>(r.threads.size());
  t->utcb.words[UTCB_MY_GLOBAL_ID] = (t->handle << 14) | 1;  // unique, never 0
  t->uid = uid;
  t->counted = counted;
  if (counted) ++r.live_counted;
  return t;
}

void bind_host_thread(PlatformThread* t) {
  current_thread = t;
  t->host = ::pthread_self();
  t->has_cpu_clock = ::pthread_getcpuclockid(t->host, &t->cpu_clock) == 0;
}

uint32_t cpu_milliseconds(clockid_t clock) {
  timespec ts{};
  if (::clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

// Reads every running thread's CPU time into its control block, so that
// another thread can read the tick count as plain memory.
void sampler_loop() {
  Registry& r = registry();
  for (;;) {
    std::this_thread::sleep_for(SAMPLER_PERIOD);
    std::lock_guard<std::mutex> g(r.lock);
    for (PlatformThread* t : r.threads) {
      if (t->has_cpu_clock && t->state.load() == ThreadState::Running) {
        __atomic_store_n(&t->utcb.words[UTCB_PROFILING_TICKS], cpu_milliseconds(t->cpu_clock),
                         __ATOMIC_RELAXED);
      }
    }
  }
}

void ensure_sampler() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.sampler_pid == ::getpid()) return;  // a forked child starts its own
  r.sampler_pid = ::getpid();
  std::thread(sampler_loop).detach();
}

void finish_thread(PlatformThread* t, ThreadState how) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  t->has_cpu_clock = false;
  t->state.store(how);
  if (t->counted) --r.live_counted;
  r.changed.notify_all();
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
  finish_thread(t, static_cast<ThreadState>(how));
  return nullptr;
}

}  // namespace

constinit thread_local PlatformThread* current_thread = nullptr;

PlatformThread& adopt_current_thread() {
  PlatformThread* t = register_thread(0, false);
  bind_host_thread(t);
  adopted_end.record = t;
  return *t;
}

PlatformThread* find_thread(pthread_t handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (handle == 0 || handle > r.threads.size()) return nullptr;
  return r.threads[handle - 1];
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
  if (on_created) on_created();
  t->released.store(true);
  t->released.notify_one();
  return t->handle;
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
  return block(lock, r.changed, std::nullopt,
               [&] { return target.state.load() != ThreadState::Running; }) == WaitEnd::Ready;
}

void update_ticks(PlatformThread& t) {
  if (t.has_cpu_clock) {
    __atomic_store_n(&t.utcb.words[UTCB_PROFILING_TICKS], cpu_milliseconds(CLOCK_THREAD_CPUTIME_ID),
                     __ATOMIC_RELAXED);
  }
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

bool wait_for_no_threads(const Deadline& deadline) {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.lock);
  auto none_left = [&] { return r.live_counted == 0; };
  if (deadline) return r.changed.wait_until(lock, *deadline, none_left);
  r.changed.wait(lock, none_left);
  return true;
}

}  // namespace usys::detail

namespace usys {

utcb_t* l4_utcb(void) { return &detail::self().utcb; }

}  // namespace usys

namespace sim {

Deadline deadline_after_us(uint64_t microseconds) {
  return WaitClock::now() + std::chrono::microseconds(
                                std::min<uint64_t>(microseconds, uint64_t{1} << 50));
}

Deadline deadline_after_ms(uint64_t milliseconds) {
  return deadline_after_us(std::min<uint64_t>(milliseconds, uint64_t{1} << 40) * 1000);
}

std::stop_token caller_stop_token() { return usys::detail::stop_token_of(usys::detail::self()); }

bool caller_must_stop() { return usys::detail::must_stop(usys::detail::self()); }

}  // namespace sim
