// The test runner: GoogleTest, with a child's failures forwarded to its parent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness/child.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  harness::install_failure_forwarding();
  // Tests read back the modes of the files they make: those must not depend
  // on the mask that the runner was started with.
  ::umask(022);
  return RUN_ALL_TESTS();
}
