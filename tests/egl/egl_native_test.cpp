// Native windows and the native display interface, called directly (no table
// slot leads to them) inside a booted process: handles and their counters,
// the table's 64 slots, clipping on the LCD's edges, the checks that an EGL
// window surface passes and the binding that keeps its window alive, and the
// display interface's answers from the LCD and the window table.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "common/firmware/graphics/egl_surface.h"
#include "common/firmware/include/kd_usermode.h"
#include "egl_test_util.h"
#include "root/table_threads.h"
#include "vg/vg_png.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::heap_a;
using test::run_graphics;

// A handle is a 32-bit word carried in a pointer type. Going through uintptr_t first makes the
// integer as wide as a pointer, so the cast also holds where pointers have 64 bits; word_of takes
// the same road back.
NativeWindowType handle_of(DWORD word) { return reinterpret_cast<NativeWindowType>(static_cast<uintptr_t>(word)); }
DWORD word_of(NativeWindowType handle) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle)); }

// The attributes that the creations here are meant to succeed with. Tests that need a refused
// display build the same record with 1 in its first member.
constexpr NativeWindowAttrib DISPLAY_0{0, {}};

// An ASSERT macro returns without a value, so a function with a result has to use EXPECT. A
// refused creation is therefore recorded but does not stop the caller, which gets null or whatever
// the call wrote; tests that go on to read the record check the translated pointer themselves.
NativeWindowType create_window() {
  NativeWindowType handle = nullptr;
  EXPECT_EQ(NativeCreateWindow(&handle, &DISPLAY_0), static_cast<DWORD>(WIN_SUCCESS));
  return handle;
}

// Lines that print a record's address: how many have this text around it.
int count_around(const ChildResult& r, const std::string& before, const std::string& after) {
  int n = 0;
  for (const std::string& line : r.log_texts()) {
    // The 10 is "0x" and eight hex digits, so "Window " and " in use by EGL" ask for a line of 7 +
    // 10 + 14 = 31 characters. The length is compared first, which also keeps the subtraction in
    // the last comparison from wrapping on a short line. The digits themselves are not looked at.
    n += line.size() == before.size() + 10 + after.size() && line.rfind(before + "0x", 0) == 0 &&
         line.compare(line.size() - after.size(), after.size(), after) == 0;
  }
  return n;
}

// A handle holds its counter in bits 24-31, the display in bits 16-23 and the slot in the lowest
// bits. The test walks one counter through a whole cycle: three windows made by hand, stale
// handles tried against the third, then creations up to 255 and the one that wraps. The numbers
// expected later depend on every creation before them, so a create_window call added in between
// shifts them all.
TEST(NativeWindow, HandlesCarryACounterSoThatStaleHandlesAreRefused) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    test::start_counted(t);
    // Read after start_counted, so whatever that leaves allocated belongs to the baseline and the
    // last check sees the windows' balance alone.
    int baseline = heap_a.live;
    // Tracing is on for this single creation. The trace counts after the run expect exactly one of
    // each line, which a second creation at this level would break.
    logVerbosityLevel = 1;
    NativeWindowType first = create_window();
    logVerbosityLevel = 0;
    EXPECT_EQ(word_of(first), 0x01000000u);
    NativeWindow* w = NativeTranslateHandleInt(first);
    // An ASSERT, because the lines below read the record through this pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(globalNativeWindows[0][0], w);
    EXPECT_EQ(w->initialized, TRUE);
    EXPECT_EQ(w->boundToEGLSurface, FALSE);
    EXPECT_EQ(w->handle, 0x01000000u);
    EXPECT_EQ(w->display, 0);
    EXPECT_EQ(w->level, 0);
    EXPECT_EQ(w->windowId, 0);
    // A new window covers the whole LCD, and its clip starts out equal to its size.
    for (const NativeWinRect_t& rect : {w->windowSize, w->clipRect}) {
      EXPECT_EQ(rect.x, 0);
      EXPECT_EQ(rect.y, 0);
      EXPECT_EQ(rect.width, 240);
      EXPECT_EQ(rect.height, 320);
    }
    NativeWindowType second = create_window();
    // Counter 2 and slot 1. The counter is shared by the slots: the third window goes back into
    // slot 0 but gets 3, not slot 0's own next number.
    EXPECT_EQ(word_of(second), 0x02000001u);
    EXPECT_EQ(NativeDestroyWindow(first), static_cast<DWORD>(WIN_SUCCESS));
    EXPECT_EQ(globalNativeWindows[0][0], nullptr);
    NativeWindowType third = create_window();  // the lowest free slot, a new counter
    EXPECT_EQ(word_of(third), 0x03000000u);

    // The old handle names slot 0 with another counter; handles of another
    // display, of a slot past the table or with bits 8-15 set name nothing.
    const NativeWinRect_t rect{0, 0, 10, 10};
    _NATIVE_WIN_SURFACE_INFO info{};
    // Slot 0 is occupied again at this point, so what refuses the old handle is the counter
    // comparison and not an empty slot.
    EXPECT_EQ(NativeDestroyWindow(first), static_cast<DWORD>(WIN_BAD_HANDLE));
    EXPECT_EQ(NativeClipRectWindow(first, &rect), static_cast<DWORD>(WIN_BAD_HANDLE));
    EXPECT_EQ(NativeCheckSetLevelWindowInt(first, &DISPLAY_0, 0), static_cast<DWORD>(WIN_BAD_HANDLE));
    EXPECT_EQ(nativeGetWinSurfaceInfo(first, &info), static_cast<EGLBoolean>(EGL_FALSE));
    // The live handle in slot 0 is 0x03000000, and the values up to 0x03000100 each differ from it
    // in one field: the counter, the display, slot 64 just past the last slot 63, slot 255, and
    // bit 8. The last has counter 0, which no creation hands out.
    for (DWORD stale : {0x01000000u, 0x03010000u, 0x03000040u, 0x030000FFu, 0x03000100u, 0x00000000u}) {
      EXPECT_EQ(NativeTranslateHandleInt(handle_of(stale)), nullptr) << std::hex << stale;
    }
    EXPECT_EQ(NativeTranslateHandleInt(third), globalNativeWindows[0][0]);

    // Counters run to 255 and then start again at 1, never 0: after 255
    // creations an old handle is good again.
    EXPECT_EQ(NativeDestroyWindow(second), static_cast<DWORD>(WIN_SUCCESS));
    // With both windows gone slot 0 is the lowest free slot for each creation below, so the
    // expected handle is the bare counter shifted into the top byte.
    EXPECT_EQ(NativeDestroyWindow(third), static_cast<DWORD>(WIN_SUCCESS));
    // The three windows above took counters 1 to 3, so 4 comes next. The 252 rounds bring the
    // total to 255 creations, and the following one has to wrap.
    for (DWORD counter = 4; counter <= 255; ++counter) {
      NativeWindowType h = create_window();
      // ASSERT ends the loop at the first mismatch; after one wrong counter the remaining rounds
      // would fail as well.
      ASSERT_EQ(word_of(h), counter << 24);
      ASSERT_EQ(NativeDestroyWindow(h), static_cast<DWORD>(WIN_SUCCESS));
    }
    NativeWindowType wrapped = create_window();
    EXPECT_EQ(word_of(wrapped), 0x01000000u);
    // This has to come before the wrapped window is destroyed, since the old handle resolves
    // through that window's record.
    EXPECT_NE(NativeTranslateHandleInt(first), nullptr);
    EXPECT_EQ(NativeDestroyWindow(wrapped), static_cast<DWORD>(WIN_SUCCESS));
    EXPECT_EQ(heap_a.live, baseline);
  });
  test::expect_exit(r);
  // Destroying, clipping and the surface query log the handle without a colon, the level check
  // with one: four refused calls, four lines. The loop also tries 0x01000000 but adds nothing
  // here, because translating a handle does not log this text.
  EXPECT_EQ(test::count_lines(r, "Invalid window handle 0x01000000"), 3);
  EXPECT_EQ(test::count_lines(r, "Invalid window handle: 0x01000000"), 1);
  // Traces while the verbosity was on: the first creation only.
  EXPECT_EQ(test::count_lines(r, "NativeCreateWindow"), 1);
  EXPECT_EQ(test::count_lines(r, "Window: display 0 window 0"), 1);
  EXPECT_EQ(test::count_lines(r, "Window: x: 0 y: 0 width: 240 height: 320"), 1);
}

