// Private to the file-system device: the checks of a call's arguments and the
// device functions' handlers.
#pragma once

#include <cstring>
#include <string>

#include "platform/sim/fs_internal.h"

namespace sim::vfs {

// A buffer that the call gave: null only when empty, never inside the first
// page (where no process maps memory: a small number sent as an address), and
// not wrapping around the end of the address space.
bool usable(const void* data, uint32_t length);

// The call's buffer index is usable and exactly length bytes long.
Status fixed_buffer(const Call& call, uint8_t index, uint32_t length);

template <class Record>
Status record_arg(const Call& call, uint8_t index, Record* out) {
  Status s = fixed_buffer(call, index, sizeof(Record));
  if (s == OK) std::memcpy(out, call.buffers[index].data, sizeof(Record));
  return s;
}

template <class Record>
void put_record(const Call& call, uint8_t index, const Record& record) {
  std::memcpy(call.buffers[index].data, &record, sizeof(Record));
}

// A path with its terminator as its last byte, at most VFS_PATH_MAX bytes.
Status path_arg(const Call& call, uint8_t index, std::string* out);

// The result pointer of the call (usys_call_fcn_2, 4, 7, 12, 15).
Status result_arg(const Call& call);
void put_result(const Call& call, uint32_t value);

// The descriptor's open file, or VFS_EBADF.
Status file_arg(FsState& fs, int32_t fd, FileRef* out);

using Handler = Status (*)(FsState& fs, const Call& call);

// Descriptor calls (fs_calls_fd.cpp).
Status fclose_call(FsState& fs, const Call& call);
Status read_call(FsState& fs, const Call& call);
Status write_call(FsState& fs, const Call& call);
Status seek_call(FsState& fs, const Call& call);
Status dup_call(FsState& fs, const Call& call);
Status dup2_call(FsState& fs, const Call& call);
Status sync_call(FsState& fs, const Call& call);
Status fstat_call(FsState& fs, const Call& call);
Status ftrunc_call(FsState& fs, const Call& call);
Status fadvise_call(FsState& fs, const Call& call);
Status getdents_call(FsState& fs, const Call& call);
Status isatty_call(FsState& fs, const Call& call);

// Control calls (fs_calls_ctl.cpp).
Status poll_call(FsState& fs, const Call& call);
Status ioctl_call(FsState& fs, const Call& call);
Status fcntl_call(FsState& fs, const Call& call);

// Path calls (fs_calls_path.cpp).
Status fopen_call(FsState& fs, const Call& call);
Status mkdir_call(FsState& fs, const Call& call);
Status rmdir_call(FsState& fs, const Call& call);
Status mkfifo_call(FsState& fs, const Call& call);
Status rename_call(FsState& fs, const Call& call);
Status unlink_call(FsState& fs, const Call& call);
Status stat_call(FsState& fs, const Call& call);
Status lstat_call(FsState& fs, const Call& call);
Status readlink_call(FsState& fs, const Call& call);
Status utimes_call(FsState& fs, const Call& call);
Status ismount_call(FsState& fs, const Call& call);

}  // namespace sim::vfs
