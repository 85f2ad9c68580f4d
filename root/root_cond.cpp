// Condition variables: waiters register in their thread-table slot (cond_uid)
// and sleep on the slot's wait event; a signal wakes the waiter in the lowest
// slot.
#include "root/root_cond.h"

#include "root/root_err.h"
#include "root/root_lock.h"
#include "root/root_log.h"
#include "root/root_mutex.h"
#include "root/root_pthread.h"
#include "root/root_times.h"
#include "root/root_words.h"

namespace ndk {
namespace {

constexpr int WOKEN = 15;  // _thread_wake's result when it woke a waiter

// Registrations (a slot's cond_uid and the waiters count) change only under
// this lock, so that releasing the mutex and registering, wake-ups and
// time-outs are each one step with respect to the others. Nobody waits while
// holding it.
RootLock cond_lock{COND_LOCK_UID};

// A slot's cond_uid names the condition variable by its address.
int32_t address_of(const pthread_cond_t* cond) { return static_cast<int32_t>(word_of(cond)); }

bool initialised(const pthread_cond_t* cond) {
  return cond != nullptr && load(cond->cookie) == NDK_PTHREAD_COND_COOKIE;
}

bool valid_attr(const pthread_condattr_t* attr) {
  return attr != nullptr && attr->cookie == NDK_PTHREAD_CONDATTR_COOKIE;
}

// Under the lock: the wait event is reset before the registration shows.
void register_waiter(user_thread& slot, pthread_cond_t* cond) {
  usys::USYSLIB_EventCtrl(slot.cond_event, usys::SYSLIB_EVENT_CTRL_RESET);
  store(slot.cond_uid, address_of(cond));
  store(cond->waiters.counter, load(cond->waiters.counter) + 1);
}

// Under the lock: takes a registered slot out of its registration; waiters
// never goes below 0.
void unregister_waiter(user_thread& slot) {
  auto* cond = address_at<pthread_cond_t>(static_cast<uint32_t>(load(slot.cond_uid)));
  store(slot.cond_uid, 0);
  int32_t waiters = load(cond->waiters.counter);
  store(cond->waiters.counter, waiters > 0 ? waiters - 1 : 0);
}

// Under the lock: takes the waiter in the lowest slot out of its registration
// and copies its wait event's record, to be triggered once the lock is
// released (the waiter then never finds the lock held by its waker); WOKEN,
// or 0 when none waits. A copy, because the slot's event may be destroyed
// meanwhile (the thread killed): the copy's name then finds no event.
int _thread_wake(pthread_cond_t* cond, usys::SYSLIB_EVENT_RECORD* event) {
  for (user_thread& slot : threads) {
    if (load(slot.cond_uid) != address_of(cond)) continue;
    unregister_waiter(slot);
    *event = *slot.cond_event;
    return WOKEN;
  }
  return 0;
}

void trigger(usys::SYSLIB_EVENT_RECORD& event) {
  usys::USYSLIB_EventCtrl(&event, usys::SYSLIB_EVENT_CTRL_TRIGGER);
}

// A thread waits on its own slot's event; Thread 1 has no slot.
int lookup_failure() {
  log_print(0, "_thread_block: Failed to look up thread");
  log_printf(0, "cond_timedwait: Error %d!", ERR_INVALID);
  return ERR_INVALID;
}

// Waits on the slot's event after the registration; 0 when woken (or when the
// event fired without a wake-up, which counts as a spurious wake-up), 81 when
// the time ran out before any wake-up removed the registration.
int _thread_block(usys::SYSLIB_SYNC lock, user_thread& slot, pthread_cond_t* cond,
                  uint32_t timeout_us) {
  if (timeout_us == usys::SYSLIB_WAIT_FOREVER) {
    log_print(0, "Waiting for INFINITE time");
  } else {
    log_printf(0, "Waiting for %dus", timeout_us);
  }
  usys::SYSLIB_EVENT event = slot.cond_event;
  int32_t woke = usys::USYSLIB_EventWait(&event, 1, timeout_us);
  Hold held(lock);
  if (load(slot.cond_uid) != address_of(cond)) return 0;  // a wake-up came first
  unregister_waiter(slot);
  return woke == usys::SYSLIB_TIMEOUT ? ERR_TIMED_OUT : 0;
}

}  // namespace

void cond_forget_waiter(user_thread& slot) {
  usys::SYSLIB_SYNC lock = cond_lock.existing();
  if (lock == nullptr) return;  // nobody ever waited
  Hold held(lock);
  if (load(slot.cond_uid) != 0) unregister_waiter(slot);
}

int pthread_condattr_init(pthread_condattr_t* attr) {
  if (attr == nullptr) return ERR_INVALID;
  attr->cookie = NDK_PTHREAD_CONDATTR_COOKIE;
  attr->pshared = NDK_PTHREAD_PROCESS_PRIVATE;
  return 0;
}

int pthread_condattr_destroy(pthread_condattr_t* attr) {
  if (!valid_attr(attr)) return ERR_INVALID;
  attr->cookie = 0;
  return 0;
}

int pthread_condattr_getpshared(const pthread_condattr_t* attr, int* pshared) {
  if (!valid_attr(attr) || pshared == nullptr) return ERR_INVALID;
  *pshared = attr->pshared;
  return 0;
}

int pthread_condattr_setpshared(pthread_condattr_t* attr, int pshared) {
  if (!valid_attr(attr)) return ERR_INVALID;
  if (pshared != NDK_PTHREAD_PROCESS_PRIVATE && pshared != NDK_PTHREAD_PROCESS_SHARED) {
    return ERR_INVALID;
  }
  attr->pshared = pshared;
  return 0;
}

int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
  if (cond == nullptr) return ERR_INVALID;
  if (initialised(cond)) return ERR_BUSY;
  if (attr != nullptr && !valid_attr(attr)) return ERR_INVALID;
  store(cond->count.counter, 0);
  store(cond->waiters.counter, 0);
  store(cond->cookie, NDK_PTHREAD_COND_COOKIE);
  return 0;
}