// The proof comes in two parts. The refusals leave the out parameter and the heap as they were,
// and the 64 creations that follow get counters 1 to 64 in slots 0 to 63, which could not happen
// had a refused call used up either.
TEST(NativeWindow, RefusedCreationsTakeNoSlotAndNoCounter) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    test::start_counted(t);
    int baseline = heap_a.live;
    // An arbitrary word that marks the out parameter: if a refused creation wrote to it, even a
    // null, the comparisons with 0x12345678 would show it.
    NativeWindowType untouched = handle_of(0x12345678);
    const NativeWindowAttrib display_1{1, {}};
    EXPECT_EQ(NativeCreateWindow(nullptr, &DISPLAY_0), static_cast<DWORD>(WIN_BAD_PARAMETER));
    EXPECT_EQ(NativeCreateWindow(&untouched, nullptr), static_cast<DWORD>(WIN_BAD_PARAMETER));
    EXPECT_EQ(NativeCreateWindow(&untouched, &display_1), static_cast<DWORD>(WIN_BAD_DISPLAY));
    // Makes the very next allocation fail, which is the one for the window's record. Setting it
    // back to 0 lets the 64 creations below succeed.
    heap_a.fail_at = heap_a.allocs + 1;
    EXPECT_EQ(NativeCreateWindow(&untouched, &DISPLAY_0), static_cast<DWORD>(WIN_NO_MEM));
    heap_a.fail_at = 0;
    EXPECT_EQ(word_of(untouched), 0x12345678u);
    EXPECT_EQ(heap_a.live, baseline);

    std::vector<NativeWindowType> windows;
    for (DWORD slot = 0; slot < 64; ++slot) {
      windows.push_back(create_window());
      // The counter runs one ahead of the slot: slot 10 gets 0x0B00000A and the last slot, 63,
      // gets 0x4000003F.
      ASSERT_EQ(word_of(windows.back()), (slot + 1) << 24 | slot);
    }
    // The table is full. The attempt must not advance the counter either, which the handle made
    // after the next destruction shows.
    EXPECT_EQ(NativeCreateWindow(&untouched, &DISPLAY_0), static_cast<DWORD>(WIN_NO_FREE_HANDLES));
    EXPECT_EQ(word_of(untouched), 0x12345678u);
    EXPECT_EQ(NativeDestroyWindow(windows[10]), static_cast<DWORD>(WIN_SUCCESS));
    windows[10] = create_window();
    // Slot 10 is the single free one, and this is the 65th successful creation, so the counter is
    // 65, or 0x41. Had the refused attempt counted, it would be 0x42.
    EXPECT_EQ(word_of(windows[10]), 0x4100000Au);
    for (NativeWindowType h : windows) EXPECT_EQ(NativeDestroyWindow(h), static_cast<DWORD>(WIN_SUCCESS));
    EXPECT_EQ(heap_a.live, baseline);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Invalid display: 1"), 1);
  EXPECT_EQ(test::count_lines(r, "Not enough memory for window"), 1);
  EXPECT_EQ(test::count_lines(r, "No window handles: display 0"), 1);
}

