// The standard-library additions over the file calls: the working directory,
// directory streams and access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/nativedk/include/dirent.h"

namespace ndk {

constexpr uint32_t DIR_STREAM_CHECK = 0xA0B0C0D0u;
constexpr size_t DIR_PATH_MAX = 1023;  // characters of a directory stream's path

// The record behind a DIR pointer: one block of the runtime's 8 KB arena, with
// the copy of the path right behind it.
struct dstream {
  uint32_t check;     // DIR_STREAM_CHECK while the stream is valid
  int32_t fd;         // the open directory, -1 while there is none
  struct dirent dir;  // the entry last read
  char* path;
};

// There is no working directory: the answer is always "/".
char* getcwd(char* buf, size_t size);

DIR* opendir(const char* path);
struct dirent* readdir(DIR* dir);
void rewinddir(DIR* dir);
int closedir(DIR* dir);

// mode: 1 asks whether the path exists; any other mode (group permission bits,
// 0 included) whether its status has any group permission bit.
int access(const char* pathname, int mode);

}  // namespace ndk
