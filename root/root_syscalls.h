// System calls of the root task.
#pragma once

namespace ndk {

// Ends the calling thread as pthread_exit(null) does; code is not used.
[[noreturn]] void _exit(int code);

}  // namespace ndk
