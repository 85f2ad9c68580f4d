// Test-side calls of the file-system device, one platform call each, as the
// root task makes them, and a fresh host folder for each test.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The host's <sys/stat.h> names these fields as macros.
#undef st_atime
#undef st_mtime
#undef st_ctime

#include "common/nativedk/include/dirent.h"
#include "common/nativedk/include/fcntl.h"
#include "common/nativedk/include/poll.h"
#include "common/nativedk/include/sys/stat.h"
#include "common/nativedk/include/time.h"
#include "inc/DDIVFS.h"
#include "platform/sim/fs.h"
#include "platform/usyslib.h"

namespace usys::fs_client {

// The step through uintptr_t makes the narrowing explicit. The value names the same place only
// while the address fits in 32 bits.
inline uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A fresh folder base/ with the device's root base/root/ inside; removed at
// the end. What the test puts beside root/ lies outside the device's reach.
struct Folder {
  std::filesystem::path base, root;
  Folder() {
    // mkdtemp replaces the six X characters in place, so the name must be a writable array and not
    // a string literal.
    char name[] = "/tmp/ndk-fs-XXXXXX";
    base = ::mkdtemp(name);
    root = base / "root";
    std::filesystem::create_directory(root);
  }
  ~Folder() {
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the process if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  // A copy would own the same folder, and the first of the two to go would remove it under the
  // other.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

// The device opened once, as the root task opens it at start-up.
struct Fs {
  // The handle that every call below is made on. Nothing in this struct closes it.
  int32_t h;
  explicit Fs(const std::string& root) {
    // The device must be installed, with its root folder, before the open can find it by name.
    sim::install_fs({root});
    h = USYSLIB_open(VFS_DEVICE_NAME, 0, 0);
  }

  // The pointer leads into s itself and holds only as long as s does. The methods below pass it
  // straight to a call while their argument is still alive. The cast is there because the platform
  // calls take plain void pointers.
  static void* text(const std::string& s) { return const_cast<char*>(s.c_str()); }
  // The terminator counts: "/f" is sent as 3 bytes. The device refuses a path whose last byte is
  // not zero.
  static uint32_t size(const std::string& s) { return static_cast<uint32_t>(s.size() + 1); }

  // Returns 0 or the device's error; the descriptor comes back through fd. A caller that does not
  // want it may pass null, and the local word then takes its place so that the device still gets a
  // 4-byte output buffer.
  int32_t open(const std::string& path, uint32_t flags, uint32_t mode = 0, uint32_t* fd = nullptr) {
    ndk::fileInfo_t info = {flags, mode};
    uint32_t ignored = 0;
    return usys_call_fcn_13(VFS_FN_FOPEN, h, text(path), size(path), &info, sizeof info,
                            fd ? fd : &ignored, 4);
  }
  // The descriptor, or -1 when the open fails.
  int32_t fd(const std::string& path, uint32_t flags, uint32_t mode = 0) {
    uint32_t fd = 0;
    // Every error becomes -1 here. A test that cares which error it was calls open() instead.
    return open(path, flags, mode, &fd) == 0 ? static_cast<int32_t>(fd) : -1;
  }
  int32_t close(int32_t fd) { return usys_call_fcn_0(VFS_FN_FCLOSE, h, static_cast<uint32_t>(fd)); }
  // The return value is 0 or an error, never a count; the count arrives in n, which a refused call
  // leaves as it was.
  int32_t read(int32_t fd, void* buf, uint32_t length, uint32_t* n) {
    return usys_call_fcn_12(VFS_FN_READ, h, static_cast<uint32_t>(fd), buf, length, n);
  }
  int32_t write(int32_t fd, const void* buf, uint32_t length, uint32_t* n) {
    return usys_call_fcn_12(VFS_FN_WRITE, h, static_cast<uint32_t>(fd), const_cast<void*>(buf),
                            length, n);
  }
  // Writes the text; the bytes written, or -1.
  int32_t put(int32_t fd, const std::string& s) {
    uint32_t n = 0;
    // A short write shows as a count below s.size(), not as -1.
    return write(fd, s.data(), static_cast<uint32_t>(s.size()), &n) == 0 ? static_cast<int32_t>(n) : -1;
  }
  // Reads at most length bytes; what was read, or "<error N>".
  std::string get(int32_t fd, uint32_t length) {
    std::string buf(length, '\0');
    uint32_t n = 0;
    int32_t r = read(fd, buf.data(), length, &n);
    if (r != 0) return "<error " + std::to_string(r) + ">";
    // Cutting the buffer to the count drops the unused zeros but keeps zero bytes that were read.
    // A read of nothing gives the empty string, which differs from the error text.
    buf.resize(n);
    return buf;
  }
  // The mode goes in as the word and the path as the buffer of a shape 6 call; mkfifo does the
  // same.
  int32_t mkdir(const std::string& path, uint32_t mode = 0755) {
    return usys_call_fcn_6(VFS_FN_MKDIR, h, mode, text(path), size(path));
  }
  int32_t rmdir(const std::string& path) { return usys_call_fcn_5(VFS_FN_RMDIR, h, text(path), size(path)); }
  int32_t mkfifo(const std::string& path, uint32_t mode = 0644) {
    return usys_call_fcn_6(VFS_FN_MKFIFO, h, mode, text(path), size(path));
  }
  int32_t unlink(const std::string& path) { return usys_call_fcn_5(VFS_FN_UNLINK, h, text(path), size(path)); }
  int32_t rename(const std::string& from, const std::string& to) {
    return usys_call_fcn_8(VFS_FN_RENAME, h, text(from), size(from), text(to), size(to));
  }
  int32_t seek(int32_t fd, int32_t offset, int32_t whence, uint32_t* position) {
    // Offset and whence travel in one record with the descriptor, and the new position comes back
    // in a 4-byte buffer of its own.
    ndk::fileSeekParms_t p = {fd, offset, whence};
    return usys_call_fcn_8(VFS_FN_SEEK, h, &p, sizeof p, position, 4);
  }
  int32_t dup(int32_t fd, uint32_t* new_fd) {
    return usys_call_fcn_2(VFS_FN_DUP, h, static_cast<uint32_t>(fd), new_fd);
  }
  int32_t dup2(int32_t fd, int32_t new_fd, uint32_t* result) {
    return usys_call_fcn_4(VFS_FN_DUP2, h, static_cast<uint32_t>(fd), static_cast<uint32_t>(new_fd), result);
  }
  int32_t sync(int32_t fd) { return usys_call_fcn_0(VFS_FN_SYNC, h, static_cast<uint32_t>(fd)); }
  int32_t fstat(int32_t fd, ndk::stat* st) {
    return usys_call_fcn_11(VFS_FN_FSTAT, h, static_cast<uint32_t>(fd), st, sizeof *st);
  }
  int32_t stat(const std::string& path, ndk::stat* st) {
    return usys_call_fcn_8(VFS_FN_STAT, h, text(path), size(path), st, sizeof *st);
  }
  int32_t lstat(const std::string& path, ndk::stat* st) {
    return usys_call_fcn_8(VFS_FN_LSTAT, h, text(path), size(path), st, sizeof *st);
  }
  // length is the room in buf; how much of it was used comes back in n.
  int32_t readlink(const std::string& path, char* buf, uint32_t length, uint32_t* n) {
    return usys_call_fcn_7(VFS_FN_READLINK, h, text(path), size(path), buf, length, n);
  }
  int32_t ftruncate(int32_t fd, int32_t length) {
    return usys_call_fcn_1(VFS_FN_FTRUNC, h, static_cast<uint32_t>(fd), static_cast<uint32_t>(length));
  }
  int32_t fadvise(int32_t fd, int32_t offset, int32_t length, int32_t advice) {
    ndk::fileAdviseParms_t p = {fd, offset, length, advice};
    return usys_call_fcn_5(VFS_FN_FADVISE, h, &p, sizeof p);
  }
  int32_t poll(ndk::pollfd* fds, uint32_t nfds, int32_t timeout, uint32_t* n) {
    ndk::filePollParms_t p = {nfds, timeout};
    // The number of entries is sent twice, as bytes of the array and as nfds in the record, and
    // both come from the same argument so that they agree. The device refuses an array too short
    // for nfds.
    return usys_call_fcn_13(VFS_FN_POLL, h, fds, nfds * VFS_POLLFD_SIZE, &p, sizeof p, n, 4);
  }
  int32_t getdents(int32_t fd, ndk::dirent* entries, uint32_t count, uint32_t* n) {
    // count is in entries and is turned into bytes here; n also comes back in entries, as list()
    // relies on.
    return usys_call_fcn_12(VFS_FN_GETDENTS, h, static_cast<uint32_t>(fd), entries,
                            count * VFS_DIRENT_SIZE, n);
  }
  // Two numbers come back: rsp_written belongs to the response buffer, result is the call's own
  // result word. A request without data passes null and length 0.
  int32_t ioctl(int32_t fd, uint32_t request, void* req, uint32_t req_length, void* rsp,
                uint32_t rsp_length, uint32_t* rsp_written, uint32_t* result) {
    ndk::fileIoctlParms_t p = {fd, request};
    return usys_call_fcn_15(VFS_FN_IOCTL, h, &p, sizeof p, req, req_length, rsp, rsp_length,
                            rsp_written, result, 4);
  }
  // times: access and modification, or null for "now".
  int32_t utimes(const std::string& path, const ndk::timeval* times, uint32_t* result) {
    // A null pointer is sent with length 0. With times given, the length must cover both of them,
    // as the device refuses a shorter one.
    return usys_call_fcn_13(VFS_FN_UTIMES, h, text(path), size(path), const_cast<ndk::timeval*>(times),
                            times ? VFS_UTIMES_SIZE : 0, result, 4);
  }
  // The argument's length is VFS_FLOCK_SIZE whatever the command, even when arg is null, so the
  // buffer behind a real pointer must have that size.
  int32_t fcntl(int32_t fd, int32_t cmd, void* arg, uint32_t* result) {
    ndk::fileCtlParms_t p = {fd, cmd};
    return usys_call_fcn_13(VFS_FN_FCNTL, h, &p, sizeof p, arg, VFS_FLOCK_SIZE, result, 4);
  }
  // fcntl with an integer argument in the first word of the 16-byte buffer.
  int32_t fcntl_int(int32_t fd, int32_t cmd, int32_t argument, uint32_t* result) {
    ndk::flock arg = {};
    // Copies the integer over the first four bytes, whatever fields lie there; the rest of the
    // record stays zero.
    std::memcpy(&arg, &argument, 4);
    return fcntl(fd, cmd, &arg, result);
  }
  int32_t isatty(int32_t fd, uint32_t* result) {
    return usys_call_fcn_2(VFS_FN_ISATTY, h, static_cast<uint32_t>(fd), result);
  }
  int32_t ismount(const std::string& path, ndk::timespec* ts, uint32_t* result) {
    // Without a timespec the length is 0, to match the null pointer.
    return usys_call_fcn_7(VFS_FN_ISMOUNT, h, text(path), size(path), ts, ts ? VFS_TIMESPEC_SIZE : 0, result);
  }

  // The names in a directory, read count entries per call; "<error N>" when
  // a call fails.
  std::vector<std::string> list(const std::string& path, uint32_t count = 4) {
    std::vector<std::string> names;
    // The listing takes up a descriptor until the close below, so a test that counts on descriptor
    // numbers sees them unchanged afterwards.
    int32_t dir = fd(path, NDK_O_RDONLY | NDK_O_DIRECTORY);
    if (dir < 0) return {"<no directory>"};
    std::vector<ndk::dirent> entries(count);
    for (;;) {
      uint32_t n = 0;
      int32_t r = getdents(dir, entries.data(), count, &n);
      if (r != 0) names.push_back("<error " + std::to_string(r) + ">");
      // A count of 0 marks the end of the directory. After an error the loop stops as well, and
      // the names read so far are returned together with the error text.
      if (r != 0 || n == 0) break;
      for (uint32_t i = 0; i < n; ++i) names.push_back(entries[i].d_name);
    }
    close(dir);
    // Directories are read in no promised order; sorting lets a test compare with a fixed list. An
    // error text is sorted in with the names.
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace usys::fs_client
