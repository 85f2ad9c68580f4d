// EGL surfaces through the table: which kind each creation yields for each
// configuration and API, front-layer back buffers and pixmaps, the pbuffer
// attributes and their limits, window surfaces over the window table, and
// destruction with stale handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/firmware/graphics/egl_surface.h"
#include "egl_surface_util.h"
#include "egl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::heap_a;
using test::own_texts;
using test::run_graphics;

using test::record;
using test::TestWindow;

// FRONT and BACK_END share the outcome field with EGL error codes. EGL's codes begin at 0x3000, so
// the small values 1 and 2 cannot be mistaken for one.
constexpr EGLint FRONT = 1;     // a front-layer surface
constexpr EGLint BACK_END = 2;  // a record over a surface of the OpenVG back end

// The values index CREATION_NAMES, so a new kind needs its name at the same position there and a
// case in the switch of the table test.
enum Creation { WINDOW, PBUFFER, PIXMAP, CLIENT_BUFFER };
const char* const CREATION_NAMES[] = {"window", "pbuffer", "pixmap", "client buffer"};
// The order is that of the columns in CreationCase::outcome: APIS[a] is bound when outcome[a] is
// checked.
constexpr EGLenum APIS[] = {EGL_BITMAP_API_NDK, EGL_OPENVG_API, EGL_OPENGL_ES_API};

// One row of the table: a 1-based configuration id, a creation call, and what that call must yield
// under the three APIs.
struct CreationCase {
  int config;
  Creation creation;
  // Holds either FRONT or BACK_END for a creation that succeeds, or the EGL error that eglGetError
  // must report for one that is refused.
  EGLint outcome[3];  // under the bitmap, OpenVG and OpenGL ES APIs
};

// Configurations: 1 native 16-bit, 2 OpenVG 16-bit, 3 native 32-bit (no
// pixmaps), 4 OpenVG 32-bit, 5 to 8 OpenGL ES (no pixmaps), 9 and 10 OpenVG
// luminance of 16 and 12 bits (no pixmaps).
const std::vector<CreationCase> CREATIONS = {
    {1, WINDOW, {FRONT, FRONT, FRONT}},
    {2, WINDOW, {BACK_END, BACK_END, BACK_END}},
    {3, WINDOW, {FRONT, FRONT, FRONT}},
    {4, WINDOW, {BACK_END, BACK_END, BACK_END}},
    {5, WINDOW, {FRONT, FRONT, FRONT}},
    {8, WINDOW, {FRONT, FRONT, FRONT}},
    {9, WINDOW, {BACK_END, BACK_END, BACK_END}},
    {10, WINDOW, {BACK_END, BACK_END, BACK_END}},
    // 16 bits under the bitmap API would be the LCD's front buffer.
    {1, PBUFFER, {EGL_BAD_MATCH, FRONT, FRONT}},
    {2, PBUFFER, {EGL_BAD_MATCH, BACK_END, BACK_END}},
    {3, PBUFFER, {FRONT, FRONT, FRONT}},
    {4, PBUFFER, {FRONT, BACK_END, BACK_END}},
    {5, PBUFFER, {EGL_BAD_MATCH, FRONT, FRONT}},
    {6, PBUFFER, {FRONT, FRONT, FRONT}},
    {7, PBUFFER, {EGL_BAD_MATCH, FRONT, FRONT}},
    {8, PBUFFER, {FRONT, FRONT, FRONT}},
    {9, PBUFFER, {EGL_BAD_MATCH, BACK_END, BACK_END}},
    {10, PBUFFER, {FRONT, BACK_END, BACK_END}},
    {1, PIXMAP, {FRONT, FRONT, FRONT}},
    // The engine draws only 32-bit premultiplied pixmaps.
    {2, PIXMAP, {EGL_BAD_PARAMETER, EGL_BAD_PARAMETER, EGL_BAD_PARAMETER}},
    {3, PIXMAP, {EGL_BAD_MATCH, EGL_BAD_MATCH, EGL_BAD_MATCH}},
    {4, PIXMAP, {BACK_END, BACK_END, BACK_END}},
    {6, PIXMAP, {EGL_BAD_MATCH, EGL_BAD_MATCH, EGL_BAD_MATCH}},
    {9, PIXMAP, {EGL_BAD_MATCH, EGL_BAD_MATCH, EGL_BAD_MATCH}},
    {1, CLIENT_BUFFER, {EGL_BAD_MATCH, EGL_BAD_MATCH, EGL_BAD_MATCH}},
    // Handle 1 is no image of a current engine context.
    {2, CLIENT_BUFFER, {EGL_BAD_PARAMETER, EGL_BAD_PARAMETER, EGL_BAD_PARAMETER}},
    {7, CLIENT_BUFFER, {EGL_BAD_MATCH, EGL_BAD_MATCH, EGL_BAD_MATCH}},
    {10, CLIENT_BUFFER, {EGL_BAD_PARAMETER, EGL_BAD_PARAMETER, EGL_BAD_PARAMETER}},
};

