// The semaphore device "/dev/Semaphore".
//
// Locks: the device lock guards the handle and name tables and the open
// counts; each semaphore's own lock guards its count and its waiters. The
// device lock may be taken before a semaphore's lock, never after it, and no
// lock but the semaphore's (released by the wait) is held while a thread waits.
#include "platform/sim/semaphore.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "inc/DDISemaphore.h"
#include "platform/sim/device.h"
#include "platform/sim/waits.h"

namespace sim {
namespace {

using ndk::SemOpenParam_t;

// A thread waiting for a unit. The record lives on the waiting thread's stack
// until it is unlinked from its semaphore's queue; its thread is woken after
// the semaphore's lock is released.
struct Waiter {
  Sleeper* thread;
  bool done = false;                 // unlinked by a post or by the semaphore's end
  uint32_t outcome = SEM_RESULT_OK;  // what the waiter answers when done
};

struct Semaphore {
  uint32_t handle = 0;
  // Guarded by the device lock.
  bool named = false;
  bool unlinked = false;
  uint32_t opens = 0;
  // Guarded by lock.
  std::mutex lock;
  uint32_t count = 0;  // 0 while anyone waits: a post hands its unit to the first waiter
  bool ended = false;
  std::deque<Waiter*> waiters;
};

using SemaphorePtr = std::shared_ptr<Semaphore>;

// The calls' buffers, checked: null data or a length other than the record's
// is refused.
bool read_buffer(const Call& c, uint8_t index, void* out, uint32_t length) {
  const Call::Buffer& b = c.buffers[index];
  if (b.data == nullptr || b.length != length) return false;
  std::memcpy(out, b.data, length);
  return true;
}

bool writable_word(const Call& c, uint8_t index) {
  return c.buffers[index].data != nullptr && c.buffers[index].length == 4;
}

void write_word(const Call& c, uint8_t index, uint32_t value) {
  std::memcpy(c.buffers[index].data, &value, 4);
}

// A name as sent: its terminator last and nowhere before, not empty.
std::optional<std::string> read_name(const Call& c, uint8_t index) {
  const Call::Buffer& b = c.buffers[index];
  if (b.data == nullptr || b.length < 2 || b.length > SEM_DEVICE_NAME_MAX) return std::nullopt;
  const char* text = static_cast<const char*>(b.data);
  if (text[b.length - 1] != '\0' || std::memchr(text, '\0', b.length - 1) != nullptr) {
    return std::nullopt;
  }
  return std::string(text, b.length - 1);
}

class SemaphoreDevice : public Device {
 public:
  explicit SemaphoreDevice(const SemaphoreConfig& config)
      : Device(SEM_DEVICE_NAME), config_(config) {
    add_function(SEM_FN_INT_INIT, "IntInit", 7, {in_buffer(0), out_buffer(1), out_result()},
                 &SemaphoreDevice::int_init);
    add_function(SEM_FN_INT_DESTROY, "IntDestroy", 2, {out_result()}, &SemaphoreDevice::int_destroy);
    add_function(SEM_FN_INT_WAIT, "IntWait", 2, {out_result()}, &SemaphoreDevice::int_wait);
    add_function(SEM_FN_INT_TRYWAIT, "IntTrywait", 2, {out_result()}, &SemaphoreDevice::int_trywait);
    add_function(SEM_FN_INT_TIMEDWAIT, "IntTimedwait", 7, {in_buffer(0), in_buffer(1), out_result()},
                 &SemaphoreDevice::int_timedwait);
    add_function(SEM_FN_INT_POST, "IntPost", 2, {out_result()}, &SemaphoreDevice::int_post);
    add_function(SEM_FN_INT_OPEN, "IntOpen", 15,
                 {in_buffer(0), in_buffer(1), out_buffer(2), out_result(), out_buffer(3)},
                 &SemaphoreDevice::int_open);
    add_function(SEM_FN_INT_CLOSE, "IntClose", 2, {out_result()}, &SemaphoreDevice::int_close);
    add_function(SEM_FN_INT_UNLINK, "IntUnlink", 7, {in_buffer(0), out_buffer(1), out_result()},
                 &SemaphoreDevice::int_unlink);
  }

  uint32_t post(uint32_t handle) {
    SemaphorePtr s = find(handle);
    if (!s) return SEM_RESULT_NO_SUCH;
    Wakeups woken;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->ended) return SEM_RESULT_NO_SUCH;
    if (!s->waiters.empty()) {
      Waiter* first = s->waiters.front();
      s->waiters.pop_front();
      first->done = true;
      first->outcome = SEM_RESULT_OK;
      woken.add(first->thread);
      return SEM_RESULT_OK;
    }
    if (s->count >= config_.max_value) return SEM_RESULT_OVERFLOW;
    ++s->count;
    return SEM_RESULT_OK;
  }

