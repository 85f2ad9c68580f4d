// The file calls through the u2r thunk table, over the file-system device on a
// fresh host folder.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

#include "root/app_run.h"
#include "inc/DDIVFS.h"

// The host's headers name the time fields of its own stat record as macros.
#undef st_atime
#undef st_mtime
#undef st_ctime

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines;
using test::run_app;
using test::TempDir;

// open2 takes its mode from a variable-argument list: give it one always.
int open_through(u2r_thunk_table* t, const char* path, int flags, ...) {
  // The table entry takes a va_list rather than "...", so the mode has to be packed here. Because
  // flags is the last named parameter, the mode is the first value that open2 can draw from the
  // list.
  va_list args;
  va_start(args, flags);
  int fd = t->open2(path, flags, args);
  va_end(args);
  return fd;
}

// Narrows the child's journal to this one device. With the default function the result also holds
// FN_OPEN entries, which a caller comparing whole sequences has to drop.
std::vector<sim::JournalEntry> fs_calls(const ChildResult& r, uint32_t function = sim::ANY_FUNCTION) {
  return r.calls(VFS_DEVICE_NAME, function);
}

// The bytes of a call's input buffer (by its index in the call).
const sim::JournalBuffer* input(const sim::JournalEntry& e, uint8_t index) {
  // The result points into the entry, so the entry must outlive it. It is null when no buffer has
  // that index, and callers that dereference it directly rely on the call having been sent with
  // that buffer.
  for (const sim::JournalBuffer& b : e.in) {
    if (b.source == sim::BufferSource::Buffer && b.index == index) return &b;
  }
  return nullptr;
}

// Copies no more than the smaller of the two sizes into a zeroed value. A missing or short buffer
// therefore reads as zeros in the fields it lacks, not as an error.
template <class T>
T record_of(const sim::JournalBuffer* b) {
  T value{};
  if (b != nullptr) std::memcpy(&value, b->bytes.data(), std::min(b->bytes.size(), sizeof value));
  return value;
}

// Going through c_str() cuts the text at its first zero byte, so the terminator sent along with a
// path does not become part of the string. A missing or empty buffer gives "".
std::string path_of(const sim::JournalEntry& e) {
  const sim::JournalBuffer* b = input(e, 0);
  return b == nullptr || b->bytes.empty() ? "" : std::string(b->bytes.c_str());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string host_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests call this inside the application body, after start-up has made its own three opens, so
// a fault on FOPEN does not touch those.
void add_fs_fault(uint32_t function, sim::FaultAction action, int32_t value = VFS_EIO) {
  sim::add_fault({VFS_DEVICE_NAME, function, 0, {}, action, value});
}

}  // namespace

