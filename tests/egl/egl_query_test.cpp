// Surface queries and attributes through the table: every row of the query
// table for each surface kind of the front layer and the back end, the
// attribute checks against the configurations, swaps on each kind, the
// texture pair and the window resize, with their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/firmware/graphics/egl_calls.h"
#include "egl_surface_util.h"
#include "egl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::count_lines;
using test::record;
using test::run_graphics;
using test::TestWindow;
using test::vendor;
using test::Vg;

constexpr EGLint UNTOUCHED = 0x7777;     // the query writes nothing
constexpr EGLint REFUSED = 0x7FFF0001;   // EGL_FALSE and EGL_BAD_ATTRIBUTE, nothing written

// The LCD of the tests: 240 x 320 pixels of 150 micrometres.
constexpr EGLint H_RES = 240 * 150 * 1000, V_RES = 320 * 150 * 1000;

struct QueryRow {
  EGLint attribute;
  EGLint front[3];     // pbuffer, pixmap, window of the front layer
  EGLint back_end[3];  // pbuffer, pixmap, window of the back end
};

// The surfaces: front-layer 5 x 3 pbuffer (linear, premultiplied), 4 x 2
// pixmap and 6 x 4 window of configurations 1, 1 and 3; back-end 5 x 3
// pbuffer (linear), 4 x 2 pixmap (premultiplied) and 6 x 4 window of
// configuration 4.
const std::vector<QueryRow> QUERIES = {
    {EGL_CONFIG_ID, {1, 1, 3}, {4, 4, 4}},
    {EGL_HEIGHT, {3, 2, 4}, {3, 2, 4}},
    {EGL_WIDTH, {5, 4, 6}, {5, 4, 6}},
    {EGL_LARGEST_PBUFFER, {0, UNTOUCHED, UNTOUCHED}, {0, UNTOUCHED, UNTOUCHED}},
    {EGL_TEXTURE_FORMAT, {EGL_NO_TEXTURE, UNTOUCHED, UNTOUCHED}, {EGL_NO_TEXTURE, UNTOUCHED, UNTOUCHED}},
    {EGL_TEXTURE_TARGET, {EGL_NO_TEXTURE, UNTOUCHED, UNTOUCHED}, {EGL_NO_TEXTURE, UNTOUCHED, UNTOUCHED}},
    {EGL_MIPMAP_TEXTURE, {0, UNTOUCHED, UNTOUCHED}, {0, UNTOUCHED, UNTOUCHED}},
    {EGL_MIPMAP_LEVEL, {0, UNTOUCHED, UNTOUCHED}, {0, UNTOUCHED, UNTOUCHED}},
    {EGL_RENDER_BUFFER, {EGL_BACK_BUFFER, EGL_SINGLE_BUFFER, EGL_BACK_BUFFER},
     {EGL_SINGLE_BUFFER, EGL_SINGLE_BUFFER, EGL_BACK_BUFFER}},
    {EGL_VG_COLORSPACE, {EGL_VG_COLORSPACE_LINEAR, EGL_VG_COLORSPACE_sRGB, EGL_VG_COLORSPACE_sRGB},
     {EGL_VG_COLORSPACE_LINEAR, EGL_VG_COLORSPACE_sRGB, EGL_VG_COLORSPACE_sRGB}},
    {EGL_VG_ALPHA_FORMAT, {EGL_VG_ALPHA_FORMAT_PRE, EGL_VG_ALPHA_FORMAT_NONPRE, EGL_VG_ALPHA_FORMAT_NONPRE},
     {EGL_VG_ALPHA_FORMAT_NONPRE, EGL_VG_ALPHA_FORMAT_PRE, EGL_VG_ALPHA_FORMAT_NONPRE}},
    {EGL_HORIZONTAL_RESOLUTION, {EGL_UNKNOWN, EGL_UNKNOWN, H_RES}, {EGL_UNKNOWN, EGL_UNKNOWN, H_RES}},
    {EGL_VERTICAL_RESOLUTION, {EGL_UNKNOWN, EGL_UNKNOWN, V_RES}, {EGL_UNKNOWN, EGL_UNKNOWN, V_RES}},
    {EGL_PIXEL_ASPECT_RATIO, {EGL_UNKNOWN, EGL_UNKNOWN, H_RES / V_RES}, {EGL_UNKNOWN, EGL_UNKNOWN, H_RES / V_RES}},
    {EGL_SWAP_BEHAVIOR, {EGL_BUFFER_PRESERVED, EGL_BUFFER_PRESERVED, EGL_BUFFER_PRESERVED},
     {EGL_BUFFER_PRESERVED, EGL_BUFFER_PRESERVED, EGL_BUFFER_PRESERVED}},
    {EGL_MULTISAMPLE_RESOLVE, {EGL_MULTISAMPLE_RESOLVE_DEFAULT, EGL_MULTISAMPLE_RESOLVE_DEFAULT,
                               EGL_MULTISAMPLE_RESOLVE_DEFAULT},
     {REFUSED, REFUSED, REFUSED}},
    // Unlocked: the front layer answers nothing, the back end -1.
    {EGL_BITMAP_POINTER_KHR, {UNTOUCHED, UNTOUCHED, UNTOUCHED}, {-1, -1, -1}},
    {EGL_BITMAP_ORIGIN_KHR, {UNTOUCHED, UNTOUCHED, UNTOUCHED}, {EGL_UPPER_LEFT_KHR, EGL_UPPER_LEFT_KHR,
                                                               EGL_UPPER_LEFT_KHR}},
    {EGL_BITMAP_PIXEL_ALPHA_OFFSET_KHR, {UNTOUCHED, UNTOUCHED, UNTOUCHED}, {24, 24, 24}},
    {EGL_NONE, {UNTOUCHED, UNTOUCHED, UNTOUCHED}, {REFUSED, REFUSED, REFUSED}},
    {0x3000, {UNTOUCHED, UNTOUCHED, UNTOUCHED}, {REFUSED, REFUSED, REFUSED}},
};

