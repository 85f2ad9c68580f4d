// The user heap: the application's break area.
#pragma once

#include <cstdint>

#include "../inc/ndk.h"
#include "platform/usyslib.h"

namespace ndk {

extern heap_status_t syst_heap;
extern usys::HEAP locHeap;
extern uint32_t heap_max_size;

// Creates the user heap at start-up: &syst_heap, or null.
void* user_heap_create();
// Tells the system side where the break area lies.
void report_heapcfg(void* heap_cfg);

}  // namespace ndk
