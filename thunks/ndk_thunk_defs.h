/* The u2r thunk table: the record of 433 entry points that the application's
 * entry function receives, and one pointer type <name>_func per member. The
 * members, their order and prototypes come from u2r_slots.def.
 *
 * Applications include this header as C or C++; the root task includes it with
 * NDK_ROOT_TASK defined and finds everything in namespace ndk. */
#ifndef NDK_THUNK_DEFS_H
#define NDK_THUNK_DEFS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "../common/inc_pub/basetype.h"
#include "../common/inc_pub/bitmap.h"
#include "../common/inc_pub/egl.h"
#include "../common/inc_pub/gl.h"
#include "../common/inc_pub/Lcd.h"
#include "../common/inc_pub/message.h"
#include "../common/inc_pub/openvg.h"
#include "../common/inc_pub/vgu.h"
#include "../common/nativedk/include/dirent.h"
#include "../common/nativedk/include/fcntl.h"
#include "../common/nativedk/include/graphicsInit.h"
#include "../common/nativedk/include/mpoolinfo.h"
#include "../common/nativedk/include/poll.h"
#include "../common/nativedk/include/pthread.h"
#include "../common/nativedk/include/semaphore.h"
#include "../common/nativedk/include/signal.h"
#include "../common/nativedk/include/sys/shm.h"
#include "../common/nativedk/include/sys/stat.h"
#include "../common/nativedk/include/sys/types.h"
#include "../common/nativedk/include/sys/utsname.h"
#include "../common/nativedk/include/time.h"
#include "../common/nativedk/include/unistd.h"

#define NDK_U2R_SLOT_COUNT 433

NDK_BEGIN_DECLS

#define NDK_SLOT(slot, name, ret, params, args, placeholder) typedef ret(*name##_func) params;
#include "u2r_slots.def"
#undef NDK_SLOT

typedef struct _u2r_thunk_table {
#define NDK_SLOT(slot, name, ret, params, args, placeholder) name##_func name;
#include "u2r_slots.def"
#undef NDK_SLOT
} u2r_thunk_table;

#define NDK_SLOT(slot, name, ret, params, args, placeholder) \
  NDK_STATIC_ASSERT(offsetof(u2r_thunk_table, name) == 4 * (slot), "u2r slot " #slot ": " #name);
#include "u2r_slots.def"
#undef NDK_SLOT

NDK_STATIC_ASSERT(sizeof(u2r_thunk_table) == 4 * NDK_U2R_SLOT_COUNT, "u2r_thunk_table has 433 slots");
NDK_STATIC_ASSERT(sizeof(u2r_thunk_table) == 1732, "u2r_thunk_table is 1732 bytes");

NDK_END_DECLS

#endif