// One long scenario whose steps build on each other: the file offset, the file's length and the
// names present are carried from call to call. Inserting a step can change the numbers expected
// further down, and a new call that fails adds a line to the log compared at the end.
TEST(FileCalls, ARoundTripOfFilesAndDirectoriesWithTheSystemsFlags) {
  TempDir dir;
  // The link dangles at first. Its target d/g comes into being with the rename below, so stat on
  // the link can succeed after that step and not before.
  std::filesystem::create_symlink("d/g", dir.path() / "link");
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        ASSERT_EQ(t->mkdir("/d", 0755), 0);
        const int fd = open_through(t, "/d/f", NDK_O_CREAT | NDK_O_RDWR | NDK_O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(t->write(fd, "hello, world", 12), 12);
        // The write left the offset at 12, the end of the file. Without going back to 0 the read
        // would find nothing.
        EXPECT_EQ(t->lseek(fd, 0, VFS_SEEK_SET), 0);
        // The device returns 12 bytes with no terminator; the zero fill supplies the one that the
        // string comparison needs.
        char buf[64] = {};
        EXPECT_EQ(t->read(fd, buf, sizeof buf), 12);
        EXPECT_STREQ(buf, "hello, world");
        EXPECT_EQ(t->lseek(fd, 0, VFS_SEEK_END), 12);
        struct stat st = {};
        EXPECT_EQ(t->fstat(fd, &st), 0);
        EXPECT_EQ(st.st_size, 12);
        EXPECT_TRUE(NDK_S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0644);
        // Truncation does not move the offset, which stays at 12 from the seek to the end. That is
        // why a later step seeks again before asking how much is readable.
        EXPECT_EQ(t->ftruncate(fd, 5), 0);
        EXPECT_EQ(t->fsync(fd), 0);
        EXPECT_EQ(t->fstat(fd, &st), 0);
        EXPECT_EQ(st.st_size, 5);

        const int copy = t->dup(fd);
        // dup picks a free descriptor, here above fd, while dup2 must return exactly the number
        // asked for. Closing both duplicates must leave fd itself open, since the calls that
        // follow still use it.
        EXPECT_GT(copy, fd);
        EXPECT_EQ(t->dup2(fd, 20), 20);
        EXPECT_EQ(t->close(20), 0);
        EXPECT_EQ(t->close(copy), 0);
        EXPECT_EQ(t->isatty(fd), 0);
        EXPECT_EQ(t->posix_fadvise(fd, 0, 0, VFS_FADV_SEQUENTIAL), 0);
        // The mask keeps the access mode and drops any other status flags the device reports.
        EXPECT_EQ(t->fcntl(fd, NDK_F_GETFL, nullptr) & NDK_O_ACCMODE, NDK_O_RDWR);
        struct flock lock = {NDK_F_WRLCK, VFS_SEEK_SET, 0, 0, 0};
        EXPECT_EQ(t->fcntl(fd, NDK_F_SETLK, &lock), 0);
        // A regular file is ready for reading and writing at once, so a timeout of 0 is enough and
        // both events come back.
        struct pollfd p = {fd, NDK_POLLIN | NDK_POLLOUT, 0};
        EXPECT_EQ(t->poll(&p, 1, 0), 1);
        EXPECT_EQ(p.revents, NDK_POLLIN | NDK_POLLOUT);
        // With 5 bytes left after the truncation and the offset at 1, the ioctl has to report 5 -
        // 1 = 4 readable bytes.
        EXPECT_EQ(t->lseek(fd, 1, VFS_SEEK_SET), 1);
        uint32_t readable = 0;
        // Passed by pointer with the room in the output buffer; it must still be 4 after the call.
        size_t size = sizeof readable;
        EXPECT_EQ(t->ioctl(fd, VFS_IOCTL_NREAD, nullptr, 0, &readable, &size), 0);
        EXPECT_EQ(readable, 4u);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(t->close(fd), 0);

        EXPECT_EQ(t->rename("/d/f", "/d/g"), 0);
        // The old name is gone, so this fails on purpose and produces the first of the two lines
        // expected in the log.
        EXPECT_EQ(t->stat("/d/f", &st), -1);
        EXPECT_EQ(t->stat("/d/g", &st), 0);
        EXPECT_EQ(st.st_size, 5);
        // The first element is the access time and the second the modification time. The half
        // second is not visible in the whole-second fields checked below.
        struct timeval times[2] = {{1000000000, 0}, {1200000000, 500000}};
        EXPECT_EQ(t->utimes("/d/g", times), 0);
        EXPECT_EQ(t->stat("/d/g", &st), 0);
        EXPECT_EQ(st.st_atime, 1000000000u);
        EXPECT_EQ(st.st_mtime, 1200000000u);

        EXPECT_EQ(t->mkfifo("/d/p", 0600), 0);
        EXPECT_EQ(t->lstat("/d/p", &st), 0);
        EXPECT_TRUE(NDK_S_ISFIFO(st.st_mode));
        char target[64] = {};
        EXPECT_EQ(t->readlink("/link", target, sizeof target), 3);
        EXPECT_STREQ(target, "d/g");
        // lstat describes the link itself, while stat follows it to /d/g, so the same path gives
        // two different file types.
        EXPECT_EQ(t->lstat("/link", &st), 0);
        EXPECT_TRUE(NDK_S_ISLNK(st.st_mode));
        EXPECT_EQ(t->stat("/link", &st), 0);
        EXPECT_TRUE(NDK_S_ISREG(st.st_mode));
        struct timespec mounted = {};
        EXPECT_EQ(t->ismount("/", &mounted), 1);
        EXPECT_NE(mounted.tv_sec, 0u);
        // A directory that is no mount point is an answer of 0, not a failure: it adds no line to
        // the log. The time pointer may be null.
        EXPECT_EQ(t->ismount("/d", nullptr), 0);

        // rmdir needs an empty directory, so the file and the pipe in /d have to go first.
        EXPECT_EQ(t->unlink("/link"), 0);
        EXPECT_EQ(t->unlink("/d/g"), 0);
        EXPECT_EQ(t->unlink("/d/p"), 0);
        EXPECT_EQ(t->rmdir("/d"), 0);

        const int kept = open_through(t, "/kept", NDK_O_CREAT | NDK_O_WRONLY | NDK_O_EXCL, 0600);
        EXPECT_EQ(t->write(kept, "data", 4), 4);
        EXPECT_EQ(t->close(kept), 0);
        // Exclusive creation fails because the file now exists. This is the second and last line
        // expected in the log, and it must leave the data already written untouched.
        EXPECT_EQ(open_through(t, "/kept", NDK_O_CREAT | NDK_O_WRONLY | NDK_O_EXCL, 0600), -1);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r), std::vector<std::string>({"root_file: stat failed", "root_file: open2 failed"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "d"));
  EXPECT_EQ(host_file(dir.path() / "kept"), "data");

  // The flags and modes reach the device as the application gave them.
  std::vector<std::pair<std::string, fileInfo_t>> opens;
  // Start-up's three opens of /dev/null come first, then /d/f, then the two attempts on /kept: six
  // in all, with the refused one included because it did reach the device.
  for (const sim::JournalEntry& e : fs_calls(r, VFS_FN_FOPEN)) {
    opens.emplace_back(path_of(e), record_of<fileInfo_t>(input(e, 1)));
  }
  ASSERT_EQ(opens.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(opens[i].first, "/dev/null");
    EXPECT_EQ(opens[i].second.flags, 3u);
    EXPECT_EQ(opens[i].second.mode, 0u);
  }
  EXPECT_EQ(opens[3].first, "/d/f");
  // Literal numbers are used here rather than the NDK_ constants, so a changed constant shows up
  // as a difference in what is sent.
  EXPECT_EQ(opens[3].second.flags, 0xA03u);
  EXPECT_EQ(opens[3].second.mode, 0644u);
  EXPECT_EQ(opens[4].second.flags, 0x602u);
  EXPECT_EQ(opens[4].second.mode, 0600u);
  std::vector<sim::JournalEntry> mkdirs = fs_calls(r, VFS_FN_MKDIR);
  ASSERT_EQ(mkdirs.size(), 1u);
  // The mode travels as a plain word of the call and the path as buffer 0. The length of 3 makes
  // the comparison include the terminating zero after "/d".
  EXPECT_EQ(mkdirs[0].words, std::vector<uint32_t>{0755});
  EXPECT_EQ(input(mkdirs[0], 0)->bytes, std::string("/d", 3));
}

