// The simulated file-system device "/dev/fs0" over a confined host folder.
//
// Every path that the application passes resolves inside the folder: absolute
// paths start at the folder, ".." stops at it and symbolic links are followed
// as if the folder were the file system's root. "/dev/null" is the device's
// own. Descriptors are the device's, numbered from 0; host descriptors never
// reach the application.
#pragma once

#include <string>

namespace sim {

struct FsConfig {
  // The host folder that holds the application's files (the launcher's
  // --fs-root). Empty: the device has no files and only "/dev/null" opens.
  std::string root;
};

// Registers "/dev/fs0", replacing a device of that name, with a fresh
// descriptor table. Throws std::invalid_argument for a folder that cannot be
// opened.
void install_fs(const FsConfig& config = {});

// Calls of the device that are waiting now (a FIFO read or write, a poll with a
// time-out, a lock wait, a write-only FIFO open): for hand-shakes in tests.
int fs_waiting_calls();

}  // namespace sim