// A rectangle as it is asked for and the clipRect that the window must hold afterwards.
struct ClipCase {
  NativeWinRect_t asked;
  NativeWinRect_t clipped;
};

// On the 240 x 320 LCD.
const ClipCase CLIPS[] = {
    {{100, 50, 1000, 1000}, {100, 50, 140, 270}},
    {{300, 400, 10, 10}, {240, 320, 0, 0}},
    {{0, 0, 240, 320}, {0, 0, 240, 320}},
    {{239, 319, 1, 1}, {239, 319, 1, 1}},
    {{239, 319, 2, 2}, {239, 319, 1, 1}},
    {{240, 0, 1, 320}, {240, 0, 0, 320}},
    {{10, 20, 0, 0}, {10, 20, 0, 0}},
    {{1, 1, 65535, 65535}, {1, 1, 239, 319}},  // would wrap in 16 bits
    {{65535, 65535, 65535, 65535}, {240, 320, 0, 0}},
};

// The origin is limited to the LCD's size first and the extent then to what is left of it. For
// 100,50 1000x1000 that is 240 - 100 = 140 by 320 - 50 = 270; an origin past the edge, such as
// 300,400, becomes 240,320 with nothing left. In 16 bits 1 + 65535 would come out as 0, so the sum
// must not be formed in that width.
TEST(NativeWindow, ClipRectanglesAreCutToTheLcd) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    NativeWindowType h = create_window();
    NativeWindow* w = NativeTranslateHandleInt(h);
    ASSERT_NE(w, nullptr);
    for (const ClipCase& c : CLIPS) {
      SCOPED_TRACE(std::to_string(c.asked.x) + "," + std::to_string(c.asked.y) + " " + std::to_string(c.asked.width) +
                   "x" + std::to_string(c.asked.height));
      // One window serves all the cases. Each call replaces the clip and does not intersect it
      // with the one before: the full 240x320 is granted right after an empty clip.
      ASSERT_EQ(NativeClipRectWindow(h, &c.asked), static_cast<DWORD>(WIN_SUCCESS));
      EXPECT_EQ(w->clipRect.x, c.clipped.x);
      EXPECT_EQ(w->clipRect.y, c.clipped.y);
      EXPECT_EQ(w->clipRect.width, c.clipped.width);
      EXPECT_EQ(w->clipRect.height, c.clipped.height);
      _NATIVE_RECT rect{};
      EGLint count = 0;
      // The same clip read through the display interface, which answers in edges instead of sizes.
      // The right and bottom edges are exclusive: 100 + 140 gives 240, one past the last column.
      ASSERT_EQ(nativeGetClipRects(h, nullptr, &rect, 1, &count), static_cast<EGLBoolean>(EGL_TRUE));
      EXPECT_EQ(count, 1);
      EXPECT_EQ(rect.left, c.clipped.x);
      EXPECT_EQ(rect.top, c.clipped.y);
      EXPECT_EQ(rect.right, c.clipped.x + c.clipped.width);
      EXPECT_EQ(rect.bottom, c.clipped.y + c.clipped.height);
    }
    // Refusals in their order leave the clip as it was.
    EXPECT_EQ(NativeClipRectWindow(handle_of(0x02000000), nullptr), static_cast<DWORD>(WIN_BAD_HANDLE));
    // The call before this one passed a bad handle together with a null rectangle and was answered
    // for the handle, so the handle is checked first.
    EXPECT_EQ(NativeClipRectWindow(h, nullptr), static_cast<DWORD>(WIN_BAD_PARAMETER));
    // The flag is cleared directly in the record, and the rectangle is a valid one, so that
    // nothing but the flag can cause the refusal. It is set again before the state is compared.
    w->initialized = FALSE;
    const NativeWinRect_t rect{1, 2, 3, 4};
    EXPECT_EQ(NativeClipRectWindow(h, &rect), static_cast<DWORD>(WIN_NOT_INITIALIZED));
    w->initialized = TRUE;
    // Still the clip of the last table entry, 240,320 with no extent, and not 1,2 from the refused
    // call. The window's own size is never changed by clipping.
    EXPECT_EQ(w->clipRect.x, 240);
    EXPECT_EQ(w->clipRect.width, 0);
    EXPECT_EQ(w->windowSize.width, 240);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Invalid window handle 0x02000000"), 1);
  EXPECT_EQ(test::count_lines(r, "Invalid clipRect parameter"), 1);
  EXPECT_EQ(count_around(r, "Invalid window: ", ""), 1);
}

// Successful and refused queries are told apart by the marker 7 in the value, which a refused
// attribute must leave alone. The display window call has no result to check: it sets a handle it
// is given to null, accepts a null pointer, and logs its deprecation both times.
TEST(NativeWindow, TheQueryAndTheDeprecatedDisplayWindow) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    DWORD value = 7;
    EXPECT_EQ(NativeQueryWindow(WIN_MAX_LEVELS_PER_DISPLAY, &value), static_cast<DWORD>(WIN_SUCCESS));
    EXPECT_EQ(value, 1u);
    value = 7;
    EXPECT_EQ(NativeQueryWindow(0x5051, &value), static_cast<DWORD>(WIN_BAD_ATTRIBUTE));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(NativeQueryWindow(WIN_MAX_LEVELS_PER_DISPLAY, nullptr), static_cast<DWORD>(WIN_BAD_PARAMETER));
    NativeWindowType h = handle_of(0x01000000);
    NativeGetDisplayWindow(&h);
    EXPECT_EQ(h, nullptr);
    NativeGetDisplayWindow(nullptr);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Invalid attribute: 0x5051"), 1);
  EXPECT_EQ(test::count_lines(r, "Invalid value parameter: 0x00000000"), 1);
  EXPECT_EQ(test::count_lines(r, "This function has been deprecated - use NativeCreateWindow instead"), 2);
}

