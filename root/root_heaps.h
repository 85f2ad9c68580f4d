// The user heap (the application's break area), memory protection and advice,
// the memory-pool query and the graphics heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/nativedk/include/mpoolinfo.h"
#include "common/nativedk/include/sys/types.h"
#include "inc/ndk.h"
#include "platform/usyslib.h"

namespace ndk {

// The break area: start never changes after creation; end is the current
// break, moved only by sbrk and brk. end - start <= heap_max_size.
extern heap_status_t syst_heap;
extern usys::HEAP locHeap;
extern uint32_t heap_max_size;
// The graphics heap's platform record: never created, so it allocates nothing.
extern usys::HEAP graphicsHeap;

// Creates the user heap at start-up: &syst_heap, or null.
void* user_heap_create();
// Tells the system side where the break area lies.
void report_heapcfg(void* heap_cfg);

// posix_madvise's advice.
constexpr int ADVICE_COMMIT = 4;
constexpr int ADVICE_DECOMMIT = 5;

void* sbrk(ssize_t length);
int brk(void* heap_end);
int mprotect(void* start, size_t length, int attr);
int posix_madvise(void* start, size_t length, int advice);
int getmempoolinfo(sys_mempool_info_t* poolinfo);

int graphics_heap_create(uint32_t heap_size);
int graphics_heap_destroy();
void* graphics_alloc(uint32_t size);
void* graphics_realloc(void* oldPtr, uint32_t newSize);
void graphics_free(void* ptr);

// A diagnostic that no entry point reaches: grows the break area by its whole
// limit, commits and decommits ranges with posix_madvise and writes around
// them. 0 when every step worked, else -1.
int madvice_test();

}  // namespace ndk
