// The thread table and the thread life cycle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/nativedk/include/pthread.h"
#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root_lock.h"

namespace ndk {

typedef void* (*thread_entry)(void*);

struct thread_key {
  int32_t used;  // 1 when the thread created this key number
  void* value;
};

struct user_thread {
  int32_t id;        // the slot's number while claimed; 0 when free
  int32_t task_id;
  uint32_t utcb;     // address of the thread's control block; 0 until it started
  uint32_t l4_id;
  uint32_t l4_ticks;
  int32_t is_main_user;
  usys::SYSLIB_MSGQ queue;
  thread_entry entry;
  void* arg;
  int32_t detach_status;  // 1 once joined or detached
  int32_t cond_uid;       // the condition variable waited on, 0 when none
  usys::SYSLIB_EVENT cond_event;
  pthread_t joined_thread;
  uint32_t thread_buf[100];  // word 0: the platform thread handle
  thread_key keys[NDK_PTHREAD_MAX_KEYS];
};

extern user_thread threads[MAX_NUMBER_OF_THREADS_PER_PROCESS];
extern void (*TLSKeyDestructors[NDK_PTHREAD_MAX_KEYS])(void*);

// A key value is its thread's own, but creating or deleting the number clears
// it on every thread: each access is atomic.
inline void* key_value(const thread_key& k) { return __atomic_load_n(&k.value, __ATOMIC_RELAXED); }
inline void set_key_value(thread_key& k, void* value) {
  __atomic_store_n(&k.value, value, __ATOMIC_RELAXED);
}

// Clears the table and creates thread_sync (the table fill runs it).
void init_thread_table();

user_thread* root_pthread_lookup(pthread_t id);
usys::SYSLIB_MSGQ root_pthread_lookup_queue(pthread_t id);
pthread_t get_htask(void);
void* user_perthread_libspace(void);

int root_pthread_thread_create(pthread_t* out, const pthread_attr_t* attr, thread_entry entry,
                               void* arg);
[[noreturn]] void root_pthread_exit(void* value);
[[noreturn]] void _thread_exit(uint32_t value);
int pthread_join(pthread_t threadID, void** valueptr);
int pthread_detach(pthread_t threadID);
pthread_t root_pthread_self(void);
int root_pthread_equal(pthread_t t1, pthread_t t2);
int root_pthread_kill(pthread_t thread, int sig);

// Takes a thread that was waiting on a condition variable out of its
// registration, as a wait that timed out does (a killed thread).
void cond_forget_waiter(user_thread& slot);

}  // namespace ndk