  int waiters(uint32_t handle) {
    SemaphorePtr s = find(handle);
    if (!s) return 0;
    std::lock_guard<std::mutex> g(s->lock);
    return static_cast<int>(s->waiters.size());
  }

 private:
  using Body = uint32_t (SemaphoreDevice::*)(Call&);

  // Every function answers in its result word, which is preset before the work.
  void add_function(uint32_t number, const char* name, uint8_t shape,
                    std::vector<BufferDecl> buffers, Body body) {
    add({number, name, shape, std::move(buffers), [this, body](Call& c) -> int32_t {
           if (c.result == nullptr) return static_cast<int32_t>(SEM_RESULT_BAD_ARGUMENT);
           *c.result = SEM_RESULT_BAD_ARGUMENT;
           *c.result = (this->*body)(c);
           return 0;
         }});
  }

  // Every post and wait looks its semaphore up: look-ups share the lock.
  SemaphorePtr find(uint32_t handle) {
    std::shared_lock<std::shared_mutex> g(lock_);
    auto it = by_handle_.find(handle);
    return it == by_handle_.end() ? nullptr : it->second;
  }

  // With the device lock held. Handles count up from 1 and stop short of -1.
  SemaphorePtr create(uint32_t value) {
    if (by_handle_.size() >= config_.max_semaphores || next_handle_ == 0xFFFFFFFFu) return nullptr;
    auto s = std::make_shared<Semaphore>();
    s->handle = next_handle_++;
    s->count = value;
    by_handle_[s->handle] = s;
    return s;
  }

  // With the device lock held: the semaphore goes, and its waiters wake with
  // SEM_RESULT_DESTROYED. Taken by value, as the table's entry is erased first.
  void end(SemaphorePtr s) {
    by_handle_.erase(s->handle);
    Wakeups woken;
    std::lock_guard<std::mutex> g(s->lock);
    s->ended = true;
    for (Waiter* w : s->waiters) {
      w->done = true;
      w->outcome = SEM_RESULT_DESTROYED;
      woken.add(w->thread);
    }
    s->waiters.clear();
  }

  // Takes a unit, waiting until the deadline (none: without limit) unless
  // may_wait is false.
  uint32_t take(uint32_t handle, bool may_wait, const Deadline& deadline) {
    SemaphorePtr s = find(handle);
    if (!s) return SEM_RESULT_NO_SUCH;
    std::unique_lock<std::mutex> lock(s->lock);
    if (s->ended) return SEM_RESULT_NO_SUCH;
    if (s->count > 0) {
      --s->count;
      return SEM_RESULT_OK;
    }
    if (!may_wait) return SEM_RESULT_WOULD_BLOCK;
    Waiter me{prepare_sleep()};
    s->waiters.push_back(&me);
    for (;;) {
      lock.unlock();
      WaitEnd how = sleep_until_woken(deadline);
      lock.lock();
      if (me.done) return me.outcome;
      if (how != WaitEnd::Ready) {
        std::erase(s->waiters, &me);
        return how == WaitEnd::Stopped ? SEM_RESULT_INTERRUPTED : SEM_RESULT_TIMED_OUT;
      }
      prepare_sleep();  // a wake-up that did not unlink it; a post's comes after this
    }
  }

  uint32_t int_init(Call& c) {
    uint32_t value;
    if (!read_buffer(c, 0, &value, 4) || !writable_word(c, 1)) return SEM_RESULT_BAD_ARGUMENT;
    if (value > config_.max_value) return SEM_RESULT_BAD_ARGUMENT;
    std::lock_guard<std::shared_mutex> g(lock_);
    SemaphorePtr s = create(value);
    if (!s) return SEM_RESULT_NO_SPACE;
    write_word(c, 1, s->handle);
    return SEM_RESULT_OK;
  }

  uint32_t int_destroy(Call& c) {
    std::lock_guard<std::shared_mutex> g(lock_);
    auto it = by_handle_.find(c.words[0]);
    if (it == by_handle_.end()) return SEM_RESULT_NO_SUCH;
    if (it->second->named) return SEM_RESULT_BAD_ARGUMENT;
    end(it->second);
    return SEM_RESULT_OK;
  }

  uint32_t int_wait(Call& c) { return take(c.words[0], true, std::nullopt); }

