// Running out of memory: the engine's one retry after freeing what it caches,
// VG_OUT_OF_MEMORY_ERROR after a second failure, and nothing lost on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "egl/egl_test_util.h"
#include "vg_engine.h"

namespace ndk {

using harness::ChildResult;
using test::Engine;
using test::engine_heap;
using test::with_engine;

TEST(VgMemory, AFailedAllocationIsRetriedOnceAfterTheRecovery) {
  ChildResult r = test::run_traced([](u2r_thunk_table*) {
    test::install_engine_heap();
    vgInitOvg();
    VGContext ctx = vgCreateContext();
    VGSurface srf = vgCreateSurface(4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgMakeCurrent(ctx, srf);
    logVerbosityLevel = 1;
    engine_heap.refuse(1, 1);  // the image record, once
    VGImage once = vgCreateImage(VG_A_8, 4, 4, 0);
    EXPECT_NE(once, VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    engine_heap.refuse(1, 2);  // the record and its retry
    EXPECT_EQ(vgCreateImage(VG_A_8, 4, 4, 0), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    logVerbosityLevel = 0;
    vgDestroyImage(once);
    vgMakeCurrent(nullptr, nullptr);
    vgDestroySurface(srf);
    vgDestroyContext(ctx);
    EXPECT_EQ(engine_heap.live.load(), 0);
  });
  test::expect_exit(r);
  std::vector<std::string> lines = test::own_texts(r);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "vgCreateImage (vgeImageInit fail, now try to recover memory)"), 2)
      << ::testing::PrintToString(lines);
}

// The scissor region's arrays grow through the same retry: one trace, then
// VG_OUT_OF_MEMORY_ERROR with nothing drawn; the next draw builds the region.
TEST(VgMemory, TheScissorRegionGrowsThroughTheRetry) {
  ChildResult r = test::run_traced([](u2r_thunk_table*) {
    test::install_engine_heap();
    vgInitOvg();
    VGContext ctx = vgCreateContext();
    VGSurface srf = vgCreateSurface(4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgMakeCurrent(ctx, srf);
    const VGint rects[8] = {0, 0, 2, 2, 1, 1, 2, 2};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    vgSeti(VG_SCISSORING, VG_TRUE);
    const VGfloat white[4] = {1, 1, 1, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, white);
    logVerbosityLevel = 1;
    engine_heap.refuse(1, 2);  // the region's first array and its retry
    vgClear(0, 0, 4, 4);
    logVerbosityLevel = 0;
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    auto bottom_left = [srf] { return srf->pixels[3 * 4]; };
    EXPECT_EQ(bottom_left(), 0u);
    vgClear(0, 0, 4, 4);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(bottom_left(), 0xFFFFFFFFu);
    EXPECT_EQ(srf->pixels[3 * 4 + 3], 0u);  // outside both rectangles
    vgMakeCurrent(nullptr, nullptr);
    vgDestroySurface(srf);
    vgDestroyContext(ctx);
    EXPECT_EQ(engine_heap.live.load(), 0);
  });
  test::expect_exit(r);
  std::vector<std::string> lines = test::own_texts(r);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "vgClear (vgeGrowArrayReserve fail, now try to recover memory)"), 1)
      << ::testing::PrintToString(lines);
}

// Every allocation of a sequence of calls refused in turn (twice in a row, so
// that the retry fails too): each call either works or reports
// VG_OUT_OF_MEMORY_ERROR, nothing crashes and no block is left over.
TEST(VgMemory, EveryAllocationCanFailWithoutHarm) {
  for (int n = 1; n <= 12; ++n) {
    with_engine([n](Engine&) {
      engine_heap.refuse(n, 2);
      std::vector<VGErrorCode> errors;
      VGImage a = vgCreateImage(VG_sRGBA_8888, 8, 8, 0);
      errors.push_back(vgGetError());
      VGImage b = a != VG_INVALID_HANDLE ? vgChildImage(a, 1, 1, 2, 2) : VG_INVALID_HANDLE;
      errors.push_back(vgGetError());
      const VGint rects[8] = {0, 0, 2, 2, 1, 1, 2, 2};
      vgSetiv(VG_SCISSOR_RECTS, 8, rects);
      errors.push_back(vgGetError());
      vgSeti(VG_SCISSORING, VG_TRUE);
      vgClear(0, 0, 4, 4);
      errors.push_back(vgGetError());
      const float dashes[3] = {1, 2, 3};
      vgSetfv(VG_STROKE_DASH_PATTERN, 3, dashes);
      errors.push_back(vgGetError());
      vgCopyPixels(1, 0, 0, 0, 3, 3);
      errors.push_back(vgGetError());
      for (VGErrorCode e : errors) EXPECT_TRUE(e == VG_NO_ERROR || e == VG_OUT_OF_MEMORY_ERROR) << n << ": " << e;
      if (b != VG_INVALID_HANDLE) vgDestroyImage(b);
      if (a != VG_INVALID_HANDLE) vgDestroyImage(a);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    });
  }
}

// The binding's creators give null when memory runs out, after freeing what
// they had made.
TEST(VgMemory, TheBindingsCreatorsGiveNullAndFreeWhatTheyMade) {
  test::with_binding([] {
    for (int n = 1; n <= 3; ++n) {
      engine_heap.refuse(n, 1);
      VGSurface s = vgCreateSurface(4, 4, EGL_VG_COLORSPACE_sRGB, VG_TRUE);
      EXPECT_EQ(s, nullptr) << n;  // record, pixels, mask
      EXPECT_EQ(engine_heap.live.load(), 0) << n;
    }
    engine_heap.refuse(1, 1);
    EXPECT_EQ(vgCreateContext(), nullptr);
    EXPECT_EQ(engine_heap.live.load(), 0);
  });
}

}  // namespace ndk