int pthread_cond_destroy(pthread_cond_t* cond) {
  if (!initialised(cond)) return ERR_INVALID;
  if (load(cond->waiters.counter) != 0) return ERR_BUSY;
  store(cond->cookie, 0);
  return 0;
}

// A waiter registers before it releases the mutex, under the lock: a signal
// that comes after the release sees waiters above 0 without the lock, and the
// wake-up under the lock finds the waiter.
int pthread_cond_signal(pthread_cond_t* cond) {
  if (!initialised(cond)) return ERR_INVALID;
  __atomic_fetch_add(&cond->count.counter, 1, __ATOMIC_RELAXED);
  if (load(cond->waiters.counter) <= 0) return 0;
  usys::SYSLIB_EVENT_RECORD event;
  int woken;
  {
    Hold held(cond_lock.existing());
    woken = _thread_wake(cond, &event);
  }
  if (woken == WOKEN) trigger(event);
  return 0;
}

int pthread_cond_broadcast(pthread_cond_t* cond) {
  if (!initialised(cond)) return ERR_INVALID;
  __atomic_fetch_add(&cond->count.counter, 1, __ATOMIC_RELAXED);
  if (load(cond->waiters.counter) <= 0) return 0;
  usys::SYSLIB_EVENT_RECORD events[MAX_NUMBER_OF_THREADS_PER_PROCESS];
  uint32_t woken = 0;
  {
    Hold held(cond_lock.existing());
    while (woken < MAX_NUMBER_OF_THREADS_PER_PROCESS && _thread_wake(cond, &events[woken]) == WOKEN) {
      ++woken;
    }
  }
  for (uint32_t i = 0; i < woken; ++i) trigger(events[i]);
  return 0;
}

int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  return cond_timedwait(cond, mutex, nullptr);
}

int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                           const struct timespec* absts) {
  Deadline deadline;
  if (absts == nullptr || !Deadline::of(*absts, &deadline)) return ERR_INVALID;
  return cond_timedwait(cond, mutex, &deadline);
}

int cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const Deadline* deadline) {
  if (!initialised(cond)) {
    log_print(0, "cond_timedwait: pthread_cond_t not initialized");
    return ERR_INVALID;
  }
  uint32_t timeout_us = deadline != nullptr ? deadline->wait_us() : usys::SYSLIB_WAIT_FOREVER;
  // Every failure before the release leaves the caller holding its mutex.
  user_thread* slot = root_pthread_lookup(get_htask());
  if (slot == nullptr) return lookup_failure();
  usys::SYSLIB_SYNC lock = cond_lock.get();
  if (lock == nullptr) {
    log_printf(0, "cond_timedwait: Error %d!", ERR_TRY_AGAIN);
    return ERR_TRY_AGAIN;
  }
  int unlocked;
  {
    Hold held(lock);
    register_waiter(*slot, cond);
    unlocked = root_pthread_mutex_unlock(mutex);
    if (unlocked != 0) unregister_waiter(*slot);
  }
  if (unlocked != 0) {
    log_printf(0, "cond_timedwait: Failed to unlock mutex %d", unlocked);
    return unlocked;
  }
  int block = _thread_block(lock, *slot, cond, timeout_us);
  if (block == ERR_TIMED_OUT) log_print(0, "cond_timedwait: Time out!");
  int relocked = root_pthread_mutex_lock(mutex);
  return block == ERR_TIMED_OUT ? ERR_TIMED_OUT : relocked;
}

}  // namespace ndk
