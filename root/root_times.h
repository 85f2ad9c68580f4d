// Time, timers and sleeps over the timer device "/dev/ndkTimer".
#pragma once

#include <cstdint>

namespace ndk {

// The calling thread's timer device handle, reopened when the thread has none;
// -1 (last error 58) when it cannot be had.
int32_t getTimerHandle();
void ndk_sleep(uint32_t milliseconds);
void ndk_sleep_noncritical(uint32_t milliseconds);

}  // namespace ndk
