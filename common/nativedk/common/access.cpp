/*
 * Answers access questions from the mode word that stat reports, without looking at who is asking.
 */
#include "root/root_err.h"
#include "root/root_file.h"
#include "common/nativedk/common/file_additions.h"

namespace ndk {

namespace {

constexpr int ACCESS_EXISTS = 1;
constexpr int ACCESS_KNOWN_BITS = ACCESS_EXISTS | NDK_S_IRWXG;

}  // namespace

int access(const char* pathname, int mode) {
  if ((mode & ~ACCESS_KNOWN_BITS) != 0) {
    setlasterr(ERR_INVALID);
    return -1;
  }
  struct stat status;
  if (stat(pathname, &status) != 0) return -1;
  // Only the exact value 1 stops here; 1 combined with group bits goes on to the permission test.
  if (mode == ACCESS_EXISTS) return 0;
  return (status.st_mode & NDK_S_IRWXG) != 0 ? 0 : -1;
}

}  // namespace ndk