// Runs every row under the three APIs against one shared window and one shared pixel buffer.
// Surfaces that come into being are destroyed within their own pass, so a pass starts with the
// window unbound and the heap at its baseline.
TEST(EglSurface, EachCreationYieldsTheKindOrErrorOfTheTable) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    // Taken after start-up, so that the blocks EGL itself keeps do not count as leaks in the
    // comparison at the end.
    int baseline = heap_a.live;
    TestWindow window(5);
    // 64 x 8 pixels of four bytes, 2048 bytes, which also covers the 16-bit case with its 1024
    // bytes.
    std::vector<uint32_t> pixels(64 * 8);
    for (const CreationCase& c : CREATIONS) {
      for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(std::string(CREATION_NAMES[c.creation]) + " config " + std::to_string(c.config) + " api " +
                     std::to_string(a));
        ASSERT_EQ(t->eglBindAPI(APIS[a]), EGL_TRUE);
        // Ids count from 1 and the descriptor array from 0. The division drops a remainder: 32
        // bits give 4, 16 bits give 2 and 12 bits give 1.
        EGLint bytes = eglConfigDescriptors[c.config - 1].value(EGL_BUFFER_SIZE) / 8;
        // The stride follows the configuration, 256 bytes for 32 bits and 128 for 16, so a pixmap
        // refusal in the table does not come from a mismatch in pixel size.
        BitMap bitmap{static_cast<BitMapType>(bytes == 4 ? BMT_32BPP_ARGB8888 : BMT_16BPP_RGB565), 64, 8,
                      reinterpret_cast<BYTE*>(pixels.data()), static_cast<WORD>(64 * bytes), 0, {}};
        const EGLint small[] = {EGL_WIDTH, 16, EGL_HEIGHT, 8, EGL_NONE};
        // Without the premultiplied format the engine would refuse the 32-bit pixmap of
        // configuration 4 too, and the table expects that one to succeed.
        const EGLint premultiplied[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
        EGLSurface s = EGL_NO_SURFACE;
        switch (c.creation) {
          case WINDOW: s = t->eglCreateWindowSurface(dpy, config(c.config), window.handle(), nullptr); break;
          case PBUFFER: s = t->eglCreatePbufferSurface(dpy, config(c.config), small); break;
          case PIXMAP: s = t->eglCreatePixmapSurface(dpy, config(c.config), &bitmap, premultiplied); break;
          case CLIENT_BUFFER:
            s = t->eglCreatePbufferFromClientBuffer(dpy, EGL_OPENVG_IMAGE, reinterpret_cast<EGLClientBuffer>(1),
                                                    config(c.config), nullptr);
            break;
        }
        // Read straight after the creation, because eglGetError reports on the latest EGL call and
        // the eglDestroySurface below would replace the result.
        EGLint error = t->eglGetError();
        EGLint expected = c.outcome[a];
        if (expected == FRONT || expected == BACK_END) {
          ASSERT_NE(s, EGL_NO_SURFACE);
          EXPECT_EQ(error, EGL_SUCCESS);
          // The kind shows in the record: a surface of the back end hangs from vendorSurface,
          // while a front-layer surface leaves it null.
          EXPECT_EQ(record(s)->vendorSurface != nullptr, expected == BACK_END);
          EXPECT_EQ(record(s)->ourConfigId, static_cast<DWORD>(c.config));
          EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
        } else {
          EXPECT_EQ(s, EGL_NO_SURFACE);
          EXPECT_EQ(error, expected);
        }
        // Holds after a refusal as well as after a destruction. A window left bound would make the
        // next window creation fail with EGL_BAD_NATIVE_WINDOW.
        EXPECT_FALSE(window.window.boundToEGLSurface);
      }
    }
    // Compares live blocks rather than calls, so it catches a leak from a destroyed surface as
    // well as from a refused creation.
    EXPECT_EQ(heap_a.live, baseline);
  });
  test::expect_exit(r);
}

