#include "root/root_file.h"

#include <limits>

#include "inc/DDIVFS.h"
#include "platform/usyslib.h"
#include "root/root_file_call.h"
#include "root/root_words.h"

namespace ndk {

int32_t vfs_fd;

using namespace file_call;

namespace {

constexpr size_t PAGE_BYTES = usys::SYSLIB_PAGE_SIZE;

static_assert(sizeof(size_t) == sizeof(uint32_t), "response sizes travel as 32-bit words");

// The descriptor of path, opened with flags and mode, or -1.
int open_path(const char* pathname, int flags, uint32_t mode) {
  if (pathname == nullptr) return failed("root_file: open2 failed");
  fileInfo_t info{static_cast<uint32_t>(flags), mode};
  uint32_t fd = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_13(VFS_FN_FOPEN, vfs_fd, path_buffer(pathname), path_length(pathname),
                             &info, sizeof info, &fd, sizeof fd) != 0) {
    return failed("root_file: open2 failed");
  }
  return static_cast<int>(fd);
}

// Writes a 0 at every 4096th byte of the buffer and at its last one, so that
// every page it spans has been written before the device fills it.
void touch_pages(char* buf, size_t count) {
  if (count == 0) return;
  for (size_t offset = 0;; offset += PAGE_BYTES) {
    buf[offset] = 0;
    if (count - 1 - offset < PAGE_BYTES) break;
  }
  buf[count - 1] = 0;
}

// Whether count bytes at buf can travel to or from the device: a count that
// the call's result cannot report, or a buffer that runs past the end of the
// address space, is refused before anything touches the buffer.
bool transferable(const void* buf, size_t count) {
  if (count == 0) return true;
  return buf != nullptr && count <= static_cast<size_t>(std::numeric_limits<ssize_t>::max()) &&
         reinterpret_cast<uintptr_t>(buf) <= std::numeric_limits<uintptr_t>::max() - (count - 1);
}

// How many bytes count records of record_size take, unless that passes 32 bits.
bool array_bytes(uint32_t count, uint32_t record_size, uint32_t* bytes) {
  if (count > std::numeric_limits<uint32_t>::max() / record_size) return false;
  *bytes = count * record_size;
  return true;
}

bool is_lock_command(int cmd) { return cmd >= NDK_F_GETLK && cmd <= NDK_F_SETLKW; }

}  // namespace

int init_file_system() {
  vfs_fd = usys::USYSLIB_open(VFS_DEVICE_NAME, 0, 0);
  if (vfs_fd == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, "Error initializing VFS from root");
    return 0;
  }
  return 1;
}

// The table's open2 reads a mode from the list whatever the flags say; its
// callers always pass one.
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

int close(int fd) {
  if (usys::usys_call_fcn_0(VFS_FN_FCLOSE, vfs_fd, static_cast<uint32_t>(fd)) != 0) {
    return failed("root_file: close failed");
  }
  return 0;
}

ssize_t read(int fd, void* buf, size_t count) {
  if (!transferable(buf, count)) return failed("root_file: read failed");
  touch_pages(static_cast<char*>(buf), count);
  uint32_t done = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_12(VFS_FN_READ, vfs_fd, static_cast<uint32_t>(fd), buf, count, &done) !=
      0) {
    return failed("root_file: read failed");
  }
  return static_cast<ssize_t>(done);
}

ssize_t write(int fd, const void* buf, size_t count) {
  if (!transferable(buf, count)) return failed("root_file: write failed");
  uint32_t done = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_12(VFS_FN_WRITE, vfs_fd, static_cast<uint32_t>(fd), const_cast<void*>(buf),
                             count, &done) != 0) {
    return failed("root_file: write failed");
  }
  return static_cast<ssize_t>(done);
}

off_t lseek(int fd, int offset, int whence) {
  fileSeekParms_t parms{fd, offset, whence};
  uint32_t position = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_8(VFS_FN_SEEK, vfs_fd, &parms, sizeof parms, &position,
                            sizeof position) != 0) {
    return failed("root_file: lseek failed");
  }
  return static_cast<off_t>(position);
}

int dup(int fd) {
  uint32_t copy = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_2(VFS_FN_DUP, vfs_fd, static_cast<uint32_t>(fd), &copy) != 0) {
    return failed("root_file: dup failed");
  }
  return static_cast<int>(copy);
}