// Three surfaces of each kind, their windows and bitmaps alive as long as
// they are.
struct Kinds {
  TestWindow front_window{3, 6, 4};
  TestWindow back_end_window{4, 6, 4};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(4 * 2 * 2);
  BitMap front_bitmap{BMT_16BPP_RGB565, 4, 2, reinterpret_cast<BYTE*>(pixels.data()), 8, 0, {}};
  BitMap back_end_bitmap{BMT_32BPP_ARGB8888_PMA, 4, 2, reinterpret_cast<BYTE*>(pixels.data() + 8), 16, 0, {}};
  EGLSurface front[3];
  EGLSurface back_end[3];

  // With OpenVG bound.
  Kinds(u2r_thunk_table* t, EGLDisplay dpy) {
    const EGLint pbuffer[] = {EGL_WIDTH, 5, EGL_HEIGHT, 3, EGL_VG_COLORSPACE, EGL_VG_COLORSPACE_LINEAR,
                              EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
    const EGLint linear[] = {EGL_WIDTH, 5, EGL_HEIGHT, 3, EGL_VG_COLORSPACE, EGL_VG_COLORSPACE_LINEAR, EGL_NONE};
    const EGLint pre[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
    front[0] = t->eglCreatePbufferSurface(dpy, config(1), pbuffer);
    front[1] = t->eglCreatePixmapSurface(dpy, config(1), &front_bitmap, nullptr);
    front[2] = t->eglCreateWindowSurface(dpy, config(3), front_window.handle(), nullptr);
    back_end[0] = t->eglCreatePbufferSurface(dpy, config(4), linear);
    back_end[1] = t->eglCreatePixmapSurface(dpy, config(4), &back_end_bitmap, pre);
    back_end[2] = t->eglCreateWindowSurface(dpy, config(4), back_end_window.handle(), nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(front[i], EGL_NO_SURFACE) << i;
      EXPECT_NE(back_end[i], EGL_NO_SURFACE) << i;
    }
  }
};

void expect_answer(u2r_thunk_table* t, EGLDisplay dpy, EGLSurface s, EGLint attribute, EGLint want) {
  EGLint value = UNTOUCHED;
  EGLBoolean result = t->eglQuerySurface(dpy, s, attribute, &value);
  EGLint error = t->eglGetError();
  if (want == REFUSED) {
    EXPECT_EQ(result, EGL_FALSE);
    EXPECT_EQ(error, EGL_BAD_ATTRIBUTE);
    EXPECT_EQ(value, UNTOUCHED);
  } else {
    EXPECT_EQ(result, EGL_TRUE);
    EXPECT_EQ(error, EGL_SUCCESS);
    EXPECT_EQ(value, want);
  }
}

TEST(EglQuery, EveryAttributeOfEverySurfaceKind) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    Kinds kinds(t, vg.dpy);
    // The configuration is the front layer's answer: the back end is not asked.
    for (EGLSurface s : kinds.back_end) vendor(s)->configID = 99;
    for (const QueryRow& row : QUERIES) {
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("attribute " + std::to_string(row.attribute) + ", kind " + std::to_string(k));
        expect_answer(t, vg.dpy, kinds.front[k], row.attribute, row.front[k]);
        expect_answer(t, vg.dpy, kinds.back_end[k], row.attribute, row.back_end[k]);
      }
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "NDK eglQuerySurface"), static_cast<int>(3 * QUERIES.size()));
  EXPECT_EQ(count_lines(r, "vendor eglQuerySurface"), static_cast<int>(3 * QUERIES.size()));
  EXPECT_EQ(count_lines(r, "Surface locked = 0, native renderable = 1"), static_cast<int>(2 * QUERIES.size()));
}

