// Files and directories over the file-system device "/dev/fs0".
#pragma once

#include <cstdarg>
#include <cstdint>

namespace ndk {

extern int32_t vfs_fd;

// Opens the device for the whole process: 1, or 0 on failure.
int init_file_system();
// The variable-argument front of open2: the mode is read only when O_CREAT is set.
int open(const char* pathname, int flags, ...);
int open2(const char* pathname, int flags, va_list args);
int _rename(const char* oldpath, const char* newpath);

}  // namespace ndk
