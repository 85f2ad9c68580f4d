// The application's mutexes: records in its memory around recursive mutexes of
// the platform's POSIX thread layer.
#pragma once

#include "../common/nativedk/include/pthread.h"

namespace ndk {

int root_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);
int root_pthread_mutex_destroy(pthread_mutex_t* mutex);
int root_pthread_mutex_lock(pthread_mutex_t* mutex);
int root_pthread_mutex_unlock(pthread_mutex_t* mutex);
int root_pthread_mutexattr_init(pthread_mutexattr_t* attr);
int root_pthread_mutexattr_destroy(pthread_mutexattr_t* attr);

}  // namespace ndk
