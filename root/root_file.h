// Files and directories over the file-system device "/dev/fs0". Each call is
// one device call; a failed one logs its line at severity 1 and returns -1,
// leaving the last error as it was.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/nativedk/include/dirent.h"
#include "common/nativedk/include/fcntl.h"
#include "common/nativedk/include/poll.h"
#include "common/nativedk/include/sys/stat.h"
#include "common/nativedk/include/sys/types.h"
#include "common/nativedk/include/time.h"

namespace ndk {

extern int32_t vfs_fd;

// Opens the device for the whole process: 1, or 0 on failure.
int init_file_system();

// The variable-argument front of open2: the mode is read only when O_CREAT is set.
int open(const char* pathname, int flags, ...);
int open2(const char* pathname, int flags, va_list args);

// Descriptor calls.
int close(int fd);
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
off_t lseek(int fd, int offset, int whence);
int dup(int fd);
int dup2(int fd, int newfd);
int fsync(int fd);
int ftruncate(int fd, int length);
int fstat(int fd, struct stat* stbuf);
int isatty(int fd);
int getdents(int fd, dirent_t* dirp, unsigned int count);
int posix_fadvise(int fd, int offset, int len, int advice);
int poll(struct pollfd* pfd, nfds_t nfds, int timeout);
int ioctl(int fd, int request, void* reqbuf, size_t reqsz, void* rspbuf, size_t* rspsz);
int fcntl(int fd, int cmd, struct flock* arg);

// Path calls.
int mkdir(const char* pathname, mode_t mode);
int rmdir(const char* pathname);
int mkfifo(const char* pathname, mode_t mode);
int unlink(const char* pathname);
int _rename(const char* oldpath, const char* newpath);
int stat(const char* pathname, struct stat* stbuf);
int lstat(const char* pathname, struct stat* stbuf);
ssize_t readlink(const char* path, void* buf, size_t count);
int utimes(const char* pathname, const struct timeval* times);
int ismount(const char* pathname, struct timespec* ts);

}  // namespace ndk
