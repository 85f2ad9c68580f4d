// The file-system device "/dev/fs0": its function table, the checks of its
// arguments, and its installation over a host folder.
#include "platform/sim/fs.h"

#include <unistd.h>

#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/sim/fs_calls.h"

namespace sim {
namespace vfs {

constexpr uintptr_t FIRST_PAGE = 4096;

// An empty buffer passes whatever its pointer is, null included, so a caller that goes on to use
// the data has to test the pointer or the length itself.
bool usable(const void* data, uint32_t length) {
  if (length == 0) return true;
  const uintptr_t address = reinterpret_cast<uintptr_t>(data);
  // The test is arranged so that address plus length is never computed and cannot wrap. With
  // length 4 the highest start let through is the maximum address minus 3, whose last byte is the
  // maximum address itself.
  return address >= FIRST_PAGE && address <= std::numeric_limits<uintptr_t>::max() - length + 1;
}

// The exact length lets record_arg and put_record copy sizeof(Record) bytes with no check of their
// own.
Status fixed_buffer(const Call& call, uint8_t index, uint32_t length) {
  const Call::Buffer& b = call.buffers[index];
  return b.length == length && b.data != nullptr && usable(b.data, b.length) ? OK : VFS_EINVAL;
}

Status path_arg(const Call& call, uint8_t index, std::string* out) {
  const Call::Buffer& b = call.buffers[index];
  if (b.length == 0 || b.data == nullptr || !usable(b.data, b.length)) return VFS_EINVAL;
  // The length counts the terminator, so the longest path text is VFS_PATH_MAX - 1 bytes.
  if (b.length > VFS_PATH_MAX) return VFS_ENAMETOOLONG;
  const char* text = static_cast<const char*>(b.data);
  // The first zero byte must be the last byte, which refuses both a missing terminator and one in
  // the middle. "ab" with its terminator has length 3 and its zero at offset 2, so it passes; four
  // bytes with a zero at offset 1 do not.
  if (std::memchr(text, '\0', b.length) != text + b.length - 1) return VFS_EINVAL;
  if (b.length == 1) return VFS_ENOENT;  // the empty path names nothing
  out->assign(text, b.length - 1);
  return OK;
}

Status result_arg(const Call& call) {
  return call.result != nullptr && usable(call.result, 4) ? OK : VFS_EINVAL;
}

// The caller must have passed result_arg first, since the pointer is not tested again here. The
// byte copy works for an address of any alignment.
void put_result(const Call& call, uint32_t value) { std::memcpy(call.result, &value, 4); }

// The reference handed out keeps the open file, and so its host descriptor, in being while the
// handler works. On failure it is empty, not left as it was.
Status file_arg(FsState& fs, int32_t fd, FileRef* out) {
  *out = fs.table.get(fd);
  return *out ? OK : VFS_EBADF;
}

namespace {

// One row of the device's function table. The shape is the number of the usys_call_fcn_N that
// carries the call: Read has 12, which brings one word, one buffer and a result pointer.
struct FunctionSpec {
  uint32_t number;
  const char* name;
  uint8_t shape;
  std::vector<BufferDecl> buffers;
  Handler handler;
};

// A handler picks its buffers by index, so each row must agree with its handler. Poll, for
// example, takes the descriptor array from buffer 0, its parameters from 1 and writes the count to
// 2.
const std::vector<FunctionSpec>& functions() {
  static const std::vector<FunctionSpec> table = {
      {VFS_FN_FOPEN, "FOpen", 13, {in_buffer(0), in_buffer(1), out_buffer(2)}, fopen_call},
      {VFS_FN_FCLOSE, "FClose", 0, {}, fclose_call},
      {VFS_FN_READ, "Read", 12, {out_buffer(0), out_result()}, read_call},
      {VFS_FN_WRITE, "Write", 12, {in_buffer(0), out_result()}, write_call},
      {VFS_FN_MKDIR, "Mkdir", 6, {in_buffer(0)}, mkdir_call},
      {VFS_FN_RMDIR, "Rmdir", 5, {in_buffer(0)}, rmdir_call},
      {VFS_FN_MKFIFO, "Mkfifo", 6, {in_buffer(0)}, mkfifo_call},
      {VFS_FN_SEEK, "Seek", 8, {in_buffer(0), out_buffer(1)}, seek_call},
      {VFS_FN_RENAME, "Rename", 8, {in_buffer(0), in_buffer(1)}, rename_call},
      {VFS_FN_UNLINK, "Unlink", 5, {in_buffer(0)}, unlink_call},
      {VFS_FN_DUP, "Dup", 2, {out_result()}, dup_call},
      {VFS_FN_DUP2, "Dup2", 4, {out_result()}, dup2_call},
      {VFS_FN_SYNC, "Sync", 0, {}, sync_call},
      {VFS_FN_FSTAT, "FStat", 11, {out_buffer(0)}, fstat_call},
      {VFS_FN_STAT, "Stat", 8, {in_buffer(0), out_buffer(1)}, stat_call},
      {VFS_FN_LSTAT, "LStat", 8, {in_buffer(0), out_buffer(1)}, lstat_call},
      {VFS_FN_READLINK, "ReadLink", 7, {in_buffer(0), out_buffer(1), out_result()}, readlink_call},
      {VFS_FN_FTRUNC, "Ftrunc", 1, {}, ftrunc_call},
      {VFS_FN_FADVISE, "FAdvise", 5, {in_buffer(0)}, fadvise_call},
      {VFS_FN_POLL, "Poll", 13, {inout_buffer(0), in_buffer(1), out_buffer(2)}, poll_call},
      {VFS_FN_GETDENTS, "GetDEnts", 12, {out_buffer(0), out_result()}, getdents_call},
      {VFS_FN_IOCTL, "Ioctl", 15,
       {in_buffer(0), in_buffer(1), out_buffer(2), out_result(), out_buffer(3)}, ioctl_call},
      {VFS_FN_UTIMES, "UTimes", 13, {in_buffer(0), in_buffer(1), out_buffer(2)}, utimes_call},
      {VFS_FN_FCNTL, "Fcntl", 13, {in_buffer(0), inout_buffer(1), out_buffer(2)}, fcntl_call},
      {VFS_FN_ISATTY, "Isatty", 2, {out_result()}, isatty_call},
      {VFS_FN_ISMOUNT, "Ismount", 7, {in_buffer(0), out_buffer(1), out_result()}, ismount_call},
  };
  return table;
}

class FsDevice : public Device {
 public:
  // Each registered function holds its own copy of the shared pointer, so they all work on one
  // FsState, which lives as long as the last of them.
  explicit FsDevice(std::shared_ptr<FsState> state) : Device(VFS_DEVICE_NAME) {
    for (const FunctionSpec& f : functions()) {
      add({f.number, f.name, f.shape, f.buffers,
           [state, handler = f.handler](Call& call) { return handler(*state, call); }});
    }
  }
};

// O_PATH gives a descriptor that serves as a starting point for lookups and needs no read
// permission on the folder. The identity is taken from that descriptor, not from a second lookup
// of the name, so both describe the same folder.
void open_root(const std::string& folder, FsState* fs) {
  fs->root.dir = HostFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fs->root.dir.valid() ||
      host_stat(fs->root.dir.get(), nullptr, true, &fs->root.identity) != OK) {
    throw std::invalid_argument("the file system's folder cannot be opened: " + folder);
  }
}

}  // namespace
}  // namespace vfs

// Registration comes last, so no call can reach a half-filled state, and a folder that cannot be
// opened throws before the device exists. An empty root skips the opening and leaves root.dir as
// FsState made it.
void install_fs(const FsConfig& config) {
  auto state = std::make_shared<vfs::FsState>();
  if (!config.root.empty()) vfs::open_root(config.root, state.get());
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  state->started = {static_cast<uint32_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec)};
  register_device(std::make_shared<vfs::FsDevice>(state));
}

}  // namespace sim