  uint32_t int_trywait(Call& c) { return take(c.words[0], false, std::nullopt); }

  // The time is an interval from the call; 0 tries once.
  uint32_t int_timedwait(Call& c) {
    uint32_t handle;
    uint64_t milliseconds;
    if (!read_buffer(c, 0, &handle, 4) || !read_buffer(c, 1, &milliseconds, 8)) {
      return SEM_RESULT_BAD_ARGUMENT;
    }
    uint32_t outcome = milliseconds == 0
                           ? take(handle, false, std::nullopt)
                           : take(handle, true, deadline_after_ms(milliseconds));
    return outcome == SEM_RESULT_WOULD_BLOCK ? SEM_RESULT_TIMED_OUT : outcome;
  }

  uint32_t int_post(Call& c) { return post(c.words[0]); }

  // IntOpen fails with SEM_RESULT_OPEN_FAILED in the result word and the reason
  // in the fourth buffer, when one of 4 bytes is given.
  uint32_t int_open(Call& c) {
    uint32_t reason = open_named(c);
    if (writable_word(c, 3)) write_word(c, 3, reason);
    return reason == SEM_RESULT_OK ? SEM_RESULT_OK : SEM_RESULT_OPEN_FAILED;
  }

  uint32_t open_named(Call& c) {
    std::optional<std::string> name = read_name(c, 0);
    SemOpenParam_t param;
    if (!name || !read_buffer(c, 1, &param, sizeof param) || !writable_word(c, 2)) {
      return SEM_RESULT_BAD_ARGUMENT;
    }
    bool create_it = (param.semflg & NDK_O_CREAT) != 0;
    std::lock_guard<std::shared_mutex> g(lock_);
    auto it = by_name_.find(*name);
    SemaphorePtr s;
    if (it != by_name_.end()) {
      if (create_it && (param.semflg & NDK_O_EXCL)) return SEM_RESULT_EXISTS;
      s = it->second;
    } else {
      if (!create_it) return SEM_RESULT_NO_SUCH;
      if (param.value > config_.max_value) return SEM_RESULT_BAD_ARGUMENT;
      s = create(param.value);
      if (!s) return SEM_RESULT_NO_SPACE;
      s->named = true;
      by_name_[*name] = s;
    }
    ++s->opens;
    write_word(c, 2, s->handle);
    return SEM_RESULT_OK;
  }

  // A named semaphore ends at the last close after its unlink.
  uint32_t int_close(Call& c) {
    std::lock_guard<std::shared_mutex> g(lock_);
    auto it = by_handle_.find(c.words[0]);
    if (it == by_handle_.end()) return SEM_RESULT_NO_SUCH;
    SemaphorePtr s = it->second;
    if (!s->named || s->opens == 0) return SEM_RESULT_BAD_ARGUMENT;
    if (--s->opens == 0 && s->unlinked) end(s);
    return SEM_RESULT_OK;
  }

  // The name goes at once; the semaphore when its last open is closed.
  uint32_t int_unlink(Call& c) {
    std::optional<std::string> name = read_name(c, 0);
    if (!name || !writable_word(c, 1)) return SEM_RESULT_BAD_ARGUMENT;
    std::lock_guard<std::shared_mutex> g(lock_);
    auto it = by_name_.find(*name);
    if (it == by_name_.end()) return SEM_RESULT_NO_SUCH;
    SemaphorePtr s = it->second;
    by_name_.erase(it);
    s->unlinked = true;
    write_word(c, 1, s->handle);
    if (s->opens == 0) end(s);
    return SEM_RESULT_OK;
  }

  const SemaphoreConfig config_;
  std::shared_mutex lock_;
  std::map<uint32_t, SemaphorePtr> by_handle_;
  std::map<std::string, SemaphorePtr> by_name_;
  uint32_t next_handle_ = 1;
};

std::shared_ptr<SemaphoreDevice> installed() {
  return std::dynamic_pointer_cast<SemaphoreDevice>(find_device(SEM_DEVICE_NAME));
}

}  // namespace

void install_semaphore(const SemaphoreConfig& config) {
  register_device(std::make_shared<SemaphoreDevice>(config));
}

bool semaphore_post(uint32_t handle) {
  std::shared_ptr<SemaphoreDevice> device = installed();
  return device && device->post(handle) == SEM_RESULT_OK;
}

int semaphore_waiters(uint32_t handle) {
  std::shared_ptr<SemaphoreDevice> device = installed();
  return device ? device->waiters(handle) : 0;
}

}  // namespace sim
