// Runs the launcher as a user does and collects what it says.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tools_test {

struct LauncherRun {
  int status;
  std::string output;  // standard output and standard error
};

inline LauncherRun launch(const std::string& arguments) {
  std::string command = std::string(NDK_RUN_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  LauncherRun run{-1, ""};
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace tools_test
