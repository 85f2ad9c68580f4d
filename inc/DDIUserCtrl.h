/* The user control device "/dev/usr": its functions and numbered commands. */
#ifndef NDK_DDIUSERCTRL_H
#define NDK_DDIUSERCTRL_H

#include "../common/inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

#define USERCTRL_DEVICE_NAME "/dev/usr"

/* Functions after the nine common device functions. */
#define USERCTRL_FN_LOG 9            /* IntLog: severity, text (shape 6) */
#define USERCTRL_FN_CONTROL 10       /* IntControl: command, buffer (shape 6) */
#define USERCTRL_FN_THREAD_RESUME 11 /* IntThreadResume: task id (shape 0) */
#define USERCTRL_FN_THREAD_SUSPEND 12
#define USERCTRL_FN_YIELD 13

/* Commands of IntControl. */
#define USERCTRL_CMD_UNAME 1
#define USERCTRL_CMD_GET_ARGS 2
#define USERCTRL_CMD_GET_ENVS 3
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

NDK_END_DECLS

#endif
