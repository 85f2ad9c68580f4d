// Helpers of the tests that reach surface records and the OpenVG back end:
// the records behind handles, a window in the window table, and EGL started
// with OpenVG bound.
#pragma once

#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_surface.h"
#include "egl_test_util.h"

// The call answered EGL_FALSE and left this error.
#define EXPECT_REFUSED(t, call, error)        \
  do {                                        \
    EXPECT_EQ((call), EGL_FALSE);             \
    EXPECT_EQ((t)->eglGetError(), (error));   \
  } while (0)

namespace ndk::test {

inline EGLSurfaceDescriptor* record(EGLSurface s) { return static_cast<EGLSurfaceDescriptor*>(s); }
inline VGSurfaceDescriptor* vendor(EGLSurface s) {
  return static_cast<VGSurfaceDescriptor*>(record(s)->vendorSurface);
}
inline VGContextDescriptor* vendor_context(EGLContext c) {
  return static_cast<VGContextDescriptor*>(static_cast<EGLRenderingContext*>(c)->vendorContext);
}

// A window of the LCD's size in a slot of the window table, as the window
// calls would make it.
struct TestWindow {
  NativeWindow window{};
  explicit TestWindow(DWORD slot, WORD width = 240, WORD height = 320) {
    window.initialized = 1;
    window.handle = (DWORD{1} << 24) | slot;
    window.windowSize = {0, 0, width, height};
    window.clipRect = window.windowSize;
    window.windowId = static_cast<BYTE>(slot);
    globalNativeWindows[0][slot] = &window;
  }
  ~TestWindow() { globalNativeWindows[0][window.windowId] = nullptr; }
  NativeWindowType handle() const { return reinterpret_cast<NativeWindowType>(static_cast<uintptr_t>(window.handle)); }
};

inline constexpr uint32_t RED = 0xFFFF0000, BLUE = 0xFF0000FF;

// EGL started on the counting heap with OpenVG bound; what is live then.
struct Vg {
  u2r_thunk_table* t;
  EGLDisplay dpy;
  int baseline;

  explicit Vg(u2r_thunk_table* table) : t(table), dpy(test::start_counted(table)), baseline(heap_a.live) {
    EXPECT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
  }
  EGLSurface pbuffer(EGLint width = 8, EGLint height = 4, uintptr_t id = 4) {
    const EGLint list[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(id), list);
    EXPECT_NE(s, EGL_NO_SURFACE);
    return s;
  }
  EGLContext context(EGLContext share = EGL_NO_CONTEXT, uintptr_t id = 4) {
    EGLContext c = t->eglCreateContext(dpy, config(id), share, nullptr);
    EXPECT_NE(c, EGL_NO_CONTEXT);
    return c;
  }
  EGLBoolean current(EGLSurface s, EGLContext c) { return t->eglMakeCurrent(dpy, s, s, c); }
  EGLBoolean release() { return t->eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  void clear(uint32_t argb, VGint x = 0, VGint y = 0, VGint w = 2048, VGint h = 2048) {
    const VGfloat colour[] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                              (argb >> 24) / 255.0f};
    t->vgSetfv(VG_CLEAR_COLOR, 4, colour);
    t->vgClear(x, y, w, h);
  }
  uint32_t pixel(VGint x, VGint y) {
    uint32_t p = 0;
    t->vgReadPixels(&p, 4, VG_sARGB_8888, x, y, 1, 1);
    return p;
  }
};

}  // namespace ndk::test
