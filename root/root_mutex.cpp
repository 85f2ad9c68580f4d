#include "root/root_mutex.h"

#include "platform/usyslib.h"
#include "root/root_err.h"
#include "root/root_lock.h"
#include "root/root_log.h"
#include "root/root_words.h"

// A record's words are read without the platform lock: every access to them
// is atomic (root_words.h).
namespace ndk {
namespace {

// The calling thread's platform handle, which never changes: asked of the
// platform once per thread (the root task is linked into the executable, so
// the initial-exec model keeps this a plain load).
uint32_t platform_self() {
  static thread_local uint32_t self __attribute__((tls_model("initial-exec"))) = 0;
  if (self == 0) self = usys::pthread_self();
  return self;
}

// The platform mutex behind a statically initialised record, created once even
// when several threads get here at the same time: creations are serialised by
// the thread table's lock, and the first one to find "MUTX" still there
// creates it. Without that lock, the first one to store its handle wins.
int create_platform_mutex(pthread_mutex_t* mutex) {
  ThreadTableLock creation;
  if (load(mutex->cookie) != NDK_PTHREAD_MUTEX_COOKIE) return 0;  // created meanwhile
  usys::pthread_mutex_t handle = 0;
  int r = usys::pthread_mutex_init(&handle, nullptr);
  if (r != 0) return r;
  uint32_t expected = NDK_PTHREAD_MUTEX_COOKIE;
  if (!__atomic_compare_exchange_n(&mutex->cookie, &expected, handle, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_ACQUIRE)) {
    usys::pthread_mutex_destroy(&handle);
  }
  return 0;
}

}  // namespace

int root_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
  log_printf(0, "root_pthread_mutex_init (%0x) [note: 'attr' ignored - all mutexes are Recursive]",
             word_of(mutex));
  if (mutex == nullptr) return ERR_INVALID;
  store(mutex->owner, 0);
  mutex->count = 0;
  return usys::pthread_mutex_init(&mutex->cookie, nullptr);
}

int root_pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (mutex == nullptr) {
    log_print(0, "root_pthread_mutex_lock: Mutex can not be NULL");
    return ERR_INVALID;
  }
  uint32_t cookie = load(mutex->cookie);
  if (cookie == 0) {
    log_printf(0, "root_pthread_mutex_lock: Mutex (%0x) is not initialized", word_of(mutex));
    return ERR_INVALID;
  }
  if (cookie == NDK_PTHREAD_MUTEX_COOKIE) {
    log_printf(0, "root_pthread_mutex_lock: calling pthread_mutex_init (%0x)", word_of(mutex));
    int r = create_platform_mutex(mutex);
    if (r != 0) {
      log_printf(0, "root_pthread_mutex_lock: Failed to create platform mutex: err=%d", r);
      return r;
    }
  }
  int r = usys::pthread_mutex_lock(&mutex->cookie);
  if (r != 0) {
    log_printf(0, "root_pthread_mutex_lock: Failed to lock platform mutex: err=%d", r);
    return r;
  }
  store(mutex->owner, platform_self());
  ++mutex->count;
  return 0;
}

int root_pthread_mutex_unlock(pthread_mutex_t* mutex) {
  if (mutex == nullptr) {
    log_print(0, "root_pthread_mutex_unlock: Mutex can not be NULL");
    return ERR_INVALID;
  }
  uint32_t cookie = load(mutex->cookie);
  if (cookie == 0) {
    log_printf(0, "root_pthread_mutex_unlock: Mutex (%0x) is not initialized", word_of(mutex));
    return ERR_INVALID;
  }
  uint32_t self = platform_self();
  uint32_t owner = load(mutex->owner);
  // A "MUTX" record has no platform mutex: nobody holds it.
  if (owner != self || cookie == NDK_PTHREAD_MUTEX_COOKIE) {
    log_printf(0, "root_pthread_mutex_unlock: Mutex (%0x) is not owned by this thread (o=%x,t=%x)",
               word_of(mutex), owner, self);
    return ERR_NOT_PERMITTED;
  }
  if (--mutex->count == 0) store(mutex->owner, 0);
  int r = usys::pthread_mutex_unlock(&mutex->cookie);
  if (r != 0) {
    log_printf(0, "root_pthread_mutex_unlock: Failed to unlock platform mutex: err=%d", r);
    return r;
  }
  return 0;
}

int root_pthread_mutex_destroy(pthread_mutex_t* mutex) {
  if (mutex == nullptr) {
    log_print(0, "root_pthread_mutex_destroy - attempt to destroy NULL mutex");
    return ERR_INVALID;
  }
  if (load(mutex->owner) != 0) return ERR_BUSY;  // a held mutex stays as it is
  uint32_t cookie = load(mutex->cookie);
  int r = 0;
  if (cookie != NDK_PTHREAD_MUTEX_COOKIE) r = usys::pthread_mutex_destroy(&mutex->cookie);
  log_printf(0, "root_pthread_mutex_destroy (%0x)", word_of(mutex));
  // A platform mutex that could not be destroyed (one that a thread has just
  // taken, a bad handle) keeps the record as it was.
  if (r != 0) return r;
  store(mutex->owner, 0);
  mutex->count = 0;
  store(mutex->cookie, NDK_PTHREAD_MUTEX_COOKIE);
  return 0;
}

// Not supported; the arguments are not touched.
int root_pthread_mutexattr_init(pthread_mutexattr_t*) { return ERR_NOT_SUPPORTED; }
int root_pthread_mutexattr_destroy(pthread_mutexattr_t*) { return ERR_NOT_SUPPORTED; }
int pthread_mutexattr_gettype(const pthread_mutexattr_t*, int*) { return ERR_NOT_SUPPORTED; }
int pthread_mutexattr_settype(pthread_mutexattr_t*, int) { return ERR_NOT_SUPPORTED; }
int pthread_mutex_trylock(pthread_mutex_t*) { return ERR_NOT_SUPPORTED; }
int pthread_mutex_timedlock(pthread_mutex_t*, const struct timespec*) { return ERR_NOT_SUPPORTED; }

// done goes from 0 to 1 only, under the embedded mutex, after the routine
// returned: once it reads 1 the routine's effects are visible without the lock.
int pthread_once(pthread_once_t* once, void (*routine)(void)) {
  if (once == nullptr || routine == nullptr) return ERR_INVALID;
  if (load(once->cookie) != NDK_PTHREAD_ONCE_COOKIE) {
    return ERR_INVALID;
  }
  if (load(once->done) != 0) return 0;
  if (root_pthread_mutex_lock(&once->lock) != 0) return ERR_INVALID;
  if (load(once->done) == 0) {
    routine();
    store(once->done, 1);
  }
  root_pthread_mutex_unlock(&once->lock);
  return 0;
}

}  // namespace ndk
