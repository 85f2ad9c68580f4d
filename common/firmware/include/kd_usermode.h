// The OpenKODE layer of the graphics code: memory through replaceable
// allocator hooks, trace lines gated by one verbosity switch, a fatal stop, one
// process-wide error word, per-thread storage keys, mutexes and byte blocks.
// The vector graphics engine, EGL and the vector graphics binding run on it;
// applications reach it only through GraphicsInit.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/nativedk/include/pthread.h"

namespace ndk {

using KDint = int32_t;
using KDuint = uint32_t;
using KDsize = std::size_t;
using KDchar = char;
using KDVaListKHR = va_list;
using KDThreadStorageKeyKHR = uint32_t;  // the platform's key number; 0 on failure
struct KDThread;                         // the platform's pthread_self, as a pointer

// OpenKODE error codes.
constexpr KDint KD_EAGAIN = 5;
constexpr KDint KD_EBUSY = 8;
constexpr KDint KD_EINVAL = 17;
constexpr KDint KD_ENOENT = 24;
constexpr KDint KD_ENOMEM = 25;
constexpr KDint KD_EPERM = 33;

// Both members are handed to the platform's mutex calls, which own their content.
struct KDThreadMutex {
  pthread_mutex_t mutex;
  pthread_mutexattr_t mutexAttr;
};
static_assert(sizeof(KDThreadMutex) == 28);
static_assert(offsetof(KDThreadMutex, mutexAttr) == 20);

using KDAllocFn = void* (*)(std::size_t size);
using KDReallocFn = void* (*)(void* block, std::size_t size);
using KDFreeFn = void (*)(void* block);

// Trace switch, set by GraphicsInit from graphicsInit_t.logLevel.
extern std::atomic<int32_t> logVerbosityLevel;
inline bool kd_verbose() { return logVerbosityLevel.load(std::memory_order_relaxed) != 0; }

// Memory. A size of 0 gives NULL without calling a hook. Each block remembers
// the release and reallocation hooks that were registered when it was made, and
// goes back through them whatever is registered later.
void* kdMalloc(KDsize size);
void* kdRealloc(void* block, KDsize size);
void kdFree(void* block);

// Replace a hook; NULL is refused and the hook keeps its value.
void kdRegisterMallocNdk(KDAllocFn fn);
void kdRegisterReallocNdk(KDReallocFn fn);
void kdRegisterFreeNdk(KDFreeFn fn);
// The extended pair is stored but nothing calls through it.
void kdRegisterMallocExNdk(KDAllocFn fn);
void kdRegisterFreeExNdk(KDFreeFn fn);
// The initial extended allocation hook: a page-aligned block.
void* memalignWrap(std::size_t size);

// Trace at severity 2 while verbose.
void kdLogMessage(const KDchar* string);
// Formats at most 254 characters whatever the verbosity, traces them while
// verbose, and returns the formatter's result.
KDint kdLogMessagefKHR(const KDchar* format, ...) __attribute__((format(printf, 1, 2)));
KDint kdVsnprintfKHR(KDchar* buf, KDsize bufsize, const KDchar* format, KDVaListKHR ap);
// Logs s at severity 1 and ends the process.
[[noreturn]] void kdCatfailNdk(const char* s);

// The one error word of the whole process; the last writer wins.
KDint kdGetError();
void kdSetError(KDint error);

// Per-thread storage: a new key reads NULL on every thread.
KDThreadStorageKeyKHR kdMapThreadStorageKHR(const void* id);
void* kdGetThreadStorageKHR(KDThreadStorageKeyKHR key);
// 0, or 1 with KD_ENOMEM.
KDint kdSetThreadStorageKHR(KDThreadStorageKeyKHR key, void* data);
void kdUnMapThreadStorageKHR(KDThreadStorageKeyKHR key);

// Recursive mutexes of the platform. Lock, unlock and free answer 0 or the
// KD_ code they also store in the error word.
KDThreadMutex* kdThreadMutexCreate(const void* mutexattr);
KDint kdThreadMutexFree(KDThreadMutex* mutex);
KDint kdThreadMutexLock(KDThreadMutex* mutex);
KDint kdThreadMutexUnlock(KDThreadMutex* mutex);
KDThread* kdThreadSelf();

KDint kdMemcmp(const void* src1, const void* src2, KDsize len);
void* kdMemcpy(void* buf, const void* src, KDsize len);
void* kdMemset(void* buf, KDint byte, KDsize len);

}  // namespace ndk
