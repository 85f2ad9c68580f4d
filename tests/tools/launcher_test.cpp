// The launcher as a user runs it: its exit statuses and what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>

#include "tools/launch.h"
#include "thunks/ndk_slot_table.h"

namespace {

using tools_test::launch;
using tools_test::LauncherRun;

// Runs the launcher as a separate process and compares its exit status and printed text with what
// a user should see; the last test inspects the application's library with nm instead. For that,
// dynamic_symbols keeps what follows the last space of each nm line, so "T ndk_entry" preceded by
// an address yields ndk_entry, and collects the names in a set.
std::set<std::string> dynamic_symbols(const std::string& library, const char* which) {
  std::string command = std::string("nm -D ") + which + " " + library;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    // On a line holding only a newline the search gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of("\n") + 1);
    names.insert(s.substr(s.rfind(' ') + 1));
  }
  ::pclose(pipe);
  return names;
}

}  // namespace

TEST(Launcher, RunsTheSampleApplicationUntilItsMainThreadEnds) {
  // The time limit turns a hang into a failed status instead of a test that blocks.
  LauncherRun r = launch("--timeout 60 " + std::string(NDK_DEMO_PATH));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("[0] demo: all 3 workers done"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[0] Starting Root loop"), std::string::npos);
}

TEST(Launcher, ReportsWhyARunEndedBadly) {
  struct Case {
    std::string arguments;
    int status;
    std::string line;
  };
  // Status 2 stands for bad arguments, 3 for an application that cannot be loaded or lacks its
  // entry, 4 for a failed start-up and 8 for the time limit. The text is matched as a substring,
  // so a row may give only part of a line.
  const Case cases[] = {
      {"", 2, "ndk-run: no application given"},
      {"--bogus " + std::string(NDK_DEMO_PATH), 2, "ndk-run: unknown option --bogus"},
      {"--heap-start 100 " + std::string(NDK_DEMO_PATH), 2, "--heap-start must be page-aligned"},
      {"/no/such/app.so", 3, "ndk-run: cannot load /no/such/app.so"},
      {"--fs-root /no/such/folder " + std::string(NDK_DEMO_PATH), 2,
       "ndk-run: the file system's folder cannot be opened: /no/such/folder"},
      {NDK_TEST_LIBRARY, 3, "has no entry function ndk_entry"},
      // A heap limit whose reservation wraps: start-up cannot commit the heap.
      {"--heap-size 4294963200 " + std::string(NDK_DEMO_PATH), 4,
       "[0] Failed to allocate local heap\nndk-run: start-up stopped"},
      {"--timeout 1 " + std::string(NDK_FOREVER_PATH), 8, "ndk-run: timed out after 1 s"},
  };
  for (const Case& c : cases) {
    LauncherRun r = launch(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.arguments << "\n" << r.output;
  }
}

TEST(Launcher, HelpListsTheOptions) {
  LauncherRun r = launch("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--env", "--stack-size", "--heap-size", "--log-level", "--process",
                             "--fs-root", "--lib-dir", "--timeout"}) {
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
  }
}

// An application exports its entry function only, and none of the table's
// names reaches the host's C library.
TEST(Launcher, AnApplicationExportsOnlyItsEntryAndImportsNoTableName) {
  // Comparing whole sets makes an extra export fail, and also an empty result from nm.
  EXPECT_EQ(dynamic_symbols(NDK_DEMO_PATH, "--defined-only"), std::set<std::string>{"ndk_entry"});
  std::set<std::string> imported = dynamic_symbols(NDK_DEMO_PATH, "--undefined-only");
  for (const auto& slot : ndk::u2r_slot_names) {
    EXPECT_EQ(imported.count(slot.name), 0u) << slot.name;
  }
  EXPECT_EQ(imported.count("open"), 0u);
  EXPECT_EQ(imported.count("log_printf"), 0u);
}
