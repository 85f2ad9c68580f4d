/*
 * Writes the fixed path into the caller's buffer, or sets the last error and returns NULL.
 */
#include <cstring>

#include "root/root_err.h"
#include "common/nativedk/common/file_additions.h"

namespace ndk {

char* getcwd(char* buf, size_t size) {
  if (buf == nullptr) {
    setlasterr(ERR_MISSING_ARGUMENT);
    return nullptr;
  }
  // The slash and its terminator need two bytes.
  if (size < 2) {
    setlasterr(ERR_INVALID);
    return nullptr;
  }
  std::memcpy(buf, "/", 2);
  return buf;
}

}  // namespace ndk