TEST(EglQuery, DisplayAndSurfaceRefusals) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_egl(t);
    const EGLint size[] = {EGL_WIDTH, 4, EGL_HEIGHT, 2, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(3), size);
    EGLSurface gone = t->eglCreatePbufferSurface(dpy, config(3), size);
    ASSERT_EQ(t->eglDestroySurface(dpy, gone), EGL_TRUE);
    harness::note("eglQuerySurface : invalid surface 0x" + [&] {
      char text[9];
      std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gone)));
      return std::string(text);
    }());
    EGLint value = UNTOUCHED;
    struct Case {
      EGLDisplay dpy;
      EGLSurface surface;
      EGLint error;
    };
    for (const Case& k : {Case{test::display_of_id(4), s, EGL_BAD_DISPLAY}, Case{dpy, EGL_NO_SURFACE, EGL_BAD_SURFACE},
                          Case{dpy, gone, EGL_BAD_SURFACE}}) {
      EXPECT_REFUSED(t, t->eglQuerySurface(k.dpy, k.surface, EGL_WIDTH, &value), k.error);
    }
    EXPECT_EQ(value, UNTOUCHED);
    // The error is reset before the checks.
    EXPECT_EQ(t->eglBindAPI(0x30A3), EGL_FALSE);
    EXPECT_EQ(t->eglQuerySurface(dpy, s, EGL_WIDTH, &value), EGL_TRUE);
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
    EXPECT_EQ(value, 4);
    ASSERT_EQ(t->eglTerminate(dpy), EGL_TRUE);
    EXPECT_REFUSED(t, t->eglQuerySurface(dpy, s, EGL_WIDTH, &value), EGL_NOT_INITIALIZED);
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "eglQuerySurface : bad display"), 1);
  EXPECT_EQ(count_lines(r, "eglQuerySurface : display not initialized"), 1);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(count_lines(r, r.notes[0]), 1);
}

