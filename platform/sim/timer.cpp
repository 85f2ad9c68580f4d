// The timer device "/dev/ndkTimer": clocks, millisecond sleeps, and one
// one-shot timer per handle whose expiry the device's own thread posts to the
// queue of the handle's configured task id.
#include "platform/sim/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "inc/DDINDKTimer.h"
#include "inc/ndk.h"
#include "platform/sim/device.h"
#include "platform/sim/host_time.h"
#include "platform/sim/queues.h"
#include "platform/sim/waits.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A running timer. The interval is kept beside the deadline because it caps the remaining time and
// goes out in the expiry message.
struct PendingTimer {
  Clock::time_point deadline;
  uint32_t interval_ms;
  uint32_t cookie;
};

// What one open handle owns. A timer exists only once a task is set: set() refuses an unconfigured
// handle and nothing empties the task again, which run_expiries() relies on.
struct HandleState {
  std::optional<uint32_t> task;       // set by Configure: the id of the queue to post to
  std::optional<PendingTimer> timer;  // the running timer
};

// An expired timer on its way to its queue.
struct Expiry {
  Clock::time_point deadline;
  uint32_t task;
  uint32_t interval_ms;
  uint32_t cookie;
};

// The length must match exactly: a longer buffer is refused like a short one, so the copies that
// follow need no further check.
bool holds(const Call::Buffer& b, uint32_t length) {
  return b.data != nullptr && b.length == length;
}
// A null pointer with a nonzero length is neither held nor absent, so set() rejects it.
bool absent(const Call::Buffer& b) { return b.data == nullptr && b.length == 0; }

// What is left of a timer, rounded up so that a running timer never reads 0
// before its deadline.
uint32_t remaining_ms(const PendingTimer& t, Clock::time_point now) {
  // The deadline can have passed while the expiry thread has not collected the timer yet.
  if (t.deadline <= now) return 0;
  // With 2.3 ms left this gives 3. The cap at the interval also keeps the value within 32 bits.
  auto left = std::chrono::ceil<milliseconds>(t.deadline - now).count();
  return static_cast<uint32_t>(std::min<int64_t>(left, t.interval_ms));
}

// Gives true only if the queue took the whole message; any other return value makes run_expiries()
// count the expiry as dropped.
bool post(const Expiry& e) {
  ndk::message_t m{};
  m.Device = DEVICE_TIMER;
  m.Event = MSG_PROCESS_TIMER;
  m.SubMsg = e.cookie;
  m.Data[0] = e.interval_ms;
  return queue_try_write(e.task, false, &m, sizeof m) == static_cast<int32_t>(sizeof m);
}

class TimerDevice : public Device {
 public:
  explicit TimerDevice(const TimerConfig& config);
  ~TimerDevice() override;

  int32_t on_open(int32_t handle, uint32_t access, uint32_t mode) override;
  void on_close(int32_t handle) override;

  void set_config(const TimerConfig& config);
  TimerStats stats();
  bool wait_idle(int timeout_ms);
  // Atomic, so a reader can poll the count without taking lock_.
  int sleepers() const { return sleepers_.load(); }

 private:
  int32_t configure(Call& c);
  int32_t set(Call& c);
  int32_t clear(Call& c);
  int32_t get_utc_time(Call& c);
  int32_t get_local_time(Call& c);
  int32_t milli_sleep(Call& c);
  static int32_t answer(Call& c, uint32_t value);
  // Whole units since the device was built, rounded down: 2500 microseconds are 2 milliseconds.
  // The cast keeps the low 32 bits, so milliseconds wrap after about 49.7 days and microseconds
  // after about 71.6 minutes.
  uint32_t elapsed(Clock::duration unit) const {
    return static_cast<uint32_t>((Clock::now() - origin_) / unit);
  }
  // Gives a copy, so that the caller works on one consistent configuration after lock_ is
  // released.
  TimerConfig current_config();

  // With lock_ held: replaces the handle's timer (a time of 0 sets none) and
  // gives the one that was running.
  ndk::ExistingTimer_t replace_timer_locked(HandleState& h, std::optional<PendingTimer> next);
  void run_expiries();

  // Zero point of both tick counters. A newly installed device counts from its own start, while
  // handles of the earlier one keep the earlier origin.
  const Clock::time_point origin_ = Clock::now();
  std::atomic<int> sleepers_{0};
  // Guards what follows. No caller waits while holding it; the expiry thread
  // gives it up while it writes to queues.
  std::mutex lock_;
  std::condition_variable changed_;  // timers changed, the expiry thread ended, or the device goes
  TimerConfig config_;
  std::map<int32_t, HandleState> handles_;
  TimerStats stats_;
  // Stays joinable after its function has ended, so it has to be joined before another thread is
  // assigned to it.
  std::thread expiry_thread_;
  bool expiry_running_ = false;  // true from the start of the thread until it finds no timer
  bool closing_ = false;
};

