/* The root task's own limits, message codes, storage slots and task ids. */
#ifndef NDK_NDK_H
#define NDK_NDK_H

#include <stdint.h>

#include "common/inc_pub/basetype.h"
#include "common/inc_pub/message.h"

NDK_BEGIN_DECLS

/* Interface version of the root task. */
#define NDK_MAX_VERSION 1
#define NDK_MIN_VERSION 1

/* Task ids: 16 bits, (process << 8) | (NDK_TASK_CORE << 6) | index. Index 0 is
 * Thread 1; 1 to 31 are the slots of the thread table. */
#define NDK_TASK_CORE 3
#define NDK_TASK_ID_MASK 0xFFFF
#define NDK_TASK_PROCESS_SHIFT 8
#define NDK_TASK_CORE_SHIFT 6
#define MAKE_TASK_TREAD_ID(process, index)                                                    \
  ((((uint32_t)(process) << NDK_TASK_PROCESS_SHIFT) | (NDK_TASK_CORE << NDK_TASK_CORE_SHIFT) | \
    (uint32_t)(index)) &                                                                      \
   NDK_TASK_ID_MASK)
#define NDK_TASK_THREAD_MASK 0x3F
#define NDK_TASK_LOCAL_THREAD_MASK 0x1F
#define NDK_TASK_THREAD_INDEX(task) ((uint32_t)(task) & NDK_TASK_THREAD_MASK)
#define PROC_UID_MASK 0xF
#define MAX_NUMBER_OF_THREADS_PER_PROCESS 32

/* The root task's storage slots (slots 0 to 9 belong to the platform and the
 * standard runtime). */
#define IDX_THREAD_SELF_ID 16
#define IDX_THREAD_INPUT_MSGQ 17
#define IDX_THREAD_TIMER_FD 18
#define IDX_THREAD_USERCTRL_FD 19
#define IDX_THREAD_SHARED_MEM_FD 20
#define IDX_THREAD_LAST_ERROR 21
#define IDX_THREAD_ROOT_GRAPHICS 22
#define IDX_THREAD_OPENVG 23
#define IDX_THREAD_OPENVG_ERRORCODE 24
#define IDX_THREAD_EGL 25
#define IDX_THREAD_EGL_ERRORCODE 26
#define IDX_THREAD_OPENGL 27

/* The root task's own device code for its control messages. */
#define DEVICE_USER_ROOT 81

/* Event codes of the root task's messages. */
#define MSG_PING_REQUEST 1
#define MSG_PROCESS_PING 2
#define MSG_PROCESS_TIMER 3
#define MSG_REQ_OPEN_QUEUE 4
#define MSG_REQ_DELETE_QUEUE 5
#define MSG_VFS_INIT_COMPLETE 6
#define MSG_PROCESS_EXIT 7
#define MSG_LOG_CTRL 8
#define MSG_SEND_PROCESS_START 9
#define MSG_DLL_REQUEST 10
#define MSG_ROOTGRAPHICS_DEBUG_IOCTL 11
#define MSG_COLLECT_PROFILING_DATA 12

/* Queues. */
#define QUEUE_SIZE_ROOT 512
#define QUEUE_ID_SYSCTRL 0xCC00
#define QUEUE_SIZE_SYSCTRL 0x1000
#define QUEUE_SIZE_USER_THREAD 4096

/* Sizes. */
#define MAX_ARGV_SIZE 0x400
#define MAX_LOGPRINTF_LENGTH 110
#define USER2_STACK_SIZE 0x10000
#define HEAP_COMMIT_SIZE 0x100000
#define NUM_SHARED_MEMORY 16
#define NUM_SHARED_MEMORY_PER_PROCESS 6
#define SHARED_MEMORY_SIZE (40 * 1024 * 1024)

/* The library-load request that travels with MSG_DLL_REQUEST. */
#define DLL_REQUEST_SIZE 196
#define DLL_REQUEST_HASH_OFFSET 4
#define DLL_REQUEST_HASH_SIZE 64
#define DLL_REQUEST_NAME_OFFSET 68
#define DLL_REQUEST_NAME_SIZE 128

/* The user heap's status, also the 12-byte record of the heap report. */
typedef struct heap_status_t {
  void* handle;   /* the platform heap record behind the break area */
  uint32_t start; /* first byte of the break area */
  uint32_t end;   /* the current break */
} heap_status_t;
NDK_STATIC_ASSERT(sizeof(heap_status_t) == 12, "heap_status_t is 12 bytes");

NDK_END_DECLS

#endif
