// The platform's POSIX thread layer: attribute records, threads and their
// stop, recursive mutexes and thread-specific keys.
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/src/objects.h"
#include "platform/src/thread.h"

namespace usys {
namespace {

// Handles given to callers resolve through three process-wide tables: a set of live attribute
// records, an ObjectTable of recursive locks and a fixed array of key slots. Many calls share one
// shape: pass a stop point, let platform_fault supply the result in place of the real work, then
// journal the outcome. Mutex lock, trylock and unlock go without the fault and journal steps. Key
// values sit in each PlatformThread and are matched to the shared slots by generation.
// pthread_create starts no thread until posix_open has succeeded.
constexpr uint32_t DEFAULT_STACK = 0x10000;
constexpr sched_param_t DEFAULT_SCHED = {10, 100};

// Set by posix_open and not cleared here; an injected fault in posix_open leaves it as it was.
std::atomic<bool> layer_open{false};

// Keeps the low 32 bits. An attribute handle turns back into its record's pointer only while
// records lie below 4 GiB.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// ---- attribute records -------------------------------------------------------

struct AttrRecord {
  // The same defaults that pthread_create starts from when it gets no attr.
  ThreadAttributes values{0, DEFAULT_STACK, DEFAULT_SCHED};
};

// Membership in live is what makes a handle valid: a stray handle is compared as a pointer here
// and never dereferenced.
struct AttrRegistry {
  std::mutex lock;
  std::unordered_set<AttrRecord*> live;
};

// Allocated once and never deleted, as are mutexes() and keys(), so threads still running during
// static destruction can go on using it.
AttrRegistry& attrs() {
  static auto* r = new AttrRegistry;
  return *r;
}

// The live record behind a handle, or null. The record stays alive while the
// caller uses it: only its owner destroys it.
AttrRecord* attr_record(const pthread_attr_t* attr) {
  if (attr == nullptr) return nullptr;
  auto* record = reinterpret_cast<AttrRecord*>(static_cast<uintptr_t>(*attr));
  AttrRegistry& r = attrs();
  std::lock_guard<std::mutex> g(r.lock);
  return r.live.count(record) ? record : nullptr;
}

// Shared body of the attribute setters. change runs only on a live record and when no fault is
// injected; value serves the fault check and the journal, while the lambda carries what is really
// stored.
template <class Change>
int change_attr(uint32_t call, pthread_attr_t* attr, uint32_t value, Change change) {
  detail::stop_point();
  int result;
  if (!detail::platform_fault(call, {word_of(attr), value}, &result)) {
    AttrRecord* record = attr_record(attr);
    // The comma expression applies the change and then yields 0.
    result = record == nullptr ? POSIX_EINVAL : (change(record->values), 0);
  }
  detail::journal_platform_call(call, {word_of(attr), value}, result);
  return result;
}

// ---- mutexes -------------------------------------------------------------------

constexpr uint32_t MUTX_BYTES = 0x5854554D;  // a handle never reads as "MUTX"

detail::ObjectTable<detail::RecursiveLock>& mutexes() {
  static auto* t = new detail::ObjectTable<detail::RecursiveLock>;
  return *t;
}

// handle = (generation << 16) | number: a destroyed handle never reaches a new mutex.
detail::RecursiveLock* mutex_object(const pthread_mutex_t* mutex) {
  if (mutex == nullptr) return nullptr;
  // Handle 0x00020005 is number 5, generation 2. A zeroed mutex gives number 0, which find
  // rejects.
  return mutexes().find(*mutex & 0xFFFF, *mutex >> 16);
}

// Returns 0 when the table is full; a real handle is never 0 because numbers start at 1.
uint32_t new_mutex() {
  for (;;) {
    detail::RecursiveLock* lock;
    auto name = mutexes().add(&lock);
    if (name.number == 0) return 0;
    uint32_t handle = (name.generation << 16) | name.number;
    if (handle != MUTX_BYTES) return handle;
    // Only number 0x554D at generation 0x5854 packs to the barred value. Unless another thread
    // takes the slot first, the next add reuses it at generation 0x5855 and the loop ends.
    mutexes().release(name.number, name.generation);
  }
}

// ---- keys ------------------------------------------------------------------------

struct KeySlot {
  bool used = false;
  // Rises on creation and on deletion: a slot's first key has 1, its deletion makes 2, the next
  // key has 3. Atomic because pthread_getspecific reads it without the table lock.
  std::atomic<uint32_t> generation{0};
  void (*destructor)(void*) = nullptr;
};

// Slot i serves key i + 1. The lock guards used and destructor, and keeps them in step with the
// generation.
struct KeyTable {
  std::mutex lock;
  KeySlot slots[POSIX_MAX_KEYS];
};

KeyTable& keys() {
  static auto* t = new KeyTable;
  return *t;
}

// Checks the range only, with 0 never a key; whether the slot is in use is left to the caller.
bool key_index(pthread_key_t key, uint32_t* index) {
  if (key == 0 || key > POSIX_MAX_KEYS) return false;
  *index = key - 1;
  return true;
}

}  // namespace

namespace detail {

// A destructor may set keys again, so the slots are scanned until a pass calls nothing, four
// passes at most. A value still set after the fourth gets no further call.
void run_key_destructors(PlatformThread& t) {
  KeyTable& k = keys();
  for (int pass = 0; pass < 4; ++pass) {
    bool called = false;
    for (uint32_t i = 0; i < POSIX_MAX_KEYS; ++i) {
      if (t.keys[i].value == nullptr) continue;  // the thread's own word: no destructor to run
      void (*destructor)(void*);
      {
        // Held just long enough to copy the destructor. It runs unlocked, so it may itself create,
        // delete or set keys without deadlock.
        std::lock_guard<std::mutex> g(k.lock);
        // Skips a value stored under a key that has since been deleted, even if a new key now has
        // the slot.
        if (!k.slots[i].used || t.keys[i].generation != k.slots[i].generation.load()) continue;
        destructor = k.slots[i].destructor;
      }
      void* value = t.keys[i].value;
      if (destructor == nullptr || value == nullptr) continue;
      // Cleared before the call, so the next pass sees a value here only if a destructor stored
      // one.
      t.keys[i].value = nullptr;
      destructor(value);
      called = true;
    }
    if (!called) return;
  }
}

}  // namespace detail

int posix_open(void) {
  detail::stop_point();
  int result;
  if (!detail::platform_fault(sim::PC_POSIX_OPEN, {}, &result)) {
    layer_open.store(true);
    result = 0;
  }
  detail::journal_platform_call(sim::PC_POSIX_OPEN, {}, result);
  return result;
}

int pthread_attr_init(pthread_attr_t* attr) {
  detail::stop_point();
  int result;
  if (!detail::platform_fault(sim::PC_ATTR_INIT, {word_of(attr)}, &result)) {
    if (attr == nullptr) {
      result = POSIX_EINVAL;
    } else {
      auto* record = new AttrRecord;
      {
        AttrRegistry& r = attrs();
        std::lock_guard<std::mutex> g(r.lock);
        // Listed before the handle is written to *attr, so a handle is already valid when the
        // caller can first read it.
        r.live.insert(record);
      }
      *attr = word_of(record);
      result = 0;
    }
  }
  detail::journal_platform_call(sim::PC_ATTR_INIT, {word_of(attr)}, result);
  return result;
}

int pthread_attr_destroy(pthread_attr_t* attr) {
  detail::stop_point();
  int result;
  if (!detail::platform_fault(sim::PC_ATTR_DESTROY, {word_of(attr)}, &result)) {
    AttrRecord* record = attr_record(attr);
    if (record == nullptr) {
      result = POSIX_EINVAL;
    } else {
      {
        AttrRegistry& r = attrs();
        std::lock_guard<std::mutex> g(r.lock);
        // Off the list before the delete, so a later look-up fails instead of reaching freed
        // memory.
        r.live.erase(record);
      }
      delete record;
      *attr = 0;
      result = 0;
    }
  }
  detail::journal_platform_call(sim::PC_ATTR_DESTROY, {word_of(attr)}, result);
  return result;
}

int pthread_attr_setUID(pthread_attr_t* attr, uint32_t uid) {
  return change_attr(sim::PC_ATTR_SET_UID, attr, uid,
                     [uid](ThreadAttributes& a) { a.uid = uid; });
}

int pthread_attr_setstacksize(pthread_attr_t* attr, uint32_t stacksize) {
  return change_attr(sim::PC_ATTR_SET_STACKSIZE, attr, stacksize,
                     [stacksize](ThreadAttributes& a) { a.stacksize = stacksize; });
}

int pthread_attr_setschedparam(pthread_attr_t* attr, const sched_param_t* param) {
  // A null attr makes change_attr give POSIX_EINVAL while still passing the stop, fault and
  // journal steps; the empty lambda never runs.
  if (param == nullptr) return change_attr(sim::PC_ATTR_SET_SCHEDPARAM, nullptr, 0, [](auto&) {});
  // Packed for the fault check and the journal only: quantum 10 with priority 100 gives 0x640A.
  // The record gets the whole copy.
  uint32_t packed = param->quantum | (static_cast<uint32_t>(param->priority) << 8);
  sched_param_t copy = *param;
  return change_attr(sim::PC_ATTR_SET_SCHEDPARAM, attr, packed,
                     [copy](ThreadAttributes& a) { a.sched = copy; });
}

// Neither journals nor asks for a fault, so pthread_create can use it without leaving an extra
// entry. *out is untouched on failure.
int pthread_attr_get(const pthread_attr_t* attr, ThreadAttributes* out) {
  AttrRecord* record = attr_record(attr);
  if (record == nullptr || out == nullptr) return POSIX_EINVAL;
  *out = record->values;
  return 0;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  detail::stop_point();
  ThreadAttributes values{0, DEFAULT_STACK, DEFAULT_SCHED};
  // The result is ignored because a dead attr is refused further down; the defaults then remain
  // for the fault check and the journal.
  if (attr != nullptr) pthread_attr_get(attr, &values);
  int result;
  if (!detail::platform_fault(sim::PC_THREAD_CREATE, {values.uid, values.stacksize}, &result)) {
    if (!layer_open.load() || thread == nullptr || start == nullptr ||
        (attr != nullptr && attr_record(attr) == nullptr)) {
      result = POSIX_EINVAL;
    } else {
      // The handle is in place, and the creation journalled, before the new
      // thread runs: what it does comes after its creation in the journal.
      // Without a journal the new thread need not wait for its creator.
      std::function<void()> journal_creation;
      if (sim::journal().active()) {
        journal_creation = [&values] {
          detail::journal_platform_call(sim::PC_THREAD_CREATE, {values.uid, values.stacksize}, 0);
        };
      }
      pthread_t handle = detail::spawn(start, arg, values.stacksize, values.uid, true, {}, thread,
                                       journal_creation);
      // Success leaves here, as the callback has journalled it when a journal is active. Failures
      // and injected results go on to the call below.
      if (handle != 0) return 0;
      result = POSIX_EAGAIN;
    }
  }
  detail::journal_platform_call(sim::PC_THREAD_CREATE, {values.uid, values.stacksize}, result);
  return result;
}

// The value is journalled as a word and not stored here. The destructors run on the exiting
// thread, before it is ended, because they may call pthread functions that need self().
void pthread_exit(void* value) {
  detail::PlatformThread& me = detail::self();
  detail::journal_platform_call(sim::PC_THREAD_EXIT, {word_of(value)}, 0);
  detail::run_key_destructors(me);
  detail::end_current_thread(detail::ThreadState::Exited);
}

pthread_t pthread_self(void) {
  detail::stop_point();
  return detail::self().handle;
}

// Returns only after another thread has really ended. sig is journalled and has no other effect.
int pthread_kill(pthread_t thread, int sig) {
  detail::stop_point();
  detail::PlatformThread* target = detail::hold_thread(thread);
  // A hold may have been taken on a thread that is no longer running, so this path gives it back
  // too.
  if (target == nullptr || target->state.load() != detail::ThreadState::Running) {
    if (target != nullptr) detail::release_hold(target);
    detail::journal_platform_call(sim::PC_THREAD_KILL, {thread, static_cast<uint32_t>(sig)},
                                  POSIX_ESRCH);
    return POSIX_ESRCH;
  }
  target->stop.request_stop();  // ends its waits on a condition variable
  detail::journal_platform_call(sim::PC_THREAD_KILL, {thread, static_cast<uint32_t>(sig)}, 0);
  // A thread cannot wait for its own end. It drops its hold first, since the stop point may not
  // return.
  if (target == &detail::self()) {
    detail::release_hold(target);
    detail::stop_point();  // stops now unless inside a sync section
    return 0;
  }
  // wake gets a hold of its own; the first one keeps the target's record usable until the wait
  // below is over.
  detail::wake(detail::hold(*target));  // ends a park
  detail::wait_until_ended(*target);
  detail::release_hold(target);
  // The caller may have been told to stop while it waited.
  detail::stop_point();
  return 0;
}

int pthread_mutexattr_init(pthread_mutexattr_t* attr) {
  detail::stop_point();
  if (attr == nullptr) return POSIX_EINVAL;
  *attr = {0x4D545841, 0};  // "AXTM": the layer's own mark
  return 0;
}

int pthread_mutexattr_destroy(pthread_mutexattr_t* attr) {
  detail::stop_point();
  if (attr == nullptr) return POSIX_EINVAL;
  *attr = {};
  return 0;
}

// Whatever attr holds, the mutex is recursive. *mutex is written only when a handle was obtained.
int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
  detail::stop_point();
  int result;
  if (!detail::platform_fault(sim::PC_MUTEX_INIT, {word_of(mutex)}, &result)) {
    uint32_t handle = mutex == nullptr ? 0 : new_mutex();
    result = mutex == nullptr ? POSIX_EINVAL : handle == 0 ? POSIX_EAGAIN : 0;
    if (handle != 0) *mutex = handle;
  }
  // Success journals the new handle in place of 0, so a later destroy entry can be matched to it.
  detail::journal_platform_call(sim::PC_MUTEX_INIT, {word_of(mutex)},
                                result == 0 ? static_cast<int32_t>(*mutex) : result);
  return result;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  detail::stop_point();
  uint32_t handle = mutex == nullptr ? 0 : *mutex;
  int result;
  if (!detail::platform_fault(sim::PC_MUTEX_DESTROY, {handle}, &result)) {
    detail::RecursiveLock* lock = mutex_object(mutex);
    if (lock == nullptr) {
      result = POSIX_EINVAL;
    } else if (lock->held()) {
      result = POSIX_EBUSY;
    } else {
      // *mutex keeps the old handle, but its generation no longer matches, so later calls on it
      // give POSIX_EINVAL.
      mutexes().release(handle & 0xFFFF, handle >> 16);
      result = 0;
    }
  }
  detail::journal_platform_call(sim::PC_MUTEX_DESTROY, {handle}, result);
  return result;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  detail::PlatformThread& me = detail::self();
  if (detail::must_stop(me)) detail::end_current_thread(detail::ThreadState::Stopped);
  detail::RecursiveLock* lock = mutex_object(mutex);
  if (lock == nullptr) return POSIX_EINVAL;
  // False means the thread was told to stop while waiting; it ends here without holding the mutex.
  if (!lock->lock(me)) detail::end_current_thread(detail::ThreadState::Stopped);
  return 0;
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  detail::stop_point();
  detail::RecursiveLock* lock = mutex_object(mutex);
  if (lock == nullptr) return POSIX_EINVAL;
  // Busy means that another thread holds it: the owner's own trylock succeeds and adds a level,
  // which needs its own unlock.
  return lock->try_lock(detail::self()) ? 0 : POSIX_EBUSY;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  detail::stop_point();
  detail::RecursiveLock* lock = mutex_object(mutex);
  if (lock == nullptr) return POSIX_EINVAL;
  return lock->unlock(detail::self()) ? 0 : POSIX_EINVAL;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  detail::stop_point();
  int result;
  if (!detail::platform_fault(sim::PC_KEY_CREATE, {word_of(key)}, &result)) {
    result = POSIX_EINVAL;
    if (key != nullptr) {
      KeyTable& k = keys();
      std::lock_guard<std::mutex> g(k.lock);
      // Stands unless the loop finds a free slot. With slots 0 and 1 in use and 2 free, the new
      // key is 3.
      result = POSIX_EAGAIN;
      for (uint32_t i = 0; i < POSIX_MAX_KEYS; ++i) {
        if (k.slots[i].used) continue;
        k.slots[i].used = true;
        k.slots[i].generation.fetch_add(1);  // a new key reads null on every thread
        k.slots[i].destructor = destructor;
        *key = i + 1;
        result = 0;
        break;
      }
    }
  }
  detail::journal_platform_call(sim::PC_KEY_CREATE, {word_of(key)},
                                result == 0 ? static_cast<int32_t>(*key) : result);
  return result;
}

