/*
 * Fills, checks and edits thread attribute records that live in the caller's memory.
 * Initialisation stamps a cookie into the record, the other calls refuse a record without it, and
 * destruction wipes it, so init must come first, and again after a destroy.
 */
#include "root/root_pthread_attr.h"

#include "root/root_err.h"

namespace ndk {
namespace {

const pthread_attr_t defaultAttr = {NDK_PTHREAD_ATTR_COOKIE, NDK_PTHREAD_CREATE_JOINABLE, nullptr,
                                    NDK_PTHREAD_DEFAULT_STACK_SIZE};

}  // namespace

bool valid_thread_attr(const pthread_attr_t* attr) {
  return attr != nullptr && attr->cookie == NDK_PTHREAD_ATTR_COOKIE;
}

// The cookie is not checked here, since the record may still hold arbitrary bytes.
int root_pthread_attr_init(pthread_attr_t* attr) {
  if (attr == nullptr) return ERR_INVALID;
  *attr = defaultAttr;
  return 0;
}

int root_pthread_attr_destroy(pthread_attr_t* attr) {
  if (!valid_thread_attr(attr)) return ERR_INVALID;
  attr->cookie = 0;
  return 0;
}

int pthread_attr_getdetachstate(const pthread_attr_t* attr, int* detachstate) {
  if (!valid_thread_attr(attr) || detachstate == nullptr) return ERR_INVALID;
  *detachstate = attr->detachstate;
  return 0;
}

int pthread_attr_setdetachstate(pthread_attr_t* attr, int detachstate) {
  if (!valid_thread_attr(attr)) return ERR_INVALID;
  attr->detachstate = detachstate;
  return 0;
}

int pthread_attr_getstack(const pthread_attr_t* attr, void** stackaddr, size_t* stacksize) {
  if (!valid_thread_attr(attr) || stackaddr == nullptr || stacksize == nullptr) return ERR_INVALID;
  *stackaddr = attr->stackaddr;
  *stacksize = attr->stacksize;
  return 0;
}

// Both fields change or neither does: a size below the minimum is refused before any write. A null
// address is accepted.
int pthread_attr_setstack(pthread_attr_t* attr, void* stackaddr, size_t stacksize) {
  if (!valid_thread_attr(attr) || stacksize < NDK_PTHREAD_MIN_STACK_SIZE) return ERR_INVALID;
  attr->stackaddr = stackaddr;
  attr->stacksize = static_cast<uint32_t>(stacksize);
  return 0;
}

}  // namespace ndk
