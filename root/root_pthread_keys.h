// Thread-specific keys of the root task's own: numbers of the whole process,
// values in each thread's slot of the thread table.
#pragma once

#include "common/nativedk/include/pthread.h"

namespace ndk {

int root_pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
int root_pthread_key_delete(pthread_key_t key);
void* root_pthread_getspecific(pthread_key_t key);
int root_pthread_setspecific(pthread_key_t key, const void* value);

}  // namespace ndk
