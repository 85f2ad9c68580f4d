// Device functions that control descriptors: poll, ioctl, fcntl.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "platform/sim/fs_calls.h"

namespace sim::vfs {
namespace {

// Serves twice in poll_call: a request with a bit outside this mask is refused, and the host's
// answer is cut down to it.
constexpr int16_t KNOWN_EVENTS =
    NDK_POLLIN | NDK_POLLPRI | NDK_POLLOUT | NDK_POLLERR | NDK_POLLHUP | NDK_POLLNVAL;
// The system's poll bits are the host's.
static_assert(NDK_POLLIN == POLLIN && NDK_POLLPRI == POLLPRI && NDK_POLLOUT == POLLOUT &&
              NDK_POLLERR == POLLERR && NDK_POLLHUP == POLLHUP && NDK_POLLNVAL == POLLNVAL);

// F_SETFL refuses a word with a bit outside this mask before set_status sees it. The access mode
// and creation bits pass on to set_status.
constexpr uint32_t KNOWN_STATUS_FLAGS = NDK_O_ACCMODE | NDK_O_NONBLOCK | NDK_O_APPEND |
                                        NDK_O_CREAT | NDK_O_EXCL | NDK_O_TRUNC | NDK_O_DIRECTORY;

// Bytes that a read could return now without waiting.
Status bytes_available(const OpenFile& f, uint32_t* out) {
  switch (f.kind) {
    case Kind::Null: *out = 0; return OK;
    case Kind::Directory: return VFS_ENOTSUP;
    case Kind::Fifo: {
      int n = 0;
      if (::ioctl(f.host.get(), FIONREAD, &n) != 0) return host_error();
      *out = static_cast<uint32_t>(n);
      return OK;
    }
    case Kind::Regular: break;
  }
  struct statx st;
  Status s = host_stat(f.host.get(), nullptr, true, &st);
  if (s != OK) return s;
  // Moving by 0 from the current position reads the offset without changing it.
  int64_t offset = ::lseek64(f.host.get(), 0, SEEK_CUR);
  if (offset < 0) return host_error();
  // The offset may lie beyond the end: size 100 and offset 130 leave -30, which the clamp turns
  // into 0. A remainder above 2147483647 is reported as that number.
  int64_t left = static_cast<int64_t>(st.stx_size) - offset;
  *out = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, std::numeric_limits<int32_t>::max()));
  return OK;
}

// F_SETLKW: tries in slices, so that the platform's kill ends the wait.
Status set_lock(const OpenFile& f, struct flock64* lock, bool wait) {
  // Filled only after a first refused attempt, so a lock that is free at once never counts as a
  // waiting call. It then lasts over all further attempts and ends with any return.
  std::optional<WaitingCall> waiting;
  for (;;) {
    if (::fcntl(f.host.get(), F_SETLK64, lock) == 0) return OK;
    // POSIX lets a host report a lock held by another process with either number; any other error
    // ends the attempts.
    if (errno != EAGAIN && errno != EACCES) return host_error();
    if (!wait) return VFS_EAGAIN;
    if (!waiting) waiting.emplace();
    if (!pause_slice()) return VFS_EINTR;
  }
}

// The record is checked and converted before the file's kind is looked at, so a malformed one
// fails in the same way for every kind of file.
Status lock_command(const Call& call, const OpenFile& f, int32_t cmd) {
  ndk::flock lock;
  struct flock64 host;
  Status s = record_arg(call, 1, &lock);
  if (s == OK) s = lock_to_host(lock, &host);
  if (s != OK) return s;
  if (f.kind == Kind::Null) return VFS_EINVAL;
  if (cmd != NDK_F_GETLK) return set_lock(f, &host, cmd == NDK_F_SETLKW);
  if (::fcntl(f.host.get(), F_GETLK64, &host) != 0) return host_error();
  // F_GETLK64 overwrites the host record with the lock that is in the way, so the answer starts
  // from the application's own copy. The buffer is written only once the answer is complete.
  ndk::flock held = lock;
  if (host.l_type == F_UNLCK) {
    held.l_type = NDK_F_UNLCK;  // nothing in the way: the request comes back as asked
  } else {
    s = lock_from_host(host, &held);
    if (s != OK) return s;
  }
  put_record(call, 1, held);
  return OK;
}

}  // namespace

