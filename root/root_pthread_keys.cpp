/*
 * Hands out process-wide key numbers and keeps each thread's values in its own slot of the thread
 * table. Creating and deleting take the table lock, because they change the number's state and
 * walk every slot; reading and writing a value touch the caller's slot alone and go without it,
 * relying on atomic access. Each call needs the caller's slot and fails when there is none.
 */
#include "root/root_pthread_keys.h"

#include "root/root_err.h"
#include "root/root_log.h"
#include "root/root_pthread.h"

namespace ndk {
namespace {

// Key numbers are the process's: created numbers, under thread_sync.
bool key_created[NDK_PTHREAD_MAX_KEYS];

// Under thread_sync: the number starts or ends with no value on any thread.
void clear_key_everywhere(uint32_t number) {
  for (user_thread& slot : threads) {
    slot.keys[number].used = 0;
    set_key_value(slot.keys[number], nullptr);
  }
}

}  // namespace

int root_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  if (key == nullptr) {
    log_print(0, "root_pthread_key_create - Failed to create key, key can not be NULL!!");
    return ERR_INVALID;
  }
  pthread_t self = get_htask();
  log_printf(2, "root_pthread_key_create - Creating key on thread %x", self);
  user_thread* caller = root_pthread_lookup(self);
  if (caller == nullptr) {
    log_printf(0, "root_pthread_key_create - Failed to look up thread %x", self);
    return ERR_NO_SUCH_THREAD;
  }
  ThreadTableLock lock;
  // The lowest free number wins: with 0 and 1 created and 0 deleted, the next call gets 0 again.
  // Clearing every slot keeps values stored under the former 0 from showing through.
  for (uint32_t number = 0; number < NDK_PTHREAD_MAX_KEYS; ++number) {
    if (key_created[number]) continue;
    key_created[number] = true;
    clear_key_everywhere(number);
    caller->keys[number].used = 1;
    TLSKeyDestructors[number] = destructor;
    *key = number;
    return 0;
  }
  log_print(0, "root_pthread_key_create - Failed to create key, No keys left!!");
  return ERR_NO_RESOURCE;
}

// Values still stored under the number are dropped without running the destructor.
int root_pthread_key_delete(pthread_key_t key) {
  pthread_t self = get_htask();
  log_printf(2, "root_pthread_key_delete - Deleting key %0x on thread %x", key, self);
  if (root_pthread_lookup(self) == nullptr) {
    log_printf(0, "root_pthread_key_delete - Failed to look up thread %x", self);
    return ERR_NO_SUCH_THREAD;
  }
  if (key >= NDK_PTHREAD_MAX_KEYS) return ERR_INVALID;
  ThreadTableLock lock;
  key_created[key] = false;
  TLSKeyDestructors[key] = nullptr;
  clear_key_everywhere(key);
  return 0;
}

// Null covers an unknown thread, a number out of range and a key with no value, so callers cannot
// tell them apart.
void* root_pthread_getspecific(pthread_key_t key) {
  pthread_t self = get_htask();
  user_thread* caller = root_pthread_lookup(self);
  if (caller == nullptr) {
    log_printf(0, "root_pthread_getspecific - Failed to look up thread %x", self);
    return nullptr;
  }
  return key < NDK_PTHREAD_MAX_KEYS ? key_value(caller->keys[key]) : nullptr;
}

int root_pthread_setspecific(pthread_key_t key, const void* value) {
  pthread_t self = get_htask();
  user_thread* caller = root_pthread_lookup(self);
  if (caller == nullptr) {
    log_printf(0, "root_pthread_setspecific - Failed to look up thread %x", self);
    return ERR_NO_SUCH_THREAD;
  }
  if (key >= NDK_PTHREAD_MAX_KEYS) return ERR_INVALID;
  set_key_value(caller->keys[key], const_cast<void*>(value));
  return 0;
}

}  // namespace ndk
