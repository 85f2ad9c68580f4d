// The file-system device refuses what it does not know or what does not fit,
// with a clear error and nothing written.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>

#include "platform/fs_client.h"
#include "harness/child.h"

namespace usys {
using fs_client::Folder;
using fs_client::Fs;
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;
namespace stdfs = std::filesystem;

namespace {

// Put into a result word before a call; if it is still there afterwards, the call wrote nothing.
constexpr uint32_t UNTOUCHED = 0xAAAAAAAA;


// Whether this process may make device nodes (as root may): a folder of
// another user's run has none, and its device-node case is left out.
bool can_make_device_nodes() {
  Folder f;
  return ::mknod((f.root / "node").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// The folder of the refusal cases: a file "f" ("abc"), a directory "d", a link
// "ln" to f, FIFOs "fifo" and "lonely", a device node where one may be made, a
// socket and a file of 3 GB (sparse).
void make_cases_folder(const Folder& f) {
  // The three bytes matter to the seek rows: 4 back from the end would be position -1. The stream
  // is a temporary, so the text is on disk when the statement ends.
  std::ofstream(f.root / "f") << "abc";
  stdfs::create_directory(f.root / "d");
  // The target is relative, so the link leads to the f beside it, inside the device's root.
  stdfs::create_symlink("f", f.root / "ln");
  ASSERT_EQ(::mkfifo((f.root / "fifo").c_str(), 0644), 0);
  // No descriptor is opened on this one in the set-up, so a non-blocking open for writing finds no
  // reader.
  ASSERT_EQ(::mkfifo((f.root / "lonely").c_str(), 0644), 0);
  if (::mknod((f.root / "null_node").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    // Lack of privilege is the one failure accepted here; the row that needs the node is then left
    // out by the test.
    ASSERT_EQ(errno, EPERM);
  }
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The structure was zeroed and the copy stops one byte short of the field, so the path is
  // terminated.
  std::strncpy(address.sun_path, (f.root / "sock").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::ofstream(f.root / "big").close();
  // 3 << 30 is 3221225472, above the 2147483647 that a signed 32-bit size can hold. truncate64
  // takes a 64-bit length even where off_t has 32 bits.
  ASSERT_EQ(::truncate64((f.root / "big").c_str(), 3LL << 30), 0);
}

// A call on the cases folder: descriptors 0 ("f", read-only), 1 ("f",
// write-only), 2 ("d"), 3 ("fifo", read-only non-blocking) and 4 ("fifo",
// write-only) are open; result is the call's result word.
using Attempt = std::function<int32_t(Fs& fs, uint32_t* result)>;

struct Case {
  const char* what;
  Attempt attempt;
  // The error that the call itself must return; the result word has to stay untouched in every
  // case.
  int32_t expected;
  // Set for a row that opens the device node, which not every user can make.
  bool needs_device_node = false;
};

// Hands the result word to the device as the place for the descriptor, so the check for an
// untouched word covers a refused open too.
int32_t open_flags(Fs& fs, const std::string& path, uint32_t flags, uint32_t mode, uint32_t* result) {
  return fs.open(path, flags, mode, result);
}

// Goes around text() and size() so that the length need not fit the text. "/f" with 2 leaves the
// terminator out, and "/f\0g" with 5 has a zero in the middle as well as at the end.
int32_t raw_path(Fs& fs, const char* bytes, uint32_t length, uint32_t* result) {
  ndk::fileInfo_t info = {NDK_O_RDONLY, 0};
  return usys_call_fcn_13(VFS_FN_FOPEN, fs.h, const_cast<char*>(bytes), length, &info, sizeof info,
                          result, 4);
}

// The last three fields of the record are zero, so the type, the whence or the command is what a
// row gets refused for.
int32_t lock(Fs& fs, int32_t fd, int32_t cmd, int16_t type, int16_t whence, uint32_t* result) {
  ndk::flock l = {type, whence, 0, 0, 0};
  return fs.fcntl(fd, cmd, &l, result);
}

// Takes the byte length and the entry count separately, which Fs::poll does not allow, so a row
// can make them disagree. The one entry asks about descriptor 0, and the timeout of 0 keeps the
// call from waiting.
int32_t poll_one(Fs& fs, int16_t events, uint32_t length, uint32_t nfds, uint32_t* result) {
  ndk::pollfd p = {0, events, 0};
  ndk::filePollParms_t parms = {nfds, 0};
  return usys_call_fcn_13(VFS_FN_POLL, fs.h, &p, length, &parms, sizeof parms, result, 4);
}

// The slash and the letters make VFS_PATH_MAX characters, 1024; the terminator that size() counts
// takes the path one byte over.
const std::string long_path = "/" + std::string(VFS_PATH_MAX - 1, 'a');  // 1025 bytes with the terminator

// Each row runs in its own child on a new folder, so the order is free and a row cannot disturb
// the next. A row must expect an error, since the test goes on to check that nothing changed. It
// should pass r wherever its call has a result word; rows that leave the pointer unnamed make
// calls without one, apart from the read that passes null on purpose.
const Case CASES[] = {
    // Open flags and modes.
    {"access mode 0", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", 0, 0, r); }, VFS_EINVAL},
    {"access mode 4", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", 4, 0, r); }, VFS_EINVAL},
    {"access mode 7", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", 7, 0, r); }, VFS_EINVAL},
    {"unknown flag 0x8", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", 0x9, 0, r); }, VFS_EINVAL},
    {"unknown flag 0x2000", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", 0x2001, 0, r); }, VFS_EINVAL},
    {"the host's O_CREAT", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/new", 0x41, 0644, r); }, VFS_EINVAL},
    {"top flag bit", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", 0x80000001u, 0, r); }, VFS_EINVAL},
    {"creation mode with file type bits",
     [](Fs& fs, uint32_t* r) { return open_flags(fs, "/new", NDK_O_WRONLY | NDK_O_CREAT, 0100644, r); }, VFS_EINVAL},
    {"exclusive creation of an existing file",
     [](Fs& fs, uint32_t* r) { return open_flags(fs, "/ln", NDK_O_WRONLY | NDK_O_CREAT | NDK_O_EXCL, 0644, r); }, VFS_EEXIST},
    {"a device node", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/null_node", NDK_O_RDONLY, 0, r); }, VFS_ENOTSUP,
     true},
    {"a socket", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/sock", NDK_O_RDWR, 0, r); }, VFS_ENOTSUP},
    {"a file of 3 GB", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/big", NDK_O_RDONLY, 0, r); }, VFS_EOVERFLOW},
    {"a directory for writing", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/d", NDK_O_WRONLY, 0, r); }, VFS_EISDIR},
    {"a file as a directory", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/f", NDK_O_RDONLY | NDK_O_DIRECTORY, 0, r); }, VFS_ENOTDIR},
    {"a missing file", [](Fs& fs, uint32_t* r) { return open_flags(fs, "/missing", NDK_O_RDONLY, 0, r); }, VFS_ENOENT},
    {"a write-only FIFO nobody reads, non-blocking",
     [](Fs& fs, uint32_t* r) { return open_flags(fs, "/lonely", NDK_O_WRONLY | NDK_O_NONBLOCK, 0, r); }, VFS_ENXIO},
    // Path buffers.
    {"the empty path", [](Fs& fs, uint32_t* r) { return raw_path(fs, "", 1, r); }, VFS_ENOENT},
    {"no terminator", [](Fs& fs, uint32_t* r) { return raw_path(fs, "/f", 2, r); }, VFS_EINVAL},
    {"a terminator inside", [](Fs& fs, uint32_t* r) { return raw_path(fs, "/f\0g", 5, r); }, VFS_EINVAL},
    {"a null path", [](Fs& fs, uint32_t* r) { return raw_path(fs, nullptr, 3, r); }, VFS_EINVAL},
    {"a path of 1025 bytes", [](Fs& fs, uint32_t* r) { return open_flags(fs, long_path, NDK_O_RDONLY, 0, r); }, VFS_ENAMETOOLONG},
    {"a short fileInfo_t",
     [](Fs& fs, uint32_t* r) {
       ndk::fileInfo_t info = {NDK_O_RDONLY, 0};
       // The 4 stops short of sizeof info. The 3 is right for the path, being "/f" and its
       // terminator, so only the record can be at fault.
       return usys_call_fcn_13(VFS_FN_FOPEN, fs.h, const_cast<char*>("/f"), 3, &info, 4, r, 4);
     }, VFS_EINVAL},
    // The root and the names "." and "..".
    {"rmdir of the root", [](Fs& fs, uint32_t*) { return fs.rmdir("/"); }, VFS_EBUSY},
    {"unlink of the root", [](Fs& fs, uint32_t*) { return fs.unlink("//"); }, VFS_EBUSY},
    {"rename of the root", [](Fs& fs, uint32_t*) { return fs.rename("/", "/x"); }, VFS_EBUSY},
    {"rename onto the root", [](Fs& fs, uint32_t*) { return fs.rename("/d", "/"); }, VFS_EBUSY},
    {"mkdir of the root", [](Fs& fs, uint32_t*) { return fs.mkdir("/"); }, VFS_EEXIST},
    {"rmdir of d/..", [](Fs& fs, uint32_t*) { return fs.rmdir("/d/.."); }, VFS_EINVAL},
    {"rmdir of ..", [](Fs& fs, uint32_t*) { return fs.rmdir(".."); }, VFS_EINVAL},
    {"unlink of d/.", [](Fs& fs, uint32_t*) { return fs.unlink("/d/."); }, VFS_EINVAL},
    {"rename of d/..", [](Fs& fs, uint32_t*) { return fs.rename("/d/..", "/e"); }, VFS_EINVAL},
    {"mkdir with file type bits", [](Fs& fs, uint32_t*) { return fs.mkdir("/e", 040755); }, VFS_EINVAL},
    {"unlink of a directory", [](Fs& fs, uint32_t*) { return fs.unlink("/d"); }, VFS_EISDIR},
    {"unlink of a file with a slash", [](Fs& fs, uint32_t*) { return fs.unlink("/f/"); }, VFS_ENOTDIR},
    {"readlink of a file", [](Fs& fs, uint32_t* r) { char b[8]; return fs.readlink("/f", b, 8, r); }, VFS_EINVAL},
    {"readlink into nothing", [](Fs& fs, uint32_t* r) { char b[8]; return fs.readlink("/ln", b, 0, r); }, VFS_EINVAL},
    // Descriptors and buffers.
    {"read of a closed descriptor", [](Fs& fs, uint32_t* r) { char b; return fs.read(9, &b, 1, r); }, VFS_EBADF},
    {"read of a write-only descriptor", [](Fs& fs, uint32_t* r) { char b; return fs.read(1, &b, 1, r); }, VFS_EBADF},
    {"write to a read-only descriptor", [](Fs& fs, uint32_t* r) { return fs.write(0, "x", 1, r); }, VFS_EBADF},
    {"read of a directory", [](Fs& fs, uint32_t* r) { char b; return fs.read(2, &b, 1, r); }, VFS_EISDIR},
    {"read of an empty non-blocking FIFO", [](Fs& fs, uint32_t* r) { char b; return fs.read(3, &b, 1, r); }, VFS_EAGAIN},
    {"read into a null buffer", [](Fs& fs, uint32_t* r) { return fs.read(0, nullptr, 10, r); }, VFS_EINVAL},
    {"read into the first page",
     [](Fs& fs, uint32_t* r) { return fs.read(0, reinterpret_cast<void*>(0x80), 4, r); }, VFS_EINVAL},
    {"read of 2 GB",  // the journal copies the first 64 KB of the buffer
     [](Fs& fs, uint32_t* r) {
       // The call claims 0x80000000 bytes, one more than 2^31 - 1, but the memory that the journal
       // copies must really exist. Being static, the array takes no stack.
       static char b[64 * 1024];
       return fs.read(0, b, 0x80000000u, r);
     }, VFS_EINVAL},
    {"read without a result word",
     [](Fs& fs, uint32_t*) { char b; return fs.read(0, &b, 1, nullptr); }, VFS_EINVAL},
    {"seek with whence 3", [](Fs& fs, uint32_t* r) { return fs.seek(0, 0, 3, r); }, VFS_EINVAL},
    {"seek before the start", [](Fs& fs, uint32_t* r) { return fs.seek(0, -4, VFS_SEEK_END, r); }, VFS_EINVAL},
    {"seek past 2^31 - 1",
     [](Fs& fs, uint32_t* r) { return fs.seek(0, 0x7FFFFFFF, VFS_SEEK_END, r); }, VFS_EOVERFLOW},
    {"seek on a FIFO", [](Fs& fs, uint32_t* r) { return fs.seek(3, 0, VFS_SEEK_SET, r); }, VFS_ESPIPE},
    {"stat of a file of 3 GB", [](Fs& fs, uint32_t*) { ndk::stat st; return fs.stat("/big", &st); }, VFS_EOVERFLOW},
    {"fstat into 27 bytes",
     [](Fs& fs, uint32_t*) { ndk::stat st; return usys_call_fcn_11(VFS_FN_FSTAT, fs.h, 0, &st, 27); }, VFS_EINVAL},
    {"getdents of a file", [](Fs& fs, uint32_t* r) { ndk::dirent e; return fs.getdents(0, &e, 1, r); }, VFS_ENOTDIR},
    {"getdents into 1031 bytes",
     [](Fs& fs, uint32_t* r) { ndk::dirent e; return usys_call_fcn_12(VFS_FN_GETDENTS, fs.h, 2, &e, 1031, r); }, VFS_EINVAL},
    {"ftruncate to a negative length", [](Fs& fs, uint32_t*) { return fs.ftruncate(1, -1); }, VFS_EINVAL},
    {"ftruncate of a read-only descriptor", [](Fs& fs, uint32_t*) { return fs.ftruncate(0, 1); }, VFS_EBADF},
    {"fadvise with advice 6", [](Fs& fs, uint32_t*) { return fs.fadvise(0, 0, 0, 6); }, VFS_EINVAL},
    {"dup2 to 256", [](Fs& fs, uint32_t* r) { return fs.dup2(0, VFS_MAX_DESCRIPTORS, r); }, VFS_EBADF},
    // fcntl.
    {"fcntl command 0", [](Fs& fs, uint32_t* r) { return fs.fcntl_int(0, 0, 0, r); }, VFS_EINVAL},
    {"fcntl command 9", [](Fs& fs, uint32_t* r) { return fs.fcntl_int(0, 9, 0, r); }, VFS_EINVAL},
    {"F_SETFL with an unknown bit", [](Fs& fs, uint32_t* r) { return fs.fcntl_int(0, NDK_F_SETFL, 0x40, r); }, VFS_EINVAL},
    {"F_SETFD with an unknown bit", [](Fs& fs, uint32_t* r) { return fs.fcntl_int(0, NDK_F_SETFD, 2, r); }, VFS_EINVAL},
    {"F_DUPFD from 256", [](Fs& fs, uint32_t* r) { return fs.fcntl_int(0, NDK_F_DUPFD, 256, r); }, VFS_EINVAL},
    {"F_DUPFD from -1", [](Fs& fs, uint32_t* r) { return fs.fcntl_int(0, NDK_F_DUPFD, -1, r); }, VFS_EINVAL},
    {"F_SETFL with no argument", [](Fs& fs, uint32_t* r) { return fs.fcntl(0, NDK_F_SETFL, nullptr, r); }, VFS_EINVAL},
    {"F_SETFL with a flag value for an address",
     [](Fs& fs, uint32_t* r) { return fs.fcntl(0, NDK_F_SETFL, reinterpret_cast<void*>(NDK_O_NONBLOCK), r); }, VFS_EINVAL},
    {"F_SETLK of lock type 0", [](Fs& fs, uint32_t* r) { return lock(fs, 1, NDK_F_SETLK, 0, VFS_SEEK_SET, r); }, VFS_EINVAL},
    {"F_SETLK of lock type 4", [](Fs& fs, uint32_t* r) { return lock(fs, 1, NDK_F_SETLK, 4, VFS_SEEK_SET, r); }, VFS_EINVAL},
    {"F_GETLK with whence 3", [](Fs& fs, uint32_t* r) { return lock(fs, 1, NDK_F_GETLK, NDK_F_WRLCK, 3, r); }, VFS_EINVAL},
    // poll, ioctl, utimes, ismount.
    {"poll of an unknown event", [](Fs& fs, uint32_t* r) { return poll_one(fs, 0x40, 8, 1, r); }, VFS_EINVAL},
    {"poll with a short array", [](Fs& fs, uint32_t* r) { return poll_one(fs, NDK_POLLIN, 4, 1, r); }, VFS_EINVAL},
    {"poll of 1025 entries", [](Fs& fs, uint32_t* r) { return poll_one(fs, NDK_POLLIN, 8, 1025, r); }, VFS_EINVAL},
    {"ioctl of the host's FIONREAD",
     [](Fs& fs, uint32_t* r) { uint32_t n, w; return fs.ioctl(0, 0x541B, nullptr, 0, &n, 4, &w, r); }, VFS_ENOTSUP},
    {"ioctl of the host's FIONBIO",
     [](Fs& fs, uint32_t* r) { int32_t on = 1; uint32_t w; return fs.ioctl(0, 0x5421, &on, 4, nullptr, 0, &w, r); }, VFS_ENOTSUP},
    {"NREAD into 2 bytes",
     [](Fs& fs, uint32_t* r) { uint32_t n, w; return fs.ioctl(0, VFS_IOCTL_NREAD, nullptr, 0, &n, 2, &w, r); }, VFS_EINVAL},
    {"NREAD of a directory",
     [](Fs& fs, uint32_t* r) { uint32_t n, w; return fs.ioctl(2, VFS_IOCTL_NREAD, nullptr, 0, &n, 4, &w, r); }, VFS_ENOTSUP},
    {"utimes with 4 bytes of times",
     [](Fs& fs, uint32_t* r) {
       // The array is whole and its values are valid; the length of 4 in the call is the one thing
       // wrong.
       ndk::timeval t[2] = {};
       return usys_call_fcn_13(VFS_FN_UTIMES, fs.h, const_cast<char*>("/f"), 3, t, 4, r, 4);
     }, VFS_EINVAL},
    {"utimes with a million microseconds",
     [](Fs& fs, uint32_t* r) { ndk::timeval t[2] = {{1, 1000000}, {1, 0}}; return fs.utimes("/f", t, r); }, VFS_EINVAL},
    {"ismount with 4 bytes of timespec",
     [](Fs& fs, uint32_t* r) {
       ndk::timespec ts;
       // The path is right at 2 bytes, "/" and its terminator, so the refusal comes from the
       // length 4 given for ts.
       return usys_call_fcn_7(VFS_FN_ISMOUNT, fs.h, const_cast<char*>("/"), 2, &ts, 4, r);
     }, VFS_EINVAL},
};

}  // namespace

TEST(FsRefusals, UnknownValuesBadBuffersAndWhatDoesNotFit) {
  // Asked once, before the loop, since the answer is the same for all rows.
  const bool device_nodes = can_make_device_nodes();
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    // The row is named in the output instead of passing silently, so a run without the privilege
    // shows what it did not cover.
    if (c.needs_device_node && !device_nodes) {
      std::printf("left out without the privilege to make device nodes: %s\n", c.what);
      continue;
    }
    // A child for each row gives it a device with no descriptors open and a folder that no earlier
    // row has touched.
    expect_returned(run_in_child([&] {
      Folder f;
      make_cases_folder(f);
      // Taken after the set-up has written the file and before the device exists, so any later
      // change comes from the device.
      const auto before = stdfs::last_write_time(f.root / "f");
      Fs fs(f.root.string());
      // The rows use the descriptors by number, so these five opens must keep their order; each
      // gets the next number from 0 on.
      ASSERT_EQ(fs.fd("/f", NDK_O_RDONLY), 0);
      ASSERT_EQ(fs.fd("/f", NDK_O_WRONLY), 1);
      ASSERT_EQ(fs.fd("/d", NDK_O_RDONLY | NDK_O_DIRECTORY), 2);
      // The reading end comes first and does not block. An open for writing waits until a FIFO has
      // a reader, so with the two swapped the set-up would hang.
      ASSERT_EQ(fs.fd("/fifo", NDK_O_RDONLY | NDK_O_NONBLOCK), 3);
      // This writer also matters to the row that reads the empty FIFO: with a writer present the
      // read answers VFS_EAGAIN, while without one it would be the end of the file.
      ASSERT_EQ(fs.fd("/fifo", NDK_O_WRONLY), 4);
      uint32_t result = UNTOUCHED;
      // The one call under test; everything above sets it up and everything below looks for traces
      // of it.
      EXPECT_EQ(c.attempt(fs, &result), c.expected);
      EXPECT_EQ(result, UNTOUCHED);  // a failed call writes nothing
      // Nothing was made or changed.
      EXPECT_FALSE(stdfs::exists(f.root / "new"));
      // The name that the refused mkdir and the rename of d/.. would have made; "new" is that of
      // the refused creations.
      EXPECT_FALSE(stdfs::exists(f.root / "e"));
      // Several rows try to remove or rename this directory.
      EXPECT_TRUE(stdfs::is_directory(f.root / "d"));
      // A write, a truncation or a change of times that went through in spite of the error would
      // move this time.
      EXPECT_EQ(stdfs::last_write_time(f.root / "f"), before);
      // Starts at 1 so that the 0 expected below must come from the call. Seeking by 0 from the
      // current place reads the offset without moving it, and so shows that a refused read or seek
      // on descriptor 0 left it at the start.
      uint32_t position = 1;
      EXPECT_EQ(fs.seek(0, 0, VFS_SEEK_CUR, &position), 0);
      EXPECT_EQ(position, 0u);
    }));
  }
}

// The mode counts only when a file is to be created. The same kind of stray bits together with
// NDK_O_CREAT is refused with VFS_EINVAL in the table above.
TEST(FsRefusals, GarbageModeIsIgnoredWithoutCreation) {
  expect_returned(run_in_child([] {
    Folder f;
    std::ofstream(f.root / "f") << "abc";
    Fs fs(f.root.string());
    EXPECT_EQ(fs.fd("/f", NDK_O_RDONLY, 0xFFFFFFFF), 0);
    // The folder has no dev directory, so this path is not looked up there. It gets descriptor 1,
    // the next after the file's.
    EXPECT_EQ(fs.fd("/dev/null", NDK_O_RDWR, 0xDEADBEEF), 1);
  }));
}

// The set-id bits are dropped and the call succeeds, unlike file type bits in a mode, which are
// refused: 06755 and 02755 both become 0755, and 04644 becomes 0644.
TEST(FsRegression, SetIdBitsAreNeverMadeInTheHostFolder) {
  expect_returned(run_in_child([] {
    Folder f;
    Fs fs(f.root.string());
    EXPECT_EQ(fs.fd("/tool", NDK_O_WRONLY | NDK_O_CREAT, 06755), 0);
    EXPECT_EQ(fs.mkdir("/shared", 02755), 0);
    EXPECT_EQ(fs.mkfifo("/pipe", 04644), 0);
    auto permissions = [&](const char* name) {
      // Reads the mode from the host and not through the device. permissions() includes the set-id
      // bits, so one that was kept would show in the comparison.
      return static_cast<unsigned>(stdfs::status(f.root / name).permissions());
    };
    EXPECT_EQ(permissions("tool"), 0755u);
    EXPECT_EQ(permissions("shared"), 0755u);
    EXPECT_EQ(permissions("pipe"), 0644u);
  }));
}

// 0x7FFFFFFF is 2^31 - 1, the last position that fits. The file is new and empty, as a seek may go
// past the end without making it longer.
TEST(FsRegression, ASeekThatDoesNotFitLeavesTheOffset) {
  expect_returned(run_in_child([] {
    Folder f;
    Fs fs(f.root.string());
    int32_t fd = fs.fd("/f", NDK_O_RDWR | NDK_O_CREAT, 0644);
    uint32_t position = 0;
    EXPECT_EQ(fs.seek(fd, 0x7FFFFFFF, VFS_SEEK_SET, &position), 0);
    EXPECT_EQ(position, 0x7FFFFFFFu);
    // The word still holds the last position, which would hide a wrong write of the same value, so
    // it is reset before the call that must fail.
    position = UNTOUCHED;
    // One further would be 2^31, which does not fit in 31 bits.
    EXPECT_EQ(fs.seek(fd, 1, VFS_SEEK_CUR, &position), VFS_EOVERFLOW);
    EXPECT_EQ(position, UNTOUCHED);
    // Moves by nothing to read the offset back: it is where the first seek put it, neither wrapped
    // nor reset.
    EXPECT_EQ(fs.seek(fd, 0, VFS_SEEK_CUR, &position), 0);
    EXPECT_EQ(position, 0x7FFFFFFFu);
    // A write there would take the file past 2^31 - 1 bytes.
    uint32_t n = UNTOUCHED;
    // The byte would lie at offset 2^31 - 1 and make the file 2^31 bytes long, so the write is
    // refused whole and no count is stored.
    EXPECT_EQ(fs.write(fd, "x", 1, &n), VFS_EFBIG);
    EXPECT_EQ(n, UNTOUCHED);
  }));
}

}  // namespace usys
