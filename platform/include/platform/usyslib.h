// The platform's user-space system library, as the root task sees it: per-thread
// storage, message queues, devices, heaps, virtual-memory control, sync objects,
// events, process exit, the POSIX thread layer and the thread control block.
//
// Everything lives in namespace usys so that names such as pthread_create never
// take a C-linkage name of the host's C library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace usys {

// ---------------------------------------------------------------------------
// Per-thread storage: 64 words per thread, 0 until written.
constexpr uint32_t USYSLIB_TLS_SLOTS = 64;
constexpr uint32_t USYSLIB_TLS_BAD_SLOT = 0xFFFFFFFFu;  // result for a slot of 64 or more

uint32_t USYSLIB_TlsGet(uint32_t slot);
// Returns the slot's previous value (USYSLIB_TLS_BAD_SLOT and no write for a bad slot).
uint32_t USYSLIB_TlsSet(uint32_t slot, uint32_t value);
// The address of the calling thread's word, or (uint32_t*)-1 for a bad slot.
uint32_t* USYSLIB_TlsGetAddr(uint32_t slot);
// The standard runtime's per-thread area: storage slots 8 (error number) and 9
// (floating-point status) of the calling thread.
void* __user_perthread_libspace(void);

// First-thread storage set by the loader.
constexpr uint32_t USYSLIB_TLS_ENTRY = 0;     // the application's entry address
constexpr uint32_t USYSLIB_TLS_PROCINFO = 1;  // the process information record
constexpr uint32_t USYSLIB_TLS_LIBSPACE = 8;  // first of the runtime's two words
// Where the root task keeps each thread's task id: the system side names the
// caller of a call by it.
constexpr uint32_t USYSLIB_TLS_TASK_ID = 16;

struct ProcessInfo {
  uint32_t uid;          // low four bits: the process index
  uint32_t reserved[7];
};
static_assert(sizeof(ProcessInfo) == 32);

// ---------------------------------------------------------------------------
// Message queues, by 32-bit id.
struct MsgQueueHandle;
using SYSLIB_MSGQ = MsgQueueHandle*;

constexpr uint32_t SYSLIB_MSGQ_CREATE = 0x1;
constexpr uint32_t SYSLIB_MSGQ_READ = 0x10;
constexpr uint32_t SYSLIB_MSGQ_WRITE = 0x100;
constexpr uint32_t SYSLIB_MSGQ_GLOBAL = 0x8000;

constexpr int32_t SYSLIB_MSGQ_WAIT_FOREVER = -1;
constexpr int32_t SYSLIB_MSGQ_NO_WAIT = 0;
constexpr int32_t SYSLIB_MSGQ_PEEK = -2;  // a read that only looks

constexpr int32_t SYSLIB_MSGQ_BAD_ARGUMENT = -1;
constexpr int32_t SYSLIB_MSGQ_DELETED = -2;

// Opens (flag CREATE: creates when missing) the queue with that id; size is its
// capacity in bytes. Null when it does not exist and CREATE is not given.
SYSLIB_MSGQ USYSLIB_msgq_open(uint32_t id, uint32_t flags, uint32_t size);
// Results: bytes moved; 0 when nothing moved without waiting; -1 bad argument;
// -2 the queue was deleted. A write is all or nothing; a read takes one whole
// message (moving at most length bytes of it).
int32_t USYSLIB_msgq_read(SYSLIB_MSGQ queue, void* buffer, uint32_t length, int32_t timeout);
int32_t USYSLIB_msgq_write(SYSLIB_MSGQ queue, const void* buffer, uint32_t length, int32_t timeout);

// ---------------------------------------------------------------------------
// Devices, opened by name and called by function number. Handles are never 0
// or -1. A call returns 0, the device's own error, or -1 when it cannot be
// delivered (bad handle). Functions 0 to 8 are the common device functions; a
// device's own functions start at 9. The digit names the argument shape.
constexpr int32_t USYSLIB_BAD_HANDLE = -1;
constexpr int32_t USYSLIB_UNDELIVERED = -1;

int32_t USYSLIB_open(const char* name, uint32_t access, uint32_t mode);
int32_t USYSLIB_close(int32_t handle);