int dup2(int fd, int newfd) {
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_4(VFS_FN_DUP2, vfs_fd, static_cast<uint32_t>(fd),
                            static_cast<uint32_t>(newfd), &result) != 0) {
    return failed("root_file: dup2 failed");
  }
  return static_cast<int>(result);
}

int fsync(int fd) {
  if (usys::usys_call_fcn_0(VFS_FN_SYNC, vfs_fd, static_cast<uint32_t>(fd)) != 0) {
    return failed("root_file: fsync failed");
  }
  return 0;
}

int ftruncate(int fd, int length) {
  if (usys::usys_call_fcn_1(VFS_FN_FTRUNC, vfs_fd, static_cast<uint32_t>(fd),
                            static_cast<uint32_t>(length)) != 0) {
    return failed("root_file: ftruncate failed");
  }
  return 0;
}

int fstat(int fd, struct stat* stbuf) {
  if (stbuf == nullptr ||
      usys::usys_call_fcn_11(VFS_FN_FSTAT, vfs_fd, static_cast<uint32_t>(fd), stbuf,
                             sizeof *stbuf) != 0) {
    return failed("root_file: fstat failed");
  }
  return 0;
}

int isatty(int fd) {
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_2(VFS_FN_ISATTY, vfs_fd, static_cast<uint32_t>(fd), &result) != 0) {
    return failed("root_file: isatty failed");
  }
  return static_cast<int>(result);
}

int getdents(int fd, dirent_t* dirp, unsigned int count) {
  uint32_t bytes = 0;
  uint32_t delivered = RESULT_NOT_WRITTEN;
  if (!array_bytes(count, sizeof(dirent_t), &bytes) ||
      usys::usys_call_fcn_12(VFS_FN_GETDENTS, vfs_fd, static_cast<uint32_t>(fd), dirp, bytes,
                             &delivered) != 0) {
    return failed("root_file: getdents failed");
  }
  return static_cast<int>(delivered);
}

int posix_fadvise(int fd, int offset, int len, int advice) {
  fileAdviseParms_t parms{fd, offset, len, advice};
  if (usys::usys_call_fcn_5(VFS_FN_FADVISE, vfs_fd, &parms, sizeof parms) != 0) {
    return failed("root_file: posix_fadvise failed");
  }
  return 0;
}

int poll(struct pollfd* pfd, nfds_t nfds, int timeout) {
  filePollParms_t parms{nfds, timeout};
  uint32_t bytes = 0;
  uint32_t ready = RESULT_NOT_WRITTEN;
  if (!array_bytes(nfds, sizeof(struct pollfd), &bytes) ||
      usys::usys_call_fcn_13(VFS_FN_POLL, vfs_fd, pfd, bytes, &parms, sizeof parms, &ready,
                             sizeof ready) != 0) {
    return failed("root_file: poll failed");
  }
  return static_cast<int>(ready);
}

// The device leaves the response's length in *rspsz, which first gives the
// response buffer's size.
int ioctl(int fd, int request, void* reqbuf, size_t reqsz, void* rspbuf, size_t* rspsz) {
  if (rspsz == nullptr) return failed("root_file: ioctl failed");
  fileIoctlParms_t parms{fd, static_cast<uint32_t>(request)};
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_15(VFS_FN_IOCTL, vfs_fd, &parms, sizeof parms, reqbuf, reqsz, rspbuf,
                             *rspsz, rspsz, &result, sizeof result) != 0) {
    return failed("root_file: ioctl failed");
  }
  return static_cast<int>(result);
}

// The lock commands carry the caller's lock record; the others an integer,
// which travels in the first word of a record of the same size.
int fcntl(int fd, int cmd, struct flock* arg) {
  struct flock integer_record = {};
  struct flock* record = arg;
  if (is_lock_command(cmd)) {
    if (arg == nullptr) return failed("root_file: fcntl failed");
  } else {
    const uint32_t integer = word_of(arg);
    std::memcpy(&integer_record, &integer, sizeof integer);
    record = &integer_record;
  }
  fileCtlParms_t parms{fd, cmd};
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_13(VFS_FN_FCNTL, vfs_fd, &parms, sizeof parms, record, sizeof *record,
                             &result, sizeof result) != 0) {
    return failed("root_file: fcntl failed");
  }
  return static_cast<int>(result);
}

}  // namespace ndk