// A window handle carries a counter in its top byte and a slot in its low bits, and both must fit
// the table's entry. The test then checks what the record takes from the window, the LCD and the
// attribute list, and that a window carries one surface at a time.
TEST(EglSurface, AWindowSurfaceNeedsAWindowOfTheTable) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    // Counter 2, slot 5. The slot is empty on the first attempt; on the second it holds a window
    // whose handle is 0x01000005, so the slot fits and the counter does not.
    auto stale = reinterpret_cast<NativeWindowType>(static_cast<uintptr_t>(0x02000005));
    EXPECT_EQ(t->eglCreateWindowSurface(dpy, config(1), stale, nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_NATIVE_WINDOW);
    // The odd width of 101 makes the rounding of the stride visible: neither 202 nor 404 bytes is
    // a multiple of 8.
    TestWindow window(5, 101, 20);
    EXPECT_EQ(t->eglCreateWindowSurface(dpy, config(1), stale, nullptr), EGL_NO_SURFACE);  // another counter
    // EGL_WIDTH has no effect here: the surface must still be 101 wide, as the window is, while
    // the alpha format from the same list is taken over.
    const EGLint list[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_WIDTH, 7, EGL_NONE};
    EGLSurface s = t->eglCreateWindowSurface(dpy, config(1), window.handle(), list);
    ASSERT_NE(s, EGL_NO_SURFACE);
    EGLSurfaceDescriptor* d = record(s);
    EXPECT_EQ(d->surfaceType, EGL_WINDOW_BIT);
    EXPECT_EQ(d->renderBuffer, EGL_BACK_BUFFER);
    EXPECT_EQ(d->alphaFormat, EGL_VG_ALPHA_FORMAT_PRE);
    EXPECT_EQ(d->colorspace, EGL_VG_COLORSPACE_sRGB);
    EXPECT_EQ(d->width, 101);
    EXPECT_EQ(d->height, 20);
    // 101 pixels x 2 bytes = 202, rounded up to 208.
    EXPECT_EQ(d->backBuffer.stride, 208);  // rows of 8-byte multiples
    EXPECT_EQ(d->backBuffer.bType, static_cast<BitMapType>(BMT_16BPP_RGB565));
    // Both resolutions come from the LCD's 240 x 320 pixels of 150 microns, not from the window's
    // 101 x 20.
    EXPECT_EQ(d->horizontal_resolution, 240 * 150 * 1000);
    EXPECT_EQ(d->vertical_resolution, 320 * 150 * 1000);
    EXPECT_EQ(d->nativeRenderable, 1);
    EXPECT_EQ(d->nativeWindow, &window.window);
    EXPECT_TRUE(window.window.boundToEGLSurface);
    // The window is still bound to s, so a second surface is refused even though the handle is
    // valid and the configuration differs.
    EXPECT_EQ(t->eglCreateWindowSurface(dpy, config(3), window.handle(), nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_NATIVE_WINDOW);
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
    EXPECT_FALSE(window.window.boundToEGLSurface);
    // Works on the same window because the destruction above cleared boundToEGLSurface.
    s = t->eglCreateWindowSurface(dpy, config(6), window.handle(), nullptr);
    ASSERT_NE(s, EGL_NO_SURFACE);
    EXPECT_EQ(record(s)->nativeRenderable, 0);
    // 101 pixels x 4 bytes = 404, rounded up to 408.
    EXPECT_EQ(record(s)->backBuffer.stride, 408);
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
  });
  test::expect_exit(r);
  // One line for each stale attempt. The creation on the bound window is not among them, since its
  // handle was found; it does add the third line to the count below.
  EXPECT_EQ(test::count_lines(r, "Invalid window handle: 0x02000005"), 2);
  EXPECT_EQ(test::count_lines(r, "eglCreateWindowSurface : bad native window"), 3);
}

