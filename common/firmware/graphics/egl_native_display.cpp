// The native display interface of the EGL driver model, answered from the
// LCD configuration and the window table. Windows cannot be locked in user
// mode; pixmaps lock in place.
#include "common/firmware/include/egl_native.h"

#include "common/firmware/include/kd_usermode.h"
#include "root/root_graphics.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

// The window a handle names, copied, or false after the invalid-handle line.
bool window_or_refuse(MarvellNativeWindowType handle, NativeWindow* copy) {
  if (native_window_snapshot(handle, copy)) return true;
  log_printf(1, "Invalid window handle 0x%08x", word_of(handle));
  return false;
}

NativePixelFormat format_of(const LcdConfig& lcd) {
  return lcd.depth == 16 ? NATIVE_PIXFMT_RGB565 : NATIVE_PIXFMT_ARGB8888;
}

bool has_pixels(const NativePixmap_t* pixmap) { return pixmap != nullptr && pixmap->data != nullptr; }

}  // namespace

EGLBoolean nativeInitialize(_NATIVE_INIT_INFO*) {
  log_print(2, "Native initialize");
  return EGL_TRUE;
}

void nativeFinalize() { log_print(2, "Native finalize"); }

EGLBoolean nativeFinish() {
  log_print(2, "Native finish");
  return EGL_TRUE;
}

EGLBoolean nativeGetDisplayInfo(MarvellNativeDisplayType display, _NATIVE_DISPLAY_INFO* info) {
  log_print(2, "Native get display info");
  if (info == nullptr) return EGL_FALSE;
  const LcdConfig& lcd = *LcdGetLcdConfigPtr(static_cast<BYTE>(reinterpret_cast<uintptr_t>(display) & 0xFF));
  info->display_id = display;
  info->format = format_of(lcd);
  info->width = lcd.width;
  info->height = lcd.height;
  info->horzResolution = static_cast<EGLint>(lcd.widthInMicrons * 1000);
  info->vertResolution = static_cast<EGLint>(lcd.heightInMicrons * 1000);
  info->pixelAspectRatio = info->vertResolution == 0 ? 0 : info->horzResolution / info->vertResolution;
  return EGL_TRUE;
}

// The sizes are the LCD's, whatever the window's clip; rows run upwards.
EGLBoolean nativeGetWinSurfaceInfo(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO* info) {
  if (info == nullptr) return EGL_FALSE;
  NativeWindow w;
  if (!window_or_refuse(window, &w)) return EGL_FALSE;
  const LcdConfig& lcd = *LcdGetLcdConfigPtr(w.display);
  log_print(2, "Native get surface info");
  info->bBackBuffer = EGL_FALSE;
  info->format = format_of(lcd);
  info->width = lcd.width;
  info->height = lcd.height;
  info->xStride = info->format == NATIVE_PIXFMT_RGB565 ? 2 : 4;
  info->yStride = -(EGLint{lcd.width} * info->xStride);
  info->pPrivate = nullptr;
  log_printf(2, "Returning %d %d %d %d", info->height, info->width, info->xStride, info->yStride);
  log_printf(2, "Format =  %d , stride = %d ", info->format, info->xStride);
  return EGL_TRUE;
}

// A window has one clip rectangle; the count says so even when there is no
// room for it (a null array or a maximum below 1).
EGLBoolean nativeGetClipRects(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO*, _NATIVE_RECT* rects,
                              EGLint maximum, EGLint* count) {
  if (count == nullptr) return EGL_FALSE;
  if (rects != nullptr) {
    NativeWindow w;
    if (!window_or_refuse(window, &w)) return EGL_FALSE;
    if (maximum >= 1) {
      const NativeWinRect_t& clip = w.clipRect;
      *rects = {clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
      if (kd_verbose()) {
        log_printf(2, "ClipRect left: %d bottom: %d right: %d top: %d", rects->left, rects->top, rects->right,
                   rects->bottom);
      }
    }
  }
  *count = 1;
  return EGL_TRUE;
}

EGLBoolean nativeLockWinSurface(MarvellNativeWindowType window, _NATIVE_WIN_SURFACE_INFO*, _NATIVE_LOCK_DATA*) {
  NativeWindow w;
  if (!window_or_refuse(window, &w)) return EGL_FALSE;
  log_printf(2, "Native lock win surface id = %d", w.display);
  log_print(1, "nativeLockWinSurface not supported in user mode");
  return EGL_FALSE;
}

void nativeUnlockWinSurface(MarvellNativeWindowType, _NATIVE_WIN_SURFACE_INFO*) {
  log_print(2, "Native unlock win surface");
}

void nativeReleaseWinSurfaceInfo(MarvellNativeWindowType, _NATIVE_WIN_SURFACE_INFO*) {
  log_print(2, "Native release surface info");
}

EGLBoolean nativeGetPixmapInfo(MarvellNativePixmapType pixmap, _NATIVE_PIXMAP_INFO* info) {
  if (!has_pixels(pixmap) || info == nullptr) return EGL_FALSE;
  info->format = pixmap->format;
  info->width = pixmap->width;
  info->height = pixmap->height;
  info->stride = pixmap->stride;
  info->pPrivate = nullptr;
  return EGL_TRUE;
}

// The pixels stay where they are: the lock hands out their address.
EGLBoolean nativeLockPixmap(MarvellNativePixmapType pixmap, _NATIVE_PIXMAP_INFO*, _NATIVE_LOCK_DATA* lock) {
  if (!has_pixels(pixmap) || lock == nullptr) return EGL_FALSE;
  lock->pData = pixmap->data;
  lock->bSurfaceNotChanged = EGL_TRUE;
  return EGL_TRUE;
}

void nativeUnlockPixmap(MarvellNativePixmapType, _NATIVE_PIXMAP_INFO*) {}

void nativeReleasePixmapInfo(MarvellNativePixmapType, _NATIVE_PIXMAP_INFO*) {}

}  // namespace ndk
