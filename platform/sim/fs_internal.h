// Private to the file-system device: host descriptors, confined path
// resolution, open files and the descriptor table, value translation, and the
// interruptible waits.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "inc/DDIVFS.h"
#include "platform/sim/device.h"

// The host's <sys/stat.h> names these fields as macros; the system's struct
// stat has plain fields of these names.
#undef st_atime
#undef st_mtime
#undef st_ctime

#include "common/nativedk/include/dirent.h"
#include "common/nativedk/include/fcntl.h"
#include "common/nativedk/include/poll.h"
#include "common/nativedk/include/sys/stat.h"
#include "common/nativedk/include/time.h"

namespace sim::vfs {

using ndk::fileAdviseParms_t;
using ndk::fileCtlParms_t;
using ndk::fileInfo_t;
using ndk::fileIoctlParms_t;
using ndk::filePollParms_t;
using ndk::fileSeekParms_t;

// 0, or one of the VFS_E codes.
using Status = int32_t;
constexpr Status OK = 0;

// The device code for a host errno value.
Status from_errno(int host_errno);
inline Status host_error() { return from_errno(errno); }

// Owns one host descriptor.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  ~HostFd();
  HostFd(HostFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Paths (fs_paths.cpp). Every lookup starts at the root folder's descriptor
// and stays below it: absolute paths and symbolic links start at the root,
// ".." stops at it, and no /proc-style magic link is followed.

struct Root {
  HostFd dir;  // O_PATH descriptor of the folder; not valid when there is none
  struct statx identity = {};

  // Whether the status is the folder's own.
  bool is(const struct statx& st) const {
    return dir.valid() && st.stx_ino == identity.stx_ino &&
           st.stx_dev_major == identity.stx_dev_major && st.stx_dev_minor == identity.stx_dev_minor;
  }
};

// Opens the path inside the root with the host's open flags (O_CLOEXEC added,
// and O_NOCTTY unless O_PATH), following symbolic links also in its last name.
Status open_in_root(const Root& root, const std::string& path, int host_flags, mode_t mode,
                    HostFd* out);

// Opens again, with other flags, the file that an O_PATH descriptor holds
// (through the descriptor itself, so that it is the same file).
Status reopen(const HostFd& path_fd, int host_flags, HostFd* out);

// The target of a name operation: the parent directory, resolved inside the
// root, and the last name, acted on without following it.
struct Name {
  HostFd parent;
  std::string last;     // empty for the root itself
  bool is_root = false;
  bool slashed = false;  // the path ended in '/': the name must be a directory
};
// Refuses a last name of "." or ".." (VFS_EINVAL).
Status resolve_name(const Root& root, const std::string& path, Name* out);

// Status of what the descriptor holds (name empty) or of a name in it.
Status host_stat(int fd, const char* name, bool follow, struct statx* out);
// When the path ended in '/', the name must be a directory (VFS_ENOTDIR).
Status check_slashed(const Name& name);

// ---------------------------------------------------------------------------
// Open files and descriptors (fs_files.cpp).

enum class Kind : uint8_t { Null, Regular, Directory, Fifo };

// An open file description: what dup and dup2 share.
struct OpenFile {
  OpenFile(HostFd fd, Kind k, uint32_t status_flags)
      : host(std::move(fd)), kind(k), status(status_flags) {}

  const HostFd host;  // not valid for the null device
  const Kind kind;
  // The system's access mode, O_APPEND and O_NONBLOCK.
  std::atomic<uint32_t> status;
  // Seeks, writes to a file and directory reads take the offset and move it
  // as one step.
  std::mutex position;

  bool nonblocking() const { return (status.load() & NDK_O_NONBLOCK) != 0; }
};
using FileRef = std::shared_ptr<OpenFile>;

// The device's descriptors: numbers 0 to VFS_MAX_DESCRIPTORS - 1, lowest free
// first. A call holds its own reference to the open file, so that a close by
// another thread removes only the number; the host descriptor is closed when
// the last reference goes.
class DescriptorTable {
 public:
  DescriptorTable() : slots_(VFS_MAX_DESCRIPTORS) {}
  // The lowest free number from lowest up, or VFS_EMFILE.
  Status insert(FileRef file, int32_t lowest, int32_t* fd);
  bool has_free();
  FileRef get(int32_t fd);
  Status close(int32_t fd);
  Status dup2(int32_t fd, int32_t new_fd);
  Status get_cloexec(int32_t fd, bool* on);
  Status set_cloexec(int32_t fd, bool on);

 private:
  struct Slot {
    FileRef file;
    bool cloexec = false;
  };
  Slot* slot(int32_t fd);  // the open slot, or null; lock_ held
  std::mutex lock_;
  std::vector<Slot> slots_;
};

// The device's state, shared by every handle and thread.
struct FsState {
  Root root;
  DescriptorTable table;
  ndk::timespec started = {};  // the folder's mount time: when the device was installed
};

// Opens a file (FOpen's work): the system's flags and mode.
Status open_file(FsState& fs, const std::string& path, uint32_t flags, uint32_t mode,
                 FileRef* out);
// Sets the file's O_APPEND and O_NONBLOCK as requested (F_SETFL's work); the
// other bits of requested are not looked at.
Status set_status(OpenFile& file, uint32_t requested);

// ---------------------------------------------------------------------------
// Value translation (fs_convert.cpp).

// The host's open flags for the system's; unknown bits or an access mode other
// than O_RDONLY, O_WRONLY, O_RDWR give VFS_EINVAL.
Status host_open_flags(uint32_t flags, int* host_flags);
// A mode for a new file, directory or FIFO: only permission bits; set-user-ID
// and set-group-ID are dropped.
Status creation_mode(uint32_t mode, mode_t* host_mode);
// The system's struct stat for the host's status.
Status stat_from_host(const struct statx& host, ndk::stat* out);
// The system's struct stat of the null device.
ndk::stat null_device_stat();
// struct flock both ways; the whence values are the system's.
Status lock_to_host(const ndk::flock& lock, struct flock64* out);
Status lock_from_host(const struct flock64& host, ndk::flock* out);
// A host inode number in the system's 32 bits (the two halves xor-ed).
uint32_t fold_ino(uint64_t ino);

// ---------------------------------------------------------------------------
// Waits (fs_wait.cpp). The calling thread waits in short slices and ends the
// wait when the platform's kill has been requested for it.

enum class WaitEnd : uint8_t { Ready, TimedOut, Stopped };

// Counts the call as waiting for its lifetime.
class WaitingCall {
 public:
  WaitingCall();
  ~WaitingCall();
  WaitingCall(const WaitingCall&) = delete;
  WaitingCall& operator=(const WaitingCall&) = delete;
};

// Polls the host descriptors until one is ready, timeout_ms passes (negative:
// no limit), or the thread is stopped.
WaitEnd wait_ready(std::vector<pollfd>& fds, int timeout_ms);
// One slice of waiting for a retry; false when the thread is stopped.
bool pause_slice();

// A write to a FIFO that raises no SIGPIPE when nobody reads (EPIPE instead).
ssize_t write_without_sigpipe(int fd, const void* data, size_t length);

}  // namespace sim::vfs
