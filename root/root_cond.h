// Condition variables of the root task's own: a waiter registers in its
// thread-table slot and sleeps on the slot's wait event.
#pragma once

#include "common/nativedk/include/pthread.h"

namespace ndk {

int pthread_condattr_init(pthread_condattr_t* attr);
int pthread_condattr_destroy(pthread_condattr_t* attr);
int pthread_condattr_getpshared(const pthread_condattr_t* attr, int* pshared);
int pthread_condattr_setpshared(pthread_condattr_t* attr, int pshared);
int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr);
int pthread_cond_destroy(pthread_cond_t* cond);
int pthread_cond_signal(pthread_cond_t* cond);
int pthread_cond_broadcast(pthread_cond_t* cond);
int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex);
// absts is an interval from the moment of the call, not a time of day.
int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                           const struct timespec* absts);

class Deadline;
// The wait of both: a null deadline waits without a time-out.
int cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const Deadline* deadline);

}  // namespace ndk