// Mended: a null value pointer is refused instead of written through, for
// either kind of surface.
TEST(EglRegression, QuerySurfaceWithANullValueIsABadParameter) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    const EGLint size[] = {EGL_WIDTH, 4, EGL_HEIGHT, 2, EGL_NONE};
    for (EGLSurface s : {t->eglCreatePbufferSurface(vg.dpy, config(3), size), vg.pbuffer(4, 2)}) {
      for (EGLint attribute : {EGL_CONFIG_ID, EGL_WIDTH, EGL_NONE}) {
        EXPECT_REFUSED(t, t->eglQuerySurface(vg.dpy, s, attribute, nullptr), EGL_BAD_PARAMETER);
      }
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "eglQuerySurface : value is NULL"), 6);
}

// The front layer stores nothing: it checks the value against the surface's
// configuration, none of which preserves its buffer on a swap or resolves
// multisamples with a box filter. The back end refuses every attribute.
TEST(EglAttrib, FrontLayerSurfacesCheckTheirConfigurationAndStoreNothing) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLDisplay dpy = vg.dpy;
    TestWindow window(6, 6, 4);
    const EGLint size[] = {EGL_WIDTH, 5, EGL_HEIGHT, 3, EGL_NONE};
    EGLSurface native = t->eglCreatePbufferSurface(dpy, config(1), size);  // not OpenGL ES
    EGLSurface gles = t->eglCreateWindowSurface(dpy, config(5), window.handle(), nullptr);
    EGLSurface back_end = vg.pbuffer(5, 3);
    struct Case {
      EGLint attribute, value;
      EGLint native, gles;  // the error for each; EGL_SUCCESS: EGL_TRUE
    };
    const Case cases[] = {
        {EGL_MIPMAP_LEVEL, 1, EGL_BAD_PARAMETER, EGL_SUCCESS},
        {EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED, EGL_BAD_MATCH, EGL_BAD_MATCH},
        {EGL_SWAP_BEHAVIOR, EGL_BUFFER_DESTROYED, EGL_SUCCESS, EGL_SUCCESS},
        {EGL_SWAP_BEHAVIOR, 0x3000, EGL_BAD_ATTRIBUTE, EGL_BAD_ATTRIBUTE},
        {EGL_MULTISAMPLE_RESOLVE, EGL_MULTISAMPLE_RESOLVE_BOX, EGL_BAD_MATCH, EGL_BAD_MATCH},
        {EGL_MULTISAMPLE_RESOLVE, 12345, EGL_BAD_MATCH, EGL_BAD_MATCH},
        {EGL_WIDTH, 99, EGL_SUCCESS, EGL_SUCCESS},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(k.attribute) + " " + std::to_string(k.value));
      EXPECT_EQ(t->eglSurfaceAttrib(dpy, native, k.attribute, k.value), k.native == EGL_SUCCESS);
      EXPECT_EQ(t->eglGetError(), k.native);
      EXPECT_EQ(t->eglSurfaceAttrib(dpy, gles, k.attribute, k.value), k.gles == EGL_SUCCESS);
      EXPECT_EQ(t->eglGetError(), k.gles);
      EXPECT_REFUSED(t, t->eglSurfaceAttrib(dpy, back_end, k.attribute, k.value), EGL_BAD_PARAMETER);
    }
    EXPECT_EQ(record(native)->width, 5);
    EXPECT_REFUSED(t, t->eglSurfaceAttrib(dpy, EGL_NO_SURFACE, EGL_WIDTH, 1), EGL_BAD_SURFACE);
    EXPECT_REFUSED(t, t->eglSurfaceAttrib(test::display_of_id(1), native, EGL_WIDTH, 1), EGL_BAD_DISPLAY);
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "NDK eglSurfaceAttrib"), 14);
  EXPECT_EQ(count_lines(r, "vendor eglSurfaceAttrib"), 7);
  EXPECT_EQ(count_lines(r, "eglSurfaceAttrib : bad display"), 1);
}

