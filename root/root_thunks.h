// The order of filling the u2r thunk table.
#pragma once

#include "thunks/ndk_thunk.h"

namespace ndk {

// Fills the table once, at start-up, before any thread but Thread 1 exists.
void init_all_thunks();
// Stores the slots that the root task serves with calls of other names, clears
// the thread table and the profiling report, and creates the table's lock.
void init_pthread_thunks();

}  // namespace ndk
