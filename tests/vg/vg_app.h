// Test helper: an application run through the u2r thunk table with an engine
// context and surface current, made by the binding as EGL's OpenVG back end
// would (on the host's heap), with an alpha mask when asked; the run must end
// normally with no log line.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "egl/egl_test_util.h"
#include "vg_engine.h"

namespace ndk::test {

inline void run_app_with_pair(int width, int height, const std::function<void(u2r_thunk_table*, VGSurface)>& app,
                              bool mask = false) {
  harness::ChildResult r = run_app([&](u2r_thunk_table* t) {
    install_engine_heap();
    vgInitOvg();
    VGContext ctx = vgCreateContext();
    VGSurface srf = vgCreateSurface(width, height, EGL_VG_COLORSPACE_sRGB, mask ? VG_TRUE : VG_FALSE);
    ASSERT_EQ(vgMakeCurrent(ctx, srf), EGL_TRUE);
    app(t, srf);
    vgMakeCurrent(nullptr, nullptr);
    vgDestroySurface(srf);
    vgDestroyContext(ctx);
  });
  expect_exit(r);
  EXPECT_EQ(app_lines(r), std::vector<std::string>{});
}

}  // namespace ndk::test