// The rows also prove the order of the checks. Except for the stale handle, each refused row
// carries the faults of the checks after its own, so the uninitialised window also has the wrong
// display, a binding and level 1, and the answer must come from the earliest check.
TEST(NativeWindow, AnEglSurfaceNeedsAnUnboundWindowOfItsDisplayAtLevelZero) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    NativeWindowType h = create_window();
    NativeWindow* w = NativeTranslateHandleInt(h);
    ASSERT_NE(w, nullptr);
    const NativeWindowAttrib display_1{1, {}};
    struct Case {
      const char* name;
      NativeWindowType handle;
      const NativeWindowAttrib* attributes;
      DWORD level;
      BOOL initialized, bound;
      DWORD result;
    };
    const Case cases[] = {
        {"good", h, &DISPLAY_0, 0, TRUE, FALSE, WIN_SUCCESS},
        {"stale", handle_of(0x02000000), &DISPLAY_0, 0, TRUE, FALSE, WIN_BAD_HANDLE},
        {"not initialised", h, &display_1, 1, FALSE, TRUE, WIN_NOT_INITIALIZED},
        {"display 1", h, &display_1, 1, TRUE, TRUE, WIN_BAD_PARAMETER},
        {"bound", h, &DISPLAY_0, 1, TRUE, TRUE, WIN_BAD_PARAMETER},
        {"level 1", h, &DISPLAY_0, 1, TRUE, FALSE, WIN_BAD_PARAMETER},
    };
    for (const Case& c : cases) {
      // The state is forced into the record for each row. In the stale row it has no effect on the
      // answer, as that handle names no window.
      w->initialized = c.initialized;
      w->boundToEGLSurface = c.bound;
      EXPECT_EQ(NativeCheckSetLevelWindowInt(c.handle, c.attributes, c.level), c.result) << c.name;
      EXPECT_EQ(w->boundToEGLSurface, c.bound) << c.name;  // the caller binds
    }
  });
  test::expect_exit(r);
  // Three of the rows share WIN_BAD_PARAMETER, so these lines are what tells the display, binding
  // and level checks apart.
  EXPECT_EQ(test::count_lines(r, "Invalid window handle: 0x02000000"), 1);
  EXPECT_EQ(count_around(r, "Invalid window: ", ""), 1);
  EXPECT_EQ(count_around(r, "Display 1 is invalid for window ", ""), 1);
  EXPECT_EQ(count_around(r, "Window ", " is already used by EGL"), 1);
  EXPECT_EQ(count_around(r, "Level 1 is invalid for window ", ""), 1);
}

// Front-layer (1) and back-end (4) window surfaces bind their window: it is
// not destroyed and backs no second surface until the surface is destroyed,
// even when the surface itself waits, marked, for its context.
TEST(NativeWindow, ABoundWindowIsNeitherDestroyedNorShared) {
  // Both kinds of surface go through the same steps: bind, try to destroy and to share the window,
  // mark the surface for deletion while it is current, destroy the window under it, and at last
  // release the context.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    int baseline = heap_a.live;
    for (uintptr_t id : {1, 4}) {
      SCOPED_TRACE("config " + std::to_string(id));
      NativeWindowType h = create_window();
      NativeWindow* w = NativeTranslateHandleInt(h);
      EGLSurface s = t->eglCreateWindowSurface(dpy, config(id), h, nullptr);
      ASSERT_NE(s, EGL_NO_SURFACE);
      // A surface handle is the address of its descriptor, which lets the test look at the window
      // pointer and size directly.
      auto* d = static_cast<EGLSurfaceDescriptor*>(s);
      EXPECT_EQ(d->nativeWindow, w);
      EXPECT_EQ(d->width, 240);
      EXPECT_EQ(d->height, 320);
      EXPECT_TRUE(w->boundToEGLSurface);
      EXPECT_EQ(NativeDestroyWindow(h), static_cast<DWORD>(WIN_IN_USE));
      // No surface may be left behind by this refusal; the heap comparison at the end of the round
      // would show one.
      EXPECT_EQ(t->eglCreateWindowSurface(dpy, config(id), h, nullptr), EGL_NO_SURFACE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_NATIVE_WINDOW);
      EGLContext c = t->eglCreateContext(dpy, config(id), EGL_NO_CONTEXT, nullptr);
      ASSERT_NE(c, EGL_NO_CONTEXT);
      // Being current is what turns the following eglDestroySurface into a mark, so this step
      // cannot be left out.
      ASSERT_EQ(t->eglMakeCurrent(dpy, s, s, c), EGL_TRUE);
      EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);  // marked only
      // The binding ends when the surface is marked, not when it is freed. That is why the window
      // can go next, while the surface still waits. The record is gone after that, so w must not
      // be read again.
      EXPECT_FALSE(w->boundToEGLSurface);
      EXPECT_EQ(NativeDestroyWindow(h), static_cast<DWORD>(WIN_SUCCESS));
      // The release frees the marked surface. The context was not marked and needs its own call.
      EXPECT_EQ(t->eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
      EXPECT_EQ(t->eglDestroyContext(dpy, c), EGL_TRUE);
      // Compared in each round, so that a leak is reported with the configuration that caused it.
      EXPECT_EQ(heap_a.live, baseline);
    }
  });
  test::expect_exit(r);
  // One line of each kind per configuration: the refused destruction and the refused second
  // surface.
  EXPECT_EQ(count_around(r, "Window ", " in use by EGL"), 2);
  EXPECT_EQ(count_around(r, "Window ", " is already used by EGL"), 2);
}