// Covers an explicit size, a missing list and a zero width, then the one-byte pixels of a 12-bit
// configuration.
TEST(EglSurface, AFrontLayerPbufferTakesItsSizeFromTheListOrTheLcd) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    // Configuration 1 has 16 bits, and a pbuffer of that depth is refused under the bitmap API.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    // EGL_LARGEST_PBUFFER and the NDK source attribute must be accepted without changing the size
    // asked for.
    const EGLint sized[] = {EGL_WIDTH, 101, EGL_HEIGHT, 3, EGL_LARGEST_PBUFFER, EGL_TRUE,
                            EGL_PBUFFER_SOURCE_NDK, EGL_PBUFFER_FRONT_NDK, EGL_VG_COLORSPACE,
                            EGL_VG_COLORSPACE_LINEAR, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(1), sized);
    ASSERT_NE(s, EGL_NO_SURFACE);
    EGLSurfaceDescriptor* d = record(s);
    EXPECT_EQ(d->width, 101);
    EXPECT_EQ(d->height, 3);
    EXPECT_EQ(d->backBuffer.wide, 101);
    EXPECT_EQ(d->backBuffer.stride, 202);  // no rounding for pbuffers
    EXPECT_EQ(d->colorspace, EGL_VG_COLORSPACE_LINEAR);
    EXPECT_EQ(d->alphaFormat, EGL_VG_ALPHA_FORMAT_NONPRE);
    EXPECT_EQ(d->renderBuffer, EGL_BACK_BUFFER);
    EXPECT_EQ(d->nativeRenderable, 1);
    EXPECT_EQ(d->ownsBackBuffer, 1);
    // The dirty region has the LCD's size, although the surface itself is 101 x 3.
    EXPECT_EQ(d->dirtyRegion.width, 240);
    EXPECT_EQ(d->dirtyRegion.height, 320);
    // The counting heap fills new blocks with 0xA5, so zeros here prove that the creation cleared
    // the 606 bytes.
    for (int i = 0; i < 202 * 3; ++i) ASSERT_EQ(d->backBuffer.data[i], 0) << i;
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);

    // A width of 0 counts as not given, and the height is missing, so both dimensions fall back to
    // the LCD's, just as with a null list.
    const EGLint zero[] = {EGL_WIDTH, 0, EGL_NONE};
    // The cast gives both elements the type const EGLint*; with a bare nullptr the list's element
    // type could not be deduced.
    for (const EGLint* list : {static_cast<const EGLint*>(nullptr), zero}) {
      s = t->eglCreatePbufferSurface(dpy, config(3), list);
      ASSERT_NE(s, EGL_NO_SURFACE);
      EXPECT_EQ(record(s)->width, 240);
      EXPECT_EQ(record(s)->height, 320);
      EXPECT_EQ(record(s)->backBuffer.bType, static_cast<BitMapType>(BMT_32BPP_ARGB8888));
      EXPECT_EQ(record(s)->backBuffer.stride, 960);
      EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
    }
    ASSERT_EQ(t->eglBindAPI(EGL_BITMAP_API_NDK), EGL_TRUE);
    // The bitmap API refuses 16-bit pbuffers but takes this one. Its bitmap type still says 16
    // bits, so the stride of 101 must come from the configuration's 12 / 8 = 1 byte.
    s = t->eglCreatePbufferSurface(dpy, config(10), sized);  // 12 bits: one byte a pixel
    ASSERT_NE(s, EGL_NO_SURFACE);
    EXPECT_EQ(record(s)->backBuffer.stride, 101);
    EXPECT_EQ(record(s)->backBuffer.bType, static_cast<BitMapType>(BMT_16BPP_RGB565));
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
    // Three blocks are what start-up leaves live; the same number serves as the baseline in the
    // tests below.
    EXPECT_EQ(heap_a.live, 3);
  });
  test::expect_exit(r);
}

