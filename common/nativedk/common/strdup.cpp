/*
 * Duplicates a C string: one length, terminator included, sizes both the allocation and the memcpy
 * that fills it.
 */
#include "common/nativedk/common/strdup.h"

#include <cstring>

#include "platform/runtime.h"

namespace ndk {

char* strdup(const char* s) {
  if (s == nullptr) return nullptr;
  std::size_t size = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(rt::malloc(size));
  if (copy != nullptr) std::memcpy(copy, s, size);
  return copy;
}

}  // namespace ndk