// A swap is never done: EGL_FALSE for every kind, a line for windows, and the
// error as it was, also on a display that is no longer initialised.
TEST(EglSwap, NoSurfaceKindIsSwapped) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    Kinds kinds(t, vg.dpy);
    EGLSurface gone = vg.pbuffer(2, 2);
    ASSERT_EQ(t->eglDestroySurface(vg.dpy, gone), EGL_TRUE);
    for (bool initialised : {true, false}) {
      for (int k = 0; k < 3; ++k) {
        for (EGLSurface s : {kinds.front[k], kinds.back_end[k]}) {
          EXPECT_EQ(t->eglBindAPI(0x30A3), EGL_FALSE);  // an error to keep
          EXPECT_REFUSED(t, t->eglSwapBuffers(vg.dpy, s), EGL_BAD_PARAMETER);
        }
      }
      if (initialised) {
        ASSERT_EQ(t->eglTerminate(vg.dpy), EGL_TRUE);
      }
    }
    EXPECT_REFUSED(t, t->eglSwapBuffers(vg.dpy, EGL_NO_SURFACE), EGL_BAD_SURFACE);
    EXPECT_REFUSED(t, t->eglSwapBuffers(test::display_of_id(1), kinds.front[0]), EGL_BAD_DISPLAY);
    EXPECT_REFUSED(t, t->eglSwapBuffers(vg.dpy, gone), EGL_BAD_SURFACE);
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "eglSwapBuffers is not supported in usermode."), 4);
  EXPECT_EQ(count_lines(r, "eglSwapBuffers: no surface"), 1);
  EXPECT_EQ(count_lines(r, "eglSwapBuffers : bad display"), 1);
}

// The texture pair is the back end's, which binds no surface; the window
// resize is not offered.
TEST(EglTexImage, TheBackEndRefusesEverySurfaceAndResizeIsABadMatch) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    const EGLint size[] = {EGL_WIDTH, 5, EGL_HEIGHT, 3, EGL_NONE};
    EGLSurface front = t->eglCreatePbufferSurface(vg.dpy, config(3), size);
    EGLSurface back_end = vg.pbuffer(5, 3);
    for (auto call : {t->eglBindTexImage, t->eglReleaseTexImage}) {
      for (EGLSurface s : {front, back_end}) {
        EXPECT_REFUSED(t, call(vg.dpy, s, EGL_BACK_BUFFER), EGL_BAD_SURFACE);
      }
      EXPECT_REFUSED(t, call(vg.dpy, EGL_NO_SURFACE, EGL_BACK_BUFFER), EGL_BAD_SURFACE);
      EXPECT_REFUSED(t, call(test::display_of_id(1), front, EGL_BACK_BUFFER), EGL_BAD_DISPLAY);
    }
    EXPECT_REFUSED(t, eglResizeWindowSurfaceNdk(vg.dpy, front, 10), EGL_BAD_MATCH);
    ASSERT_EQ(t->eglTerminate(vg.dpy), EGL_TRUE);
    for (auto call : {t->eglBindTexImage, t->eglReleaseTexImage}) {
      EXPECT_REFUSED(t, call(vg.dpy, front, EGL_BACK_BUFFER), EGL_NOT_INITIALIZED);
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "Vndr eglBindTexImage"), 2);
  EXPECT_EQ(count_lines(r, "Vndr eglReleaseTexImage"), 2);
  for (const char* call : {"eglBindTexImage", "eglReleaseTexImage"}) {
    EXPECT_EQ(count_lines(r, std::string(call) + " : bad display"), 1);
    EXPECT_EQ(count_lines(r, std::string(call) + " : display not initialized"), 1);
  }
  EXPECT_EQ(count_lines(r, "not defined NDK_WINDOW_MANAGER, can not call eglResizeWindowSurfaceNDK"), 1);
}

}  // namespace
}  // namespace ndk
