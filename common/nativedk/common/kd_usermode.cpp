/*
 * Builds the OpenKODE calls on the runtime's heap and formatter and on the platform's thread
 * calls. Blocks, mutex records included, are made with the current hooks and carry a small header
 * in front of the address the caller sees; reallocation and release step back to that header.
 * Failures of the thread calls are turned into KD_ codes and kept in one atomic word that
 * kdGetError reads. Most trace lines depend on the verbosity switch, but mutex refusals and the
 * fatal stop are logged regardless.
 */
#include "common/firmware/include/kd_usermode.h"

#include <cstring>
#include <limits>

#include "platform/runtime.h"
#include "platform/usyslib.h"
#include "root/root_graphics.h"
#include "root/root_log.h"
#include "root/root_pthread.h"
#include "root/root_words.h"

namespace ndk {

std::atomic<int32_t> logVerbosityLevel{0};

namespace {

std::atomic<KDint> g_kdError{0};

// The runtime's heap serves until GraphicsInit or another caller registers something else.
std::atomic<KDAllocFn> allocfn{&rt::malloc};
std::atomic<KDReallocFn> reallocfn{&rt::realloc};
std::atomic<KDFreeFn> freefn{&rt::free};
std::atomic<KDAllocFn> allocExfn{&memalignWrap};
std::atomic<KDFreeFn> freeExfn{&rt::free};

void trace(const char* text) {
  if (kd_verbose()) log_print(2, text);
}

void fail(KDint error) { g_kdError.store(error, std::memory_order_relaxed); }

// Every block of the layer starts with the hooks that made it, so that it goes
// back to its own heap when the application registers other allocators later.
struct BlockHeader {
  KDReallocFn reallocate;
  KDFreeFn release;
};
// A block the hook returns at 0x1000 is handed out as 0x1008, still a multiple of 8.
static_assert(sizeof(BlockHeader) == 8, "keeps the allocator's 8-byte alignment");

// Valid only for a non-NULL address that new_block or kdRealloc handed out; anything else would
// make foreign bytes act as function pointers.
BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// Keeps the header from wrapping the sum. With a 32-bit size, 0xFFFFFFF7 is the largest request
// accepted; 0xFFFFFFF8 plus 8 would become 0 and yield a tiny block.
bool too_large(KDsize size) { return size > std::numeric_limits<KDsize>::max() - sizeof(BlockHeader); }

void* new_block(KDsize size) {
  if (too_large(size)) return nullptr;
  KDReallocFn reallocate = reallocfn.load();
  KDFreeFn release = freefn.load();
  auto* h = static_cast<BlockHeader*>(allocfn.load()(size + sizeof(BlockHeader)));
  if (h == nullptr) return nullptr;
  *h = {reallocate, release};
  return h + 1;
}

// NULL has no header to read, so it goes to the free hook registered now; a registered hook must
// therefore accept NULL.
void release_block(void* block) {
  if (block == nullptr) {
    freefn.load()(nullptr);
    return;
  }
  BlockHeader* h = header_of(block);
  // The hook gets the header's address, which is what its allocator returned, not the caller's
  // address.
  h->release(h);
}

void trace_allocation(const void* block, KDsize size) {
  if (kd_verbose()) {
    log_printf(2, "Allocating memory at address 0x%x of size %d bytes", word_of(block),
               static_cast<int>(size));
  }
}

void trace_free(const void* block) {
  if (kd_verbose()) log_printf(2, "Freeing memory at address 0x%x", word_of(block));
}

// A refusal leaves the former hook in place. A new hook affects later blocks only, since existing
// ones keep the pair in their headers.
template <typename Fn>
void register_hook(std::atomic<Fn>& hook, Fn fn, const char* refusal) {
  if (fn == nullptr) {
    if (kd_verbose()) log_print(1, refusal);
    return;
  }
  hook.store(fn);
}

// KDThreadMutex reserves storage with its own declared types; the assertion ensures that the
// platform's mutex fits before the address is reinterpreted.
usys::pthread_mutex_t* platform_mutex(KDThreadMutex* m) {
  static_assert(sizeof(m->mutex) >= sizeof(usys::pthread_mutex_t));
  return reinterpret_cast<usys::pthread_mutex_t*>(&m->mutex);
}

usys::pthread_mutexattr_t* platform_attr(KDThreadMutex* m) {
  static_assert(sizeof(m->mutexAttr) == sizeof(usys::pthread_mutexattr_t));
  return reinterpret_cast<usys::pthread_mutexattr_t*>(&m->mutexAttr);
}

// The platform reports failures with numbers of its own; every one of them is
// a refusal of the call (a held mutex's destroy is the one told apart).
KDint mutex_failure(KDint error, const char* line) {
  log_print(1, line);
  fail(error);
  return error;
}

}  // namespace

void* kdMalloc(KDsize size) {
  if (size == 0) return nullptr;
  void* block = new_block(size);
  // A failed allocation is traced too, with address 0.
  trace_allocation(block, size);
  return block;
}

void* kdRealloc(void* block, KDsize size) {
  // Size 0 does not free: the old block stays allocated and unchanged, and the caller still owns
  // it.
  if (size == 0 || too_large(size)) return nullptr;
  if (block == nullptr) {
    KDReallocFn reallocate = reallocfn.load();
    // A NULL block is served by the reallocation hook, not the allocation hook, and gets its
    // header here.
    auto* h = static_cast<BlockHeader*>(reallocate(nullptr, size + sizeof(BlockHeader)));
    if (h == nullptr) return nullptr;
    *h = {reallocate, freefn.load()};
    return h + 1;
  }
  BlockHeader* h = header_of(block);
  // The header is part of the reallocated block and moves with its content, so it needs no
  // rewriting. A request for 100 bytes asks the block's own hook for 108.
  auto* moved = static_cast<BlockHeader*>(h->reallocate(h, size + sizeof(BlockHeader)));
  return moved == nullptr ? nullptr : moved + 1;
}

void kdFree(void* block) {
  trace_free(block);
  release_block(block);
}

void kdRegisterMallocNdk(KDAllocFn fn) {
  register_hook(allocfn, fn, "kdRegisterMallocNdk NULL funtion pointer not allowed");
}
void kdRegisterReallocNdk(KDReallocFn fn) {
  register_hook(reallocfn, fn, "kdRegisterReallocNdk NULL funtion pointer not allowed");
}
void kdRegisterFreeNdk(KDFreeFn fn) {
  register_hook(freefn, fn, "kdRegisterFreeNdk NULL funtion pointer not allowed");
}
void kdRegisterMallocExNdk(KDAllocFn fn) {
  register_hook(allocExfn, fn, "kdRegisterMallocExNdk NULL funtion pointer not allowed");
}
void kdRegisterFreeExNdk(KDFreeFn fn) {
  register_hook(freeExfn, fn, "kdRegisterFreeExNdk NULL funtion pointer not allowed");
}

void* memalignWrap(std::size_t size) { return memalign(static_cast<std::size_t>(getpagesize()), size); }

void kdLogMessage(const KDchar* string) { trace(string); }

KDint kdLogMessagefKHR(const KDchar* format, ...) {
  char buffer[256];
  va_list ap;
  va_start(ap, format);
  // The formatter gets 255 bytes, which leaves 254 characters and their terminator; the last byte
  // of the buffer is set separately below. Formatting comes before the verbosity test because the
  // result is returned either way.
  KDint result = rt::vsnprintf(buffer, sizeof buffer - 1, format, ap);
  va_end(ap);
  buffer[sizeof buffer - 1] = '\0';
  trace(buffer);
  return result;
}

KDint kdVsnprintfKHR(KDchar* buf, KDsize bufsize, const KDchar* format, KDVaListKHR ap) {
  return rt::vsnprintf(buf, bufsize, format, ap);
}

void kdCatfailNdk(const char* s) {
  log_print(1, s);
  rt::abort();
}

KDint kdGetError() { return g_kdError.load(std::memory_order_relaxed); }
void kdSetError(KDint error) { fail(error); }

// The id is ignored, so two calls with the same id create two keys. No destructor is registered:
// data still stored when a thread ends is left to its owner.
KDThreadStorageKeyKHR kdMapThreadStorageKHR(const void*) {
  usys::pthread_key_t key = 0;
  int result = usys::pthread_key_create(&key, nullptr);
  if (result != 0) {
    if (kd_verbose()) log_printf(2, "kdMapThreadStorageKHR failed! result code = %d", result);
    fail(KD_ENOMEM);
    // The failed key is reset so that callers see 0; the trace below prints it as well.
    key = 0;
  }
  if (kd_verbose()) log_printf(2, "kdMapThreadStorageKHR key %x", key);
  return key;
}

void* kdGetThreadStorageKHR(KDThreadStorageKeyKHR key) { return usys::pthread_getspecific(key); }

KDint kdSetThreadStorageKHR(KDThreadStorageKeyKHR key, void* data) {
  if (usys::pthread_setspecific(key, data) == 0) return 0;
  fail(KD_ENOMEM);
  // The answer is a plain 1; the KD_ code is found only through kdGetError.
  return 1;
}

void kdUnMapThreadStorageKHR(KDThreadStorageKeyKHR key) {
  if (usys::pthread_key_delete(key) == 0) return;
  fail(KD_ENOENT);
  if (kd_verbose()) log_printf(1, "kdUnMapThreadStorageKHR failed key %x", key);
}

// The attribute argument is ignored. Success returns from inside the chain, while every failure
// falls through to the shared cleanup, which also runs with a NULL record when the allocation
// failed.
KDThreadMutex* kdThreadMutexCreate(const void*) {
  auto* m = static_cast<KDThreadMutex*>(new_block(sizeof(KDThreadMutex)));
  trace_allocation(m, sizeof(KDThreadMutex));
  trace("kdThreadMutexCreate");
  const char* failure;
  if (m == nullptr) {
    fail(KD_ENOMEM);
    failure = "kdThreadMutexCreate failed";
  } else {
    std::memset(m, 0, sizeof *m);
    // The attributes must be ready first, since the mutex is initialised from them.
    if (usys::pthread_mutexattr_init(platform_attr(m)) != 0) {
      fail(KD_EINVAL);
      failure = "kdThreadMutexCreate pthread_mutexattr_init failed";
    } else if (usys::pthread_mutex_init(platform_mutex(m), platform_attr(m)) != 0) {
      fail(KD_EINVAL);
      failure = "kdThreadMutexCreate pthread_mutex_init failed";
    } else {
      return m;
    }
  }
  if (kd_verbose()) log_print(1, failure);
  trace_free(m);
  release_block(m);
  return nullptr;
}

KDint kdThreadMutexLock(KDThreadMutex* mutex) {
  trace("kdThreadMutexLock");
  // NULL is caught before the platform is called, and any platform failure is reported as
  // KD_EINVAL, whatever its number.
  if (mutex == nullptr || usys::pthread_mutex_lock(platform_mutex(mutex)) != 0) {
    return mutex_failure(KD_EINVAL, "kdThreadMutexLock EINVAL error");
  }
  return 0;
}

KDint kdThreadMutexUnlock(KDThreadMutex* mutex) {
  trace("kdThreadMutexUnlock");
  if (mutex == nullptr || usys::pthread_mutex_unlock(platform_mutex(mutex)) != 0) {
    return mutex_failure(KD_EINVAL, "kdThreadMutexUnlock EINVAL error");
  }
  return 0;
}

// A record that the platform refused to destroy stays allocated: it may still
// be held, and a later free can try again.
KDint kdThreadMutexFree(KDThreadMutex* mutex) {
  trace("kdThreadMutexFree");
  if (mutex == nullptr) return mutex_failure(KD_EINVAL, "kdThreadMutexFree EINVAL error");
  int result = usys::pthread_mutex_destroy(platform_mutex(mutex));
  // The platform's busy number is translated to KD_EBUSY, 8, so a caller can tell a held mutex
  // from a bad one.
  if (result == usys::POSIX_EBUSY) return mutex_failure(KD_EBUSY, "kdThreadMutexFree EBUSY error");
  if (result != 0 || usys::pthread_mutexattr_destroy(platform_attr(mutex)) != 0) {
    return mutex_failure(KD_EINVAL, "kdThreadMutexFree EINVAL error");
  }
  trace_free(mutex);
  // Reached only after both destroy calls succeeded, as the platform's objects live inside this
  // block.
  release_block(mutex);
  return 0;
}

KDThread* kdThreadSelf() {
  // The thread number is merely carried in a pointer; compare it, but never dereference it.
  return reinterpret_cast<KDThread*>(static_cast<uintptr_t>(usys::pthread_self()));
}

KDint kdMemcmp(const void* src1, const void* src2, KDsize len) {
  // A length of 0 compares equal without touching either address, so both may be NULL; the copy
  // and fill below skip empty ranges likewise.
  return len == 0 ? 0 : std::memcmp(src1, src2, len);
}

void* kdMemcpy(void* buf, const void* src, KDsize len) {
  if (len != 0) std::memcpy(buf, src, len);
  return buf;
}

void* kdMemset(void* buf, KDint byte, KDsize len) {
  // Only the low byte counts: 0x1FF fills with 0xFF.
  if (len != 0) std::memset(buf, byte & 0xFF, len);
  return buf;
}

}  // namespace ndk