// An application makes a window, draws into an OpenVG window surface on it
// and copies the picture into its own bitmap; the window cannot go while the
// surface holds it, and swapping is not offered in user mode.
TEST(NativeWindow, AWindowSurfaceIsDrawnAndCopiedOut) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    int baseline = heap_a.live;
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    NativeWindowType window = create_window();
    EGLSurface s = t->eglCreateWindowSurface(dpy, config(4), window, nullptr);
    ASSERT_NE(s, EGL_NO_SURFACE);
    EGLint width = 0, height = 0;
    // No size was given at creation, so these values can come from nothing but the window.
    EXPECT_EQ(t->eglQuerySurface(dpy, s, EGL_WIDTH, &width), EGL_TRUE);
    EXPECT_EQ(t->eglQuerySurface(dpy, s, EGL_HEIGHT, &height), EGL_TRUE);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
    EGLContext c = t->eglCreateContext(dpy, config(4), EGL_NO_CONTEXT, nullptr);
    ASSERT_EQ(t->eglMakeCurrent(dpy, s, s, c), EGL_TRUE);

    const VGfloat blue[] = {0, 0, 1, 1};
    t->vgSetfv(VG_CLEAR_COLOR, 4, blue);
    t->vgClear(0, 0, 240, 320);
    VGPath square = t->vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    t->vguRect(square, 40, 60, 100, 80);  // OpenVG's y counts from the bottom row
    VGPaint red = t->vgCreatePaint();
    // OpenVG colours are RGBA, so this word is opaque red. The same word in the ARGB bitmap below
    // means opaque blue, and red reads 0xFFFF0000 there.
    t->vgSetColor(red, 0xFF0000FF);
    t->vgSetPaint(red, VG_FILL_PATH);
    t->vgDrawPath(square, VG_FILL_PATH);
    // OpenVG keeps the first error until it is read, so a single check covers all the drawing
    // calls above.
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);

    // The fill is neither of the two expected colours, so a pixel that the copy misses is counted
    // as wrong.
    std::vector<uint32_t> pixels(240 * 320, 0x12345678);
    BitMap bitmap{BMT_32BPP_ARGB8888, 240, 320, reinterpret_cast<BYTE*>(pixels.data()), 240 * 4, 0, {}};
    ASSERT_EQ(t->eglCopyBuffers(dpy, s, &bitmap), EGL_TRUE);
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
    VGEDrawingSurface picture{};  // opaque pixels: premultiplied or not alike
    picture.width = 240;
    picture.height = 320;
    picture.pixels = pixels.data();
    test::write_png("native_window_surface", &picture);
    int wrong = 0;
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 240; ++x) {
        // The bitmap's rows run from the top. The rectangle covers rows 60 to 139 from the bottom,
        // which are rows 180 to 259 here; its columns 40 to 139 stay as they are.
        bool inside = x >= 40 && x < 140 && y >= 320 - 140 && y < 320 - 60;
        // Mismatches are summed up because a separate expectation for each of the 76800 pixels
        // could flood the log.
        wrong += pixels[y * 240 + x] != (inside ? 0xFFFF0000u : 0xFF0000FFu);
      }
    }
    EXPECT_EQ(wrong, 0);

    EXPECT_EQ(NativeDestroyWindow(window), static_cast<DWORD>(WIN_IN_USE));
    EXPECT_EQ(t->eglSwapBuffers(dpy, s), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);  // left as it was

    t->vgDestroyPath(square);
    t->vgDestroyPaint(red);
    // Released first, so that the context and the surface are freed at once instead of being
    // marked. The surface then has to go before the window, which it still binds.
    ASSERT_EQ(t->eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(dpy, c), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
    EXPECT_EQ(NativeDestroyWindow(window), static_cast<DWORD>(WIN_SUCCESS));
    EXPECT_EQ(heap_a.live, baseline);
  });
  test::expect_exit(r);
  EXPECT_EQ(count_around(r, "Window ", " in use by EGL"), 1);
  EXPECT_EQ(test::count_lines(r, "eglSwapBuffers is not supported in usermode."), 1);
}

// One LCD size and the aspect ratio expected for it. Dividing integers makes 240 by 320 give 0 and
// 320 by 240 give 1.
struct LcdCase {
  WORD width, height;
  EGLint aspect;  // 150-micron pixels: the resolutions' quotient
};

