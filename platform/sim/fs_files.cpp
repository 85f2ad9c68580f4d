// Open files and the device's descriptor table.
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>

#include "platform/sim/fs_internal.h"

namespace sim::vfs {
namespace {

constexpr int CREATE_RETRIES = 3;
// As many links as the host follows in one lookup.
constexpr int MAX_LINK_HOPS = 40;

Status kind_of(const struct statx& st, Kind* kind) {
  switch (st.stx_mode & S_IFMT) {
    case S_IFREG: *kind = Kind::Regular; return OK;
    case S_IFDIR: *kind = Kind::Directory; return OK;
    case S_IFIFO: *kind = Kind::Fifo; return OK;
    default: return VFS_ENOTSUP;  // device nodes and sockets are not opened
  }
}

// The host descriptor of a FIFO never blocks; the device does the waiting. A
// blocking write-only open waits until somebody reads.
Status open_fifo(const HostFd& path_fd, int host_flags, uint32_t flags, HostFd* out) {
  const bool wait_for_reader =
      (flags & NDK_O_ACCMODE) == NDK_O_WRONLY && (flags & NDK_O_NONBLOCK) == 0;
  std::optional<WaitingCall> waiting;
  for (;;) {
    Status s = reopen(path_fd, host_flags | O_NONBLOCK, out);
    if (s != VFS_ENXIO || !wait_for_reader) return s;
    if (!waiting) waiting.emplace();
    if (!pause_slice()) return VFS_EINTR;
  }
}

Status open_existing(const HostFd& path_fd, uint32_t flags, int host_flags, Kind* kind,
                     HostFd* out) {
  struct statx st;
  Status s = host_stat(path_fd.get(), nullptr, true, &st);
  if (s == OK) s = kind_of(st, kind);
  if (s != OK) return s;
  if ((flags & NDK_O_CREAT) && (flags & NDK_O_EXCL)) return VFS_EEXIST;
  if ((flags & NDK_O_CREAT) && *kind == Kind::Directory) return VFS_EISDIR;
  if ((flags & NDK_O_DIRECTORY) && *kind != Kind::Directory) return VFS_ENOTDIR;
  // The system's sizes and offsets are 31 bits.
  if (st.stx_size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return VFS_EOVERFLOW;
  if (*kind == Kind::Fifo) return open_fifo(path_fd, host_flags, flags, out);
  return reopen(path_fd, host_flags, out);
}

// Where the symbolic link named by path leads, read as lookups inside the
// root read it: an absolute target from the root, a relative one from the
// link's folder. VFS_EINVAL when the name is no link.
Status link_target(const Root& root, const std::string& path, std::string* out) {
  Name name;
  Status s = resolve_name(root, path, &name);
  if (s == OK && name.is_root) s = VFS_EINVAL;
  if (s != OK) return s;
  char target[VFS_PATH_MAX];
  const ssize_t n = ::readlinkat(name.parent.get(), name.last.c_str(), target, sizeof target);
  if (n < 0) return host_error();
  if (n == 0) return VFS_ENOENT;
  if (n == static_cast<ssize_t>(sizeof target)) return VFS_ENAMETOOLONG;
  const std::string text(target, static_cast<size_t>(n));
  if (text.front() == '/') {
    *out = text;
  } else {
    const size_t end = path.find_last_not_of('/');
    const size_t slash = path.rfind('/', end);
    *out = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + text;
  }
  return OK;
}

}  // namespace

// Looks the path up without opening what it names (O_PATH), so that a device
// node or a socket is refused before the host opens it; a missing file is
// created with O_EXCL, so that the creation never opens an existing one. A
// name that is a link to nowhere is followed by hand, so that its target is
// created the same way, inside the root.
Status open_file(FsState& fs, const std::string& path, uint32_t flags, uint32_t mode,
                 FileRef* out) {
  int host_flags = 0;
  Status s = host_open_flags(flags, &host_flags);
  mode_t host_mode = 0;
  if (s == OK && (flags & NDK_O_CREAT)) s = creation_mode(mode, &host_mode);
  if (s != OK) return s;
  const uint32_t status = flags & (NDK_O_ACCMODE | NDK_O_APPEND | NDK_O_NONBLOCK);

  if (path == VFS_NULL_PATH) {
    if (flags & NDK_O_DIRECTORY) return VFS_ENOTDIR;
    if ((flags & NDK_O_CREAT) && (flags & NDK_O_EXCL)) return VFS_EEXIST;
    *out = std::make_shared<OpenFile>(HostFd(), Kind::Null, status);
    return OK;
  }

  const int open_flags = host_flags & ~(O_CREAT | O_EXCL);
  std::string name = path;
  for (int attempt = 0, hops = 0; attempt < CREATE_RETRIES;) {
    HostFd path_fd, fd;
    Kind kind = Kind::Regular;
    s = open_in_root(fs.root, name, O_PATH, 0, &path_fd);
    if (s == VFS_ENOENT && (flags & NDK_O_CREAT)) {
      s = open_in_root(fs.root, name, open_flags | O_CREAT | O_EXCL, host_mode, &fd);
      if (s == VFS_EEXIST && (flags & NDK_O_EXCL) == 0) {
        // The name is a link to nowhere, or it was made meanwhile: look again.
        std::string target;
        if (link_target(fs.root, name, &target) != OK) {
          ++attempt;
        } else if (++hops > MAX_LINK_HOPS) {
          return VFS_ELOOP;
        } else {
          name = target;
        }
        continue;
      }
    } else if (s == OK) {
      s = open_existing(path_fd, flags, open_flags, &kind, &fd);
    }
    if (s != OK) return s;
    *out = std::make_shared<OpenFile>(std::move(fd), kind, status);
    return OK;
  }
  return VFS_EEXIST;
}

Status set_status(OpenFile& file, uint32_t requested) {
  constexpr uint32_t CHANGEABLE = NDK_O_APPEND | NDK_O_NONBLOCK;
  const uint32_t status = (file.status.load() & ~CHANGEABLE) | (requested & CHANGEABLE);
  if (file.kind == Kind::Regular) {
    // A FIFO's host descriptor stays non-blocking; for a file only O_APPEND matters.
    int host = (status & NDK_O_APPEND) ? O_APPEND : 0;
    if (::fcntl(file.host.get(), F_SETFL, host) != 0) return host_error();
  }
  file.status.store(status);
  return OK;
}

DescriptorTable::Slot* DescriptorTable::slot(int32_t fd) {
  if (fd < 0 || fd >= static_cast<int32_t>(slots_.size())) return nullptr;
  Slot& s = slots_[fd];
  return s.file ? &s : nullptr;
}

bool DescriptorTable::has_free() {
  std::lock_guard<std::mutex> g(lock_);
  for (const Slot& s : slots_) {
    if (!s.file) return true;
  }
  return false;
}

Status DescriptorTable::insert(FileRef file, int32_t lowest, int32_t* fd) {
  std::lock_guard<std::mutex> g(lock_);
  if (lowest < 0 || lowest >= static_cast<int32_t>(slots_.size())) return VFS_EINVAL;
  for (int32_t i = lowest; i < static_cast<int32_t>(slots_.size()); ++i) {
    if (!slots_[i].file) {
      slots_[i] = {std::move(file), false};
      *fd = i;
      return OK;
    }
  }
  return VFS_EMFILE;
}

FileRef DescriptorTable::get(int32_t fd) {
  std::lock_guard<std::mutex> g(lock_);
  Slot* s = slot(fd);
  return s ? s->file : nullptr;
}

Status DescriptorTable::close(int32_t fd) {
  FileRef closing;  // released after the lock: the host close may take time
  std::lock_guard<std::mutex> g(lock_);
  Slot* s = slot(fd);
  if (s == nullptr) return VFS_EBADF;
  closing = std::move(s->file);
  *s = {};
  return OK;
}

Status DescriptorTable::dup2(int32_t fd, int32_t new_fd) {
  FileRef replaced;  // released after the lock
  std::lock_guard<std::mutex> g(lock_);
  Slot* from = slot(fd);
  if (from == nullptr || new_fd < 0 || new_fd >= static_cast<int32_t>(slots_.size())) {
    return VFS_EBADF;
  }
  if (new_fd == fd) return OK;
  replaced = std::move(slots_[new_fd].file);
  slots_[new_fd] = {from->file, false};
  return OK;
}

Status DescriptorTable::get_cloexec(int32_t fd, bool* on) {
  std::lock_guard<std::mutex> g(lock_);
  Slot* s = slot(fd);
  if (s == nullptr) return VFS_EBADF;
  *on = s->cloexec;
  return OK;
}

Status DescriptorTable::set_cloexec(int32_t fd, bool on) {
  std::lock_guard<std::mutex> g(lock_);
  Slot* s = slot(fd);
  if (s == nullptr) return VFS_EBADF;
  s->cloexec = on;
  return OK;
}

}  // namespace sim::vfs