// Binds function numbers to call shapes, buffer declarations and handlers. The dispatch point
// refuses a call whose shape differs or that lacks a declared buffer, which is why the handlers
// index words and buffers without checking counts. They still have to check pointers and lengths
// themselves.
TimerDevice::TimerDevice(const TimerConfig& config)
    : Device(NDKTIMER_DEVICE_NAME), config_(config) {
  add({ndk::NDKTIMER_FN_CONFIGURE, "Configure", 0, {}, [this](Call& c) { return configure(c); }});
  add({ndk::NDKTIMER_FN_SET, "Set", 8, {in_buffer(0), out_buffer(1)}, [this](Call& c) {
         return set(c);
       }});
  add({ndk::NDKTIMER_FN_CLEAR, "Clear", 0, {}, [this](Call& c) { return clear(c); }});
  add({ndk::NDKTIMER_FN_GET_UTC_TIME, "GetUTCTime", 9, {out_buffer(0)}, [this](Call& c) {
         return get_utc_time(c);
       }});
  add({ndk::NDKTIMER_FN_GET_LOCAL_TIME,
       "GetLocalTime",
       7,
       {in_buffer(0), out_buffer(1), out_result(4)},
       [this](Call& c) { return get_local_time(c); }});
  add({ndk::NDKTIMER_FN_GET_TICKS, "GetTicks", 2, {out_result(4)}, [this](Call& c) {
         return answer(c, elapsed(milliseconds(1)));
       }});
  add({ndk::NDKTIMER_FN_GET_TICKS_PER_SECOND, "GetTicksPerSecond", 2, {out_result(4)}, [](Call& c) {
         return answer(c, NDKTIMER_TICKS_PER_SECOND);
       }});
  add({ndk::NDKTIMER_FN_MILLI_SLEEP, "MilliSleep", 2, {out_result(4)}, [this](Call& c) {
         return milli_sleep(c);
       }});
  add({ndk::NDKTIMER_FN_MILLI_SLEEP_NON_CRITICAL,
       "MilliSleepNonCritical",
       2,
       {out_result(4)},
       [this](Call& c) { return milli_sleep(c); }});
  add({ndk::NDKTIMER_FN_GET_FAST_TICKS, "GetFastTicks", 2, {out_result(4)}, [this](Call& c) {
         return answer(c, elapsed(std::chrono::microseconds(1)));
       }});
  add({ndk::NDKTIMER_FN_GET_FAST_TICKS_PER_SECOND,
       "GetFastTicksPerSecond",
       2,
       {out_result(4)},
       [](Call& c) { return answer(c, NDKTIMER_FAST_TICKS_PER_SECOND); }});
}

// The flag is set under lock_ so that the expiry thread cannot miss it between its test and its
// wait. The join comes after the lock is given up, because the thread needs the lock to finish.
TimerDevice::~TimerDevice() {
  {
    std::lock_guard<std::mutex> g(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  if (expiry_thread_.joinable()) expiry_thread_.join();
}

int32_t TimerDevice::on_open(int32_t handle, uint32_t, uint32_t) {
  std::lock_guard<std::mutex> g(lock_);
  // Assigning replaces whatever might be stored under this number, so a handle starts with neither
  // task nor timer.
  handles_[handle] = HandleState{};
  return 0;
}

void TimerDevice::on_close(int32_t handle) {
  std::lock_guard<std::mutex> g(lock_);
  handles_.erase(handle);  // and its timer with it
  // Wakes the expiry thread to look for the earliest deadline again, and to end if this was the
  // last timer. An expiry it has already collected is still posted.
  changed_.notify_all();
}

// Takes effect for calls that read the configuration afterwards; a sleep in progress goes on with
// the copy it took.
void TimerDevice::set_config(const TimerConfig& config) {
  std::lock_guard<std::mutex> g(lock_);
  config_ = config;
}

TimerConfig TimerDevice::current_config() {
  std::lock_guard<std::mutex> g(lock_);
  return config_;
}

TimerStats TimerDevice::stats() {
  std::lock_guard<std::mutex> g(lock_);
  return stats_;
}

// False means that the time ran out with the expiry thread still running. That thread updates the
// statistics before it clears the flag, so after a true result they include what it posted.
bool TimerDevice::wait_idle(int timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, milliseconds(timeout_ms), [&] { return !expiry_running_; });
}

int32_t TimerDevice::answer(Call& c, uint32_t value) {
  if (c.result == nullptr) return ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  c.set_result(value);
  return ndk::NDKTIMER_OK;
}

int32_t TimerDevice::configure(Call& c) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = handles_.find(c.handle);
  if (it == handles_.end()) return ndk::NDKTIMER_ERR_CLOSED;
  // A running timer is left alone. Its task is looked up at expiry, so configuring again redirects
  // it to the new queue.
  it->second.task = c.words[0];
  return ndk::NDKTIMER_OK;
}

