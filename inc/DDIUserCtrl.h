/* The user control device "/dev/usr": log lines, numbered control commands,
 * thread resume, suspend and yield. Also the answers of the system side's
 * library loader, which arrive on the requesting thread's input queue. */
#ifndef NDK_DDIUSERCTRL_H
#define NDK_DDIUSERCTRL_H

#include <stddef.h>
#include <stdint.h>

#include "common/inc_pub/ndk_decls.h"
#include "common/nativedk/include/mpoolinfo.h"
#include "common/nativedk/include/sys/utsname.h"
#include "inc/ndk.h"
#include "root/root.h"

NDK_BEGIN_DECLS

#define USERCTRL_DEVICE_NAME "/dev/usr"
/* How the root task opens it: for reading and writing, with this mode. */
#define USERCTRL_OPEN_ACCESS 3
#define USERCTRL_OPEN_MODE 0644

/* Device functions (after the nine common ones) and their argument shapes. */
#define USERCTRL_FN_LOG 9              /* shape 6: severity, text, length */
#define USERCTRL_FN_CONTROL 10         /* shape 6: command, buffer, length (both ways) */
#define USERCTRL_FN_THREAD_RESUME 11   /* shape 0: task id */
#define USERCTRL_FN_THREAD_SUSPEND 12  /* shape 0: task id */
#define USERCTRL_FN_YIELD 13           /* shape 0: 0 */

/* Commands of IntControl, each with the exact length of its buffer. */
#define USERCTRL_CMD_UNAME 1
#define USERCTRL_CMD_GET_ARGS 2
#define USERCTRL_CMD_GET_ENVS 3
/* 4 is not used */
#define USERCTRL_CMD_GET_HEAP_MAX_SIZE 5
#define USERCTRL_CMD_REPORT_HEAPCFG 6
#define USERCTRL_CMD_THREAD_EXIT 7
#define USERCTRL_CMD_GET_VERSION 8
#define USERCTRL_CMD_DISABLE_FASTCLOCK_ROLLOVER 9
#define USERCTRL_CMD_GET_FAST_TICKS 10
#define USERCTRL_CMD_ENABLE_FASTCLOCK_ROLLOVER 11
#define USERCTRL_CMD_ENABLE_INTERRUPTS 12
#define USERCTRL_CMD_DISABLE_INTERRUPTS 13
#define USERCTRL_CMD_GET_STACK_SIZE 14
#define USERCTRL_CMD_SET_UTCB 15
#define USERCTRL_CMD_GET_MEMPOOL_INFO 16
#define USERCTRL_CMD_SEND_PROFILING_TICKS 17
#define USERCTRL_CMD_GET_HEAP_START 18
#define USERCTRL_CMD_COUNT 18

#define USERCTRL_SIZE_UNAME 252           /* struct utsname: filled */
#define USERCTRL_SIZE_ARGS 1024           /* argument block: filled */
#define USERCTRL_SIZE_ENVS 1024           /* environment block: filled */
#define USERCTRL_SIZE_HEAP_MAX_SIZE 4     /* unsigned limit of the user heap: filled */
#define USERCTRL_SIZE_REPORT_HEAPCFG 12   /* heap_status_t: read */
#define USERCTRL_SIZE_THREAD_EXIT 4       /* task id of the ending thread: read */
#define USERCTRL_SIZE_GET_VERSION 8       /* {max, min}, signed: filled */
#define USERCTRL_SIZE_GET_FAST_TICKS 4    /* fast tick count: filled */
#define USERCTRL_SIZE_GET_STACK_SIZE 4    /* stack size of the main user thread: filled */
#define USERCTRL_SIZE_SET_UTCB 4          /* neither set nor read */
#define USERCTRL_SIZE_GET_MEMPOOL_INFO 8  /* {totalMem, usedMem}: filled */
#define USERCTRL_SIZE_SEND_PROFILING_TICKS 272 /* 34 profiling_ticks_t (root/root.h): both ways */
#define USERCTRL_SIZE_GET_HEAP_START 4    /* offset of the heap's start from its base: filled */
/* Commands 9, 11, 12 and 13 take no buffer (null, 0). */

/* The argument and environment blocks: a little-endian 32-bit count of
 * strings, then the strings one after another, each with its terminator; the
 * rest of the 1024 bytes is zero. */
#define USERCTRL_BLOCK_COUNT_SIZE 4

/* Device results other than 0. */
#define USERCTRL_ERROR_BAD_COMMAND 1  /* unknown command (also 4) */
#define USERCTRL_ERROR_BAD_BUFFER 2   /* null buffer or a length other than the command's */
#define USERCTRL_ERROR_BAD_RECORD 3   /* a heap report outside its limit */
#define USERCTRL_ERROR_BAD_LINE 4     /* a log line that is null or longer than 110 bytes */
/* A task id that did not register (or has exited). The value of an
 * undelivered call, so that the root task's thread calls report 78. */
#define USERCTRL_ERROR_NO_THREAD (-1)

NDK_STATIC_ASSERT(offsetof(profiling_ticks_t, l4_ticks) == 4, "profiling_ticks_t.l4_ticks");
NDK_STATIC_ASSERT(PROFILING_REPORT_ENTRIES * sizeof(profiling_ticks_t) == USERCTRL_SIZE_SEND_PROFILING_TICKS,
                  "the profiling report is 272 bytes");
NDK_STATIC_ASSERT(sizeof(struct utsname) == USERCTRL_SIZE_UNAME, "utsname is 252 bytes");
NDK_STATIC_ASSERT(sizeof(heap_status_t) == USERCTRL_SIZE_REPORT_HEAPCFG, "heap report is 12 bytes");
NDK_STATIC_ASSERT(offsetof(heap_status_t, start) == 4, "heap_status_t.start");
NDK_STATIC_ASSERT(offsetof(heap_status_t, end) == 8, "heap_status_t.end");
NDK_STATIC_ASSERT(2 * sizeof(uint32_t) <= sizeof(sys_mempool_info_t), "mempool totals");

/* The library loader's answer to MSG_DLL_REQUEST: Device QUEUE_ID_SYSCTRL,
 * Event MSG_DLL_REQUEST, SubMsg the caller's task id, Data[0] one of these. */
#define DLL_STATUS_LOADED 0
#define DLL_STATUS_BAD_REQUEST 1   /* length not 196, null or unreadable address */
#define DLL_STATUS_REFUSED_NAME 2  /* unterminated, empty, ".", "..", a path separator, a symlink
                                      or not a regular file */
#define DLL_STATUS_NOT_FOUND 3     /* no such file in the library folder */
#define DLL_STATUS_HASH_MISMATCH 4 /* the file's SHA-256 is not the request's hash */
#define DLL_STATUS_LOAD_FAILED 5   /* the dynamic loader refused the file */

NDK_END_DECLS

#endif
