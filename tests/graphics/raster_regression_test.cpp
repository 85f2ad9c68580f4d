// Faults mended in the raster operations and the LCD queries.
#include <gtest/gtest.h>

#include <vector>

#include "graphics_test_util.h"

namespace ndk {

using harness::ChildResult;

// The display-id query looks at its result pointer first: a null one answers
// FALSE without a handle, a line or a device call.
TEST(RasterRegression, DisplayIdIntoANullPointerSendsNothing) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, nullptr), FALSE);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::app_lines_with_severity(r).empty());
  EXPECT_TRUE(test::graphics_calls(r).empty());
}

// The transparent copy, which checks nothing else, touches no memory when a
// buffer is null.
TEST(RasterRegression, TransparentCopyOfANullBufferTouchesNothing) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    WORD pixels[16] = {1, 2, 3, 4};
    t->RasterTransparentCopyC16(nullptr, 4, 0, pixels, 4, 0, 4, 4, 0);
    t->RasterTransparentCopyC16(pixels, 4, 0, nullptr, 4, 0, 4, 4, 0);
    t->RasterTransparentCopyC16(nullptr, 4, 0, nullptr, 4, 0, 4, 4, 0);
    EXPECT_EQ(std::vector<WORD>(pixels, pixels + 4), (std::vector<WORD>{1, 2, 3, 4}));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::app_lines_with_severity(r).empty());
}

}  // namespace ndk