int32_t usys_call_fcn_0(uint32_t fn, int32_t h, uint32_t w0);
int32_t usys_call_fcn_1(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1);
int32_t usys_call_fcn_2(uint32_t fn, int32_t h, uint32_t w0, uint32_t* result);
int32_t usys_call_fcn_3(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1, uint32_t w2);
int32_t usys_call_fcn_4(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1, uint32_t* result);
int32_t usys_call_fcn_5(uint32_t fn, int32_t h, void* b0, uint32_t l0);
int32_t usys_call_fcn_6(uint32_t fn, int32_t h, uint32_t w0, void* b0, uint32_t l0);
int32_t usys_call_fcn_7(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                        uint32_t* result);
int32_t usys_call_fcn_8(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1);
int32_t usys_call_fcn_9(uint32_t fn, int32_t h, void* b0, uint32_t l0);
int32_t usys_call_fcn_10(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1, void* b0, uint32_t l0);
int32_t usys_call_fcn_11(uint32_t fn, int32_t h, uint32_t w0, void* b0, uint32_t l0);
int32_t usys_call_fcn_12(uint32_t fn, int32_t h, uint32_t w0, void* b0, uint32_t l0,
                         uint32_t* result);
int32_t usys_call_fcn_13(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                         void* b2, uint32_t l2);
int32_t usys_call_fcn_14(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                         void* b2, uint32_t l2, void* b3, uint32_t l3);
int32_t usys_call_fcn_15(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                         void* b2, uint32_t l2, uint32_t* result, void* b3, uint32_t l3);

// ---------------------------------------------------------------------------
// Heaps. A null heap is the process's default heap. A record that was never
// created allocates nothing and ignores frees.
struct HEAP {
  uint32_t magic;       // HEAP_MAGIC while created
  uint32_t vaBase;      // base address of the reservation
  uint32_t size;        // the reservation: the limit rounded up to 64 KB
  uint32_t commitStep;  // the commit step given at creation
  uint32_t id;          // the platform's own number for the heap
};
constexpr uint32_t HEAP_MAGIC = 0x50414548;  // "HEAP"
constexpr uint32_t HEAP_GRANULE = 0x10000;

int32_t USYSLIB_HeapCreate(uint32_t commitStep, uint32_t limit, HEAP* heap);
void* USYSLIB_HeapAlloc(HEAP* heap, uint32_t size);
void USYSLIB_HeapFree(HEAP* heap, void* block);
int32_t USYSLIB_HeapDestroy(HEAP* heap);

// ---------------------------------------------------------------------------
// Virtual-memory control over the pages of created heaps. 0 on success;
// non-zero for a range outside every created heap's reservation, a range that is
// not page-aligned, or unknown flags.
constexpr uint32_t SYSLIB_VM_NO_ACCESS = 0x0;
constexpr uint32_t SYSLIB_VM_READ_ONLY = 0x100;
constexpr uint32_t SYSLIB_VM_READ_WRITE = 0x200;
constexpr uint32_t SYSLIB_VM_CODE = 0x400;
constexpr uint32_t SYSLIB_VM_FULL_ACCESS = 0x700;
constexpr uint32_t SYSLIB_VM_DECOMMIT = 0x10;
constexpr uint32_t SYSLIB_VM_HEAP_USE = 0x10000;
constexpr uint32_t SYSLIB_PAGE_SIZE = 4096;

int32_t USYSLIB_VMCtrl(uint32_t address, uint32_t length, uint32_t flags);

// ---------------------------------------------------------------------------
// Sync objects: recursive locks on storage that the caller provides. A release
// by a thread that does not hold the object aborts the process.
struct SYSLIB_SYNC_RECORD {
  uint32_t words[4];
};
using SYSLIB_SYNC = SYSLIB_SYNC_RECORD*;

SYSLIB_SYNC USYSLIB_SyncCreate(uint32_t flags, uint32_t uid, SYSLIB_SYNC_RECORD* object);
int32_t USYSLIB_SyncEnter(SYSLIB_SYNC object);
int32_t USYSLIB_SyncExit(SYSLIB_SYNC object);

// ---------------------------------------------------------------------------
// Events, each in a 24-byte record of the caller's memory. An event stays
// triggered until it is reset; a wait does not reset it.
struct SYSLIB_EVENT_RECORD {
  uint32_t words[6];
};
static_assert(sizeof(SYSLIB_EVENT_RECORD) == 24);
using SYSLIB_EVENT = SYSLIB_EVENT_RECORD*;

constexpr uint32_t SYSLIB_EVENT_CTRL_TRIGGER = 0;
constexpr uint32_t SYSLIB_EVENT_CTRL_RESET = 1;
constexpr uint32_t SYSLIB_EVENT_CTRL_OWN = 2;  // the caller becomes the only thread that may wait

