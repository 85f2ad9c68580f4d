// The engine's entry points through the u2r thunk table, as an application
// reaches them. The binding's set-up stands in for EGL's OpenVG back end, in
// the runtime's own 8 KB arena, as an application without allocators has it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "egl/egl_test_util.h"
#include "vg_engine.h"

namespace ndk {

using harness::ChildResult;

// The engine is driven through the thunk table t in a child run by test::run_app, once with no
// context or surface bound and once with a 4x4 surface current. vgInitOvg comes before the first
// table call in both tests. Expectations run inside the lambda, and test::expect_exit then judges
// how the child ended. The drawing test binds its context and surface before touching pixels, and
// unbinds them before destroying either.
TEST(VgTable, WithoutAPairEveryCallDoesNothingButGetStringAnswers) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    vgInitOvg();
    EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
    EXPECT_STREQ(reinterpret_cast<const char*>(t->vgGetString(VG_VENDOR)), "NDK");
    EXPECT_STREQ(reinterpret_cast<const char*>(t->vgGetString(VG_RENDERER)), "VGE software renderer 1.0 - OpenVG 1.1.0");
    EXPECT_STREQ(reinterpret_cast<const char*>(t->vgGetString(VG_VERSION)), "1.1");
    EXPECT_STREQ(reinterpret_cast<const char*>(t->vgGetString(VG_EXTENSIONS)), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(t->vgGetString(static_cast<VGStringID>(0x2304))), "");
    t->vgSeti(VG_BLEND_MODE, 0);
    t->vgClear(0, 0, 1, 1);
    EXPECT_EQ(t->vgCreateImage(VG_A_8, 1, 1, 0), VG_INVALID_HANDLE);
    EXPECT_EQ(t->vgGeti(VG_MAX_IMAGE_WIDTH), 0);
    EXPECT_EQ(t->vgHardwareQuery(VG_IMAGE_FORMAT_QUERY, VG_A_8), VG_HARDWARE_UNACCELERATED);
    t->vgFlush();
    t->vgFinish();
    // Still the same code as at the start: nothing called in between, ignored or answered, changes
    // what is reported while no context is bound.
    EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::app_lines(r), std::vector<std::string>{});  // no placeholder answered
}

TEST(VgTable, AnApplicationClearsWritesAndReadsPixels) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    vgInitOvg();
    VGContext ctx = vgCreateContext();
    VGSurface srf = vgCreateSurface(4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(srf, nullptr);
    vgMakeCurrent(ctx, srf);
    const float red[4] = {1, 0, 0, 1};
    t->vgSetfv(VG_CLEAR_COLOR, 4, red);
    t->vgClear(0, 0, 4, 4);
    uint32_t px[16] = {};
    t->vgReadPixels(px, 16, VG_sARGB_8888, 0, 0, 4, 4);
    for (uint32_t p : px) EXPECT_EQ(p, 0xFFFF0000u);
    const uint32_t green = 0xFF00FF00;
    // Opaque green has the same bits premultiplied or not, so it can be written as _PRE and read
    // back as plain sARGB without a change.
    t->vgWritePixels(&green, 4, VG_sARGB_8888_PRE, 0, 0, 1, 1);
    t->vgReadPixels(px, 16, VG_sARGB_8888, 0, 0, 4, 4);
    EXPECT_EQ(px[0], green);
    EXPECT_EQ(px[1], 0xFFFF0000u);
    EXPECT_EQ(srf->pixels[12], green);  // the bottom-left pixel is in the last row
    VGImage img = t->vgCreateImage(VG_sRGB_565, 2, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    t->vgGetPixels(img, 0, 0, 0, 0, 2, 2);
    uint16_t rgb[4];
    t->vgGetImageSubData(img, rgb, 4, VG_sRGB_565, 0, 0, 2, 2);
    // The image holds the 2x2 corner at the origin. Green alone in 565 sets the six middle bits,
    // 0x07E0; rgb[3] is pixel (1, 1), still red, with the five top bits set.
    EXPECT_EQ(rgb[0], 0x07E0);
    EXPECT_EQ(rgb[3], 0xF800);
    t->vgDestroyImage(img);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    vgMakeCurrent(nullptr, nullptr);
    vgDestroySurface(srf);
    vgDestroyContext(ctx);
  });
  test::expect_exit(r);
}

}  // namespace ndk