// The refusals come before any allocation.
TEST(EglRegression, PbufferSizesThatABitmapCannotHoldAreRefused) {
  struct Case {
    int config;
    EGLint width, height;
    EGLint error;
  };
  // A negative size is a bad parameter, whereas one too large for the bitmap's fields is a failed
  // allocation. The rows of 16383 and 16382 pixels lie on either side of the limit of a 16-bit
  // stride.
  const std::vector<Case> cases = {
      {3, -1, 10, EGL_BAD_PARAMETER},    {3, 10, -5, EGL_BAD_PARAMETER},
      {1, 70000, 1, EGL_BAD_ALLOC},      {1, 1, 65536, EGL_BAD_ALLOC},
      {1, 32768, 1, EGL_BAD_ALLOC},      // 65536 bytes a row
      {3, 16383, 1, EGL_BAD_ALLOC},      // 65532 bytes, 65536 rounded as for windows
      {3, 16382, 1, EGL_SUCCESS},        // 65528 bytes
      {1, 0x7FFFFFFF, 1, EGL_BAD_ALLOC}, // a row size that wraps
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    // Under the bitmap API the rows with configuration 1 would fail with EGL_BAD_MATCH and say
    // nothing about sizes.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    for (const Case& c : cases) {
      const EGLint list[] = {EGL_WIDTH, c.width, EGL_HEIGHT, c.height, EGL_NONE};
      // Counts allocation calls, not live blocks: a block taken and given back before the refusal
      // would leave the live count unchanged.
      int allocs = heap_a.allocs;
      EGLSurface s = t->eglCreatePbufferSurface(dpy, config(c.config), list);
      EXPECT_EQ(t->eglGetError(), c.error) << c.width << " x " << c.height;
      if (c.error == EGL_SUCCESS) {
        ASSERT_NE(s, EGL_NO_SURFACE);
        // 16382 x 4 = 65528 is already a multiple of 8, so rounding does not push it past the
        // limit.
        EXPECT_EQ(record(s)->backBuffer.stride, 65528);
        t->eglDestroySurface(dpy, s);
      } else {
        EXPECT_EQ(s, EGL_NO_SURFACE);
        EXPECT_EQ(heap_a.allocs, allocs) << c.width << " x " << c.height;
      }
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "eglCreatePbufferSurface : invalid size -1 x 10"), 1);
}

// No API is bound here, so the thread's initial one applies, and the result is the one that the
// table gives for the bitmap API. The refusal must reach the caller as an ordinary error and leave
// the thread running.
TEST(EglRegression, ASixteenBitPbufferUnderTheBitmapApiIsRefusedAndTheThreadGoesOn) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    int allocs = heap_a.allocs;
    EXPECT_EQ(t->eglCreatePbufferSurface(dpy, config(1), nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_MATCH);
    EXPECT_EQ(heap_a.allocs, allocs);
    EXPECT_EQ(heap_a.live, 3);
    // Reached only if the refused creation returned to the application; the parent looks for the
    // note after the child has ended.
    harness::note("still running");
  });
  test::expect_exit(r);
  EXPECT_EQ(r.notes, std::vector<std::string>{"still running"});
  EXPECT_EQ(test::count_lines(r, "Using front buffer directly is not supported in user mode"), 1);
}