ndk::ExistingTimer_t TimerDevice::replace_timer_locked(HandleState& h,
                                                       std::optional<PendingTimer> next) {
  ndk::ExistingTimer_t replaced{0, 0};
  // A timer that is past its deadline but not yet collected is reported with 0 ms and its cookie.
  // Being replaced here, it is not posted any more.
  if (h.timer) replaced = {remaining_ms(*h.timer, Clock::now()), h.timer->cookie};
  h.timer = next;
  if (next && !expiry_running_) {
    // The previous thread found no timer and let go of the lock for good.
    if (expiry_thread_.joinable()) expiry_thread_.join();
    // Set before lock_ is released, so a second Set starts no second thread and wait_idle() cannot
    // take the device for idle while the thread is still starting.
    expiry_running_ = true;
    expiry_thread_ = std::thread([this] { run_expiries(); });
  }
  // The new deadline may be earlier than the one the thread is sleeping towards, or the timer may
  // be gone.
  changed_.notify_all();
  return replaced;
}

int32_t TimerDevice::set(Call& c) {
  const Call::Buffer& info = c.buffers[0];
  const Call::Buffer& previous = c.buffers[1];
  if (!holds(info, sizeof(ndk::timerInfo_t))) return ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  // The caller may leave out the previous timer, but a buffer of the wrong size is an error, and
  // it is found before the timer changes.
  if (!holds(previous, sizeof(ndk::ExistingTimer_t)) && !absent(previous)) {
    return ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  }
  ndk::timerInfo_t request;
  // Copied rather than cast, since nothing here guarantees the alignment of the caller's buffer.
  std::memcpy(&request, info.data, sizeof request);

  ndk::ExistingTimer_t replaced;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = handles_.find(c.handle);
    if (it == handles_.end()) return ndk::NDKTIMER_ERR_CLOSED;
    if (!it->second.task) return ndk::NDKTIMER_ERR_NOT_CONFIGURED;
    std::optional<PendingTimer> next;
    // A time of 0 leaves next empty, so Set then acts as Clear but still reports the timer it
    // stopped. A time of 250 puts the deadline 250 ms from now.
    if (request.time != 0) {
      next = PendingTimer{Clock::now() + milliseconds(request.time), request.time, request.cookie};
    }
    replaced = replace_timer_locked(it->second, next);
  }
  // Written after the lock is released, from a local copy, so the caller's memory is not touched
  // while other handles wait.
  if (previous.data != nullptr) std::memcpy(previous.data, &replaced, sizeof replaced);
  return ndk::NDKTIMER_OK;
}

// Needs no configured task and also succeeds when no timer runs; the details of the stopped timer
// are discarded.
int32_t TimerDevice::clear(Call& c) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = handles_.find(c.handle);
  if (it == handles_.end()) return ndk::NDKTIMER_ERR_CLOSED;
  replace_timer_locked(it->second, std::nullopt);
  return ndk::NDKTIMER_OK;
}

int32_t TimerDevice::get_utc_time(Call& c) {
  if (!holds(c.buffers[0], sizeof(ndk::Time_t))) return ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  std::optional<uint64_t> fixed = current_config().fixed_utc_ms;
  // A configured fixed time makes the clock stand still: repeated calls give the same value until
  // the configuration changes.
  ndk::Time_t utc = fixed ? *fixed : host_time::utc_now_ms();
  std::memcpy(c.buffers[0].data, &utc, sizeof utc);
  return ndk::NDKTIMER_OK;
}

int32_t TimerDevice::get_local_time(Call& c) {
  if (!holds(c.buffers[0], sizeof(ndk::Time_t)) || !holds(c.buffers[1], sizeof(ndk::Time_t)) ||
      c.result == nullptr) {
    return ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  }
  // Tested after the arguments, so a malformed call gets the argument error even while local time
  // is set to fail.
  if (current_config().local_time_fails) return ndk::NDKTIMER_ERR_NO_LOCAL_TIME;
  ndk::Time_t utc;
  std::memcpy(&utc, c.buffers[0].data, sizeof utc);
  std::optional<host_time::LocalTime> local = host_time::local_from_utc(utc);
  if (!local) return ndk::NDKTIMER_ERR_NO_LOCAL_TIME;
  ndk::Time_t local_ms = local->ms;
  std::memcpy(c.buffers[1].data, &local_ms, sizeof local_ms);
  // The result word carries the daylight saving flag, apart from the converted time in the second
  // buffer.
  c.set_result(local->daylight_saving ? 1 : 0);
  return ndk::NDKTIMER_OK;
}

