// Confined path resolution: every lookup goes through openat2 with
// RESOLVE_IN_ROOT from the folder's descriptor, so absolute paths, "..",
// and symbolic links (also absolute ones, or ones that climb) stay inside it.
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/sim/fs_internal.h"

namespace sim::vfs {
namespace {

// openat2 gives EAGAIN when a rename elsewhere raced with a ".." step.
constexpr int RESOLVE_RETRIES = 8;
constexpr size_t NAME_MAX_BYTES = 255;

Status openat2_call(int dir, const char* path, const open_how& how, HostFd* out) {
  for (int attempt = 0;; ++attempt) {
    long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0) {
      *out = HostFd(static_cast<int>(fd));
      return OK;
    }
    if (errno == EINTR || (errno == EAGAIN && attempt < RESOLVE_RETRIES)) continue;
    return host_error();
  }
}

}  // namespace

HostFd::~HostFd() {
  if (fd_ >= 0) ::close(fd_);
}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Status open_in_root(const Root& root, const std::string& path, int host_flags, mode_t mode,
                    HostFd* out) {
  if (!root.dir.valid()) return VFS_ENOENT;
  open_how how = {};
  // openat2 refuses O_PATH with any flag but O_CLOEXEC, O_DIRECTORY, O_NOFOLLOW.
  how.flags = static_cast<uint64_t>(host_flags | O_CLOEXEC | ((host_flags & O_PATH) ? 0 : O_NOCTTY));
  how.mode = (host_flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  return openat2_call(root.dir.get(), path.c_str(), how, out);
}

Status reopen(const HostFd& path_fd, int host_flags, HostFd* out) {
  // The descriptor's own entry under /proc names exactly the file it holds.
  char own[32];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", path_fd.get());
  open_how how = {};
  how.flags = static_cast<uint64_t>(host_flags | O_CLOEXEC | O_NOCTTY);
  return openat2_call(AT_FDCWD, own, how, out);
}

Status resolve_name(const Root& root, const std::string& path, Name* out) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  out->slashed = end < path.size();
  if (end == 0) {  // the root: "/" or only slashes
    out->is_root = true;
    out->last.clear();
    return open_in_root(root, "/", O_PATH | O_DIRECTORY, 0, &out->parent);
  }
  size_t slash = path.rfind('/', end - 1);
  size_t first = slash == std::string::npos ? 0 : slash + 1;
  out->last = path.substr(first, end - first);
  out->is_root = false;
  if (out->last == "." || out->last == "..") return VFS_EINVAL;
  if (out->last.size() > NAME_MAX_BYTES) return VFS_ENAMETOOLONG;
  std::string parent = first == 0 ? std::string("/") : path.substr(0, first);
  return open_in_root(root, parent, O_PATH | O_DIRECTORY, 0, &out->parent);
}

Status host_stat(int fd, const char* name, bool follow, struct statx* out) {
  int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (name == nullptr || name[0] == '\0') {
    name = "";
    flags |= AT_EMPTY_PATH;
  }
  if (::statx(fd, name, flags, STATX_BASIC_STATS, out) != 0) return host_error();
  return OK;
}

Status check_slashed(const Name& name) {
  if (!name.slashed || name.is_root) return OK;
  struct statx st;
  Status s = host_stat(name.parent.get(), name.last.c_str(), false, &st);
  if (s != OK) return s;
  return S_ISDIR(st.stx_mode) ? OK : VFS_ENOTDIR;
}

}  // namespace sim::vfs
