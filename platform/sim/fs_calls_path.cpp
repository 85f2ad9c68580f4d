// Device functions on paths. Calls that follow the last symbolic link (open,
// stat, utimes, ismount) open the path inside the root and act on that
// descriptor; operations on a name (mkdir, mkfifo, unlink, rmdir, rename,
// lstat, readlink) resolve the parent inside the root and act on the last name
// without following it.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/sim/fs_calls.h"

namespace sim::vfs {
namespace {

// The kernel's time record with 64-bit seconds: the host's time_t has 32 bits
// here, and the system's unsigned seconds run past 2038.
struct HostTime64 {
  int64_t tv_sec;
  int64_t tv_nsec;
};

// The status of what a path names, following its last link.
Status stat_path(FsState& fs, const std::string& path, struct statx* st) {
  HostFd fd;
  Status s = open_in_root(fs.root, path, O_PATH, 0, &fd);
  return s == OK ? host_stat(fd.get(), nullptr, true, st) : s;
}

// A name to create (mkdir, mkfifo): the mode and the path's parent.
Status creation_args(FsState& fs, const Call& call, mode_t* mode, Name* name) {
  std::string path;
  Status s = path_arg(call, 0, &path);
  if (s == OK) s = creation_mode(call.words[0], mode);
  if (s == OK) s = resolve_name(fs.root, path, name);
  if (s == OK && name->is_root) s = VFS_EEXIST;
  return s;
}

// A name to remove or rename: never the root itself.
Status existing_name(FsState& fs, const Call& call, uint8_t index, Name* name) {
  std::string path;
  Status s = path_arg(call, index, &path);
  if (s == OK) s = resolve_name(fs.root, path, name);
  if (s == OK && name->is_root) s = VFS_EBUSY;
  return s;
}

Status stat_result(const struct statx& st, const Call& call, uint8_t index) {
  ndk::stat out;
  Status s = stat_from_host(st, &out);
  if (s == OK) put_record(call, index, out);
  return s;
}

}  // namespace

Status fopen_call(FsState& fs, const Call& call) {
  std::string path;
  fileInfo_t info;
  Status s = path_arg(call, 0, &path);
  if (s == OK) s = record_arg(call, 1, &info);
  if (s == OK) s = fixed_buffer(call, 2, 4);
  if (s == OK && !fs.table.has_free()) s = VFS_EMFILE;
  FileRef file;
  if (s == OK) s = open_file(fs, path, info.flags, info.mode, &file);
  int32_t fd = 0;
  if (s == OK) s = fs.table.insert(std::move(file), 0, &fd);
  if (s == OK) put_record(call, 2, static_cast<uint32_t>(fd));
  return s;
}

Status mkdir_call(FsState& fs, const Call& call) {
  mode_t mode;
  Name name;
  Status s = creation_args(fs, call, &mode, &name);
  if (s != OK) return s;
  return ::mkdirat(name.parent.get(), name.last.c_str(), mode) == 0 ? OK : host_error();
}

Status mkfifo_call(FsState& fs, const Call& call) {
  mode_t mode;
  Name name;
  Status s = creation_args(fs, call, &mode, &name);
  if (s != OK) return s;
  if (name.slashed) return VFS_ENOTDIR;
  return ::mkfifoat(name.parent.get(), name.last.c_str(), mode) == 0 ? OK : host_error();
}

Status rmdir_call(FsState& fs, const Call& call) {
  Name name;
  Status s = existing_name(fs, call, 0, &name);
  if (s != OK) return s;
  return ::unlinkat(name.parent.get(), name.last.c_str(), AT_REMOVEDIR) == 0 ? OK : host_error();
}

Status unlink_call(FsState& fs, const Call& call) {
  Name name;
  Status s = existing_name(fs, call, 0, &name);
  if (s == OK) s = check_slashed(name);
  if (s != OK) return s;
  return ::unlinkat(name.parent.get(), name.last.c_str(), 0) == 0 ? OK : host_error();
}

Status rename_call(FsState& fs, const Call& call) {
  Name from, to;
  Status s = existing_name(fs, call, 0, &from);
  if (s == OK) s = existing_name(fs, call, 1, &to);
  if (s != OK) return s;
  // A trailing '/' on either side asks for a directory to move.
  from.slashed = from.slashed || to.slashed;
  s = check_slashed(from);
  if (s != OK) return s;
  return ::renameat(from.parent.get(), from.last.c_str(), to.parent.get(), to.last.c_str()) == 0
             ? OK
             : host_error();
}

Status stat_call(FsState& fs, const Call& call) {
  std::string path;
  Status s = path_arg(call, 0, &path);
  if (s == OK) s = fixed_buffer(call, 1, VFS_STAT_SIZE);
  if (s != OK) return s;
  if (path == VFS_NULL_PATH) {
    put_record(call, 1, null_device_stat());
    return OK;
  }
  struct statx st;
  s = stat_path(fs, path, &st);
  return s == OK ? stat_result(st, call, 1) : s;
}

Status lstat_call(FsState& fs, const Call& call) {
  std::string path;
  Name name;
  Status s = path_arg(call, 0, &path);
  if (s == OK) s = fixed_buffer(call, 1, VFS_STAT_SIZE);
  if (s != OK) return s;
  if (path == VFS_NULL_PATH) {
    put_record(call, 1, null_device_stat());
    return OK;
  }
  s = resolve_name(fs.root, path, &name);
  if (s == OK) s = check_slashed(name);
  struct statx st;
  if (s == OK) s = host_stat(name.parent.get(), name.last.c_str(), false, &st);
  return s == OK ? stat_result(st, call, 1) : s;
}

Status readlink_call(FsState& fs, const Call& call) {
  std::string path;
  Name name;
  const Call::Buffer& out = call.buffers[1];
  Status s = path_arg(call, 0, &path);
  if (s == OK && (out.length == 0 || out.data == nullptr || !usable(out.data, out.length))) {
    s = VFS_EINVAL;
  }
  if (s == OK) s = result_arg(call);
  if (s == OK) s = resolve_name(fs.root, path, &name);
  if (s == OK && name.is_root) s = VFS_EINVAL;  // the root is no link
  if (s == OK) s = check_slashed(name);
  if (s != OK) return s;
  // The host writes at most out.length bytes and no terminator.
  ssize_t n = ::readlinkat(name.parent.get(), name.last.c_str(), static_cast<char*>(out.data),
                           out.length);
  if (n < 0) return host_error();
  put_result(call, static_cast<uint32_t>(n));
  return OK;
}

// The times are two struct timeval (access, modification) or, with a length
// of 0, "now".
Status utimes_call(FsState& fs, const Call& call) {
  std::string path;
  const Call::Buffer& times = call.buffers[1];
  Status s = path_arg(call, 0, &path);
  if (s == OK) s = fixed_buffer(call, 2, 4);
  if (s != OK) return s;
  HostTime64 host_times[2];
  const HostTime64* chosen = nullptr;
  if (times.length != 0) {
    ndk::timeval tv[2];
    s = record_arg(call, 1, &tv);
    if (s != OK) return s;
    for (int i = 0; i < 2; ++i) {
      if (tv[i].tv_usec < 0 || tv[i].tv_usec > 999999) return VFS_EINVAL;
      host_times[i] = {int64_t{tv[i].tv_sec}, int64_t{tv[i].tv_usec} * 1000};
    }
    chosen = host_times;
  }
  HostFd fd;
  s = open_in_root(fs.root, path, O_PATH, 0, &fd);
  if (s != OK) return s;
  if (::syscall(SYS_utimensat_time64, fd.get(), "", chosen, AT_EMPTY_PATH) != 0) {
    return host_error();
  }
  put_record(call, 2, uint32_t{0});
  return OK;
}

// 1 for the root folder (the device's one mount point), 0 for anything else.
// The timespec buffer (8 bytes, or none with a length of 0) receives, for the
// root, the mount time: when the device was installed; otherwise it is left.
Status ismount_call(FsState& fs, const Call& call) {
  std::string path;
  const Call::Buffer& when = call.buffers[1];
  Status s = path_arg(call, 0, &path);
  if (s == OK && when.length != 0) s = fixed_buffer(call, 1, VFS_TIMESPEC_SIZE);
  if (s == OK) s = result_arg(call);
  struct statx st;
  if (s == OK) s = stat_path(fs, path, &st);
  if (s != OK) return s;
  const bool mounted = fs.root.is(st);
  if (mounted && when.length != 0) put_record(call, 1, fs.started);
  put_result(call, mounted ? 1 : 0);
  return OK;
}

}  // namespace sim::vfs
