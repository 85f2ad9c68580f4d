// The thread table and the thread life cycle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/nativedk/include/pthread.h"
#include "../common/nativedk/include/signal.h"
#include "../inc/ndk.h"
#include "platform/usyslib.h"
#include "root_lock.h"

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
// The lock under which slots are claimed and cleared; null when it could not be created.
extern usys::SYSLIB_SYNC thread_sync;
extern int32_t is_user_setup;
extern int32_t process_startup_mesg_sent;

// Holds thread_sync for a scope.
class ThreadTableLock : public Hold {
 public:
  ThreadTableLock() : Hold(thread_sync) {}
};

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

int root_pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
int root_pthread_key_delete(pthread_key_t key);
void* root_pthread_getspecific(pthread_key_t key);
int root_pthread_setspecific(pthread_key_t key, const void* value);

int root_pthread_attr_init(pthread_attr_t* attr);
int root_pthread_attr_destroy(pthread_attr_t* attr);
int pthread_attr_getdetachstate(const pthread_attr_t* attr, int* detachstate);
int pthread_attr_setdetachstate(pthread_attr_t* attr, int detachstate);
int pthread_attr_getstack(const pthread_attr_t* attr, void** stackaddr, size_t* stacksize);
int pthread_attr_setstack(pthread_attr_t* attr, void* stackaddr, size_t stacksize);

int thread_suspend(pthread_t threadID);
int thread_resume(pthread_t threadID);
int sched_yield(void);
pid_t getpid(void);
pthread_t getnotifythread(void);
int getpagesize(void);
int kill(int pid, int sig);
int pause(void);
int sigaction(int sig, const sigaction_t* act, sigaction_t* outact);

// Takes a thread that was waiting on a condition variable out of its
// registration, as a wait that timed out does (a killed thread).
void cond_forget_waiter(user_thread& slot);

}  // namespace ndk
