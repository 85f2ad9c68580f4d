// Translation between the system's file values and records and the host's.
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/sim/fs_internal.h"

namespace sim::vfs {
namespace {

// Any bit outside this set makes host_open_flags fail, so a flag added here also needs its own
// translation there, or it would be accepted and silently dropped.
constexpr uint32_t KNOWN_OPEN_FLAGS = NDK_O_ACCMODE | NDK_O_NONBLOCK | NDK_O_APPEND | NDK_O_CREAT |
                                      NDK_O_EXCL | NDK_O_TRUNC | NDK_O_DIRECTORY;
constexpr uint32_t PERMISSION_BITS = 07777;

struct TypePair {
  uint32_t host;
  uint16_t system;
};
// stat_from_host searches this table and takes a system type of 0 to mean that nothing matched, so
// no entry may map to 0.
constexpr TypePair FILE_TYPES[] = {
    {S_IFREG, NDK_S_IFREG},   {S_IFDIR, NDK_S_IFDIR}, {S_IFBLK, NDK_S_IFBLK},
    {S_IFCHR, NDK_S_IFCHR},   {S_IFIFO, NDK_S_IFIFO}, {S_IFLNK, NDK_S_IFLNK},
    {S_IFSOCK, NDK_S_IFSOCK},
};

// Host times are 64-bit and signed; the system's are 32-bit unsigned seconds.
uint32_t clamp_seconds(int64_t seconds) {
  // Out-of-range times stick to the nearest end instead of wrapping: -1 gives 0, and 4294967296
  // gives 4294967295.
  if (seconds < 0) return 0;
  if (seconds > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

bool fits_offset(int64_t value) {
  return value >= 0 && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Several host errors share one status, so a caller that must tell them apart, such as EACCES from
// EROFS, has to look at errno before converting. Errors without a case end as VFS_EIO.
Status from_errno(int host_errno) {
  switch (host_errno) {
    case 0: return VFS_EIO;  // a failure the host did not explain
    case EAGAIN: return VFS_EAGAIN;
    case EBUSY:
    case ETXTBSY: return VFS_EBUSY;
    case EINVAL:
    case EFAULT: return VFS_EINVAL;
    case ENOTSUP:
    case ENOTTY:
    case ENODEV: return VFS_ENOTSUP;
    case EPERM:
    case EACCES:
    case EROFS: return VFS_EPERM;
    case ENOENT: return VFS_ENOENT;
    case EEXIST: return VFS_EEXIST;
    case ENOTDIR: return VFS_ENOTDIR;
    case EISDIR: return VFS_EISDIR;
    case ENOTEMPTY: return VFS_ENOTEMPTY;
    case EBADF: return VFS_EBADF;
    case EMFILE:
    case ENFILE: return VFS_EMFILE;
    case EOVERFLOW: return VFS_EOVERFLOW;
    case EFBIG: return VFS_EFBIG;
    case ENAMETOOLONG: return VFS_ENAMETOOLONG;
    case ELOOP: return VFS_ELOOP;
    case EXDEV: return VFS_EXDEV;
    case ENOSPC:
    case EDQUOT: return VFS_ENOSPC;
    case EPIPE: return VFS_EPIPE;
    case ESPIPE: return VFS_ESPIPE;
    case ENXIO: return VFS_ENXIO;
    case EINTR: return VFS_EINTR;
    case EDEADLK: return VFS_EDEADLK;
    default: return VFS_EIO;
  }
}

// Only the bits are translated; whether a combination makes sense is left to the caller. open_file
// strips O_CREAT and O_EXCL from the result again and adds them back just for the attempt that
// creates a file.
Status host_open_flags(uint32_t flags, int* host_flags) {
  if ((flags & ~KNOWN_OPEN_FLAGS) != 0) return VFS_EINVAL;
  int host = 0;
  // The access mode is one value inside a mask, not a set of independent flags, so it is compared
  // whole and a pattern matching none of the three is refused.
  switch (flags & NDK_O_ACCMODE) {
    case NDK_O_RDONLY: host = O_RDONLY; break;
    case NDK_O_WRONLY: host = O_WRONLY; break;
    case NDK_O_RDWR: host = O_RDWR; break;
    default: return VFS_EINVAL;
  }
  if (flags & NDK_O_NONBLOCK) host |= O_NONBLOCK;
  if (flags & NDK_O_APPEND) host |= O_APPEND;
  if (flags & NDK_O_CREAT) host |= O_CREAT;
  if (flags & NDK_O_EXCL) host |= O_EXCL;
  if (flags & NDK_O_TRUNC) host |= O_TRUNC;
  if (flags & NDK_O_DIRECTORY) host |= O_DIRECTORY;
  *host_flags = host;
  return OK;
}

// Bits above 07777 are refused, but the set-ID bits are accepted and dropped: 04755 yields 0755,
// while 01755 keeps its sticky bit. On failure host_mode is left untouched.
Status creation_mode(uint32_t mode, mode_t* host_mode) {
  if ((mode & ~PERMISSION_BITS) != 0) return VFS_EINVAL;
  // The folder belongs to the host: an application never makes set-ID files there.
  static_assert(NDK_S_ISUID == S_ISUID && NDK_S_ISGID == S_ISGID && NDK_S_IRWXU == S_IRWXU);
  *host_mode = static_cast<mode_t>(mode & ~(NDK_S_ISUID | NDK_S_ISGID));
  return OK;
}

// Numbers below 2^32 come out unchanged; larger ones mix in their upper half, so 0x100000002
// becomes 3 and two files can share a result. Directory entries use the same folding, which keeps
// their numbers in line with those from stat.
uint32_t fold_ino(uint64_t ino) { return static_cast<uint32_t>(ino ^ (ino >> 32)); }

Status stat_from_host(const struct statx& host, ndk::stat* out) {
  uint16_t type = 0;
  for (const TypePair& t : FILE_TYPES) {
    if ((host.stx_mode & S_IFMT) == t.host) type = t.system;
  }
  if (type == 0) return VFS_EIO;
  // This has to precede the narrowing of st_size below: 2147483647 still fits, one byte more is an
  // error.
  if (host.stx_size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return VFS_EOVERFLOW;
  }
  ndk::stat s = {};
  s.st_mode = static_cast<uint16_t>(type | (host.stx_mode & PERMISSION_BITS));
  s.st_ino = fold_ino(host.stx_ino);
  // The major number sits above the low 20 bits: major 8, minor 1 gives 8388609.
  s.st_dev = (host.stx_dev_major << 20) ^ host.stx_dev_minor;
  s.st_size = static_cast<int32_t>(host.stx_size);
  s.st_atime = clamp_seconds(host.stx_atime.tv_sec);
  s.st_mtime = clamp_seconds(host.stx_mtime.tv_sec);
  s.st_ctime = clamp_seconds(host.stx_ctime.tv_sec);
  *out = s;
  return OK;
}

// The null device has no host file to ask, so its record is made up: a character device that
// everybody may read and write, with size and inode number 0.
ndk::stat null_device_stat() {
  ndk::stat s = {};
  s.st_mode = NDK_S_IFCHR | 0666;
  return s;
}

Status lock_to_host(const ndk::flock& lock, struct flock64* out) {
  struct flock64 host = {};
  switch (lock.l_type) {
    case NDK_F_RDLCK: host.l_type = F_RDLCK; break;
    case NDK_F_WRLCK: host.l_type = F_WRLCK; break;
    case NDK_F_UNLCK: host.l_type = F_UNLCK; break;
    default: return VFS_EINVAL;
  }
  switch (lock.l_whence) {
    case VFS_SEEK_SET: host.l_whence = SEEK_SET; break;
    case VFS_SEEK_CUR: host.l_whence = SEEK_CUR; break;
    case VFS_SEEK_END: host.l_whence = SEEK_END; break;
    default: return VFS_EINVAL;
  }
  // Start and length keep their sign and get no range check here, since an offset relative to the
  // current position or the end may be negative.
  host.l_start = lock.l_start;
  host.l_len = lock.l_len;
  *out = host;
  return OK;
}

Status lock_from_host(const struct flock64& host, ndk::flock* out) {
  ndk::flock lock = {};
  switch (host.l_type) {
    case F_RDLCK: lock.l_type = NDK_F_RDLCK; break;
    case F_WRLCK: lock.l_type = NDK_F_WRLCK; break;
    case F_UNLCK: lock.l_type = NDK_F_UNLCK; break;
    default: return VFS_EIO;
  }
  // The host reports a held lock from the start of the file.
  lock.l_whence = VFS_SEEK_SET;
  // Both values are checked before they are narrowed to 32 bits. A length of 0, which stands for a
  // lock reaching to the end of the file, passes.
  if (!fits_offset(host.l_start) || !fits_offset(host.l_len)) return VFS_EOVERFLOW;
  lock.l_start = static_cast<int32_t>(host.l_start);
  lock.l_len = static_cast<int32_t>(host.l_len);
  lock.l_pid = static_cast<uint32_t>(host.l_pid);
  *out = lock;
  return OK;
}

}  // namespace sim::vfs