// Each LCD gets its own boot. The answers are compared once with the LCD responding and once after
// its queries are made to fail, using the same records, so zeros in the second part must have been
// written over the earlier values.
TEST(NativeDisplay, InfoComesFromTheLcd) {
  for (const LcdCase& lcd : {LcdCase{240, 320, 0}, LcdCase{320, 240, 1}}) {
    harness::Boot b = test::graphics_boot([lcd](u2r_thunk_table*) {
      _NATIVE_DISPLAY_INFO display{};
      auto id = reinterpret_cast<MarvellNativeDisplayType>(0x100);  // display 0 in the low byte
      ASSERT_EQ(nativeGetDisplayInfo(id, &display), static_cast<EGLBoolean>(EGL_TRUE));
      EXPECT_EQ(display.display_id, id);
      EXPECT_EQ(display.format, NATIVE_PIXFMT_RGB565);
      EXPECT_EQ(display.width, lcd.width);
      EXPECT_EQ(display.height, lcd.height);
      // For 240 columns this is 36,000,000 and for 320 it is 48,000,000; the quotient of the two
      // is the aspect ratio below.
      EXPECT_EQ(display.horzResolution, lcd.width * 150 * 1000);
      EXPECT_EQ(display.vertResolution, lcd.height * 150 * 1000);
      EXPECT_EQ(display.pixelAspectRatio, lcd.aspect);

      // The surface is the LCD's whatever the window's clip.
      NativeWindowType h = create_window();
      const NativeWinRect_t small{10, 10, 20, 20};
      ASSERT_EQ(NativeClipRectWindow(h, &small), static_cast<DWORD>(WIN_SUCCESS));
      _NATIVE_WIN_SURFACE_INFO surface;
      // Filled with a pattern so that the zero fields, the back buffer flag and the private
      // pointer, are seen to be written and not just left at zero.
      std::memset(&surface, 0xA5, sizeof surface);
      ASSERT_EQ(nativeGetWinSurfaceInfo(h, &surface), static_cast<EGLBoolean>(EGL_TRUE));
      EXPECT_EQ(surface.format, NATIVE_PIXFMT_RGB565);
      EXPECT_EQ(surface.width, lcd.width);
      EXPECT_EQ(surface.height, lcd.height);
      // Strides are in bytes: 2 for an RGB565 pixel and, for 240 columns, -480 for a row. The row
      // stride is negative.
      EXPECT_EQ(surface.xStride, 2);
      EXPECT_EQ(surface.yStride, -2 * lcd.width);
      EXPECT_EQ(surface.bBackBuffer, static_cast<EGLBoolean>(EGL_FALSE));
      EXPECT_EQ(surface.pPrivate, nullptr);

      // Without an answer from the LCD everything reads as zero: 32-bit
      // pixels and no aspect ratio.
      test::fail_lcd_queries();
      ASSERT_EQ(nativeGetDisplayInfo(id, &display), static_cast<EGLBoolean>(EGL_TRUE));
      EXPECT_EQ(display.format, NATIVE_PIXFMT_ARGB8888);
      EXPECT_EQ(display.width, 0);
      EXPECT_EQ(display.vertResolution, 0);
      // The vertical resolution is 0 here, so the ratio has to be answered without dividing by it.
      EXPECT_EQ(display.pixelAspectRatio, 0);
      ASSERT_EQ(nativeGetWinSurfaceInfo(h, &surface), static_cast<EGLBoolean>(EGL_TRUE));
      EXPECT_EQ(surface.format, NATIVE_PIXFMT_ARGB8888);
      EXPECT_EQ(surface.xStride, 4);
      EXPECT_EQ(surface.yStride, 0);
    });
    // Set before the boot, as the process asks for the LCD's size while it runs.
    b.system.rootgraphics.lcd_width = lcd.width;
    b.system.rootgraphics.lcd_height = lcd.height;
    ChildResult r = harness::boot(b);
    test::expect_exit(r);
    EXPECT_EQ(test::count_lines(r, "Native get display info"), 2);
    // For the first LCD the line reads "Returning 320 240 2 -480": height, width, then both
    // strides.
    EXPECT_EQ(test::count_lines(r, "Returning " + std::to_string(lcd.height) + " " + std::to_string(lcd.width) +
                                       " 2 " + std::to_string(-2 * lcd.width)),
              1);
    EXPECT_EQ(test::count_lines(r, "Format =  4 , stride = 2 "), 1);
    EXPECT_EQ(test::count_lines(r, "Format =  0 , stride = 4 "), 1);
  }
}

