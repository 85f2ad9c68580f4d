// The application's mutexes (records in its memory around recursive mutexes of
// the platform's POSIX thread layer) and once controls.
#pragma once

#include "common/nativedk/include/pthread.h"

namespace ndk {

int root_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);
int root_pthread_mutex_destroy(pthread_mutex_t* mutex);
int root_pthread_mutex_lock(pthread_mutex_t* mutex);
int root_pthread_mutex_unlock(pthread_mutex_t* mutex);
int root_pthread_mutexattr_init(pthread_mutexattr_t* attr);
int root_pthread_mutexattr_destroy(pthread_mutexattr_t* attr);
int pthread_mutexattr_gettype(const pthread_mutexattr_t* attr, int* type);
int pthread_mutexattr_settype(pthread_mutexattr_t* attr, int type);
int pthread_mutex_trylock(pthread_mutex_t* mutex);
int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* abstime);
// Runs the routine once for the control, under the control's own mutex.
int pthread_once(pthread_once_t* once, void (*routine)(void));

}  // namespace ndk
