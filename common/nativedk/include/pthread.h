/* Thread, mutex, condition variable, once and key types of the native
 * application interface, with their cookies and static initialisers.
 *
 * The root task sees every constant of this header only under its NDK_ name
 * (NDK_PTHREAD_MUTEX_INITIALIZER ...): the host's C library defines several of
 * the POSIX names itself. Applications also get the POSIX names. */
#ifndef NDK_PTHREAD_H
#define NDK_PTHREAD_H

#include <stddef.h>
#include <stdint.h>

#include "sys/types.h"
#include "time.h"

NDK_BEGIN_DECLS

/* A thread's task id. */
typedef uint32_t pthread_t;
/* A thread-specific key number, below NDK_PTHREAD_MAX_KEYS. */
typedef uint32_t pthread_key_t;

typedef struct atomic_t {
  int32_t counter;
} atomic_t;

typedef struct pthread_attr_t {
  uint32_t cookie; /* NDK_PTHREAD_ATTR_COOKIE while initialised, 0 after destroy */
  int32_t detachstate;
  void* stackaddr;
  uint32_t stacksize; /* bytes */
} pthread_attr_t;

typedef struct pthread_mutex_t {
  atomic_t lock;    /* not used */
  atomic_t waiters; /* not used */
  pthread_t owner;  /* the holder's platform thread handle, 0 when free */
  int32_t count;    /* how often the owner holds it */
  /* 0: not initialised; NDK_PTHREAD_MUTEX_COOKIE: statically initialised or
   * destroyed, no platform mutex yet; otherwise the platform mutex handle. */
  uint32_t cookie;
} pthread_mutex_t;

typedef struct pthread_mutexattr_t {
  uint32_t cookie;
  int32_t type;
} pthread_mutexattr_t;

typedef struct pthread_cond_t {
  atomic_t count;   /* signal and broadcast calls made on it */
  atomic_t waiters; /* threads registered as waiting */
  uint32_t cookie;  /* NDK_PTHREAD_COND_COOKIE while initialised, 0 after destroy */
} pthread_cond_t;

typedef struct pthread_condattr_t {
  uint32_t cookie; /* NDK_PTHREAD_CONDATTR_COOKIE */
  int32_t pshared; /* 0 or 1; stored, without effect */
} pthread_condattr_t;

typedef struct pthread_once_t {
  int32_t done;   /* 0 until the routine has run */
  int32_t cookie; /* NDK_PTHREAD_ONCE_COOKIE */
  pthread_mutex_t lock;
} pthread_once_t;

/* Cookies: the bytes "ATTR", "MUTX", "COND", "CATT" in memory. */
#define NDK_PTHREAD_ATTR_COOKIE 0x52545441u
#define NDK_PTHREAD_MUTEX_COOKIE 0x5854554Du
#define NDK_PTHREAD_COND_COOKIE 0x444E4F43u
#define NDK_PTHREAD_CONDATTR_COOKIE 0x54544143u
#define NDK_PTHREAD_ONCE_COOKIE 0x712CC217

#define NDK_PTHREAD_CREATE_JOINABLE 0
#define NDK_PTHREAD_CREATE_DETACHED 1

#define NDK_PTHREAD_PROCESS_PRIVATE 0
#define NDK_PTHREAD_PROCESS_SHARED 1

#define NDK_PTHREAD_DEFAULT_STACK_SIZE 0x10000
/* Thread creation refuses a stack below NDK_PTHREAD_MIN_STACK_SIZE, whatever
 * NDK_PTHREAD_STACK_MIN says. */
#define NDK_PTHREAD_MIN_STACK_SIZE 0x1000
#define NDK_PTHREAD_STACK_MIN 1024
#define NDK_PTHREAD_MAX_KEYS 32
#define NDK_PTHREAD_DESTRUCTOR_ITERATIONS 4

#define NDK_PTHREAD_MUTEX_INITIALIZER { {0}, {0}, 0, 0, NDK_PTHREAD_MUTEX_COOKIE }
#define NDK_PTHREAD_COND_INITIALIZER { {0}, {0}, NDK_PTHREAD_COND_COOKIE }
#define NDK_PTHREAD_ONCE_INIT { 0, NDK_PTHREAD_ONCE_COOKIE, NDK_PTHREAD_MUTEX_INITIALIZER }

