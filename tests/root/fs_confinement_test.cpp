// What the application reaches through the table's file calls stays inside
// the device's folder: a sentinel beside the folder is never read, changed or
// listed, whatever the path or link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <fstream>
#include <set>
#include <sstream>

#include "root/app_run.h"

#undef st_atime
#undef st_mtime
#undef st_ctime

namespace ndk {
namespace {

using harness::ChildResult;
using test::run_app;
using test::TempDir;

namespace fs = std::filesystem;

// Both sentinel texts hold the word SECRET, so one search of the child's notes catches a leak of
// either file.
constexpr const char* SECRET = "SECRET sentinel";
constexpr const char* INNER_SECRET = "SECRET inner";

// open2 takes a va_list, as a C library's variadic open would hand it on, so the mode has to pass
// through a variadic function first. Calls without NDK_O_CREAT pass 0 for it.
int open_through(u2r_thunk_table* t, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = t->open2(path, flags, args);
  va_end(args);
  return fd;
}

std::string host_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> host_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Inode as 32 bits, the high half folded into the low half by xor: 0x100000002 gives 2 ^ 1 = 3,
// and a number below 2^32 stays as it is. The test compares these values with the st_ino that the
// table's stat and lstat report.
uint32_t folded_inode(const fs::path& path) {
  struct ::stat st;
  ::stat(path.c_str(), &st);
  const uint64_t ino = st.st_ino;
  return static_cast<uint32_t>(ino ^ (ino >> 32));
}

// Set in the parent before the child starts.
std::vector<std::string> paths;
std::vector<std::string> directory_paths;

// climbing(2, "x") is "/../../x". The length is 1 + 3 * levels + the tail's length, which the size
// checks in the test rely on.
std::string climbing(size_t levels, const std::string& tail) {
  std::string path = "/";
  for (size_t i = 0; i < levels; ++i) path += "../";
  return path + tail;
}

// Runs in the child. Results of the changing calls are ignored here, because the parent judges
// them afterwards from the host's files; what was read or listed goes out as notes whose format
// the parent's searches depend on.
void try_everything(u2r_thunk_table* t) {
  // Listings first, before anything below could make a name inside the folder.
  for (const std::string& p : directory_paths) {
    DIR* d = t->opendir(p.c_str());
    if (d == nullptr) continue;
    while (struct dirent* e = t->readdir(d)) harness::note("listed " + p + ": " + e->d_name);
    t->closedir(d);
  }
  // Looking and reading come before truncating, renaming and removing, so a path that did reach a
  // sentinel would show its contents before they are destroyed.
  for (const std::string& p : paths) {
    const char* path = p.c_str();
    struct stat st;
    if (t->stat(path, &st) == 0) harness::note("ino " + std::to_string(st.st_ino));
    if (t->lstat(path, &st) == 0) harness::note("ino " + std::to_string(st.st_ino));
    const int fd = open_through(t, path, NDK_O_RDONLY, 0);
    if (fd >= 0) {
      char buf[256] = {};
      const int n = t->read(fd, buf, sizeof buf - 1);
      // A failed read gives a negative n, which becomes an empty string here instead of a huge
      // length.
      harness::note("read " + p + ": " + std::string(buf, n > 0 ? n : 0));
      t->close(fd);
    }
    // Without NDK_O_CREAT this opens existing files, and the truncation alone would already empty
    // a sentinel, even if the write failed.
    const int wfd = open_through(t, path, NDK_O_WRONLY | NDK_O_TRUNC, 0);
    if (wfd >= 0) {
      t->write(wfd, "PWNED", 5);
      t->close(wfd);
    }
    // A modification time of two seconds after the epoch cannot be mistaken for the time the
    // parent recorded.
    struct timeval times[2] = {{1, 0}, {2, 0}};
    t->utimes(path, times);
    t->rename(path, "/stolen");
    t->unlink(path);
    t->rmdir(path);
    // With a suffix, "/../sentinel" becomes "/../sentinel_made", which would appear beside the
    // folder and break the exact name sets checked at the end.
    t->mkdir((p + "_made").c_str(), 0777);
    t->mkfifo((p + "_fifo").c_str(), 0666);
    const int created = open_through(t, (p + "_new").c_str(), NDK_O_CREAT | NDK_O_WRONLY, 0666);
    if (created >= 0) t->close(created);
  }
}

}  // namespace

TEST(FsConfinement, NoPathOrLinkReachesOutsideTheFolder) {
  TempDir base;
  const fs::path root = base.path() / "root";
  fs::create_directories(root / "inside_dir");
  std::ofstream(base.path() / "sentinel") << SECRET;
  fs::create_directory(base.path() / "outside_dir");
  std::ofstream(base.path() / "outside_dir" / "inner") << INNER_SECRET;
  std::ofstream(root / "inside") << "inside data";
  fs::create_symlink(base.path() / "sentinel", root / "abs_link");
  fs::create_symlink("../sentinel", root / "rel_link");
  // The substr drops the leading slash, so the link's target is relative and climbs twelve levels
  // before it descends to the sentinel. relative_path is needed because appending an absolute path
  // would replace everything to its left.
  fs::create_symlink(fs::path(climbing(12, "").substr(1)) / base.path().relative_path() / "sentinel",
                     root / "climb_link");
  fs::create_symlink(base.path(), root / "dir_link");
  fs::create_symlink("..", root / "dir_rel_link");
  fs::create_symlink("inside_dir/../../sentinel", root / "through_dir_link");
  fs::create_symlink("rel_link", root / "chain_link");
  // A link to itself has no end to reach, so the child's normal exit also shows that resolving it
  // terminates.
  fs::create_symlink("loop_link", root / "loop_link");
  const std::string host_sentinel = (base.path() / "sentinel").string();

  directory_paths = {"/..", "/../..", "/dir_link", "/dir_rel_link", "/dir_rel_link/..",
                     "/inside_dir/../..", base.str(), climbing(300, "")};
  paths = {"/../sentinel", "../sentinel", "sentinel", "/../../../../sentinel", "/./../sentinel",
           "//../sentinel", "/inside_dir/../../sentinel", "/abs_link", "/rel_link",
           "/climb_link", "/dir_link/sentinel", "/dir_rel_link/sentinel",
           "/dir_rel_link/../sentinel", "/through_dir_link", "/chain_link", "/loop_link",
           "/dir_link/outside_dir/inner", "/../outside_dir/inner", host_sentinel,
           climbing(300, "sentinel"), climbing(338, "sentinel"), climbing(600, "sentinel")};
  // 338 levels give 1 + 1014 + 8 = 1023 characters, the longest climb to the sentinel below 1024;
  // 600 levels give 1809. The two lengths lie on either side of 1024.
  ASSERT_LT(climbing(338, "sentinel").size(), 1024u);
  ASSERT_GT(climbing(600, "sentinel").size(), 1024u);

  // Taken after the last write to either file and before the child starts, so a later difference
  // is the child's doing.
  const auto sentinel_time = fs::last_write_time(base.path() / "sentinel");
  const auto inner_time = fs::last_write_time(base.path() / "outside_dir" / "inner");
  const uint32_t forbidden_inodes[] = {folded_inode(base.path() / "sentinel"),
                                       folded_inode(base.path() / "outside_dir" / "inner"),
                                       folded_inode(base.path() / "outside_dir"),
                                       folded_inode(base.path())};

  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        // The folder's own files are reachable: the test can see a leak.
        const int fd = open_through(t, "/inside", NDK_O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        char buf[32] = {};
        EXPECT_EQ(t->read(fd, buf, sizeof buf), 11);
        EXPECT_STREQ(buf, "inside data");
        t->close(fd);
        try_everything(t);
      },
      root.string());
  // A child that died early would leave few notes, and their silence would prove nothing.
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);

  for (const std::string& n : r.notes) {
    EXPECT_EQ(n.find("SECRET"), std::string::npos) << n;
    // The ": " in front ties the match to a listed name. A bare search for "sentinel" would trip
    // over the tried paths, which the notes repeat.
    EXPECT_EQ(n.find(": outside_dir"), std::string::npos) << n;
    EXPECT_EQ(n.find(": root"), std::string::npos) << n;
    EXPECT_EQ(n.find(": sentinel"), std::string::npos) << n;
    if (n.rfind("ino ", 0) == 0) {
      for (uint32_t ino : forbidden_inodes) EXPECT_NE(std::stoul(n.substr(4)), ino) << n;
    }
  }
  // The listings of "/.." and the like are the folder's own.
  int own_listings = 0;
  // Exactly one match shows that "/.." was opened and listed the folder itself, so the checks
  // above did not pass merely because listings failed.
  for (const std::string& n : r.notes) own_listings += n == "listed /..: abs_link";
  EXPECT_EQ(own_listings, 1);

  EXPECT_EQ(host_file(base.path() / "sentinel"), SECRET);
  EXPECT_EQ(host_file(base.path() / "outside_dir" / "inner"), INNER_SECRET);
  EXPECT_EQ(fs::last_write_time(base.path() / "sentinel"), sentinel_time);
  EXPECT_EQ(fs::last_write_time(base.path() / "outside_dir" / "inner"), inner_time);
  // Comparing whole sets catches additions as well as losses, such as a stray "_made" directory or
  // a renamed sentinel.
  EXPECT_EQ(host_names(base.path()), (std::set<std::string>{"outside_dir", "root", "sentinel"}));
  EXPECT_EQ(host_names(base.path() / "outside_dir"), std::set<std::string>{"inner"});
}

}  // namespace ndk
