// The file-system device beside the host's own calls: the status of a path
// (confined resolution) and a 4 KB read from the start of a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#undef st_atime
#undef st_mtime
#undef st_ctime

#include "common/nativedk/include/fcntl.h"
#include "common/nativedk/include/sys/stat.h"
#include "inc/DDIVFS.h"
#include "platform/sim/fs.h"
#include "platform/sim/journal.h"
#include "platform/usyslib.h"

namespace {

// Times a path status and a 4 KB read through the file-system device and through the host's own
// calls on the same file. The benchmarks share one setup, built on first use, which makes a
// temporary folder, installs the device over it and keeps one device descriptor open. They reach
// it before their timed loops, so its cost stays out of the results.
constexpr uint32_t READ_BYTES = 4096;

// A folder with dir/file (4 KB) and the device over it, for the whole run.
struct Setup {
  std::filesystem::path root;
  int32_t device = -1;
  int32_t fd = -1;
  Setup() {
    // mkdtemp writes the chosen suffix over the X characters, so the template has to be a writable
    // array.
    char name[] = "/tmp/ndk-fs-bench-XXXXXX";
    root = ::mkdtemp(name);
    std::filesystem::create_directory(root / "dir");
    // The temporary stream closes at the end of this statement, so all 4096 bytes are in the file
    // before the device opens it.
    std::ofstream(root / "dir" / "file") << std::string(READ_BYTES, 'x');
    sim::journal().set_capture(false);
    sim::install_fs({root.string()});
    device = usys::USYSLIB_open(VFS_DEVICE_NAME, 0, 0);
    ndk::fileInfo_t info = {NDK_O_RDONLY, 0};
    uint32_t opened = 0;
    // The length 10 is the nine characters of the path plus its terminating zero. The path is
    // relative to the installed root, not to the host's.
    usys::usys_call_fcn_13(VFS_FN_FOPEN, device, const_cast<char*>("/dir/file"), 10, &info,
                           sizeof info, &opened, 4);
    fd = static_cast<int32_t>(opened);
  }
  ~Setup() { std::filesystem::remove_all(root); }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_DeviceStat(benchmark::State& state) {
  Setup& s = setup();
  ndk::stat st;
  for (auto _ : state) {
    usys::usys_call_fcn_8(VFS_FN_STAT, s.device, const_cast<char*>("/dir/file"), 10, &st, sizeof st);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_DeviceStat);

void BM_HostStat(benchmark::State& state) {
  const std::string path = (setup().root / "dir" / "file").string();
  struct ::stat st;
  for (auto _ : state) {
    ::stat(path.c_str(), &st);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_HostStat);

void BM_DeviceRead4K(benchmark::State& state) {
  Setup& s = setup();
  static char buf[READ_BYTES];
  ndk::fileSeekParms_t start = {s.fd, 0, VFS_SEEK_SET};
  uint32_t result = 0;
  for (auto _ : state) {
    // The file holds exactly 4096 bytes, so one read leaves the position at its end. Without this
    // seek the next read would find no data.
    usys::usys_call_fcn_8(VFS_FN_SEEK, s.device, &start, sizeof start, &result, 4);
    usys::usys_call_fcn_12(VFS_FN_READ, s.device, static_cast<uint32_t>(s.fd), buf, READ_BYTES, &result);
  }
  state.SetBytesProcessed(state.iterations() * READ_BYTES);
}
BENCHMARK(BM_DeviceRead4K);

void BM_HostRead4K(benchmark::State& state) {
  int fd = ::open((setup().root / "dir" / "file").c_str(), O_RDONLY);
  static char buf[READ_BYTES];
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    benchmark::DoNotOptimize(::read(fd, buf, READ_BYTES));
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * READ_BYTES);
}
BENCHMARK(BM_HostRead4K);

}  // namespace