#ifndef NDK_ROOT_TASK
#define PTHREAD_ATTR_COOKIE NDK_PTHREAD_ATTR_COOKIE
#define PTHREAD_MUTEX_COOKIE NDK_PTHREAD_MUTEX_COOKIE
#define PTHREAD_COND_COOKIE NDK_PTHREAD_COND_COOKIE
#define PTHREAD_CONDATTR_COOKIE NDK_PTHREAD_CONDATTR_COOKIE
#define PTHREAD_ONCE_COOKIE NDK_PTHREAD_ONCE_COOKIE
#define PTHREAD_CREATE_JOINABLE NDK_PTHREAD_CREATE_JOINABLE
#define PTHREAD_CREATE_DETACHED NDK_PTHREAD_CREATE_DETACHED
#define PTHREAD_PROCESS_PRIVATE NDK_PTHREAD_PROCESS_PRIVATE
#define PTHREAD_PROCESS_SHARED NDK_PTHREAD_PROCESS_SHARED
#define PTHREAD_DEFAULT_STACK_SIZE NDK_PTHREAD_DEFAULT_STACK_SIZE
#define PTHREAD_MIN_STACK_SIZE NDK_PTHREAD_MIN_STACK_SIZE
#define PTHREAD_STACK_MIN NDK_PTHREAD_STACK_MIN
#define PTHREAD_MAX_KEYS NDK_PTHREAD_MAX_KEYS
#define PTHREAD_DESTRUCTOR_ITERATIONS NDK_PTHREAD_DESTRUCTOR_ITERATIONS
#define PTHREAD_MUTEX_INITIALIZER NDK_PTHREAD_MUTEX_INITIALIZER
#define PTHREAD_COND_INITIALIZER NDK_PTHREAD_COND_INITIALIZER
#define PTHREAD_ONCE_INIT NDK_PTHREAD_ONCE_INIT
#endif

NDK_STATIC_ASSERT(sizeof(pthread_t) == 4, "pthread_t is 32 bits");
NDK_STATIC_ASSERT(sizeof(atomic_t) == 4, "atomic_t is one word");
NDK_STATIC_ASSERT(sizeof(pthread_attr_t) == 16, "pthread_attr_t is four words");
NDK_STATIC_ASSERT(offsetof(pthread_attr_t, detachstate) == 4, "pthread_attr_t.detachstate");
NDK_STATIC_ASSERT(offsetof(pthread_attr_t, stackaddr) == 8, "pthread_attr_t.stackaddr");
NDK_STATIC_ASSERT(offsetof(pthread_attr_t, stacksize) == 12, "pthread_attr_t.stacksize");
NDK_STATIC_ASSERT(sizeof(pthread_mutex_t) == 20, "pthread_mutex_t is 20 bytes");
NDK_STATIC_ASSERT(offsetof(pthread_mutex_t, owner) == 8, "pthread_mutex_t.owner");
NDK_STATIC_ASSERT(offsetof(pthread_mutex_t, count) == 12, "pthread_mutex_t.count");
NDK_STATIC_ASSERT(offsetof(pthread_mutex_t, cookie) == 16, "pthread_mutex_t.cookie");
NDK_STATIC_ASSERT(sizeof(pthread_mutexattr_t) == 8, "pthread_mutexattr_t is two words");
NDK_STATIC_ASSERT(sizeof(pthread_cond_t) == 12, "pthread_cond_t is three words");
NDK_STATIC_ASSERT(offsetof(pthread_cond_t, cookie) == 8, "pthread_cond_t.cookie");
NDK_STATIC_ASSERT(sizeof(pthread_condattr_t) == 8, "pthread_condattr_t is two words");
NDK_STATIC_ASSERT(sizeof(pthread_once_t) == 28, "pthread_once_t is 28 bytes");
NDK_STATIC_ASSERT(offsetof(pthread_once_t, lock) == 8, "pthread_once_t.lock");

NDK_END_DECLS

#endif
