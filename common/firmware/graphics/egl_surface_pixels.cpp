// Surface pixels: the copy into an application bitmap, the lock-surface
// extension's lock and unlock, dirty regions, and the two row converters.
#include <algorithm>
#include <cstring>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_copy.h"
#include "common/firmware/graphics/egl_surface.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

bool is_xrgb_family(BitMapType type) {
  return type == BMT_32BPP_XRGB8888 || type == BMT_32BPP_ARGB8888 || type == BMT_32BPP_ARGB8888_PMA;
}

bool is_rgbx_family(BitMapType type) {
  return type == BMT_32BPP_RGBX8888 || type == BMT_32BPP_RGBA8888 || type == BMT_32BPP_RGBA8888_PMA;
}

// The copy from a front-layer surface of this depth into a bitmap of this
// type; false after the refusal (line and error).
bool choose_copy(DWORD bit_depth, BitMapType type, PixelCopy* copy) {
  if (bit_depth != 16 && bit_depth != 32) {
    log_printf(1, "Unknown bit depth %d", bit_depth);
    return egl_refuse(EGL_BAD_SURFACE, false);
  }
  if (bit_depth == 32 && type == BMT_16BPP_RGB565) {
    *copy = PixelCopy::Argb8888ToRgb565;
  } else if (bit_depth == 32 && is_xrgb_family(type)) {
    *copy = PixelCopy::Copy32;
  } else if (bit_depth == 16 && type == BMT_16BPP_RGB565) {
    *copy = PixelCopy::Copy16;
  } else if (bit_depth == 16 && is_xrgb_family(type)) {
    *copy = PixelCopy::Rgb565ToArgb8888;
  } else if (bit_depth == 16 && is_rgbx_family(type)) {
    *copy = PixelCopy::Rgb565ToRgba8888;
  } else {
    log_printf(1, "Unsupported target bitmap type for eglCopyBuffers: %x", type);
    return egl_refuse(EGL_BAD_MATCH, false);
  }
  return true;
}

}  // namespace

// EGL 1.4, section 3.9.2: the surface's pixels into the application's bitmap,
// from the top-left of both, as far as both reach.
EGLBoolean eglCopyBuffers(EGLDisplay dpy, EGLSurface surface, NativePixmapType target) {
  if (checked_display(dpy, "eglCopyBuffers", true, ": ") == nullptr) return EGL_FALSE;
  EGLSurfaceDescriptor* s = live_surface(surface);
  if (s == nullptr) {
    log_printf(1, "eglCopyBuffers: surface 0x%08x", word_of(surface));
    return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  }
  if (target == nullptr) {
    log_printf(1, "eglCopyBuffers: target 0x%08x", 0u);
    return egl_refuse(EGL_BAD_PARAMETER, EGL_FALSE);
  }
  if (target->data == nullptr || target->wide == 0 || target->high == 0 || target->stride == 0) {
    log_printf(1, "eglCopyBuffers: target 0x%08x", word_of(target));
    log_printf(1, "                wide 0x%04x high 0x%04x stride 0x%04x data 0x%08x", target->wide, target->high,
               target->stride, word_of(target->data));
    return egl_refuse(EGL_BAD_NATIVE_PIXMAP, EGL_FALSE);
  }
  if (s->vendorSurface != nullptr) {
    EGLBoolean result = eglVendor.eglCopyBuffersVndr(dpy, s, target);
    take_vendor_error();
    return result;
  }
  if (s->backBuffer.data == nullptr) {
    log_printf(1, "eglCopyBuffers: buffer 0x%08x", 0u);
    return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  }
  PixelCopy copy;
  if (!choose_copy(s->bitDepth, target->bType, &copy)) return EGL_FALSE;
  auto width = static_cast<DWORD>(std::clamp(s->width, 0, EGLint{target->wide}));
  auto height = static_cast<DWORD>(std::clamp(s->height, 0, EGLint{target->high}));
  // A row of the copy that does not fit a row of the target would run into
  // the next one, and the last row past the bitmap.
  if (DWORD{target->stride} < width * target_pixel_bytes(copy)) {
    log_printf(1, "eglCopyBuffers: target stride 0x%04x is too short for 0x%04x pixels", target->stride, width);
    return egl_refuse(EGL_BAD_NATIVE_PIXMAP, EGL_FALSE);
  }
  copy_pixels(copy, s->backBuffer.data, s->backBuffer.stride, target->data, target->stride, width, height);
  return EGL_TRUE;
}

