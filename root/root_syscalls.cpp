#include "root_syscalls.h"

#include "root_pthread.h"

namespace ndk {

void _exit(int) { root_pthread_exit(nullptr); }

}  // namespace ndk