TEST(EglSurface, AnLcdThatReadsAsZeroGivesNoDefaultPbuffer) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    // Comes after start-up, so EGL is initialised with a working LCD and the creation alone meets
    // the failure. With no list the size is taken from the LCD, which now gives 0 x 0.
    test::fail_lcd_queries();
    EXPECT_EQ(t->eglCreatePbufferSurface(dpy, config(3), nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ALLOC);
    EXPECT_EQ(heap_a.live, 3);
  });
  test::expect_exit(r);
}

// Pixmap surfaces against bitmaps: the stride divided by the width must be
// the configuration's bytes per pixel; the bitmap type is not looked at.
TEST(EglSurface, APixmapMustMatchTheConfigurationsPixelSize) {
  struct Case {
    int config;
    BitMapType type;
    WORD wide, high, stride;
    bool with_data;
    EGLint error;
  };
  // The division is a whole-number one: for a width of 10, strides 20 and 21 give 2 and pass, 19
  // gives 1, 30 gives 3 and 40 gives 4. Zero dimensions, a zero stride and missing data are
  // refused too.
  const std::vector<Case> cases = {
      {1, BMT_16BPP_RGB565, 10, 4, 20, true, EGL_SUCCESS},
      {1, BMT_16BPP_RGB565, 10, 4, 21, true, EGL_SUCCESS},  // 2 x wide + 1
      {1, BMT_32BPP_ARGB8888, 10, 4, 20, true, EGL_SUCCESS},
      {1, BMT_16BPP_RGB565, 10, 4, 30, true, EGL_BAD_NATIVE_PIXMAP},
      {1, BMT_16BPP_RGB565, 10, 4, 40, true, EGL_BAD_NATIVE_PIXMAP},
      {1, BMT_16BPP_RGB565, 10, 4, 19, true, EGL_BAD_NATIVE_PIXMAP},
      {1, BMT_16BPP_RGB565, 0, 4, 20, true, EGL_BAD_NATIVE_PIXMAP},
      {1, BMT_16BPP_RGB565, 10, 0, 20, true, EGL_BAD_NATIVE_PIXMAP},
      {1, BMT_16BPP_RGB565, 10, 4, 0, true, EGL_BAD_NATIVE_PIXMAP},
      {1, BMT_16BPP_RGB565, 10, 4, 20, false, EGL_BAD_NATIVE_PIXMAP},
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    // 160 bytes, enough for four rows at the widest stride in the cases, which is 40.
    std::vector<BYTE> pixels(40 * 4);
    for (const Case& c : cases) {
      BitMap bitmap{c.type, c.wide, c.high, c.with_data ? pixels.data() : nullptr, c.stride, 0, {}};
      const EGLint list[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
      EGLSurface s = t->eglCreatePixmapSurface(dpy, config(c.config), &bitmap, list);
      EXPECT_EQ(t->eglGetError(), c.error) << c.wide << " " << c.high << " " << c.stride;
      if (c.error != EGL_SUCCESS) {
        EXPECT_EQ(s, EGL_NO_SURFACE);
        continue;
      }
      ASSERT_NE(s, EGL_NO_SURFACE);
      EGLSurfaceDescriptor* d = record(s);
      // The record holds the caller's bitmap field for field, data pointer included, so the
      // surface works on the caller's own pixels and these must outlive it.
      EXPECT_EQ(std::memcmp(&d->backBuffer, &bitmap, sizeof bitmap), 0);
      // The pixels belong to the vector and did not come from the counting heap, so destroying the
      // surface must not free them.
      EXPECT_EQ(d->ownsBackBuffer, 0);
      EXPECT_EQ(d->renderBuffer, EGL_SINGLE_BUFFER);
      EXPECT_EQ(d->alphaFormat, EGL_VG_ALPHA_FORMAT_PRE);
      EXPECT_EQ(d->width, c.wide);
      EXPECT_EQ(d->height, c.high);
      EXPECT_EQ(d->surfaceType, EGL_PIXMAP_BIT);
      EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
    }
    EXPECT_EQ(t->eglCreatePixmapSurface(dpy, config(1), nullptr, nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_NATIVE_PIXMAP);
    EXPECT_EQ(heap_a.live, 3);
  });
  test::expect_exit(r);
  // The address in the message is that of the bitmap, so this line stems from the call with a null
  // pixmap alone.
  EXPECT_EQ(test::count_lines(r, "eglCreatePixmapSurface : invalid pixmap - 0x00000000"), 1);
  // The strides 30, 40 and 19. The stride of 0 is not counted here, as it is refused as an invalid
  // pixmap before the comparison.
  EXPECT_EQ(test::count_lines(r, "eglCreatePixmapSurface : pixmap does not match the config"), 3);
}

// Boots with display 1 as the primary one, so that a configuration which exists but belongs
// elsewhere can be told from an id outside 1 to 10.
TEST(EglSurface, CreationsCheckTheDisplayAndTheConfiguration) {
  ChildResult r = run_graphics(
      [](u2r_thunk_table* t) {
        EGLDisplay dpy = test::start_counted(t);
        // The data pointer merely has to be non-null, so the bitmap points at itself. One pixel
        // with a stride of 2 fits a 16-bit configuration.
        BitMap bitmap{BMT_16BPP_RGB565, 1, 1, reinterpret_cast<BYTE*>(&bitmap), 2, 0, {}};
        for (uintptr_t id : {0, 11, 2}) {  // 2 is not for display 1
          EXPECT_EQ(t->eglCreatePbufferSurface(dpy, config(id), nullptr), EGL_NO_SURFACE);
          EXPECT_EQ(t->eglGetError(), EGL_BAD_CONFIG);
          EXPECT_EQ(t->eglCreatePixmapSurface(dpy, config(id), &bitmap, nullptr), EGL_NO_SURFACE);
          EXPECT_EQ(t->eglGetError(), EGL_BAD_CONFIG);
          // The window is null as well, yet the error must be EGL_BAD_CONFIG: the configuration is
          // checked before the window.
          EXPECT_EQ(t->eglCreateWindowSurface(dpy, config(id), nullptr, nullptr), EGL_NO_SURFACE);
          EXPECT_EQ(t->eglGetError(), EGL_BAD_CONFIG);
          EXPECT_EQ(t->eglCreatePbufferFromClientBuffer(dpy, EGL_OPENVG_IMAGE, nullptr, config(id), nullptr),
                    EGL_NO_SURFACE);
          EXPECT_EQ(t->eglGetError(), EGL_BAD_CONFIG);
        }
        EXPECT_EQ(t->eglCreatePbufferSurface(nullptr, config(1), nullptr), EGL_NO_SURFACE);
        EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
        // After termination the handle is still recognised as a display, so the error changes from
        // EGL_BAD_DISPLAY to EGL_NOT_INITIALIZED.
        ASSERT_EQ(t->eglTerminate(dpy), EGL_TRUE);
        EXPECT_EQ(t->eglCreatePixmapSurface(dpy, config(1), &bitmap, nullptr), EGL_NO_SURFACE);
        EXPECT_EQ(t->eglGetError(), EGL_NOT_INITIALIZED);
      },
      1);
  test::expect_exit(r);
  // Ids 0 and 11 are invalid as such; id 2 is counted below, under a message of its own.
  EXPECT_EQ(test::count_lines(r, "eglCreatePbufferSurface : invalid config"), 2);
  EXPECT_EQ(test::count_lines(r, "eglCreatePbufferSurface : config is not for this display"), 1);
  EXPECT_EQ(test::count_lines(r, "eglCreatePixmapSurface : display not initialized"), 1);
}

// Window and pbuffer creations read the display's LCD between the display and
// the configuration checks, and write their closing trace only when they get
// that far: a back end's refusal has it, a failed allocation has not.
TEST(EglRegression, SurfaceCreationsReadTheLcdFirstAndTraceOnlyWhatTheyReach) {
  // The application writes marks into its own log, and the parent then checks the lines between
  // them.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    const EGLint negative[] = {EGL_WIDTH, -1, EGL_NONE};
    t->log_print(0, "-- back end refuses");
    // Configuration 4 goes to the OpenVG back end, which refuses the negative width itself.
    EXPECT_EQ(t->eglCreatePbufferSurface(dpy, config(4), negative), EGL_NO_SURFACE);
    t->log_print(0, "-- no record");
    // The heap raises its counter before it compares, so allocs + 1 refuses the very next
    // allocation. That is the first one of the creation below.
    heap_a.fail_at = heap_a.allocs + 1;
    EXPECT_EQ(t->eglCreatePbufferSurface(dpy, config(3), nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ALLOC);
    // 0 switches the refusal off again.
    heap_a.fail_at = 0;
    t->log_print(0, "-- bad configurations");
    // A failing LCD query logs a line, which makes the moment of the read visible next to the
    // configuration error.
    test::fail_lcd_queries();
    EXPECT_EQ(t->eglCreateWindowSurface(dpy, config(0), nullptr, nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglCreatePbufferSurface(dpy, config(11), nullptr), EGL_NO_SURFACE);
  });
  test::expect_exit(r);
  // The lines from one mark to the next.
  std::vector<std::string> lines = own_texts(r);
  // Returns the lines after a mark up to the next one that starts with "-- ", or up to the end of
  // the log.
  auto section = [&lines](const std::string& mark) {
    auto from = std::find(lines.begin(), lines.end(), mark);
    EXPECT_NE(from, lines.end()) << mark;
    // A missing mark has been reported just above; returning here keeps from + 1 from stepping
    // past the end.
    if (from == lines.end()) return std::vector<std::string>{};
    auto to = std::find_if(from + 1, lines.end(), [](const std::string& l) { return l.rfind("-- ", 0) == 0; });
    return std::vector<std::string>(from + 1, to);
  };
  auto count = [](const std::vector<std::string>& v, const std::string& text) {
    return std::count(v.begin(), v.end(), text);
  };
  // The closing trace of a pbuffer creation that yields no surface, with both values zero.
  const std::string none = "eglCreatePbufferSurface: 0x00000000 v0x00000000";
  EXPECT_EQ(count(section("-- back end refuses"), none), 1);
  EXPECT_EQ(count(section("-- no record"), none), 0);
  // Compares the whole section, so it fixes the order, LCD before configuration, and also shows
  // that no closing trace follows an invalid configuration.
  EXPECT_EQ(section("-- bad configurations"),
            (std::vector<std::string>{"LcdGetLcdConfigPtr() failed.", "eglCreateWindowSurface : invalid config",
                                      "LcdGetLcdConfigPtr() failed.", "eglCreatePbufferSurface : invalid config"}));
}

TEST(EglSurface, DestroyRefusesNullUnknownAndFreedHandles) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(3), nullptr);
    ASSERT_NE(s, EGL_NO_SURFACE);
    // Its address is a non-null pointer that EGL did not hand out as a surface.
    int local = 0;
    for (EGLSurface bad : {EGL_NO_SURFACE, static_cast<EGLSurface>(&local)}) {
      EXPECT_EQ(t->eglDestroySurface(dpy, bad), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_SURFACE);
    }
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
    EXPECT_EQ(heap_a.live, 3);
    // The record's block has been freed by now, as the live count shows, so the stale handle must
    // be turned down like an unknown one.
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_SURFACE);
    // The surface is stale too, but EGL_BAD_DISPLAY wins because the display is checked first.
    EXPECT_EQ(t->eglDestroySurface(nullptr, s), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "eglDestroySurface : bad display"), 1);
}

}  // namespace
}  // namespace ndk