EGLBoolean eglLockSurfaceKHR(EGLDisplay dpy, EGLSurface surface, const EGLint* attrib_list) {
  EGLDisplayContext* d = display_or_refuse(dpy, "eglLockSurfaceKHR");
  if (d == nullptr) return EGL_FALSE;
  log_printf(2, "Lock EGL surface KHR 0x%x", word_of(surface));
  if (surface == EGL_NO_SURFACE) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  EGLSurfaceDescriptor* s = live_surface_or_refuse(surface, "eglLockSurfaceKHR");
  if (s == nullptr) return EGL_FALSE;
  if (s->surfaceLocked) {
    log_printf(1, "Surface already locked");
    return egl_refuse(EGL_BAD_ACCESS, EGL_FALSE);
  }
  // The front layer's own pixels stay where they are; the lock only opens
  // the bitmap queries.
  if (s->nativeRenderable) {
    s->surfaceLocked = TRUE;
    egl_set_error(EGL_SUCCESS);
    return EGL_TRUE;
  }
  if (pfnEGLLockSurfaceKHR == nullptr) {
    log_printf(2, "Can't lock surface: no vendor function!");
    return EGL_FALSE;
  }
  log_printf(2, "Calling vendor eglLockSurfaceKHR");
  EGLBoolean result = pfnEGLLockSurfaceKHR(d->vendorDisplay, s->vendorSurface, attrib_list);
  if (result == EGL_TRUE) {
    s->surfaceLocked = TRUE;
  } else {
    log_printf(2, "eglLockSurfaceKHR: egl lock failed");
  }
  return result;
}

EGLBoolean eglUnlockSurfaceKHR(EGLDisplay dpy, EGLSurface surface) {
  EGLDisplayContext* d = display_or_refuse(dpy, "eglUnlockSurfaceKHR");
  if (d == nullptr) return EGL_FALSE;
  log_printf(2, "Unlocking EGL surface KHR");
  if (surface == EGL_NO_SURFACE) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  EGLSurfaceDescriptor* s = live_surface_or_refuse(surface, "eglUnlockSurfaceKHR");
  if (s == nullptr) return EGL_FALSE;
  if (!s->surfaceLocked) {
    log_printf(2, "Surface not locked : cannot unlock");
    return egl_refuse(EGL_BAD_ACCESS, EGL_FALSE);
  }
  // Unlocked whatever the back end answers.
  s->surfaceLocked = FALSE;
  egl_set_error(EGL_SUCCESS);
  if (pfnEGLUnlockSurfaceKHR == nullptr || s->nativeRenderable) return EGL_TRUE;
  log_printf(2, "Calling vendor eglUnlockSurfaceKHR");
  return pfnEGLUnlockSurfaceKHR(d->vendorDisplay, s->vendorSurface);
}

EGLBoolean eglSetDirtyRegionNdk(EGLDisplay dpy, EGLSurface surface, const NativeWinRect_t* region) {
  EGLDisplayContext* d = display_or_refuse(dpy, "eglSetDirtyRegionNdk");
  if (d == nullptr) return EGL_FALSE;
  if (surface == EGL_NO_SURFACE) {
    log_printf(1, "Current EGL Surface is NULL");
    return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  }
  EGLSurfaceDescriptor* s = live_surface_or_refuse(surface, "eglSetDirtyRegionNdk");
  if (s == nullptr) return EGL_FALSE;
  if (region == nullptr) {
    log_printf(1, "eglSetDirtyRegionNdk : region is NULL");
    return egl_refuse(EGL_BAD_PARAMETER, EGL_FALSE);
  }
  EGLSurfaceDescriptor* front = d->id == 0 ? pBufferFrontSurface[0] : nullptr;
  if (s->surfaceType != EGL_PIXMAP_BIT && s != front) return EGL_TRUE;
  log_printf(2, "Setting dirty region to %d %d %d %d", region->x, region->y, region->width, region->height);
  s->dirtyRegion = *region;
  return EGL_TRUE;
}

void eglResetDirtyRegion(DisplayId_t id) {
  const LcdConfig& lcd = display_lcd(id);
  EGLSurfaceDescriptor* front = id == 0 ? pBufferFrontSurface[0] : nullptr;
  if (front == nullptr) return;
  log_printf(2, "Setting dirty region to %d %d %d %d", 0, 0, lcd.width, lcd.height);
  front->dirtyRegion = {0, 0, lcd.width, lcd.height};
}

// Each colour at the top of its byte, the low bits zero; alpha 0xFF.
void convertRGB565toRGBA8888(const void* input, void* output, int count) {
  auto* in = static_cast<const BYTE*>(input);
  auto* out = static_cast<BYTE*>(output);
  for (int i = 0; i < count; ++i, in += 2, out += 4) {
    WORD p = static_cast<WORD>(in[0] | in[1] << 8);
    out[0] = 0xFF;
    out[1] = static_cast<BYTE>(p << 3);
    out[2] = static_cast<BYTE>((p >> 3) & 0xFC);
    out[3] = static_cast<BYTE>((p >> 8) & 0xF8);
  }
}

// Bytes alpha, blue, green, red to red << 11 | green << 5 | blue, the top
// bits of each; alpha is dropped.
void convertRGBA8888toRGB565(const void* input, void* output, int count) {
  auto* in = static_cast<const BYTE*>(input);
  auto* out = static_cast<BYTE*>(output);
  for (int i = 0; i < count; ++i, in += 4, out += 2) {
    auto p = static_cast<WORD>((in[3] >> 3) << 11 | (in[2] >> 2) << 5 | in[1] >> 3);
    out[0] = static_cast<BYTE>(p);
    out[1] = static_cast<BYTE>(p >> 8);
  }
}

}  // namespace ndk
