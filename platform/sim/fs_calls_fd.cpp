// Device functions on descriptors: close, read, write, seek, dup, sync,
// status, truncation, advice, directory entries, isatty.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "platform/sim/fs_calls.h"

namespace sim::vfs {
namespace {

constexpr uint32_t MAX_TRANSFER = std::numeric_limits<int32_t>::max();

int32_t fd_word(const Call& call, uint8_t index) { return static_cast<int32_t>(call.words[index]); }

bool readable(const OpenFile& f) { return (f.status.load() & NDK_O_ACCMODE) != NDK_O_WRONLY; }
bool writable(const OpenFile& f) { return (f.status.load() & NDK_O_ACCMODE) != NDK_O_RDONLY; }

// The checks that Read and Write share: a usable buffer of at most 2^31 - 1
// bytes, a result word, an open descriptor.
Status transfer_args(FsState& fs, const Call& call, FileRef* file) {
  const Call::Buffer& b = call.buffers[0];
  if (!usable(b.data, b.length) || b.length > MAX_TRANSFER) return VFS_EINVAL;
  Status s = result_arg(call);
  return s == OK ? file_arg(fs, fd_word(call, 0), file) : s;
}

// A FIFO read waits until data or the end comes, unless the file is non-blocking.
Status read_fifo(const OpenFile& f, void* data, uint32_t length, uint32_t* done) {
  std::optional<WaitingCall> waiting;
  for (;;) {
    if (!f.nonblocking()) {
      std::vector<pollfd> fds = {{f.host.get(), POLLIN, 0}};
      if (!waiting) waiting.emplace();
      if (wait_ready(fds, -1) == WaitEnd::Stopped) return VFS_EINTR;
    }
    ssize_t n = ::read(f.host.get(), data, length);
    if (n >= 0) {
      *done = static_cast<uint32_t>(n);
      return OK;
    }
    if (errno != EAGAIN || f.nonblocking()) return host_error();
  }
}

// A blocking FIFO write waits for room until all is written; a stop or an
// error after a part was written ends it with the count written.
Status write_fifo(const OpenFile& f, const void* data, uint32_t length, uint32_t* done) {
  const char* bytes = static_cast<const char*>(data);
  uint32_t sent = 0;
  std::optional<WaitingCall> waiting;
  while (sent < length) {
    ssize_t n = write_without_sigpipe(f.host.get(), bytes + sent, length - sent);
    if (n > 0) {
      sent += static_cast<uint32_t>(n);
      continue;
    }
    if (errno != EAGAIN || f.nonblocking()) break;
    std::vector<pollfd> fds = {{f.host.get(), POLLOUT, 0}};
    if (!waiting) waiting.emplace();
    if (wait_ready(fds, -1) == WaitEnd::Stopped) {
      if (sent == 0) return VFS_EINTR;
      break;
    }
  }
  if (sent == 0 && length != 0) return host_error();
  *done = sent;
  return OK;
}

// A file never grows past 2^31 - 1 bytes: a write that would is cut there, and
// one that starts there fails (the host's own limit is larger).
Status write_file(OpenFile& f, const void* data, uint32_t length, uint32_t* done) {
  std::lock_guard<std::mutex> g(f.position);
  int64_t at = 0;
  if (f.status.load() & NDK_O_APPEND) {
    struct statx st;
    Status s = host_stat(f.host.get(), nullptr, true, &st);
    if (s != OK) return s;
    at = static_cast<int64_t>(st.stx_size);
  } else {
    at = ::lseek64(f.host.get(), 0, SEEK_CUR);
    if (at < 0) return host_error();
  }
  const int64_t room = std::max<int64_t>(0, MAX_TRANSFER - at);
  if (length != 0 && room == 0) return VFS_EFBIG;
  ssize_t n = ::write(f.host.get(), data, static_cast<size_t>(std::min<int64_t>(length, room)));
  if (n < 0) return host_error();
  *done = static_cast<uint32_t>(n);
  return OK;
}

Status directory_entries(FsState& fs, OpenFile& dir, char* out, uint32_t count, uint32_t* done);

}  // namespace

Status fclose_call(FsState& fs, const Call& call) { return fs.table.close(fd_word(call, 0)); }

Status read_call(FsState& fs, const Call& call) {
  FileRef f;
  Status s = transfer_args(fs, call, &f);
  if (s != OK) return s;
  if (!readable(*f)) return VFS_EBADF;
  const Call::Buffer& b = call.buffers[0];
  uint32_t done = 0;
  switch (f->kind) {
    case Kind::Null: break;
    case Kind::Directory: return VFS_EISDIR;
    case Kind::Fifo:
      if (b.length == 0) break;
      s = read_fifo(*f, b.data, b.length, &done);
      if (s != OK) return s;
      break;
    case Kind::Regular: {
      ssize_t n = ::read(f->host.get(), b.data, b.length);
      if (n < 0) return host_error();
      done = static_cast<uint32_t>(n);
      break;
    }
  }
  put_result(call, done);
  return OK;
}

Status write_call(FsState& fs, const Call& call) {
  FileRef f;
  Status s = transfer_args(fs, call, &f);
  if (s != OK) return s;
  if (!writable(*f)) return VFS_EBADF;
  const Call::Buffer& b = call.buffers[0];
  uint32_t done = 0;
  switch (f->kind) {
    case Kind::Null: done = b.length; break;
    case Kind::Directory: return VFS_EISDIR;
    case Kind::Fifo: s = write_fifo(*f, b.data, b.length, &done); break;
    case Kind::Regular: s = write_file(*f, b.data, b.length, &done); break;
  }
  if (s != OK) return s;
  put_result(call, done);
  return OK;
}

// The new offset is worked out before the host's moves, so that an offset
// beyond 2^31 - 1 is refused and leaves the file where it was.
Status seek_call(FsState& fs, const Call& call) {
  fileSeekParms_t p;
  FileRef f;
  Status s = record_arg(call, 0, &p);
  if (s == OK) s = fixed_buffer(call, 1, 4);
  if (s == OK) s = file_arg(fs, p.fd, &f);
  if (s != OK) return s;
  if (f->kind == Kind::Fifo) return VFS_ESPIPE;
  int64_t target = p.offset;
  if (f->kind != Kind::Null) {
    std::lock_guard<std::mutex> g(f->position);
    int64_t base = 0;
    if (p.whence == VFS_SEEK_CUR) {
      base = ::lseek64(f->host.get(), 0, SEEK_CUR);
      if (base < 0) return host_error();
    } else if (p.whence == VFS_SEEK_END) {
      struct statx st;
      s = host_stat(f->host.get(), nullptr, true, &st);
      if (s != OK) return s;
      base = static_cast<int64_t>(st.stx_size);
    } else if (p.whence != VFS_SEEK_SET) {
      return VFS_EINVAL;
    }
    target = base + p.offset;
    if (target < 0) return VFS_EINVAL;
    if (target > std::numeric_limits<int32_t>::max()) return VFS_EOVERFLOW;
    if (::lseek64(f->host.get(), target, SEEK_SET) < 0) return host_error();
  } else {
    if (p.whence < VFS_SEEK_SET || p.whence > VFS_SEEK_END) return VFS_EINVAL;
    target = 0;
  }
  put_record(call, 1, static_cast<uint32_t>(target));
  return OK;
}

Status dup_call(FsState& fs, const Call& call) {
  FileRef f;
  Status s = result_arg(call);
  if (s == OK) s = file_arg(fs, fd_word(call, 0), &f);
  int32_t fd = 0;
  if (s == OK) s = fs.table.insert(f, 0, &fd);
  if (s == OK) put_result(call, static_cast<uint32_t>(fd));
  return s;
}

Status dup2_call(FsState& fs, const Call& call) {
  Status s = result_arg(call);
  if (s == OK) s = fs.table.dup2(fd_word(call, 0), fd_word(call, 1));
  if (s == OK) put_result(call, call.words[1]);
  return s;
}

Status sync_call(FsState& fs, const Call& call) {
  FileRef f;
  Status s = file_arg(fs, fd_word(call, 0), &f);
  if (s != OK || f->kind == Kind::Null) return s;
  return ::fsync(f->host.get()) == 0 ? OK : host_error();
}

Status fstat_call(FsState& fs, const Call& call) {
  FileRef f;
  Status s = fixed_buffer(call, 0, VFS_STAT_SIZE);
  if (s == OK) s = file_arg(fs, fd_word(call, 0), &f);
  if (s != OK) return s;
  ndk::stat out = null_device_stat();
  if (f->kind != Kind::Null) {
    struct statx st;
    s = host_stat(f->host.get(), nullptr, true, &st);
    if (s == OK) s = stat_from_host(st, &out);
    if (s != OK) return s;
  }
  put_record(call, 0, out);
  return OK;
}

Status ftrunc_call(FsState& fs, const Call& call) {
  FileRef f;
  const int32_t length = static_cast<int32_t>(call.words[1]);
  Status s = file_arg(fs, fd_word(call, 0), &f);
  if (s != OK) return s;
  if (length < 0 || f->kind != Kind::Regular) return VFS_EINVAL;
  if (!writable(*f)) return VFS_EBADF;
  return ::ftruncate64(f->host.get(), length) == 0 ? OK : host_error();
}

Status fadvise_call(FsState& fs, const Call& call) {
  fileAdviseParms_t p;
  FileRef f;
  Status s = record_arg(call, 0, &p);
  if (s == OK) s = file_arg(fs, p.fd, &f);
  if (s != OK) return s;
  int advice = 0;
  switch (p.advice) {
    case VFS_FADV_NORMAL: advice = POSIX_FADV_NORMAL; break;
    case VFS_FADV_RANDOM: advice = POSIX_FADV_RANDOM; break;
    case VFS_FADV_SEQUENTIAL: advice = POSIX_FADV_SEQUENTIAL; break;
    case VFS_FADV_WILLNEED: advice = POSIX_FADV_WILLNEED; break;
    case VFS_FADV_DONTNEED: advice = POSIX_FADV_DONTNEED; break;
    case VFS_FADV_NOREUSE: advice = POSIX_FADV_NOREUSE; break;
    default: return VFS_EINVAL;
  }
  if (p.offset < 0 || p.len < 0) return VFS_EINVAL;
  if (f->kind == Kind::Null) return OK;
  if (f->kind == Kind::Fifo) return VFS_ESPIPE;
  int error = ::posix_fadvise64(f->host.get(), p.offset, p.len, advice);
  return error == 0 ? OK : from_errno(error);
}

Status getdents_call(FsState& fs, const Call& call) {
  const Call::Buffer& b = call.buffers[0];
  const uint32_t count = b.length / VFS_DIRENT_SIZE;
  if (count == 0 || b.data == nullptr || !usable(b.data, b.length)) return VFS_EINVAL;
  FileRef f;
  Status s = result_arg(call);
  if (s == OK) s = file_arg(fs, fd_word(call, 0), &f);
  if (s != OK) return s;
  if (f->kind != Kind::Directory) return VFS_ENOTDIR;
  uint32_t done = 0;
  s = directory_entries(fs, *f, static_cast<char*>(b.data), count, &done);
  if (s == OK) put_result(call, done);
  return s;
}

Status isatty_call(FsState& fs, const Call& call) {
  // No file of the device is a terminal.
  FileRef f;
  Status s = result_arg(call);
  if (s == OK) s = file_arg(fs, fd_word(call, 0), &f);
  if (s == OK) put_result(call, 0);
  return s;
}

namespace {

// The host's directory entry record (getdents64).
struct HostDirent {
  uint64_t d_ino;
  int64_t d_off;
  uint16_t d_reclen;
  uint8_t d_type;
  char d_name[1];  // terminated; the record is d_reclen bytes long
};

// Fills up to count entries. The host may hand over more than fit: the
// directory's offset is then put back behind the last entry delivered, so that
// the next call starts with the first one not delivered.
Status directory_entries(FsState& fs, OpenFile& dir, char* out, uint32_t count, uint32_t* done) {
  struct statx st;
  Status s = host_stat(dir.host.get(), nullptr, true, &st);
  if (s != OK) return s;
  // The root's ".." is the root itself, as on any file system's root.
  const bool is_root = fs.root.is(st);

  std::lock_guard<std::mutex> g(dir.position);
  alignas(8) char batch[8192];
  uint32_t delivered = 0;
  while (delivered < count) {
    long n = ::syscall(SYS_getdents64, dir.host.get(), batch, sizeof batch);
    if (n < 0 && delivered == 0) return host_error();
    if (n <= 0) break;
    for (long at = 0; at < n && delivered < count;) {
      const auto* e = reinterpret_cast<const HostDirent*>(batch + at);
      const char* name = batch + at + offsetof(HostDirent, d_name);
      ndk::dirent entry = {};
      const bool parent = std::strcmp(name, "..") == 0;
      entry.d_ino = is_root && parent ? fold_ino(st.stx_ino) : fold_ino(e->d_ino);
      std::strncpy(entry.d_name, name, sizeof entry.d_name - 1);
      std::memcpy(out + static_cast<size_t>(delivered) * VFS_DIRENT_SIZE, &entry, sizeof entry);
      ++delivered;
      at += e->d_reclen;
      if (delivered == count && at < n &&
          ::lseek64(dir.host.get(), e->d_off, SEEK_SET) < 0) {
        return host_error();
      }
    }
  }
  *done = delivered;
  return OK;
}

}  // namespace

}  // namespace sim::vfs