// Table-driven: each row names a device function to break, the line that its failure must log and
// a call that reaches it. Row order matters, since the expected log is built by walking the same
// table.
TEST(FileCalls, AFailingDeviceGivesEachCallsLineAndMinusOneAndLeavesTheLastError) {
  struct Case {
    uint32_t function;
    const char* line;
    int (*call)(u2r_thunk_table*);
  };
  // The calls in the table are lambdas stored as plain function pointers, which cannot capture.
  // Their arguments therefore have to be static.
  static char buf[2 * VFS_DIRENT_SIZE];
  static struct stat st;
  static struct flock lock = {NDK_F_RDLCK, VFS_SEEK_SET, 0, 0, 0};
  static struct pollfd p = {0, NDK_POLLIN, 0};
  static struct timeval times[2];
  static struct timespec when;
  static size_t size = 4;
  static const Case cases[] = {
      {VFS_FN_FOPEN, "root_file: open2 failed", [](u2r_thunk_table* t) { return open_through(t, "/f", NDK_O_RDONLY, 0); }},
      {VFS_FN_FCLOSE, "root_file: close failed", [](u2r_thunk_table* t) { return t->close(0); }},
      {VFS_FN_READ, "root_file: read failed", [](u2r_thunk_table* t) { return t->read(0, buf, 8); }},
      {VFS_FN_WRITE, "root_file: write failed", [](u2r_thunk_table* t) { return t->write(0, buf, 8); }},
      {VFS_FN_MKDIR, "root_file: mkdir failed", [](u2r_thunk_table* t) { return t->mkdir("/d", 0700); }},
      {VFS_FN_RMDIR, "root_file: rmdir failed", [](u2r_thunk_table* t) { return t->rmdir("/d"); }},
      {VFS_FN_MKFIFO, "root_file: mkfifo failed", [](u2r_thunk_table* t) { return t->mkfifo("/p", 0600); }},
      {VFS_FN_SEEK, "root_file: lseek failed", [](u2r_thunk_table* t) { return t->lseek(0, 0, VFS_SEEK_SET); }},
      {VFS_FN_RENAME, "root_file: rename failed", [](u2r_thunk_table* t) { return t->rename("/a", "/b"); }},
      {VFS_FN_UNLINK, "root_file: unlink failed", [](u2r_thunk_table* t) { return t->unlink("/a"); }},
      {VFS_FN_DUP, "root_file: dup failed", [](u2r_thunk_table* t) { return t->dup(0); }},
      {VFS_FN_DUP2, "root_file: dup2 failed", [](u2r_thunk_table* t) { return t->dup2(0, 9); }},
      {VFS_FN_SYNC, "root_file: fsync failed", [](u2r_thunk_table* t) { return t->fsync(0); }},
      {VFS_FN_FSTAT, "root_file: fstat failed", [](u2r_thunk_table* t) { return t->fstat(0, &st); }},
      {VFS_FN_STAT, "root_file: stat failed", [](u2r_thunk_table* t) { return t->stat("/", &st); }},
      {VFS_FN_LSTAT, "root_file: lstat failed", [](u2r_thunk_table* t) { return t->lstat("/", &st); }},
      {VFS_FN_READLINK, "root_file: readlink failed", [](u2r_thunk_table* t) { return t->readlink("/l", buf, 8); }},
      {VFS_FN_FTRUNC, "root_file: ftruncate failed", [](u2r_thunk_table* t) { return t->ftruncate(0, 0); }},
      {VFS_FN_FADVISE, "root_file: posix_fadvise failed", [](u2r_thunk_table* t) { return t->posix_fadvise(0, 0, 0, 0); }},
      {VFS_FN_POLL, "root_file: poll failed", [](u2r_thunk_table* t) { return t->poll(&p, 1, 0); }},
      {VFS_FN_GETDENTS, "root_file: getdents failed", [](u2r_thunk_table* t) { return t->getdents(0, reinterpret_cast<dirent_t*>(buf), 2); }},
      {VFS_FN_IOCTL, "root_file: ioctl failed", [](u2r_thunk_table* t) { return t->ioctl(0, VFS_IOCTL_NREAD, nullptr, 0, buf, &size); }},
      {VFS_FN_UTIMES, "root_file: utimes failed", [](u2r_thunk_table* t) { return t->utimes("/", times); }},
      {VFS_FN_FCNTL, "root_file: fcntl failed", [](u2r_thunk_table* t) { return t->fcntl(0, NDK_F_GETLK, &lock); }},
      {VFS_FN_ISATTY, "root_file: isatty failed", [](u2r_thunk_table* t) { return t->isatty(0); }},
      {VFS_FN_ISMOUNT, "root_file: ismount failed", [](u2r_thunk_table* t) { return t->ismount("/", &when); }},
  };
  // A device that reports an error and a call that never arrives must look the same to the
  // application: -1, the same line and an unchanged last error.
  for (sim::FaultAction action : {sim::FaultAction::Fail, sim::FaultAction::Undelivered}) {
    TempDir dir;
    ChildResult r = run_app(
        [action](u2r_thunk_table* t) {
          // All faults are set before the first call and stay in force. opendir and access below
          // depend on this, as they run into the FOPEN and STAT faults a second time.
          for (const Case& c : cases) add_fs_fault(c.function, action);
          for (const Case& c : cases) {
            // The last error is set afresh before each call, so a change is blamed on the row that
            // caused it. 4321 is merely a value to recognise afterwards.
            t->setlasterr(4321);
            EXPECT_EQ(c.call(t), -1) << c.line;
            EXPECT_EQ(t->getlasterr(), 4321) << c.line;
          }
          // The calls built on them fail with the line of the call they make.
          EXPECT_EQ(t->opendir("/"), nullptr);
          t->setlasterr(4321);
          EXPECT_EQ(t->access("/", 1), -1);
          EXPECT_EQ(t->getlasterr(), 4321);
        },
        dir.str());
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.line);
    // opendir goes through open2 and access through stat, so their failures carry those names and
    // no line of their own.
    expected.push_back("root_file: open2 failed");
    expected.push_back("root_file: stat failed");
    EXPECT_EQ(app_lines(r), expected);
    // The log alone cannot tell a device failure from an argument refused beforehand, because both
    // write the same line. The journal shows that the call was sent.
    for (const Case& c : cases) {
      EXPECT_FALSE(fs_calls(r, c.function).empty()) << c.line << ": the call reached the dispatch point";
    }
  }
}

