// The file calls that name a path.
#include "inc/DDIVFS.h"
#include "platform/usyslib.h"
#include "root/root_file.h"
#include "root/root_file_call.h"

namespace ndk {

using namespace file_call;

namespace {

// Mkdir and Mkfifo: a mode and a path.
bool make_node(uint32_t function, const char* pathname, mode_t mode) {
  // The null test has to come first: path_length runs strlen on the path, and && keeps that
  // argument from being evaluated for a null one. The length counts the terminator, so "/tmp"
  // travels as 5 bytes.
  return pathname != nullptr && usys::usys_call_fcn_6(function, vfs_fd, mode, path_buffer(pathname),
                                                      path_length(pathname)) == 0;
}

// Rmdir and Unlink: a path alone.
bool remove_node(uint32_t function, const char* pathname) {
  // A null path gives false without a device call, so the caller logs the same line for it as for
  // a refusal by the device.
  return pathname != nullptr &&
         usys::usys_call_fcn_5(function, vfs_fd, path_buffer(pathname), path_length(pathname)) == 0;
}

// Stat and LStat: a path and the caller's 28-byte record.
bool path_status(uint32_t function, const char* pathname, struct stat* stbuf) {
  // Both pointers are tested before the device is called; the record's size goes along, so struct
  // stat must keep the layout that the device uses.
  return pathname != nullptr && stbuf != nullptr &&
         usys::usys_call_fcn_8(function, vfs_fd, path_buffer(pathname), path_length(pathname),
                               stbuf, sizeof *stbuf) == 0;
}

}  // namespace

int mkdir(const char* pathname, mode_t mode) {
  return make_node(VFS_FN_MKDIR, pathname, mode) ? 0 : failed("root_file: mkdir failed");
}

int mkfifo(const char* pathname, mode_t mode) {
  return make_node(VFS_FN_MKFIFO, pathname, mode) ? 0 : failed("root_file: mkfifo failed");
}

int rmdir(const char* pathname) {
  return remove_node(VFS_FN_RMDIR, pathname) ? 0 : failed("root_file: rmdir failed");
}

int unlink(const char* pathname) {
  return remove_node(VFS_FN_UNLINK, pathname) ? 0 : failed("root_file: unlink failed");
}

// Both paths travel as buffers with their terminators, the new one in the place where path_status
// passes its record. Either one being null fails before any strlen.
int _rename(const char* oldpath, const char* newpath) {
  if (oldpath == nullptr || newpath == nullptr ||
      usys::usys_call_fcn_8(VFS_FN_RENAME, vfs_fd, path_buffer(oldpath), path_length(oldpath),
                            path_buffer(newpath), path_length(newpath)) != 0) {
    return failed("root_file: rename failed");
  }
  return 0;
}

int stat(const char* pathname, struct stat* stbuf) {
  return path_status(VFS_FN_STAT, pathname, stbuf) ? 0 : failed("root_file: stat failed");
}

int lstat(const char* pathname, struct stat* stbuf) {
  return path_status(VFS_FN_LSTAT, pathname, stbuf) ? 0 : failed("root_file: lstat failed");
}

// The count comes back in a separate word, while the link's text goes to buf. The word starts as
// RESULT_NOT_WRITTEN, so a call that succeeds without storing a count returns that marker and not
// an indeterminate value.
ssize_t readlink(const char* path, void* buf, size_t count) {
  uint32_t written = RESULT_NOT_WRITTEN;
  if (path == nullptr || usys::usys_call_fcn_7(VFS_FN_READLINK, vfs_fd, path_buffer(path),
                                               path_length(path), buf, count, &written) != 0) {
    return failed("root_file: readlink failed");
  }
  return static_cast<ssize_t>(written);
}

// Both times travel (access, then modification); without them the device sets
// the current time.
int utimes(const char* pathname, const struct timeval* times) {
  // The length tells the device whether times came along: a null pointer travels with length 0.
  // Otherwise the size is fixed, so times must point to both entries, not to a single one.
  const uint32_t times_length = times != nullptr ? VFS_UTIMES_SIZE : 0;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (pathname == nullptr ||
      usys::usys_call_fcn_13(VFS_FN_UTIMES, vfs_fd, path_buffer(pathname), path_length(pathname),
                             const_cast<struct timeval*>(times), times_length, &result,
                             sizeof result) != 0) {
    return failed("root_file: utimes failed");
  }
  // Success hands back the device's own word, unlike mkdir or _rename, which turn success into 0.
  return static_cast<int>(result);
}

// Without ts the device only answers whether the path is a mount point.
int ismount(const char* pathname, struct timespec* ts) {
  // As in utimes, length 0 marks the optional record as absent, so a null ts is a valid argument
  // and only a null path is refused here.
  const uint32_t ts_length = ts != nullptr ? VFS_TIMESPEC_SIZE : 0;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (pathname == nullptr || usys::usys_call_fcn_7(VFS_FN_ISMOUNT, vfs_fd, path_buffer(pathname),
                                                   path_length(pathname), ts, ts_length,
                                                   &result) != 0) {
    return failed("root_file: ismount failed");
  }
  // The device's answer is passed on as it stands; -1 from the branch above means that the
  // question could not be put.
  return static_cast<int>(result);
}

}  // namespace ndk