// Sleeps on the host's monotonic clock in a wait that nothing signals, so that
// only the deadline or the caller's stop ends it.
int32_t TimerDevice::milli_sleep(Call& c) {
  if (c.result == nullptr) return ndk::NDKTIMER_ERR_BAD_ARGUMENT;
  const TimerConfig config = current_config();
  // Both sleep functions share this handler; the function number picks which of the two settings
  // applies.
  bool instant = c.function == ndk::NDKTIMER_FN_MILLI_SLEEP ? config.instant_sleeps
                                                            : config.instant_noncritical_sleeps;
  if (!instant) {
    // The mutex and the condition belong to this call alone, so there is no one else who could
    // wake it.
    std::mutex m;
    std::condition_variable_any never_signalled;
    std::unique_lock<std::mutex> lock(m);
    // Counts callers that really wait; an instant sleep does not show up in it.
    ++sleepers_;
    block(lock, never_signalled, deadline_after_ms(c.words[0]),
                        [] { return false; });
    --sleepers_;
  }
  c.set_result(0);
  return ndk::NDKTIMER_OK;
}

// The expiry thread: sleeps until the earliest deadline, posts what is due
// (earliest first) and ends when no timer is left.
void TimerDevice::run_expiries() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!closing_) {
    // Worked out afresh in each round, because timers can change whenever the wait or the posting
    // below gives up the lock.
    std::optional<Clock::time_point> earliest;
    for (const auto& [handle, h] : handles_) {
      if (h.timer && (!earliest || h.timer->deadline < *earliest)) earliest = h.timer->deadline;
    }
    // The lock is held from this finding until expiry_running_ is cleared below, so a Set in
    // between cannot rely on a thread that is about to end.
    if (!earliest) break;
    Clock::time_point now = Clock::now();
    if (now < *earliest) {
      // This may wake before the deadline, when timers change or for no reason at all, so the loop
      // starts over instead of assuming that something is due.
      changed_.wait_until(lock, *earliest);
      continue;
    }
    std::vector<Expiry> due;
    for (auto& [handle, h] : handles_) {
      if (h.timer && h.timer->deadline <= now) {
        due.push_back({h.timer->deadline, *h.task, h.timer->interval_ms, h.timer->cookie});
        // Taken off the handle in the same locked step that collects it, so one expiry is not
        // collected twice and the handle can be given a new timer meanwhile.
        h.timer.reset();
      }
    }
    // The map yields handle order. If handle 5 was due at 12 ms and handle 9 at 10 ms, and the
    // thread wakes at 13 ms, handle 9 must go first.
    std::sort(due.begin(), due.end(),
              [](const Expiry& a, const Expiry& b) { return a.deadline < b.deadline; });
    // The list holds copies, so handles may be closed, cleared or set again while the queues are
    // written.
    lock.unlock();
    uint32_t posted = 0;
    for (const Expiry& e : due) posted += post(e) ? 1 : 0;
    lock.lock();
    stats_.posted += posted;
    // With 3 due and 2 accepted, posted grows by 2 and dropped by 1.
    stats_.dropped += static_cast<uint32_t>(due.size()) - posted;
  }
  expiry_running_ = false;
  changed_.notify_all();
}

// The most recently installed device, which the functions at the end of the namespace act on.
struct Installed {
  std::mutex lock;
  std::shared_ptr<TimerDevice> device;
};

Installed& installed() {
  // Allocated once and not destroyed, so it stays usable while the process shuts down.
  static auto* i = new Installed;
  return *i;
}

// The returned reference keeps the device alive after the lock is released, so the device's own
// lock is not taken inside this one.
std::shared_ptr<TimerDevice> installed_device() {
  std::lock_guard<std::mutex> g(installed().lock);
  return installed().device;
}

}  // namespace

// A repeated installation replaces the device for later opens and for the functions below; handles
// opened earlier stay with the device they were opened on.
void install_timer(const TimerConfig& config) {
  auto device = std::make_shared<TimerDevice>(config);
  register_device(device);
  std::lock_guard<std::mutex> g(installed().lock);
  installed().device = std::move(device);
}

// Does nothing while no timer device is installed.
void set_timer_config(const TimerConfig& config) {
  if (auto device = installed_device()) device->set_config(config);
}

TimerStats timer_stats() {
  auto device = installed_device();
  return device ? device->stats() : TimerStats{};
}

// With no device there is nothing to wait for, which counts as idle.
bool wait_timer_idle(int timeout_ms) {
  auto device = installed_device();
  return !device || device->wait_idle(timeout_ms);
}

int timer_sleepers() {
  auto device = installed_device();
  return device ? device->sleepers() : 0;
}

}  // namespace sim
