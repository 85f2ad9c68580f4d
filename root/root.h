/* Profiling ticks: the record of the profiling report. */
#ifndef NDK_ROOT_H
#define NDK_ROOT_H

#include <stdint.h>

#include "common/inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

typedef struct profiling_ticks_t {
  uint32_t l4_id;     /* an L4 global thread id */
  uint32_t l4_ticks;  /* that thread's profiling tick count */
} profiling_ticks_t;
NDK_STATIC_ASSERT(sizeof(profiling_ticks_t) == 8, "profiling_ticks_t is 8 bytes");

/* Entries 0 to 31: the thread table's slots; 32: Thread 1; 33: carries the next
 * profiling period back from the system side. */
#define PROFILING_REPORT_ENTRIES 34
#define PROFILING_THREAD1_ENTRY 32
#define PROFILING_PERIOD_ENTRY 33

NDK_END_DECLS

#endif