// Before calling the device, read stores a zero at offsets 0, 4096, 8192 and so on below the
// count, and at the last byte. Offsets run from the start of the buffer, whatever its alignment.
// For 10000 bytes that is 0, 4096, 8192 and 9999; for 8193 the last byte is 8192 itself, so it
// appears once; for 0 nothing is touched.
TEST(FileCalls, ReadWritesAZeroIntoEveryPageOfTheBufferFirst) {
  struct Case {
    uint32_t count;
    std::vector<uint32_t> zeros;
  };
  static const Case cases[] = {
      {10000, {0, 4096, 8192, 9999}}, {1, {0}}, {0, {}}, {4096, {0, 4095}},
      {4097, {0, 4096}}, {8192, {0, 4096, 8191}}, {8193, {0, 4096, 8192}},
  };
  ChildResult r = run_app([](u2r_thunk_table* t) {
    // Larger than the biggest count in the table, and scanned to its end, so a zero stored past
    // the count would be noticed.
    static unsigned char buf[12000];
    // The device writes nothing: what the buffer holds afterwards is the root task's.
    add_fs_fault(VFS_FN_READ, sim::FaultAction::SkipResult);
    for (const Case& c : cases) {
      // The filler must be nonzero, or a stored zero could not be told from an untouched byte.
      std::memset(buf, 0xAA, sizeof buf);
      t->read(0, buf, c.count);
      std::vector<uint32_t> zeros;
      for (uint32_t i = 0; i < sizeof buf; ++i) {
        if (buf[i] != 0xAA) zeros.push_back(i);
      }
      EXPECT_EQ(zeros, c.zeros) << "count " << c.count;
    }
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// The zeros stored ahead of the device call are not undone when fewer bytes arrive. Here 10 of
// 10000 bytes are read: the data covers the zero at offset 0, but those at 4096, 8192 and 9999
// remain although they lie beyond the returned length.
TEST(FileCalls, BytesClearedBeforeAShortReadStayZero) {
  TempDir dir;
  std::ofstream(dir.path() / "short") << "0123456789";
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        static unsigned char buf[10000];
        std::memset(buf, 0xAA, sizeof buf);
        const int fd = open_through(t, "/short", NDK_O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(t->read(fd, buf, sizeof buf), 10);
        EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
        for (uint32_t i = 10; i < sizeof buf; ++i) {
          const bool cleared = i == 4096 || i == 8192 || i == 9999;
          ASSERT_EQ(buf[i], cleared ? 0 : 0xAA) << i;
        }
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Mended faults.

TEST(FileRegression, NullArgumentsFailWithTheirLineAndSendNothing) {
  // These arguments are refused before the device is involved, which is why no fault is set and no
  // host folder is needed. The rows' order is again the order of the expected log.
  struct Case {
    const char* line;
    int (*call)(u2r_thunk_table*);
  };
  static struct stat st;
  static char buf[8];
  // Where a call takes several pointers, the rows null them separately, so one check cannot hide
  // the lack of another. Of the fcntl commands, the three lock commands require a record; others,
  // such as reading the flags, accept null.
  static const Case cases[] = {
      {"root_file: open2 failed", [](u2r_thunk_table* t) { return open_through(t, nullptr, NDK_O_RDONLY, 0); }},
      {"root_file: mkdir failed", [](u2r_thunk_table* t) { return t->mkdir(nullptr, 0700); }},
      {"root_file: rmdir failed", [](u2r_thunk_table* t) { return t->rmdir(nullptr); }},
      {"root_file: mkfifo failed", [](u2r_thunk_table* t) { return t->mkfifo(nullptr, 0600); }},
      {"root_file: rename failed", [](u2r_thunk_table* t) { return t->rename(nullptr, "/b"); }},
      {"root_file: rename failed", [](u2r_thunk_table* t) { return t->rename("/a", nullptr); }},
      {"root_file: unlink failed", [](u2r_thunk_table* t) { return t->unlink(nullptr); }},
      {"root_file: stat failed", [](u2r_thunk_table* t) { return t->stat(nullptr, &st); }},
      {"root_file: stat failed", [](u2r_thunk_table* t) { return t->stat("/", nullptr); }},
      {"root_file: lstat failed", [](u2r_thunk_table* t) { return t->lstat(nullptr, &st); }},
      {"root_file: lstat failed", [](u2r_thunk_table* t) { return t->lstat("/", nullptr); }},
      {"root_file: fstat failed", [](u2r_thunk_table* t) { return t->fstat(0, nullptr); }},
      {"root_file: readlink failed", [](u2r_thunk_table* t) { return t->readlink(nullptr, buf, 8); }},
      {"root_file: utimes failed", [](u2r_thunk_table* t) { return t->utimes(nullptr, nullptr); }},
      {"root_file: ismount failed", [](u2r_thunk_table* t) { return t->ismount(nullptr, nullptr); }},
      {"root_file: read failed", [](u2r_thunk_table* t) { return t->read(0, nullptr, 1); }},
      {"root_file: ioctl failed", [](u2r_thunk_table* t) { return t->ioctl(0, VFS_IOCTL_NREAD, nullptr, 0, buf, nullptr); }},
      {"root_file: fcntl failed", [](u2r_thunk_table* t) { return t->fcntl(0, NDK_F_GETLK, nullptr); }},
      {"root_file: fcntl failed", [](u2r_thunk_table* t) { return t->fcntl(0, NDK_F_SETLK, nullptr); }},
      {"root_file: fcntl failed", [](u2r_thunk_table* t) { return t->fcntl(0, NDK_F_SETLKW, nullptr); }},
  };
  ChildResult r = run_app([](u2r_thunk_table* t) {
    for (const Case& c : cases) EXPECT_EQ(c.call(t), -1) << c.line;
    // Unlike opendir on a failing device, opendir on a null path logs nothing, while access on a
    // null path still logs stat's line. The expected log therefore gains just one line beyond the
    // table.
    EXPECT_EQ(t->opendir(nullptr), nullptr);
    EXPECT_EQ(t->access(nullptr, 1), -1);
    EXPECT_EQ(t->read(0, nullptr, 0), 0);  // nothing to read into: the device answers
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.line);
  expected.push_back("root_file: stat failed");
  EXPECT_EQ(app_lines(r), expected);
  // Start-up's three opens and the one read of 0 bytes are all that was sent.
  std::vector<std::string> sent;
  // FN_OPEN entries are left out so that the comparison covers the file calls alone, in the order
  // sent.
  for (const sim::JournalEntry& e : fs_calls(r)) {
    if (e.function != sim::FN_OPEN) sent.push_back(e.name);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"FOpen", "FOpen", "FOpen", "Read"}));
}

TEST(FileRegression, FcntlSendsALockRecordAsGivenAndAnIntegerInARecordOfItsOwn) {
  TempDir dir;
  std::ofstream(dir.path() / "f") << "x";
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        const int fd = open_through(t, "/f", NDK_O_RDWR, 0);
        ASSERT_GE(fd, 0);
        // fcntl's third parameter is a pointer for every command, so an integer argument is passed
        // as the pointer's own value. It must not be followed: 1 and 40 are not addresses of a
        // record.
        auto integer = [](uintptr_t value) { return reinterpret_cast<struct flock*>(value); };
        EXPECT_EQ(t->fcntl(fd, NDK_F_SETFD, integer(NDK_FD_CLOEXEC)), 0);
        EXPECT_EQ(t->fcntl(fd, NDK_F_GETFD, nullptr), NDK_FD_CLOEXEC);
        // Asks for the lowest free descriptor from 40 upwards. Nothing in this run uses 40, so the
        // answer is exact.
        EXPECT_EQ(t->fcntl(fd, NDK_F_DUPFD, integer(40)), 40);
        struct flock lock = {NDK_F_WRLCK, VFS_SEEK_SET, 0, 1, 0};
        EXPECT_EQ(t->fcntl(fd, NDK_F_SETLK, &lock), 0);
        lock.l_type = NDK_F_RDLCK;
        EXPECT_EQ(t->fcntl(fd, NDK_F_GETLK, &lock), 0);
        // The device's answer has to be copied back into the application's own record for this to
        // change from NDK_F_RDLCK.
        EXPECT_EQ(lock.l_type, NDK_F_UNLCK);  // only its own lock is in the way
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> calls = fs_calls(r, VFS_FN_FCNTL);
  ASSERT_EQ(calls.size(), 5u);
  // Buffer 1 holds the 16-byte record, buffer 0 the descriptor and the rest of the parameters.
  auto record_sent = [&](size_t i) { return input(calls[i], 1)->bytes; };
  // An integer occupies the start of an otherwise zero record, low byte first: 1 becomes 01
  // followed by fifteen zero bytes, and 40 becomes 28 hex followed by fifteen. A null argument
  // gives sixteen zeros, so no leftover memory is sent.
  std::string cloexec(16, '\0');
  cloexec[0] = 1;
  EXPECT_EQ(record_sent(0), cloexec);
  EXPECT_EQ(record_sent(1), std::string(16, '\0'));
  std::string forty(16, '\0');
  forty[0] = 40;
  EXPECT_EQ(record_sent(2), forty);
  // The lock is rebuilt here to compare with the bytes sent by the fourth call, which must match
  // the application's record unchanged.
  struct flock lock = {NDK_F_WRLCK, VFS_SEEK_SET, 0, 1, 0};
  EXPECT_EQ(record_sent(3), std::string(reinterpret_cast<char*>(&lock), 16));
  for (const sim::JournalEntry& e : calls) {
    EXPECT_EQ(input(e, 1)->length, 16u);
    // The descriptor's number is not known on this side of the run, so the first call serves as
    // the reference for the others.
    EXPECT_EQ(record_of<fileCtlParms_t>(input(e, 0)).fd, 0 + record_of<fileCtlParms_t>(input(calls[0], 0)).fd);
  }
}

// A byte size is the count times the record size and must fit in 32 bits. With 1032-byte entries,
// 4161791 of them make 4294968312, which would wrap to 1016 and pass for a small array; 4161790
// make 4294967280, 16 below the limit, and are let through.
TEST(FileRegression, ArraySizesThatWouldWrapIn32BitsAreRefused) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    static char buf[VFS_DIRENT_SIZE];
    struct pollfd p = {0, NDK_POLLIN, 0};
    EXPECT_EQ(t->poll(&p, 0x20000000u, 0), -1);     // 8 x 2^29 = 2^32
    EXPECT_EQ(t->poll(&p, 0x20000001u, 0), -1);     // would send 8 bytes
    EXPECT_EQ(t->getdents(0, reinterpret_cast<dirent_t*>(buf), 4161791u), -1);  // 1032 x 4161791 > 2^32
    EXPECT_EQ(t->getdents(0, reinterpret_cast<dirent_t*>(buf), 0xFFFFFFFFu), -1);
    // The largest counts that fit reach the device, which refuses them (null
    // arrays: nobody holds that much memory).
    EXPECT_EQ(t->poll(nullptr, 0x1FFFFFFFu, 0), -1);
    EXPECT_EQ(t->getdents(0, nullptr, 4161790u), -1);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // Refused and sent calls log the same lines, so the log shows six failures. The journal
  // separates them: one poll and one getdents were sent.
  EXPECT_EQ(app_lines(r), (std::vector<std::string>{
                              "root_file: poll failed", "root_file: poll failed",
                              "root_file: getdents failed", "root_file: getdents failed",
                              "root_file: poll failed", "root_file: getdents failed"}));
  std::vector<sim::JournalEntry> polls = fs_calls(r, VFS_FN_POLL);
  std::vector<sim::JournalEntry> dents = fs_calls(r, VFS_FN_GETDENTS);
  ASSERT_EQ(polls.size(), 1u);
  // 0x1FFFFFFF records of 8 bytes, the largest size that does not wrap.
  EXPECT_EQ(input(polls[0], 0)->length, 0xFFFFFFF8u);
  ASSERT_EQ(dents.size(), 1u);
}

TEST(FileRegression, UtimesSendsBothTimesOrNoneForTheCurrentTime) {
  TempDir dir;
  std::ofstream(dir.path() / "f") << "x";
  // The modification time starts two days back, so a current time seen later cannot be left over
  // from creating the file.
  std::filesystem::last_write_time(dir.path() / "f",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        // The four numbers all differ, so swapped times or swapped seconds and microseconds would
        // show in the comparison of the bytes sent.
        struct timeval times[2] = {{1000000001, 2}, {1100000003, 4}};
        EXPECT_EQ(t->utimes("/f", times), 0);
        struct stat st = {};
        EXPECT_EQ(t->stat("/f", &st), 0);
        EXPECT_EQ(st.st_atime, 1000000001u);
        EXPECT_EQ(st.st_mtime, 1100000003u);
        struct timespec mounted = {};
        ASSERT_EQ(t->ismount("/", &mounted), 1);  // when the device started
        EXPECT_EQ(t->utimes("/f", nullptr), 0);
        EXPECT_EQ(t->stat("/f", &st), 0);
        // The start of the device, taken earlier in the same run, is the lower bound. Equality is
        // allowed because both may fall within the same second.
        EXPECT_GE(st.st_mtime, mounted.tv_sec);
        EXPECT_GE(st.st_atime, mounted.tv_sec);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> calls = fs_calls(r, VFS_FN_UTIMES);
  ASSERT_EQ(calls.size(), 2u);
  struct timeval times[2] = {{1000000001, 2}, {1100000003, 4}};
  EXPECT_EQ(input(calls[0], 1)->length, 16u);
  EXPECT_EQ(input(calls[0], 1)->bytes, std::string(reinterpret_cast<char*>(times), 16));
  // A null array is passed on as an empty buffer at address 0, which the device takes to mean the
  // current time. Sending 16 bytes of zeros would instead set a time of 0.
  EXPECT_EQ(input(calls[1], 1)->length, 0u);
  EXPECT_EQ(input(calls[1], 1)->address, 0u);
}

// Counts that a read's or a write's result cannot report, and buffers that
// run past the end of the address space.
struct UntransferableCase {
  uintptr_t address;  // 0: the test's own buffer
  uint32_t count;
};
// The result is a signed 32-bit number: 0x80000000 is one more than it can hold, and 0xFFFFFFFF
// would come back as -1. For the addresses, 0xFFFFF000 + 0x1000 ends exactly at 2^32, so 0x1001 is
// the first count that runs over; from 0xFFFFFFFF just one byte fits.
constexpr UntransferableCase UNTRANSFERABLE[] = {
    {0, 0x80000000u}, {0, 0xFFFFFFFFu}, {0xFFFFF000u, 0x1001u}, {0xFFFFFFFFu, 2u}};

TEST(FileRegression, ReadRefusesACountItsResultCannotReportAndBuffersPastTheAddressSpace) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    // The buffer is far smaller than the counts tried on it. The refusal must come before the
    // zeros are stored, or the first store would already change buf[0] and later ones would land
    // outside it.
    static unsigned char buf[64];
    std::memset(buf, 0xAA, sizeof buf);
    for (const UntransferableCase& c : UNTRANSFERABLE) {
      void* at = c.address != 0 ? reinterpret_cast<void*>(c.address) : buf;
      EXPECT_EQ(t->read(0, at, c.count), -1) << c.address << " " << c.count;
    }
    for (unsigned char b : buf) ASSERT_EQ(b, 0xAA);  // the pre-touch wrote nothing
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r), std::vector<std::string>(std::size(UNTRANSFERABLE), "root_file: read failed"));
  // Together with the intact buffer this shows that a refused read has no effect besides its line
  // and its result.
  EXPECT_TRUE(fs_calls(r, VFS_FN_READ).empty());
}

TEST(FileRegression, WriteRefusesWhatReadRefusesWithItsLineAndNoDeviceCall) {
  TempDir dir;
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        // A real, writable descriptor is used, so the refusals can be put down to the count or
        // address and not to a bad descriptor.
        const int fd = open_through(t, "/f", NDK_O_CREAT | NDK_O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        static unsigned char buf[64];
        for (const UntransferableCase& c : UNTRANSFERABLE) {
          const void* at = c.address != 0 ? reinterpret_cast<void*>(c.address) : buf;
          EXPECT_EQ(t->write(fd, at, c.count), -1) << c.address << " " << c.count;
        }
        EXPECT_EQ(t->write(fd, buf, sizeof buf), 64);  // a sound write still goes through
        t->close(fd);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r), std::vector<std::string>(std::size(UNTRANSFERABLE), "root_file: write failed"));
  // The one write sent is the 64-byte one, and the file's size below confirms that nothing else
  // was added to it.
  EXPECT_EQ(fs_calls(r, VFS_FN_WRITE).size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "f"), 64u);
}

