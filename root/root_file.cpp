#include "root_file.h"

#include <cstring>

#include "../common/nativedk/include/fcntl.h"
#include "../inc/DDIVFS.h"
#include "platform/usyslib.h"
#include "root_log.h"

namespace ndk {

int32_t vfs_fd;

namespace {

uint32_t path_length(const char* path) { return static_cast<uint32_t>(std::strlen(path)) + 1; }

// The descriptor of path, opened with flags and mode, or -1.
int open_path(const char* pathname, int flags, uint32_t mode) {
  if (pathname != nullptr) {
    fileInfo_t info{static_cast<uint32_t>(flags), mode};
    uint32_t fd = 0;
    if (usys::usys_call_fcn_13(VFS_FN_FOPEN, vfs_fd, const_cast<char*>(pathname),
                               path_length(pathname), &info, sizeof info, &fd, sizeof fd) == 0) {
      return static_cast<int>(fd);
    }
  }
  log_print(1, "root_file: open2 failed");
  return -1;
}

}  // namespace

int init_file_system() {
  vfs_fd = usys::USYSLIB_open(VFS_DEVICE_NAME, 0, 0);
  if (vfs_fd == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, "Error initializing VFS from root");
    return 0;
  }
  return 1;
}

int open2(const char* pathname, int flags, va_list args) {
  return open_path(pathname, flags, va_arg(args, uint32_t));
}

int open(const char* pathname, int flags, ...) {
  uint32_t mode = 0;
  if (flags & NDK_O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, uint32_t);
    va_end(args);
  }
  return open_path(pathname, flags, mode);
}

int _rename(const char* oldpath, const char* newpath) {
  if (oldpath != nullptr && newpath != nullptr &&
      usys::usys_call_fcn_8(VFS_FN_RENAME, vfs_fd, const_cast<char*>(oldpath), path_length(oldpath),
                            const_cast<char*>(newpath), path_length(newpath)) == 0) {
    return 0;
  }
  log_print(1, "root_file: rename failed");
  return -1;
}

}  // namespace ndk
