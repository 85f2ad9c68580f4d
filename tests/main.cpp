// The test runner: GoogleTest, with a child's failures forwarded to its parent.
#include <gtest/gtest.h>

#include "harness/child.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  harness::install_failure_forwarding();
  return RUN_ALL_TESTS();
}