TEST(FileRegression, CreatingThroughALinkToNowhereCreatesItsTargetInsideTheFolder) {
  struct Case {
    const char* link;
    std::string target;
    const char* created;  // the new file's place in the folder; null: the open fails
  };
  // The device is given the subfolder root, not base itself, so a file created outside the root
  // would show up next to it, where the last check looks.
  TempDir base;
  const std::filesystem::path root = base.path() / "root";
  std::filesystem::create_directories(root / "dir");
  // Link targets are read as the application sees them: a leading "/" means the given folder, and
  // a relative target starts at the link's own directory, so dir/up leads to newfile5 at the top.
  // The two loop links point at each other and can never resolve.
  static const std::vector<Case> cases = {
      {"creatlink", "/newfile3", "newfile3"},
      {"relative", "newfile4", "newfile4"},
      {"dir/up", "../newfile5", "newfile5"},
      {"climbing", "../../../newfile6", "newfile6"},  // ".." stops at the folder
      {"chain", "dir/chained", nullptr},               // dir/chained leads on to /newfile7
      {"dir/chained", "/newfile7", "newfile7"},
      {"host_path", (base.path() / "outside_new").string(), nullptr},  // no such folder inside
      {"loop_a", "loop_b", nullptr},
      {"loop_b", "loop_a", nullptr},
  };
  // The links are made on the host with their targets stored as given. None of the files they lead
  // to exists yet.
  for (const Case& c : cases) std::filesystem::create_symlink(c.target, root / c.link);
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        // "relative" has no leading slash and must still be found in the folder. /dir/chained and
        // /loop_b are not opened directly; they are reached through /chain and /loop_a.
        for (const char* link : {"/creatlink", "relative", "/dir/up", "/climbing", "/chain",
                                 "/host_path", "/loop_a"}) {
          const int fd = open_through(t, link, NDK_O_CREAT | NDK_O_WRONLY, 0644);
          // Notes carry the outcome of each open out of the run, where they are compared in order
          // as one list.
          harness::note(std::string(link) + (fd >= 0 ? " opened" : " refused"));
          if (fd >= 0) {
            // Writes the first four characters of the link's name, so a file's content tells which
            // link created it: "/creatlink" leaves "/cre" in newfile3.
            EXPECT_EQ(t->write(fd, link, 4), 4);
            t->close(fd);
          }
        }
      },
      root.string());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"/creatlink opened", "relative opened",
                                               "/dir/up opened", "/climbing opened", "/chain opened",
                                               "/host_path refused", "/loop_a refused"}));
  // newfile7 comes from /chain, which passes through a second link before reaching it.
  for (const char* made : {"newfile3", "newfile4", "newfile5", "newfile6", "newfile7"}) {
    EXPECT_EQ(std::filesystem::file_size(root / made), 4u) << made;
  }
  EXPECT_EQ(host_file(root / "newfile3"), "/cre");
  std::vector<std::string> beside_root;
  for (const auto& e : std::filesystem::directory_iterator(base.path())) {
    beside_root.push_back(e.path().filename().string());
  }
  // Nothing but the folder itself may be in base, so neither the climbing link nor the host path
  // made a file there.
  EXPECT_EQ(beside_root, std::vector<std::string>{"root"});
}

TEST(FileRegression, UtimesKeepsTimesPast2038) {
  // The system's seconds are unsigned 32 bits: they reach the year 2106.
  struct Case {
    uint32_t access, modification;
  };
  // The first row straddles the signed limit: 0x7FFFFFFF is the last second that a signed 32-bit
  // number holds, and 0x80000000 would turn negative. The second ends with the largest unsigned
  // value, which would read as -1 if signed.
  static const Case cases[] = {{0x7FFFFFFFu, 0x80000000u}, {0xC0000000u, 0xFFFFFFFFu}};
  TempDir dir;
  std::ofstream(dir.path() / "f") << "x";
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        for (const Case& c : cases) {
          // 999999 microseconds is the largest fraction and must not round the second up; on
          // 0xFFFFFFFF that would wrap to 0.
          struct timeval times[2] = {{c.access, 0}, {c.modification, 999999}};
          EXPECT_EQ(t->utimes("/f", times), 0);
          struct stat st = {};
          EXPECT_EQ(t->stat("/f", &st), 0);
          EXPECT_EQ(st.st_atime, c.access);
          EXPECT_EQ(st.st_mtime, c.modification);
        }
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(app_lines(r).empty());
}

}  // namespace ndk