// Marker values stand in each record before a call, so a refused call can be seen to write
// nothing. The log then tells apart two refusals that return the same EGL_FALSE, the stale handle
// and the unsupported lock.
TEST(NativeDisplay, WindowsAreNotLockedAndHaveOneClipRectangle) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    EXPECT_EQ(nativeInitialize(nullptr), static_cast<EGLBoolean>(EGL_TRUE));
    EXPECT_EQ(nativeFinish(), static_cast<EGLBoolean>(EGL_TRUE));
    NativeWindowType h = create_window();
    NativeWindowType stale = handle_of(0x02000000);
    // The record's own address serves as a pointer that no call would hand out.
    _NATIVE_LOCK_DATA lock{&lock, 7};
    EXPECT_EQ(nativeLockWinSurface(stale, nullptr, &lock), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(nativeLockWinSurface(h, nullptr, &lock), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(lock.pData, &lock);
    EXPECT_EQ(lock.bSurfaceNotChanged, 7u);
    // Unlocking and releasing take a null record, even though no lock was granted before.
    nativeUnlockWinSurface(h, nullptr);
    nativeReleaseWinSurfaceInfo(h, nullptr);

    _NATIVE_RECT rect{-1, -1, -1, -1};
    EGLint count = 9;
    EXPECT_EQ(nativeGetClipRects(stale, nullptr, &rect, 1, &count), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(rect.left, -1);
    // Without an array only the count is answered, for any handle.
    EXPECT_EQ(nativeGetClipRects(stale, nullptr, nullptr, 0, &count), static_cast<EGLBoolean>(EGL_TRUE));
    EXPECT_EQ(count, 1);
    // There is room for two rectangles, but a window has one: the second entry keeps its -1.
    _NATIVE_RECT rects[2] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
    count = 9;
    EXPECT_EQ(nativeGetClipRects(h, nullptr, rects, 2, &count), static_cast<EGLBoolean>(EGL_TRUE));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rects[0].right, 240);
    EXPECT_EQ(rects[0].bottom, 320);
    EXPECT_EQ(rects[1].left, -1);
    nativeFinalize();
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Native initialize"), 1);
  EXPECT_EQ(test::count_lines(r, "Native finish"), 1);
  EXPECT_EQ(test::count_lines(r, "Native finalize"), 1);
  // From the lock and from the clip query with an array. The query without an array used the same
  // stale handle and logged nothing, since it does not look at it.
  EXPECT_EQ(test::count_lines(r, "Invalid window handle 0x02000000"), 2);
  // The stale handle is refused before this trace, so the line and the one about user mode come
  // once each, from the valid window.
  EXPECT_EQ(test::count_lines(r, "Native lock win surface id = 0"), 1);
  EXPECT_EQ(test::count_lines(r, "nativeLockWinSurface not supported in user mode"), 1);
  EXPECT_EQ(test::count_lines(r, "Native unlock win surface"), 1);
  EXPECT_EQ(test::count_lines(r, "Native release surface info"), 1);
}

// A pixmap is described by the application's own record. Null and a record without pixels are
// refused by both calls; for a good one the query copies the description and the lock hands out
// the pixel pointer itself.
TEST(NativeDisplay, PixmapsWithPixelsLockInPlace) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    uint16_t pixels[4 * 3] = {};
    // The stride of 8 bytes is four 16-bit pixels without padding.
    NativePixmap_t good{NATIVE_PIXFMT_RGB565, 4, 3, 8, pixels};
    NativePixmap_t empty{NATIVE_PIXFMT_RGB565, 4, 3, 8, nullptr};
    for (NativePixmap_t* refused : {static_cast<NativePixmap_t*>(nullptr), &empty}) {
      _NATIVE_PIXMAP_INFO info{NATIVE_PIXFMT_RGB888, -1, -1, -1, &info};
      _NATIVE_LOCK_DATA lock{&lock, 7};
      EXPECT_EQ(nativeGetPixmapInfo(refused, &info), static_cast<EGLBoolean>(EGL_FALSE));
      EXPECT_EQ(nativeLockPixmap(refused, &info, &lock), static_cast<EGLBoolean>(EGL_FALSE));
      EXPECT_EQ(info.width, -1);
      EXPECT_EQ(lock.pData, &lock);
    }
    _NATIVE_PIXMAP_INFO info{NATIVE_PIXFMT_RGB888, -1, -1, -1, &info};
    ASSERT_EQ(nativeGetPixmapInfo(&good, &info), static_cast<EGLBoolean>(EGL_TRUE));
    EXPECT_EQ(info.format, NATIVE_PIXFMT_RGB565);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.stride, 8);
    EXPECT_EQ(info.pPrivate, nullptr);
    _NATIVE_LOCK_DATA lock{nullptr, 0};
    ASSERT_EQ(nativeLockPixmap(&good, &info, &lock), static_cast<EGLBoolean>(EGL_TRUE));
    // The application's array itself, not a copy, so there is nothing to write back when it is
    // unlocked.
    EXPECT_EQ(lock.pData, pixels);
    EXPECT_EQ(lock.bSurfaceNotChanged, static_cast<EGLBoolean>(EGL_TRUE));
    nativeUnlockPixmap(&good, &info);
    nativeReleasePixmapInfo(&good, &info);
    EXPECT_EQ(good.data, pixels);
  });
  test::expect_exit(r);
}

// No room for a rectangle still tells how many there are; a missing count or
// info record is refused instead of written through.
TEST(EglRegression, NativeCallsWithNullRecordsOrNoRoomWriteNothing) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    NativeWindowType h = create_window();
    // Zero and a negative maximum are treated alike: the call succeeds and counts, and the array
    // stays untouched.
    for (EGLint maximum : {0, -1}) {
      _NATIVE_RECT rect{-1, -1, -1, -1};
      EGLint count = 9;
      EXPECT_EQ(nativeGetClipRects(h, nullptr, &rect, maximum, &count), static_cast<EGLBoolean>(EGL_TRUE));
      EXPECT_EQ(count, 1);
      EXPECT_EQ(rect.left, -1);
      EXPECT_EQ(rect.bottom, -1);
    }
    _NATIVE_RECT rect{};
    EXPECT_EQ(nativeGetClipRects(h, nullptr, &rect, 1, nullptr), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(nativeGetClipRects(h, nullptr, nullptr, 1, nullptr), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(nativeGetDisplayInfo(nullptr, nullptr), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(nativeGetWinSurfaceInfo(h, nullptr), static_cast<EGLBoolean>(EGL_FALSE));
    uint32_t pixel = 0;
    // The pixmap is valid, so the null record is the sole reason for the two refusals below.
    NativePixmap_t pixmap{NATIVE_PIXFMT_ARGB8888, 1, 1, 4, &pixel};
    _NATIVE_PIXMAP_INFO info{};
    EXPECT_EQ(nativeGetPixmapInfo(&pixmap, nullptr), static_cast<EGLBoolean>(EGL_FALSE));
    EXPECT_EQ(nativeLockPixmap(&pixmap, &info, nullptr), static_cast<EGLBoolean>(EGL_FALSE));
  });
  test::expect_exit(r);
}