// Works in three steps: check and sort the entries, wait on those that have a host descriptor,
// then write the answers. The application's array is not written before the wait has ended, so an
// error leaves it as it was.
Status poll_call(FsState& fs, const Call& call) {
  filePollParms_t p;
  Status s = record_arg(call, 1, &p);
  if (s == OK) s = fixed_buffer(call, 2, 4);
  if (s != OK) return s;
  const Call::Buffer& array = call.buffers[0];
  // The count is bounded before it is multiplied by the entry size. A null array is accepted only
  // with a count of 0.
  if (p.nfds > VFS_POLL_MAX || array.length != p.nfds * VFS_POLLFD_SIZE ||
      (p.nfds != 0 && array.data == nullptr) || !usable(array.data, array.length)) {
    return VFS_EINVAL;
  }
  std::vector<ndk::pollfd> entries(p.nfds);
  // The checks and the wait both use this copy, so an entry cannot change between its check and
  // its use.
  if (p.nfds != 0) std::memcpy(entries.data(), array.data, array.length);

  std::vector<FileRef> held;  // keeps the host descriptors open for the wait
  std::vector<pollfd> host;
  // -1 marks an entry that the host is not asked about: a negative fd, an unknown one or a Null
  // file. For a negative fd, a Null file and a FIFO the indexes are -1, -1 and 0, as the host
  // array has no gaps.
  std::vector<int> host_index(p.nfds, -1);
  bool ready_now = false;
  for (uint32_t i = 0; i < p.nfds; ++i) {
    ndk::pollfd& e = entries[i];
    if ((e.events & ~KNOWN_EVENTS) != 0) return VFS_EINVAL;
    e.revents = 0;
    if (e.fd < 0) continue;  // ignored, as POSIX says
    FileRef f = fs.table.get(e.fd);
    if (!f) {
      e.revents = NDK_POLLNVAL;
    } else if (f->kind == Kind::Null) {
      // A Null file never makes a reader or writer wait, so whatever was asked of these two is
      // ready at once.
      e.revents = static_cast<int16_t>(e.events & (NDK_POLLIN | NDK_POLLOUT));
    } else {
      host_index[i] = static_cast<int>(host.size());
      // The error, hang-up and invalid bits are left out because the host reports them unasked.
      host.push_back({f->host.get(), static_cast<short>(e.events & (POLLIN | POLLPRI | POLLOUT)), 0});
      held.push_back(std::move(f));
    }
    ready_now = ready_now || e.revents != 0;
  }

  // With one answer already known the host is still polled, but without waiting, so that the other
  // entries report their present state too.
  const int timeout = ready_now ? 0 : p.timeout;
  std::optional<WaitingCall> waiting;
  if (timeout != 0) waiting.emplace();
  if (wait_ready(host, timeout) == WaitEnd::Stopped) return VFS_EINTR;

  uint32_t count = 0;
  for (uint32_t i = 0; i < p.nfds; ++i) {
    ndk::pollfd& e = entries[i];
    // Entries without a host slot keep the answer that the first loop gave them.
    if (host_index[i] >= 0) e.revents = static_cast<int16_t>(host[host_index[i]].revents & KNOWN_EVENTS);
    if (e.revents != 0) ++count;
  }
  // Only the revents fields change; the application's fd and events stay.
  auto* out = static_cast<char*>(array.data);
  for (uint32_t i = 0; i < p.nfds; ++i) {
    std::memcpy(out + i * VFS_POLLFD_SIZE + offsetof(ndk::pollfd, revents), &entries[i].revents, 2);
  }
  put_record(call, 2, count);
  return OK;
}