int pthread_key_delete(pthread_key_t key) {
  detail::stop_point();
  uint32_t i;
  int result = POSIX_EINVAL;
  KeyTable& k = keys();
  if (key_index(key, &i)) {
    std::lock_guard<std::mutex> g(k.lock);
    if (k.slots[i].used) {
      k.slots[i].used = false;
      // Threads' values under this key read null from now on, and their destructors are not
      // called.
      k.slots[i].generation.fetch_add(1);
      k.slots[i].destructor = nullptr;
      result = 0;
    }
  }
  detail::journal_platform_call(sim::PC_KEY_DELETE, {key}, result);
  return result;
}

// Takes no lock: the value belongs to the calling thread, and the generation tells whether it was
// set under the slot's present key.
void* pthread_getspecific(pthread_key_t key) {
  detail::stop_point();
  uint32_t i;
  if (!key_index(key, &i)) return nullptr;
  detail::KeyValue& v = detail::self().keys[i];
  return v.generation == keys().slots[i].generation.load() ? v.value : nullptr;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  detail::stop_point();
  uint32_t i;
  if (!key_index(key, &i)) return POSIX_EINVAL;
  KeyTable& k = keys();
  uint32_t generation;
  {
    // used and the generation are read under one lock, so a concurrent delete cannot come between
    // them.
    std::lock_guard<std::mutex> g(k.lock);
    if (!k.slots[i].used) return POSIX_EINVAL;
    generation = k.slots[i].generation.load();
  }
  detail::self().keys[i] = {generation, const_cast<void*>(value)};
  return 0;
}

}  // namespace usys