// EventWait time-outs are in microseconds; SYSLIB_WAIT_FOREVER waits without limit.
constexpr uint32_t SYSLIB_WAIT_FOREVER = 0xFFFFFFFFu;
constexpr int32_t SYSLIB_TIMEOUT = -3;
constexpr int32_t SYSLIB_BAD_ARGUMENT = -1;

SYSLIB_EVENT USYSLIB_EventCreate(uint32_t flags, uint32_t uid, SYSLIB_EVENT_RECORD* record);
int32_t USYSLIB_EventDestroy(SYSLIB_EVENT event);
int32_t USYSLIB_EventCtrl(SYSLIB_EVENT event, uint32_t operation);
// The index of a triggered event, SYSLIB_TIMEOUT, or SYSLIB_BAD_ARGUMENT.
int32_t USYSLIB_EventWait(const SYSLIB_EVENT* events, uint32_t count, uint32_t timeout_us);

// ---------------------------------------------------------------------------
[[noreturn]] void USYSLIB_ProcessExit(int32_t code);

// ---------------------------------------------------------------------------
// The POSIX thread layer. Results: 0, or the layer's own numbers below.
constexpr int POSIX_EINVAL = 22;  // bad or missing argument
constexpr int POSIX_EAGAIN = 11;  // a platform call failed
constexpr int POSIX_ENOMEM = 12;  // an allocation failed
constexpr int POSIX_ESRCH = 3;    // no such thread
constexpr int POSIX_EBUSY = 16;   // a held mutex: trylock, destroy

using pthread_t = uint32_t;       // thread handle, never 0
using pthread_attr_t = uint32_t;  // handle of an attribute record that init allocates
using pthread_mutex_t = uint32_t; // mutex handle, never 0 and never the bytes "MUTX"
using pthread_key_t = uint32_t;   // numbered from 1 for the whole process

struct sched_param_t {
  uint8_t quantum;
  uint8_t priority;
};
static_assert(sizeof(sched_param_t) == 2);

struct pthread_mutexattr_t {
  uint32_t cookie;
  uint32_t type;
};

constexpr uint32_t POSIX_MAX_KEYS = 128;

int posix_open(void);

int pthread_attr_init(pthread_attr_t* attr);
int pthread_attr_destroy(pthread_attr_t* attr);
int pthread_attr_setUID(pthread_attr_t* attr, uint32_t uid);
int pthread_attr_setstacksize(pthread_attr_t* attr, uint32_t stacksize);
int pthread_attr_setschedparam(pthread_attr_t* attr, const sched_param_t* param);
// What an attribute record holds, for tests and the simulated system side.
struct ThreadAttributes {
  uint32_t uid;
  uint32_t stacksize;
  sched_param_t sched;
};
int pthread_attr_get(const pthread_attr_t* attr, ThreadAttributes* out);

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg);
[[noreturn]] void pthread_exit(void* value);
pthread_t pthread_self(void);
// Stops the thread for good (the signal number is not looked at); returns 0 once
// it has stopped, or POSIX_ESRCH. The target stops at the entry of its next
// platform call or when the stop wakes it from a platform wait, never inside a
// sync object's section: it stops when it leaves its last one.
int pthread_kill(pthread_t thread, int sig);

int pthread_mutexattr_init(pthread_mutexattr_t* attr);
int pthread_mutexattr_destroy(pthread_mutexattr_t* attr);
int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);
int pthread_mutex_destroy(pthread_mutex_t* mutex);
int pthread_mutex_lock(pthread_mutex_t* mutex);
int pthread_mutex_trylock(pthread_mutex_t* mutex);
int pthread_mutex_unlock(pthread_mutex_t* mutex);  // POSIX_EINVAL from a thread that does not hold it

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
int pthread_key_delete(pthread_key_t key);
void* pthread_getspecific(pthread_key_t key);
int pthread_setspecific(pthread_key_t key, const void* value);

// ---------------------------------------------------------------------------
// The microkernel's thread control block. On the device the word at 0xFF000FF0
// points to the calling thread's block; here l4_utcb() stands in for that read.
struct utcb_t {
  uint32_t words[64];
};
constexpr uint32_t UTCB_MY_GLOBAL_ID = 0;
constexpr uint32_t UTCB_PROFILING_TICKS = 60;  // the thread's CPU time in milliseconds

utcb_t* l4_utcb(void);

}  // namespace usys
