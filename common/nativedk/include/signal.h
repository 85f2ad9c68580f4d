/* Signal records. Signals are not supported: kill and pause answer 66 and
 * sigaction fails with last error 66, without reading its records. */
#ifndef NDK_SIGNAL_H
#define NDK_SIGNAL_H

#include <stdint.h>

#include "sys/types.h"

NDK_BEGIN_DECLS

typedef uint32_t sigset_t;

/* The host's C library may define sa_handler as a macro; the root task
 * includes both. */
#pragma push_macro("sa_handler")
#undef sa_handler

typedef struct sigaction {
  void (*sa_handler)(int);
  sigset_t sa_mask;
  int32_t sa_flags;
} sigaction_t;

#pragma pop_macro("sa_handler")

NDK_END_DECLS

#endif
