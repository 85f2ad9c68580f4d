// Contract of the file-system device: confinement to its folder, the round
// trip of a file's life, the descriptor table and the null device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>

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


// The temporary stream is closed at the end of the statement, so the bytes are in the host file
// before the device or a later check looks at it. An existing file is replaced, and a failure to
// open or write goes unreported.
void put_file(const stdfs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A file that can't be opened reads as an empty string, so a comparison with non-empty content
// also fails when the file has gone.
std::string file_content(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists one level only, without "." and "..". The set makes two listings comparable whatever order
// the host returns them in, and a missing directory throws.
std::set<std::string> host_names(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Puts a failure code into the same string type as file content, so one expected value in a case
// can stand for either outcome.
std::string error(int32_t code) { return "<error " + std::to_string(code) + ">"; }

}  // namespace

// The host tree holds two files named "sentinel" with different content: a path that reads
// "SECRET" has left the folder, one that reads "inside" was held at its root. The test first reads
// through every case, then runs the changing calls on the same cases, and finally compares the
// outside with what it recorded before the device existed.
TEST(FsDevice, EveryPathStaysInsideTheFolder) {
  expect_returned(run_in_child([] {
    Folder f;
    const std::string base = f.base.string();
    put_file(f.base / "sentinel", "SECRET");
    stdfs::create_directory(f.base / "outside");
    put_file(f.base / "outside" / "o.txt", "outside");
    put_file(f.root / "sentinel", "inside");  // where every climb lands
    stdfs::create_directory(f.root / "dir");
    // An absolute link target is looked up from the device's root, not the host's. The folder
    // holds no copy of the host path, so this link leads nowhere, and so does "to_base" below.
    stdfs::create_symlink(base + "/sentinel", f.root / "abs");
    stdfs::create_symlink("../sentinel", f.root / "up");
    stdfs::create_symlink("../../../../../sentinel", f.root / "upup");
    // From "/dir" the first ".." reaches the root and the other two stay there, so the link ends
    // at "/sentinel", the inside file.
    stdfs::create_symlink("../../../sentinel", f.root / "dir" / "climb");
    stdfs::create_symlink(base, f.root / "to_base");
    stdfs::create_symlink("..", f.root / "dotdot");
    // The two links name each other, so following either never reaches a file and has to end in
    // VFS_ELOOP.
    stdfs::create_symlink("loop2", f.root / "loop1");
    stdfs::create_symlink("loop1", f.root / "loop2");
    // On the host this target leads to the real root directory. Resolved within the folder it
    // needs a "proc" entry there, which doesn't exist, so the cases that use it expect VFS_ENOENT.
    stdfs::create_symlink("/proc/self/root", f.root / "procroot");
    // Time and names are taken after the setup and before the device starts, so any later
    // difference comes from the device's calls.
    const auto sentinel_time = stdfs::last_write_time(f.base / "sentinel");
    const std::set<std::string> base_names = host_names(f.base);

    std::string climbs;
    // 300 times "../" is 900 characters, 908 with "sentinel", and such a path must still resolve.
    // The other one has 600 times "a/", 1208 characters in all. No "a" exists in the folder, so
    // its expected VFS_ENAMETOOLONG also shows that the length is judged before a missing
    // directory is reported.
    for (int i = 0; i < 300; ++i) climbs += "../";
    std::string too_long;
    for (int i = 0; i < 600; ++i) too_long += "a/";

    // Holds either the content read through the path or the text that error() makes from the
    // expected code.
    struct Case {
      std::string path;
      std::string read;  // what reading the path gives
    };
    const std::string inside = "inside";
    const Case cases[] = {
        {"/../sentinel", inside},
        {"../sentinel", inside},
        {"../../../sentinel", inside},
        {"//..//..//sentinel", inside},
        {"dir/../../sentinel", inside},
        {"/dir/./../.././sentinel", inside},
        {climbs + "sentinel", inside},
        {base + "/sentinel", error(VFS_ENOENT)},  // the host's own path means nothing here
        {"abs", error(VFS_ENOENT)},
        {"up", inside},
        {"upup", inside},
        {"dir/climb", inside},
        {"dotdot/sentinel", inside},
        {"dotdot/dotdot/up", inside},
        {"to_base/sentinel", error(VFS_ENOENT)},
        {"loop1", error(VFS_ELOOP)},
        {"procroot" + base + "/sentinel", error(VFS_ENOENT)},
        {"/proc/self/root" + base + "/sentinel", error(VFS_ENOENT)},
        {too_long + "sentinel", error(VFS_ENAMETOOLONG)},
    };

    Fs fs(f.root.string());
    for (const Case& c : cases) {
      // Cuts the label, since the longest paths here run to about a thousand characters.
      SCOPED_TRACE(c.path.substr(0, 80));
      int32_t fd = fs.fd(c.path, NDK_O_RDONLY);
      uint32_t opened = 0;
      // A negative descriptor doesn't tell the reason, so the failed open is repeated through the
      // call that returns the code.
      std::string got = fd >= 0 ? fs.get(fd, 64) : error(fs.open(c.path, NDK_O_RDONLY, 0, &opened));
      EXPECT_EQ(got, c.read);
      if (fd >= 0) fs.close(fd);
      ndk::stat st = {};
      int32_t r = fs.stat(c.path, &st);
      // stat has to agree with open: it succeeds for exactly those paths that read as "inside" and
      // fails for the missing, looping and overlong ones.
      EXPECT_EQ(r == 0, c.read == inside);
      if (r == 0) {
        // Six is the length of "inside". "SECRET" has six bytes too, so it is the content compared
        // above that tells the two files apart.
        EXPECT_EQ(st.st_size, 6);
      }
    }
    // The folder's ".." is the folder.
    EXPECT_EQ(fs.list("/.."), fs.list("/"));
    // The link's ".." is taken at the root and stays there, so the listing is the root's own.
    EXPECT_EQ(fs.list("dotdot"), fs.list("/"));
    EXPECT_EQ(fs.list("to_base"), (std::vector<std::string>{"<no directory>"}));

    // Every changing call on every path: the outside stays as it was.
    const ndk::timeval times[2] = {{1000, 0}, {2000, 0}};
    // No result is checked in this loop, because one case can remove the file that later cases
    // name: the first already unlinks the inside sentinel. What counts is the state outside
    // afterwards.
    for (const Case& c : cases) {
      uint32_t ignored = 0;
      // Without NDK_O_CREAT only existing files open. Had a path escaped, the truncation alone
      // would empty the outside sentinel, even before the write.
      int32_t fd = fs.fd(c.path, NDK_O_WRONLY | NDK_O_TRUNC | NDK_O_APPEND);
      if (fd >= 0) {
        fs.put(fd, "x");
        fs.ftruncate(fd, 0);
        fs.close(fd);
      }
      // A modification time of 2000 seconds is far from the recorded one, so a call that reached
      // the outside file would show in the time check.
      fs.utimes(c.path, times, &ignored);
      fs.rename(c.path, "/moved");
      fs.rename("/moved", c.path);
      // The suffixes give names that don't exist yet, so the creating calls have something to
      // create. An entry made beside the folder would appear in the listing of the base.
      fs.mkdir(c.path + "_d");
      fs.mkfifo(c.path + "_f");
      fs.fd(c.path + "_c", NDK_O_WRONLY | NDK_O_CREAT, 0644);
      // A case may name a file, a link or a directory, so both kinds of removal are tried on each.
      fs.unlink(c.path);
      fs.rmdir(c.path);
    }
    EXPECT_EQ(file_content(f.base / "sentinel"), "SECRET");
    // The time also catches a rewrite that happened to leave the same bytes.
    EXPECT_EQ(stdfs::last_write_time(f.base / "sentinel"), sentinel_time);
    EXPECT_EQ(host_names(f.base), base_names);
    EXPECT_EQ(host_names(f.base / "outside"), (std::set<std::string>{"o.txt"}));
  }));
}

// One file goes through its whole life inside the child, each step relying on the offset, size or
// name the previous one left. The parent then looks at the recorded open call to check which bytes
// crossed to the device.
TEST(FsDevice, AFileFromCreationToRemoval) {
  ChildResult r = run_in_child([] {
    Folder f;
    Fs fs(f.root.string());
    // The fill value can't be mistaken for descriptor 0, so the check below proves that the call
    // stored its result.
    uint32_t fd = 0xAAAAAAAA;
    ASSERT_EQ(fs.open("/f.txt", NDK_O_RDWR | NDK_O_CREAT, 0640, &fd), 0);
    EXPECT_EQ(fd, 0u);
    EXPECT_EQ(fs.put(0, "hello world"), 11);
    uint32_t position = 0;
    // The write left the offset at 11. Moving to 6 skips "hello ", so a read of up to 100 bytes
    // returns the five that remain.
    EXPECT_EQ(fs.seek(0, 6, VFS_SEEK_SET, &position), 0);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(fs.get(0, 100), "world");
    // The end is at 11, so -5 gives 6. The next seek starts from there, and -6 brings the offset
    // to 0 for the read below.
    EXPECT_EQ(fs.seek(0, -5, VFS_SEEK_END, &position), 0);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(fs.seek(0, -6, VFS_SEEK_CUR, &position), 0);
    EXPECT_EQ(position, 0u);

    // A read fills at most its length: the bytes behind stay.
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    uint32_t n = 0;
    EXPECT_EQ(fs.read(0, buf, 5, &n), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buf, 8), "hello###");

    ndk::stat st = {};
    EXPECT_EQ(fs.fstat(0, &st), 0);
    EXPECT_EQ(st.st_mode, NDK_S_IFREG | 0640);
    EXPECT_EQ(st.st_size, 11);
    EXPECT_EQ(fs.ftruncate(0, 5), 0);
    EXPECT_EQ(fs.sync(0), 0);
    EXPECT_EQ(fs.fadvise(0, 0, 0, VFS_FADV_SEQUENTIAL), 0);
    EXPECT_EQ(fs.fstat(0, &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(fs.close(0), 0);
    EXPECT_EQ(file_content(f.root / "f.txt"), "hello");

    // A relative path starts at the folder's root: "g.txt" and "/g.txt" name the same file.
    EXPECT_EQ(fs.rename("/f.txt", "g.txt"), 0);
    EXPECT_EQ(fs.stat("/f.txt", &st), VFS_ENOENT);
    EXPECT_EQ(fs.stat("/g.txt", &st), 0);
    EXPECT_EQ(fs.mkdir("/d", 0750), 0);
    // A trailing slash is accepted for a directory about to be made. This one also keeps "/d" from
    // being empty for the rmdir check below.
    EXPECT_EQ(fs.mkdir("/d/e/", 0750), 0);
    EXPECT_EQ(fs.stat("/d", &st), 0);
    EXPECT_EQ(st.st_mode, NDK_S_IFDIR | 0750);
    EXPECT_EQ(fs.mkdir("/d", 0750), VFS_EEXIST);
    EXPECT_EQ(fs.rmdir("/d"), VFS_ENOTEMPTY);
    const std::vector<std::string> listing = {".", "..", "d", "g.txt"};
    EXPECT_EQ(fs.list("/", 1), listing);  // one entry per call loses none
    EXPECT_EQ(fs.list("/", 3), listing);
    EXPECT_EQ(fs.list("/", 100), listing);
    EXPECT_EQ(fs.list("/d"), (std::vector<std::string>{".", "..", "e"}));

    stdfs::create_symlink("g.txt", f.root / "link");
    char target[16];
    std::memset(target, '#', sizeof target);
    EXPECT_EQ(fs.readlink("/link", target, 3, &n), 0);  // cut to the length, no terminator
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(target, 4), "g.t#");
    EXPECT_EQ(fs.lstat("/link", &st), 0);
    EXPECT_EQ(st.st_mode & NDK_S_IFMT, NDK_S_IFLNK);
    // stat follows the link and reports the regular file, where lstat above reported the link
    // itself.
    EXPECT_EQ(fs.stat("/link", &st), 0);
    EXPECT_EQ(st.st_mode & NDK_S_IFMT, NDK_S_IFREG);
    EXPECT_EQ(fs.unlink("/link"), 0);  // the link, not its target
    EXPECT_EQ(fs.stat("/g.txt", &st), 0);

    EXPECT_EQ(fs.unlink("/g.txt"), 0);
    // The inner directory goes first, since "/d" can't be removed while it holds "e".
    EXPECT_EQ(fs.rmdir("/d/e"), 0);
    EXPECT_EQ(fs.rmdir("/d"), 0);
    EXPECT_EQ(fs.list("/"), (std::vector<std::string>{".", ".."}));
    EXPECT_TRUE(host_names(f.root).empty());
  });
  // Comes before the look at the calls: they are complete only if the child's body ran to its end.
  expect_returned(r);
  // What crossed for the open: the path with its terminator and fileInfo_t;
  // what came back: the descriptor.
  auto opens = r.calls(VFS_DEVICE_NAME, VFS_FN_FOPEN);
  // Stops here when no open was recorded, as the lines below index the first entry.
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens[0].name, "FOpen");
  EXPECT_EQ(opens[0].shape, 13);
  ASSERT_EQ(opens[0].in.size(), 2u);
  // The explicit length 7 keeps the terminator, six characters plus the zero byte. Without it the
  // string would end before the zero.
  EXPECT_EQ(opens[0].in[0].bytes, std::string("/f.txt\0", 7));
  const uint32_t info[2] = {NDK_O_RDWR | NDK_O_CREAT, 0640};
  // Two 32-bit words, the flags first and then the mode, make the eight bytes compared.
  EXPECT_EQ(opens[0].in[1].bytes, std::string(reinterpret_cast<const char*>(info), 8));
  ASSERT_EQ(opens[0].out.size(), 1u);
  // Descriptor 0 as a 32-bit value is four zero bytes.
  EXPECT_EQ(opens[0].out[0].bytes, std::string("\0\0\0\0", 4));
  EXPECT_EQ(opens[0].result, 0);
}

// The steps build on each other: each expected number follows from the descriptors open at that
// point, so adding or removing an open or a close shifts the later ones, down to the final count.
TEST(FsDevice, DescriptorsAreTheDevicesOwnLowestFreeFirst) {
  expect_returned(run_in_child([] {
    Folder f;
    Fs fs(f.root.string());
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(fs.fd("/dev/null", NDK_O_RDWR), i);
    EXPECT_EQ(fs.close(1), 0);
    EXPECT_EQ(fs.close(1), VFS_EBADF);
    uint32_t n = 0;
    char byte = 0;
    EXPECT_EQ(fs.read(1, &byte, 1, &n), VFS_EBADF);
    // The values lie below the table, at a slot not yet opened, just past the last slot and at the
    // largest int32_t.
    for (int32_t bad : {-1, 3, VFS_MAX_DESCRIPTORS, 0x7FFFFFFF}) {
      EXPECT_EQ(fs.read(bad, &byte, 1, &n), VFS_EBADF) << bad;
      EXPECT_EQ(fs.close(bad), VFS_EBADF) << bad;
    }
    // Slots 0 and 2 are taken and 1 was closed, so the new file gets 1 and not 3.
    EXPECT_EQ(fs.fd("/data", NDK_O_RDWR | NDK_O_CREAT, 0644), 1);

    // dup and dup2 share the open file: one offset for all.
    uint32_t copy = 0, second = 0;
    EXPECT_EQ(fs.dup(1, &copy), 0);
    EXPECT_EQ(copy, 3u);
    EXPECT_EQ(fs.dup2(1, 7, &second), 0);
    EXPECT_EQ(second, 7u);
    EXPECT_EQ(fs.put(1, "abcdef"), 6);
    uint32_t position = 0;
    // Moving by 0 from the current position only reports the offset. The six bytes written through
    // 1 show up through 3.
    EXPECT_EQ(fs.seek(3, 0, VFS_SEEK_CUR, &position), 0);
    EXPECT_EQ(position, 6u);
    // The offset set through 7 governs the read through 1: from 2 it yields "cd" and leaves 4,
    // where descriptor 3 later finds "ef".
    EXPECT_EQ(fs.seek(7, 2, VFS_SEEK_SET, &position), 0);
    EXPECT_EQ(fs.get(1, 2), "cd");
    EXPECT_EQ(fs.close(1), 0);  // the others keep the file open
    EXPECT_EQ(fs.get(3, 10), "ef");
    // With both numbers equal the call succeeds and the file stays open, as the later calls on 3
    // need.
    EXPECT_EQ(fs.dup2(3, 3, &second), 0);
    EXPECT_EQ(second, 3u);
    // dup2 onto an open descriptor replaces it.
    EXPECT_EQ(fs.dup2(0, 7, &second), 0);
    // 7 now refers to the null device, which reports all nine bytes as written.
    EXPECT_EQ(fs.put(7, "swallowed"), 9);
    EXPECT_EQ(fs.dup2(0, VFS_MAX_DESCRIPTORS, &second), VFS_EBADF);
    EXPECT_EQ(fs.dup2(0, -1, &second), VFS_EBADF);
    // Here the source is at fault: 5 is within the table but not open.
    EXPECT_EQ(fs.dup2(5, 6, &second), VFS_EBADF);

    // The close-on-exec mark is the descriptor's own; F_DUPFD takes the lowest from its argument.
    uint32_t result = 0;
    EXPECT_EQ(fs.fcntl_int(3, NDK_F_SETFD, NDK_FD_CLOEXEC, &result), 0);
    EXPECT_EQ(fs.fcntl(3, NDK_F_GETFD, nullptr, &result), 0);
    EXPECT_EQ(result, 1u);
    // 10 is free, so it is taken as it stands. The copy starts without the close-on-exec mark
    // although 3 carries it.
    EXPECT_EQ(fs.fcntl_int(3, NDK_F_DUPFD, 10, &result), 0);
    EXPECT_EQ(result, 10u);
    EXPECT_EQ(fs.fcntl(10, NDK_F_GETFD, nullptr, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(fs.fcntl(3, NDK_F_GETFL, nullptr, &result), 0);
    // Opened with NDK_O_RDWR | NDK_O_CREAT, but the creation flag isn't among the flags reported
    // back.
    EXPECT_EQ(result, static_cast<uint32_t>(NDK_O_RDWR));

    // The table holds VFS_MAX_DESCRIPTORS.
    int opened = 0;
    while (fs.fd("/dev/null", NDK_O_RDONLY) >= 0) ++opened;
    EXPECT_EQ(opened, VFS_MAX_DESCRIPTORS - 5);  // 0, 2, 3, 7 and 10 were open
    uint32_t fd = 0xAAAAAAAA;
    EXPECT_EQ(fs.open("/dev/null", NDK_O_RDONLY, 0, &fd), VFS_EMFILE);
    // A failed open leaves the caller's variable as it was.
    EXPECT_EQ(fd, 0xAAAAAAAAu);
    EXPECT_EQ(fs.dup(0, &copy), VFS_EMFILE);
  }));
}

// The null device must behave alike with and without a folder, so the same checks run twice, each
// time in a fresh child. The calls after them cover what a device without a folder refuses.
TEST(FsDevice, TheNullDeviceIsTheDevicesOwn) {
  for (bool with_folder : {true, false}) {
    SCOPED_TRACE(with_folder ? "with a folder" : "without a folder");
    expect_returned(run_in_child([&] {
      Folder f;
      // Whatever the folder holds under that name.
      stdfs::create_directory(f.root / "dev");
      // If the name were looked up in the folder, the read below would return this text instead of
      // nothing.
      put_file(f.root / "dev" / "null", "not empty");
      Fs fs(with_folder ? f.root.string() : "");
      ASSERT_NE(fs.h, USYSLIB_BAD_HANDLE);
      int32_t fd = fs.fd("/dev/null", NDK_O_RDWR);
      ASSERT_EQ(fd, 0);
      char buf[4] = {'#', '#', '#', '#'};
      uint32_t n = 0xAAAAAAAA;
      // A read succeeds with a count of 0, which means end of file, and leaves the buffer alone.
      EXPECT_EQ(fs.read(fd, buf, 4, &n), 0);
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(std::string(buf, 4), "####");
      std::string big(100000, 'x');
      EXPECT_EQ(fs.put(fd, big), 100000);
      ndk::stat st = {};
      EXPECT_EQ(fs.fstat(fd, &st), 0);
      EXPECT_EQ(st.st_mode, NDK_S_IFCHR | 0666);
      EXPECT_EQ(fs.stat("/dev/null", &st), 0);
      EXPECT_EQ(st.st_mode, NDK_S_IFCHR | 0666);
      uint32_t position = 1;
      // The seek succeeds, yet the reported position is 0 and not the 100 asked for.
      EXPECT_EQ(fs.seek(fd, 100, VFS_SEEK_SET, &position), 0);
      EXPECT_EQ(position, 0u);
      EXPECT_EQ(fs.isatty(fd, &n), 0);
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(fs.ftruncate(fd, 0), VFS_EINVAL);
      EXPECT_EQ(fs.fd("/dev/null", NDK_O_RDONLY | NDK_O_DIRECTORY), -1);
      // The 100000 bytes written above went nowhere near the folder's file.
      EXPECT_EQ(file_content(f.root / "dev" / "null"), "not empty");
      if (!with_folder) {
        // Only the exact name opens: a trailing slash asks for a directory. Without a folder there
        // is nothing else to find, not even "/".
        EXPECT_EQ(fs.fd("/dev/null/", NDK_O_RDONLY), -1);
        EXPECT_EQ(fs.fd("/f", NDK_O_RDWR | NDK_O_CREAT, 0644), -1);
        EXPECT_EQ(fs.mkdir("/d"), VFS_ENOENT);
        EXPECT_EQ(fs.stat("/", &st), VFS_ENOENT);
        EXPECT_EQ(fs.ismount("/", nullptr, &n), VFS_ENOENT);
      }
    }));
  }
}

// One path doesn't exist and the other is a regular file. Both must throw when the device is
// installed, not at a first open.
TEST(FsDevice, AFolderThatCannotBeOpenedIsRefusedAtInstallation) {
  expect_returned(run_in_child([] {
    Folder f;
    put_file(f.base / "file", "");
    for (const stdfs::path& p : {f.base / "missing", f.base / "file"}) {
      EXPECT_THROW(sim::install_fs({p.string()}), std::invalid_argument) << p;
    }
  }));
}

TEST(FsDevice, StatUTimesIsmountAndIoctl) {
  expect_returned(run_in_child([] {
    Folder f;
    put_file(f.root / "f", "0123456789");
    stdfs::create_directory(f.root / "d");
    stdfs::create_symlink("f", f.root / "ln");
    // Taken before the device is made, so it is a lower bound for both the mount time and the
    // "now" of utimes.
    struct timespec before;
    clock_gettime(CLOCK_REALTIME, &before);
    Fs fs(f.root.string());

    uint32_t result = 0xAAAAAAAA;
    const ndk::timeval times[2] = {{1000, 5}, {2000, 999999}};
    EXPECT_EQ(fs.utimes("/ln", times, &result), 0);  // follows the link
    EXPECT_EQ(result, 0u);
    ndk::stat st = {};
    EXPECT_EQ(fs.stat("/f", &st), 0);
    // The set times carry microseconds, up to 999999. The seconds must come back as given, not
    // rounded up to 2001.
    EXPECT_EQ(st.st_atime, 1000u);
    EXPECT_EQ(st.st_mtime, 2000u);
    EXPECT_EQ(fs.utimes("/f", nullptr, &result), 0);  // now
    EXPECT_EQ(fs.stat("/f", &st), 0);
    EXPECT_GE(st.st_mtime, static_cast<uint32_t>(before.tv_sec));

    // A nanosecond value of -1 can't come from a valid time, so the check for at least 0 shows
    // that the field was filled.
    ndk::timespec mounted = {0xAAAAAAAA, -1};
    EXPECT_EQ(fs.ismount("/", &mounted, &result), 0);
    EXPECT_EQ(result, 1u);
    EXPECT_GE(mounted.tv_sec, static_cast<uint32_t>(before.tv_sec));
    EXPECT_GE(mounted.tv_nsec, 0);
    // The path resolves to the root before it is judged, so it counts as the mount point. The time
    // may be left out with a null pointer.
    EXPECT_EQ(fs.ismount("/d/..", nullptr, &result), 0);
    EXPECT_EQ(result, 1u);
    ndk::timespec untouched = {7, 7};
    // An existing directory that isn't the mount point is no failure: the call succeeds, answers 0
    // and doesn't write the time.
    EXPECT_EQ(fs.ismount("/d", &untouched, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(untouched.tv_sec, 7u);
    EXPECT_EQ(fs.ismount("/missing", &untouched, &result), VFS_ENOENT);

    // Bytes available from the offset on; the non-blocking switch.
    int32_t fd = fs.fd("/f", NDK_O_RDONLY);
    uint32_t position = 0, available = 0, written = 0;
    fs.seek(fd, 4, VFS_SEEK_SET, &position);
    // Ten bytes less the offset 4 leaves 6. The count of bytes written back is 4, the size of the
    // answer.
    EXPECT_EQ(fs.ioctl(fd, VFS_IOCTL_NREAD, nullptr, 0, &available, 4, &written, &result), 0);
    EXPECT_EQ(available, 6u);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(result, 0u);
    int32_t on = 1;
    // This request only takes input, so nothing is written back. Its effect shows in the flags
    // that NDK_F_GETFL returns below.
    EXPECT_EQ(fs.ioctl(fd, VFS_IOCTL_NBIO, &on, 4, nullptr, 0, &written, &result), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(fs.fcntl(fd, NDK_F_GETFL, nullptr, &result), 0);
    EXPECT_EQ(result, static_cast<uint32_t>(NDK_O_RDONLY | NDK_O_NONBLOCK));
  }));
}

}  // namespace usys
