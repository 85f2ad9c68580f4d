// Atomic counters that never enter the platform.
#pragma once

#include <cstdint>

#include "common/nativedk/include/pthread.h"

namespace ndk {

typedef int32_t atomic_word_t;

// Add or subtract 1 and return the value that this call produced; 0 for a
// null counter.
int atomic_incr(atomic_t* loc);
int atomic_decr(atomic_t* loc);

// The bare updates behind them.
void atomic_inc(atomic_word_t* word);
void atomic_dec(atomic_word_t* word);

}  // namespace ndk
