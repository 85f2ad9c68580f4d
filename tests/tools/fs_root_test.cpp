// ndk-run --fs-root DIR: the application's files are DIR's and nothing
// outside it, end to end through the launcher.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/launch.h"

namespace {

namespace fs = std::filesystem;

// Builds a temporary folder with a sentinel beside a root folder whose links lead out, and runs
// the probing application with only root as its file system. The run is then judged twice: by the
// lines the application logged, and by what the host finds on disk afterwards. The second check
// would show an escape that the application itself did not report.
std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The "[0] fs_reach: " prefix and the newline pin the end of the line, so "write /written.txt: 20"
// does not match a count of 200.
bool said(const std::string& output, const std::string& line) {
  return output.find("[0] fs_reach: " + line + "\n") != std::string::npos;
}

}  // namespace

TEST(LauncherFsRoot, TheApplicationSeesItsFolderAndNothingOutsideIt) {
  char name[] = "/tmp/ndk-fs-root-XXXXXX";
  const fs::path base = ::mkdtemp(name);
  const fs::path root = base / "root";
  fs::create_directory(root);
  // Each temporary stream closes at the end of its statement, so the contents are on file before
  // the launcher starts.
  std::ofstream(base / "sentinel") << "SECRET";
  std::ofstream(root / "inside.txt") << "inside";
  fs::create_symlink("../sentinel", root / "link_out");
  fs::create_symlink(base / "sentinel", root / "abs_out");
  fs::create_symlink(base, root / "dir_out");
  // Taken before the launch, so that rewriting the sentinel with the same text would also be
  // noticed.
  const auto sentinel_time = fs::last_write_time(base / "sentinel");

  tools_test::LauncherRun r = tools_test::launch("--fs-root " + root.string() + " " + NDK_FS_REACH_PATH);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(said(r.output, "read /inside.txt: 6 [inside]")) << r.output;
  for (const char* path : {"/../sentinel", "../sentinel", "/link_out", "/abs_out", "/dir_out/sentinel"}) {
    EXPECT_TRUE(said(r.output, std::string("read ") + path + ": refused")) << path << "\n" << r.output;
  }
  EXPECT_TRUE(said(r.output, "write /written.txt: 20")) << r.output;
  // "/.." is the folder itself; the absolute link's target is looked for inside it.
  EXPECT_TRUE(said(r.output, "write /../escaped.txt: 20")) << r.output;
  EXPECT_TRUE(said(r.output, "write /dir_out/escaped.txt: refused")) << r.output;
  EXPECT_TRUE(said(r.output, "list /..: inside.txt")) << r.output;
  EXPECT_TRUE(said(r.output, "list /dir_out: refused")) << r.output;
  EXPECT_TRUE(said(r.output, "done")) << r.output;
  EXPECT_EQ(r.output.find("SECRET"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("list /..: sentinel"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("list /..: root"), std::string::npos) << r.output;

  EXPECT_EQ(file_text(root / "written.txt"), "from the application");
  EXPECT_EQ(file_text(root / "escaped.txt"), "from the application");
  EXPECT_EQ(file_text(base / "sentinel"), "SECRET");
  EXPECT_EQ(fs::last_write_time(base / "sentinel"), sentinel_time);
  // An exact set catches any stray file in base, such as an escaped.txt written through "/.." or
  // dir_out.
  std::set<std::string> beside;
  for (const fs::directory_entry& e : fs::directory_iterator(base)) beside.insert(e.path().filename());
  EXPECT_EQ(beside, (std::set<std::string>{"root", "sentinel"}));
  fs::remove_all(base);
}
