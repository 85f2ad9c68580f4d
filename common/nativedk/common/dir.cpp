// Directory streams over the file calls. Streams come from the runtime's 8 KB
// arena, so only a handful can be open at once.
#include <cstring>

#include "root/root_file.h"
#include "common/nativedk/common/file_additions.h"
#include "platform/runtime.h"

namespace ndk {

namespace {

constexpr int DIRECTORY_FLAGS = NDK_O_DIRECTORY | NDK_O_RDONLY;

bool valid(const DIR* dir) { return dir != nullptr && dir->check == DIR_STREAM_CHECK; }

}  // namespace

DIR* opendir(const char* path) {
  if (path == nullptr) return nullptr;
  const size_t length = strnlen(path, DIR_PATH_MAX + 1);
  if (length > DIR_PATH_MAX) return nullptr;
  DIR* dir = static_cast<DIR*>(rt::malloc(sizeof(DIR) + length + 1));
  if (dir == nullptr) return nullptr;
  dir->path = reinterpret_cast<char*>(dir + 1);
  std::memcpy(dir->path, path, length + 1);
  dir->fd = open(dir->path, DIRECTORY_FLAGS);
  if (dir->fd < 0) {
    rt::free(dir);
    return nullptr;
  }
  dir->check = DIR_STREAM_CHECK;
  return dir;
}

// The entry is overwritten by the next readdir on the same stream.
struct dirent* readdir(DIR* dir) {
  if (!valid(dir) || getdents(dir->fd, &dir->dir, 1) != 1) return nullptr;
  dir->dir.d_name[sizeof dir->dir.d_name - 1] = '\0';
  return &dir->dir;
}

void rewinddir(DIR* dir) {
  if (!valid(dir)) return;
  if (dir->fd >= 0) {
    close(dir->fd);
    dir->fd = -1;
  }
  dir->fd = open(dir->path, DIRECTORY_FLAGS);
}

int closedir(DIR* dir) {
  if (!valid(dir)) return 0;
  const int fd = dir->fd;
  dir->check = 0;  // a stale pointer to the freed block is no stream
  rt::free(dir);
  return close(fd);
}

}  // namespace ndk
