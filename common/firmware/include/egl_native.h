// Native windows: a table of at most 64 windows on display 0, each as large as
// the LCD, handed out as 32-bit handles that carry a reuse counter; and the
// native display interface of the EGL driver model, answered from the LCD
// configuration and the window table. No table slot leads to these calls.
#pragma once

#include <cstddef>

#include "common/inc_pub/basetype.h"
#include "common/inc_pub/egl.h"
#include "common/inc_pub/eglplatform.h"

namespace ndk {

// Handle layout: counter, display, 0, slot.
constexpr DWORD NATIVE_WIN_COUNTER_MASK = 0xFF000000;
constexpr DWORD NATIVE_WIN_DISPLAY_MASK = 0x00FF0000;
constexpr DWORD NATIVE_WIN_WINDOW_MASK = 0x000000FF;
constexpr DWORD NATIVE_WIN_MAX_WINDOWS = 64;
constexpr DWORD NATIVE_WIN_LEVELS_PER_DISPLAY = 1;
constexpr BYTE NATIVE_WIN_INVALID_WINDOW_ID = 0xFF;

struct NativeWinRect_t {
  WORD x;
  WORD y;
  WORD width;
  WORD height;
};
static_assert(sizeof(NativeWinRect_t) == 8);

struct NativeWindowAttrib {
  NativeDisplayType display;
  BYTE padding[3];
};
static_assert(sizeof(NativeWindowAttrib) == 4);

struct NativeWindow {
  BOOL initialized;
  BOOL boundToEGLSurface;  // set while an EGL window surface uses the window
  DWORD handle;
  NativeDisplayType display;
  NativeWinRect_t windowSize;
  NativeWinRect_t clipRect;
  BYTE level;
  BYTE windowId;  // slot in the table
};
static_assert(offsetof(NativeWindow, display) == 12);
static_assert(offsetof(NativeWindow, windowSize) == 14);
static_assert(offsetof(NativeWindow, level) == 30);
static_assert(sizeof(NativeWindow) == 32);

// A pixmap of the native display interface.
enum NativePixelFormat : uint32_t {
  NATIVE_PIXFMT_ARGB8888 = 0,
  NATIVE_PIXFMT_RGBA8888 = 1,
  NATIVE_PIXFMT_ARGB1555 = 2,
  NATIVE_PIXFMT_RGBA5551 = 3,
  NATIVE_PIXFMT_RGB565 = 4,
  NATIVE_PIXFMT_RGB888 = 6,
};

struct NativePixmap_t {
  NativePixelFormat format;
  int width;
  int height;
  int stride;
  void* data;
};
static_assert(sizeof(NativePixmap_t) == 20);

// Records of the native display interface.
using MarvellNativeDisplayType = void*;
using MarvellNativeWindowType = void*;  // a window handle
using MarvellNativePixmapType = NativePixmap_t*;

enum _NATIVE_POWER_EVENT : uint32_t {
  NATIVE_POWER_STANDBY = 0,
  NATIVE_POWER_HIBERNATE = 1,
  NATIVE_POWER_RESUME = 2,
};
using _NATIVE_POWER_EVENT_T = _NATIVE_POWER_EVENT;

enum _NATIVE_ROTATION : uint32_t {
  NATIVE_ROTATION_0 = 0,
  NATIVE_ROTATION_90 = 1,
  NATIVE_ROTATION_180 = 2,
  NATIVE_ROTATION_270 = 3,
};

using PFN_CB_WINDOW_CHANGE = void (*)(MarvellNativeWindowType window);
using PFN_CB_POWER_CHANGE = void (*)(_NATIVE_POWER_EVENT_T event);

struct _NATIVE_DISPLAY_INFO {
  MarvellNativeDisplayType display_id;
  NativePixelFormat format;
  EGLint width;
  EGLint height;
  EGLint horzResolution;
  EGLint vertResolution;
  EGLint pixelAspectRatio;
};
static_assert(sizeof(_NATIVE_DISPLAY_INFO) == 28);

struct _NATIVE_WIN_SURFACE_INFO {
  NativePixelFormat format;
  EGLint width;
  EGLint height;
  EGLint xStride;  // bytes per pixel
  EGLint yStride;  // bytes from one row to the next, negative
  EGLBoolean bBackBuffer;
  void* pPrivate;
};
static_assert(sizeof(_NATIVE_WIN_SURFACE_INFO) == 28);

struct _NATIVE_PIXMAP_INFO {
  NativePixelFormat format;
  EGLint width;
  EGLint height;
  EGLint stride;
  void* pPrivate;
};
static_assert(sizeof(_NATIVE_PIXMAP_INFO) == 20);

struct _NATIVE_LOCK_DATA {
  void* pData;
  EGLBoolean bSurfaceNotChanged;
};
static_assert(sizeof(_NATIVE_LOCK_DATA) == 8);

struct _NATIVE_RECT {
  EGLint left;
  EGLint top;
  EGLint right;
  EGLint bottom;
};
static_assert(sizeof(_NATIVE_RECT) == 16);

struct _NATIVE_INIT_INFO {
  PFN_CB_WINDOW_CHANGE pfnCbWindowChange;
  PFN_CB_POWER_CHANGE pfnCbPowerChange;
};
static_assert(sizeof(_NATIVE_INIT_INFO) == 8);

// One display row of record pointers, null for a free slot. The table, the
// counter and the records are read and written under one lock of the window
// calls.
extern NativeWindow* globalNativeWindows[1][NATIVE_WIN_MAX_WINDOWS];
// Advanced by every creation; runs 1 to 255 and never holds 0 after one.
extern BYTE globalNativeWindowCounter;
void clear_native_windows();

// Window calls; results are the WIN_ codes.
DWORD NativeCreateWindow(NativeWindowType* handle, const NativeWindowAttrib* attributes);
DWORD NativeDestroyWindow(NativeWindowType handle);
DWORD NativeClipRectWindow(NativeWindowType handle, const NativeWinRect_t* rectangle);
DWORD NativeQueryWindow(DWORD attribute, DWORD* value);
// Deprecated: stores the null handle.
void NativeGetDisplayWindow(NativeWindowType* handle);

// The window that a handle names, or null (a free slot, another display, or a
// stale handle whose slot was reused).
NativeWindow* NativeTranslateHandleInt(NativeWindowType handle);
// WIN_SUCCESS when an EGL window surface on this display and level may use
// the window; the caller marks it bound.
DWORD NativeCheckSetLevelWindowInt(NativeWindowType handle, const NativeWindowAttrib* attributes, DWORD level);
// The EGL surface's marks: the window the handle names, now bound, or null
// when there is none or it is bound already; and the unbinding. A bound
// window is never destroyed, so the surface's pointer stays good.
NativeWindow* NativeBindWindowInt(NativeWindowType handle);
void NativeUnbindWindowInt(NativeWindow* window);
// A copy of the window that the handle names, taken under the lock; false
// when there is none.
bool native_window_snapshot(NativeWindowType handle, NativeWindow* copy);

// The native display interface.
EGLBoolean nativeInitialize(_NATIVE_INIT_INFO* info);
void nativeFinalize();
EGLBoolean nativeFinish();
EGLBoolean nativeGetDisplayInfo(MarvellNativeDisplayType display, _NATIVE_DISPLAY_INFO* info);
EGLBoolean nativeGetWinSurfaceInfo(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO* info);
EGLBoolean nativeGetClipRects(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO* info, _NATIVE_RECT* rects,
                              EGLint maximum, EGLint* count);
EGLBoolean nativeLockWinSurface(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO* info,
                                _NATIVE_LOCK_DATA* lock);
void nativeUnlockWinSurface(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO* info);
void nativeReleaseWinSurfaceInfo(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO* info);
EGLBoolean nativeGetPixmapInfo(MarvellNativePixmapType pixmap, _NATIVE_PIXMAP_INFO* info);
EGLBoolean nativeLockPixmap(MarvellNativePixmapType pixmap, _NATIVE_PIXMAP_INFO* info, _NATIVE_LOCK_DATA* lock);
void nativeUnlockPixmap(MarvellNativePixmapType pixmap, _NATIVE_PIXMAP_INFO* info);
void nativeReleasePixmapInfo(MarvellNativePixmapType pixmap, _NATIVE_PIXMAP_INFO* info);

}  // namespace ndk
