// Native windows: a table of at most 64 windows on display 0, each as large as
// the LCD, handed out as 32-bit handles that carry a reuse counter.
#pragma once

#include <cstddef>

#include "common/inc_pub/basetype.h"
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

// One display row of record pointers, null for a free slot.
extern NativeWindow* globalNativeWindows[1][NATIVE_WIN_MAX_WINDOWS];
void clear_native_windows();

// The window that a handle names, or null (a free slot, another display, or a
// stale handle whose slot was reused).
NativeWindow* NativeTranslateHandleInt(NativeWindowType handle);
// WIN_SUCCESS when an EGL window surface on this display and level may use
// the window; the caller marks it bound.
DWORD NativeCheckSetLevelWindowInt(NativeWindowType handle, const NativeWindowAttrib* attributes, DWORD level);

}  // namespace ndk
