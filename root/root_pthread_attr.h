// Thread attributes: records in the application's memory that a thread
// creation reads.
#pragma once

#include <cstddef>

#include "common/nativedk/include/pthread.h"

namespace ndk {

int root_pthread_attr_init(pthread_attr_t* attr);
int root_pthread_attr_destroy(pthread_attr_t* attr);
int pthread_attr_getdetachstate(const pthread_attr_t* attr, int* detachstate);
int pthread_attr_setdetachstate(pthread_attr_t* attr, int detachstate);
int pthread_attr_getstack(const pthread_attr_t* attr, void** stackaddr, size_t* stacksize);
int pthread_attr_setstack(pthread_attr_t* attr, void* stackaddr, size_t stacksize);
// Whether the record is an initialised attribute record ("ATTR").
bool valid_thread_attr(const pthread_attr_t* attr);

}  // namespace ndk