// Both output places are checked before the request is carried out, so VFS_IOCTL_NBIO cannot
// change the file and then fail to report it.
Status ioctl_call(FsState& fs, const Call& call) {
  fileIoctlParms_t p;
  FileRef f;
  Status s = record_arg(call, 0, &p);
  if (s == OK) s = fixed_buffer(call, 3, 4);
  if (s == OK) s = result_arg(call);
  if (s != OK) return s;
  const Call::Buffer& request = call.buffers[1];
  const Call::Buffer& response = call.buffers[2];
  // Either buffer may be empty at this point; each request below tests the one it needs.
  if (!usable(request.data, request.length) || !usable(response.data, response.length)) {
    return VFS_EINVAL;
  }
  s = file_arg(fs, p.fd, &f);
  if (s != OK) return s;

  uint32_t response_length = 0;
  switch (p.request) {
    case VFS_IOCTL_NREAD: {
      uint32_t available = 0;
      if (response.length < 4 || response.data == nullptr) return VFS_EINVAL;
      s = bytes_available(*f, &available);
      if (s != OK) return s;
      std::memcpy(response.data, &available, 4);
      response_length = 4;
      break;
    }
    case VFS_IOCTL_NBIO: {
      int32_t on = 0;
      if (request.length != 4 || request.data == nullptr) return VFS_EINVAL;
      std::memcpy(&on, request.data, 4);
      uint32_t status = f->status.load();
      // The flag belongs to the open file, so descriptors that F_DUPFD made from this one see the
      // change as well.
      s = set_status(*f, on ? status | NDK_O_NONBLOCK : status & ~NDK_O_NONBLOCK);
      if (s != OK) return s;
      break;
    }
    default: return VFS_ENOTSUP;
  }
  put_result(call, response_length);
  put_record(call, 3, uint32_t{0});
  return OK;
}

// The lock commands use the struct flock buffer; the others take their
// integer argument from its first four bytes (F_GETFD and F_GETFL take none,
// and may come without a buffer).
Status fcntl_call(FsState& fs, const Call& call) {
  fileCtlParms_t p;
  FileRef f;
  Status s = record_arg(call, 0, &p);
  if (s == OK) s = fixed_buffer(call, 2, 4);
  if (s == OK) s = file_arg(fs, p.fd, &f);
  if (s != OK) return s;

  // An unknown command counts as taking an argument; it ends in VFS_EINVAL with or without a
  // proper buffer.
  const bool takes_argument = p.cmd != NDK_F_GETFD && p.cmd != NDK_F_GETFL;
  int32_t argument = 0;
  if (takes_argument) {
    s = fixed_buffer(call, 1, VFS_FLOCK_SIZE);
    if (s != OK) return s;
    std::memcpy(&argument, call.buffers[1].data, 4);
  }
  uint32_t result = 0;
  switch (p.cmd) {
    case NDK_F_GETLK:
    case NDK_F_SETLK:
    case NDK_F_SETLKW: s = lock_command(call, *f, p.cmd); break;
    case NDK_F_DUPFD: {
      int32_t fd = 0;
      // The new descriptor gets the same open file, not a copy, so the two share offset and status
      // flags.
      s = fs.table.insert(f, argument, &fd);
      result = static_cast<uint32_t>(fd);
      break;
    }
    case NDK_F_GETFD: {
      bool on = false;
      // Close-on-exec belongs to the descriptor number, not to the open file, so the table is
      // asked by p.fd.
      s = fs.table.get_cloexec(p.fd, &on);
      result = on ? NDK_FD_CLOEXEC : 0;
      break;
    }
    case NDK_F_SETFD:
      // Once other bits are refused, the argument is either 0 or NDK_FD_CLOEXEC, so the comparison
      // gives plain off or on.
      s = (argument & ~NDK_FD_CLOEXEC) != 0 ? VFS_EINVAL
                                            : fs.table.set_cloexec(p.fd, argument == NDK_FD_CLOEXEC);
      break;
    case NDK_F_GETFL: result = f->status.load(); break;
    case NDK_F_SETFL:
      s = (static_cast<uint32_t>(argument) & ~KNOWN_STATUS_FLAGS) != 0
              ? VFS_EINVAL
              : set_status(*f, static_cast<uint32_t>(argument));
      break;
    default: s = VFS_EINVAL; break;
  }
  // The result buffer is written only on success; commands that yield no value, such as the lock
  // commands, report 0.
  if (s == OK) put_record(call, 2, result);
  return s;
}

}  // namespace sim::vfs