// Four threads fill the table at once and then create and destroy windows in
// a loop: every window gets a slot and a handle of its own.
TEST(EglRegression, ThreadsCreatingWindowsAtOnceNeverClaimOneSlot) {
  // The first part checks the full table slot by slot. The second keeps at most four windows alive
  // and turns slots over quickly, so that a slot freed by one thread is soon claimed by another.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    test::start_counted(t);
    int baseline = heap_a.live;
    constexpr int THREADS = 4;
    // Each thread appends to its own list, which needs no lock. The lists are read after the block
    // that holds the threads.
    std::vector<NativeWindowType> made[THREADS];
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    {
      test::Threads threads(t);
      for (int i = 0; i < THREADS; ++i) {
        threads.start([&, i] {
          ++ready;
          // Waiting until all four have arrived makes the creations overlap instead of running one
          // thread after the other.
          test::await_value(ready, THREADS);
          for (int n = 0; n < 64 / THREADS; ++n) made[i].push_back(create_window());
        });
      }
    }
    // Duplicates collapse in a set, so 64 entries prove 64 different values. The counters cannot
    // repeat by wrapping either, as 64 creations stay below 255.
    std::set<DWORD> slots, counters;
    for (const auto& list : made) {
      for (NativeWindowType h : list) {
        NativeWindow* w = NativeTranslateHandleInt(h);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(globalNativeWindows[0][w->windowId], w);
        slots.insert(word_of(h) & NATIVE_WIN_WINDOW_MASK);
        counters.insert(word_of(h) >> 24);
      }
    }
    EXPECT_EQ(slots.size(), 64u);
    EXPECT_EQ(counters.size(), 64u);
    NativeWindowType h = nullptr;
    EXPECT_EQ(NativeCreateWindow(&h, &DISPLAY_0), static_cast<DWORD>(WIN_NO_FREE_HANDLES));
    for (const auto& list : made) {
      for (NativeWindowType made_h : list) EXPECT_EQ(NativeDestroyWindow(made_h), static_cast<DWORD>(WIN_SUCCESS));
    }

    // Without this the second group would find the count already reached and would not wait for
    // each other.
    ready = 0;
    {
      test::Threads threads(t);
      for (int i = 0; i < THREADS; ++i) {
        threads.start([&] {
          ++ready;
          test::await_value(ready, THREADS);
          for (int n = 0; n < 500; ++n) {
            NativeWindowType mine = create_window();
            NativeWindow* w = NativeTranslateHandleInt(mine);
            // A record with another handle would mean that two threads were given one slot. The
            // 2000 creations wrap the counter several times, so handles are compared with the live
            // record and not with older ones.
            if (w == nullptr || w->handle != word_of(mine)) ++wrong;
            if (NativeDestroyWindow(mine) != WIN_SUCCESS) ++wrong;
          }
        });
      }
    }
    EXPECT_EQ(wrong.load(), 0);
    for (NativeWindow* w : globalNativeWindows[0]) EXPECT_EQ(w, nullptr);
    EXPECT_EQ(heap_a.live, baseline);
  });
  test::expect_exit(r);
}

// A window surface binds its window in one step with finding it, so that of
// two threads asking for one window at once, or of a surface and the
// window's destruction, exactly one wins, and no surface holds a window that
// is gone.
TEST(EglRegression, AWindowBacksOneSurfaceOrIsDestroyedNeverBoth) {
  // Even rounds let two threads ask for a surface on one window, odd rounds let a surface compete
  // with the destruction. Either side may win; the checks accept both outcomes but never both at
  // once or neither.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_counted(t);
    int baseline = heap_a.live;
    for (int round = 0; round < 100; ++round) {
      NativeWindowType h = create_window();
      std::atomic<int> ready{0};
      EGLSurface surfaces[2] = {EGL_NO_SURFACE, EGL_NO_SURFACE};
      // Written and read in the odd rounds alone.
      DWORD destroyed = 0;
      bool destroy = round % 2 == 1;  // a surface against the window's destruction
      {
        test::Threads threads(t);
        for (int i = 0; i < 2; ++i) {
          threads.start([&, i] {
            ++ready;
            test::await_value(ready, 2);
            if (destroy && i == 1) {
              destroyed = NativeDestroyWindow(h);
            } else {
              surfaces[i] = t->eglCreateWindowSurface(dpy, config(1), h, nullptr);
            }
          });
        }
      }
      int surfaces_made = (surfaces[0] != EGL_NO_SURFACE) + (surfaces[1] != EGL_NO_SURFACE);
      if (destroy) {
        // Either the surface was made and the destruction was refused, or the window went first
        // and its handle no longer gives a surface.
        ASSERT_EQ(surfaces_made + (destroyed == WIN_SUCCESS), 1) << round;
      } else {
        ASSERT_EQ(surfaces_made, 1) << round;
      }
      NativeWindow* w = NativeTranslateHandleInt(h);
      // The window is gone exactly when a destruction succeeded. In even rounds nobody destroys
      // it, so it must still be there.
      ASSERT_EQ(w != nullptr, !destroy || destroyed != WIN_SUCCESS) << round;
      for (EGLSurface s : surfaces) {
        if (s == EGL_NO_SURFACE) continue;
        EXPECT_EQ(static_cast<EGLSurfaceDescriptor*>(s)->nativeWindow, w);
        EXPECT_TRUE(w->boundToEGLSurface);
        // This ends the binding; without it the destruction of the window below would be refused.
        EXPECT_EQ(t->eglDestroySurface(dpy, s), EGL_TRUE);
      }
      if (w != nullptr) {
        ASSERT_EQ(NativeDestroyWindow(h), static_cast<DWORD>(WIN_SUCCESS));
      }
    }
    EXPECT_EQ(heap_a.live, baseline);
  });
  test::expect_exit(r);
}

}  // namespace
}  // namespace ndk
