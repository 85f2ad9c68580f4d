// The per-surface queries and attributes: eglQuerySurface, eglSurfaceAttrib,
// eglSwapBuffers, the texture binding pair and the window resize. A
// front-layer surface is answered from its record, a back-end one by the
// back end.
#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_surface.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

// The display checks, then the surface's: null gives EGL_BAD_SURFACE without
// a line, an unknown handle with one.
EGLSurfaceDescriptor* checked_surface(EGLDisplay dpy, EGLSurface surface, const char* call,
                                      EGLDisplayContext** display) {
  *display = checked_display(dpy, call);
  // The display is stored through the out parameter before the surface is looked at, so a caller
  // that gets a record back also holds a display that is not null and may use d->vendorDisplay
  // without another test.
  if (*display == nullptr) return nullptr;
  if (surface == EGL_NO_SURFACE) return egl_refuse<EGLSurfaceDescriptor*>(EGL_BAD_SURFACE, nullptr);
  return live_surface_or_refuse(surface, call);
}

// Configuration ids count from 1 and the table from 0: id 1 is entry 0, id 5 is entry 4. The
// record must carry an id of at least 1, because the subtraction is unsigned and 0 would wrap to a
// huge index.
const EGLConfigDescriptor& config_of_record(const EGLSurfaceDescriptor& s) {
  return eglConfigDescriptors[s.ourConfigId - 1];
}

// The answers of a front-layer record; false where it has none.
bool front_layer_answer(const EGLSurfaceDescriptor& s, EGLint attribute, EGLint* value) {
  // A pixmap record is neither of the two, so it has no answer for the pbuffer attributes and
  // gives EGL_UNKNOWN for the resolutions and the aspect ratio.
  bool pbuffer = s.surfaceType == EGL_PBUFFER_BIT;
  bool window = s.surfaceType == EGL_WINDOW_BIT;
  switch (attribute) {
    case EGL_CONFIG_ID: *value = static_cast<EGLint>(s.ourConfigId); return true;
    case EGL_HEIGHT: *value = s.height; return true;
    case EGL_WIDTH: *value = s.width; return true;
    // On a window or pixmap record these leave *value as the application set it, and so do the two
    // texture attributes below.
    case EGL_LARGEST_PBUFFER:
    case EGL_MIPMAP_TEXTURE:
    case EGL_MIPMAP_LEVEL:
      if (pbuffer) *value = 0;
      return pbuffer;
    case EGL_TEXTURE_FORMAT:
    case EGL_TEXTURE_TARGET:
      if (pbuffer) *value = EGL_NO_TEXTURE;
      return pbuffer;
    case EGL_RENDER_BUFFER: *value = s.renderBuffer; return true;
    case EGL_VG_COLORSPACE: *value = s.colorspace; return true;
    case EGL_VG_ALPHA_FORMAT: *value = s.alphaFormat; return true;
    case EGL_HORIZONTAL_RESOLUTION: *value = window ? s.horizontal_resolution : EGL_UNKNOWN; return true;
    case EGL_VERTICAL_RESOLUTION: *value = window ? s.vertical_resolution : EGL_UNKNOWN; return true;
    // A vertical resolution of 0 answers 0, which keeps the division from being reached.
    case EGL_PIXEL_ASPECT_RATIO:
      if (!window) {
        *value = EGL_UNKNOWN;
      } else {
        *value = s.vertical_resolution == 0 ? 0 : s.horizontal_resolution / s.vertical_resolution;
      }
      return true;
    case EGL_SWAP_BEHAVIOR: *value = EGL_BUFFER_PRESERVED; return true;
    case EGL_MULTISAMPLE_RESOLVE: *value = EGL_MULTISAMPLE_RESOLVE_DEFAULT; return true;
    // The bitmap attributes of a locked surface end here too, with *value untouched;
    // eglQuerySurface passes them on to lock_answer.
    default: return false;
  }
}

// The lock-surface extension's bitmap of a locked front-layer record: its
// back buffer in place, top row first.
void lock_answer(const EGLSurfaceDescriptor& s, EGLint attribute, EGLint* value) {
  // Each offset is the position of the channel's lowest bit in the pixel value. For RGB565, red is
  // (p >> 11) & 0x1F and green (p >> 5) & 0x3F; for ARGB8888, 0x80FF4020 has alpha 0x80 at bit 24
  // and red 0xFF at bit 16.
  struct Offsets {
    EGLint red, green, blue, alpha;
  };
  const Offsets* offsets = nullptr;
  static constexpr Offsets RGB565{11, 5, 0, 0}, ARGB8888{16, 8, 0, 24};
  // With any other depth the pointer stays null, and the four offset queries leave *value alone.
  if (s.bitDepth == 16) offsets = &RGB565;
  if (s.bitDepth == 32) offsets = &ARGB8888;
  switch (attribute) {
    // The address fits an EGLint because pointers are 4 bytes here, as the offset asserts on
    // EGLSurfaceDescriptor require.
    case EGL_BITMAP_POINTER_KHR:
      log_printf(2, "Returning pointer to 0x%x", word_of(s.backBuffer.data));
      *value = static_cast<EGLint>(word_of(s.backBuffer.data));
      break;
    // The pitch is in bytes, not pixels.
    case EGL_BITMAP_PITCH_KHR: *value = s.backBuffer.stride; break;
    case EGL_BITMAP_ORIGIN_KHR: *value = EGL_UPPER_LEFT_KHR; break;
    case EGL_BITMAP_PIXEL_RED_OFFSET_KHR:
      if (offsets != nullptr) *value = offsets->red;
      break;
    case EGL_BITMAP_PIXEL_GREEN_OFFSET_KHR:
      if (offsets != nullptr) *value = offsets->green;
      break;
    case EGL_BITMAP_PIXEL_BLUE_OFFSET_KHR:
      if (offsets != nullptr) *value = offsets->blue;
      break;
    case EGL_BITMAP_PIXEL_ALPHA_OFFSET_KHR:
      if (offsets != nullptr) *value = offsets->alpha;
      break;
    // Anything else keeps the value that front_layer_answer has just written.
    default: break;
  }
}

// The texture pair: the back end answers for every surface; a front-layer
// record hands it no surface.
EGLBoolean tex_image(EGLDisplay dpy, EGLSurface surface, EGLint buffer, const char* call, const char* trace,
                     EGLBoolean (*entry)(EGLDisplay, EGLSurface, EGLint)) {
  EGLDisplayContext* d = nullptr;
  EGLSurfaceDescriptor* s = checked_surface(dpy, surface, call, &d);
  if (s == nullptr) return EGL_FALSE;
  log_printf(2, "%s", trace);
  EGLBoolean result = entry(d->vendorDisplay, s->vendorSurface, buffer);
  // The back end's error code replaces the front layer's after success as well as failure, so it
  // has to be taken right after the call it belongs to.
  take_vendor_error();
  return result;
}

}  // namespace

// EGL 1.4, section 3.5.6.
EGLBoolean eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value) {
  EGLDisplayContext* d = nullptr;
  EGLSurfaceDescriptor* s = checked_surface(dpy, surface, "eglQuerySurface", &d);
  if (s == nullptr) return EGL_FALSE;
  // Tested after the display and the surface, so a bad surface together with a null value reports
  // the surface.
  if (value == nullptr) {
    log_printf(1, "eglQuerySurface : value is NULL");
    return egl_refuse(EGL_BAD_PARAMETER, EGL_FALSE);
  }
  if (s->vendorSurface != nullptr) {
    log_printf(2, "vendor eglQuerySurface");
    // The id comes from the record even for a back-end surface, since ourConfigId is the number
    // that indexes the front layer's own configuration table.
    if (attribute == EGL_CONFIG_ID) {
      *value = static_cast<EGLint>(s->ourConfigId);
      return EGL_TRUE;
    }
    EGLBoolean result = eglVendor.eglQuerySurfaceVndr(d->vendorDisplay, s->vendorSurface, attribute, value);
    take_vendor_error();
    return result;
  }
  log_printf(2, "NDK eglQuerySurface");
  // The result is not tested: an attribute without an answer here may still be one for
  // lock_answer, and otherwise *value stays as it was.
  front_layer_answer(*s, attribute, value);
  log_printf(2, "Surface locked = %d, native renderable = %d", s->surfaceLocked, s->nativeRenderable);
  // Runs second so that its answers stand. Both flags are needed: the lock opens the bitmap
  // queries, and nativeRenderable marks a surface whose lock eglLockSurfaceKHR grants without the
  // back end.
  if (s->surfaceLocked && s->nativeRenderable) lock_answer(*s, attribute, value);
  return EGL_TRUE;
}

// EGL 1.4, section 3.5.6: nothing is stored; the value is checked against
// what the surface's configuration allows.
EGLBoolean eglSurfaceAttrib(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value) {
  EGLDisplayContext* d = nullptr;
  EGLSurfaceDescriptor* s = checked_surface(dpy, surface, "eglSurfaceAttrib", &d);
  if (s == nullptr) return EGL_FALSE;
  if (s->vendorSurface != nullptr) {
    log_printf(2, "vendor eglSurfaceAttrib");
    EGLBoolean result = eglVendor.eglSurfaceAttribVndr(d->vendorDisplay, s->vendorSurface, attribute, value);
    take_vendor_error();
    return result;
  }
  log_printf(2, "NDK eglSurfaceAttrib");
  // Looked up only after the back-end branch has returned, so these rules apply to front-layer
  // records alone.
  const EGLConfigDescriptor& config = config_of_record(*s);
  EGLint surface_type = config.value(EGL_SURFACE_TYPE);
  switch (attribute) {
    case EGL_MIPMAP_LEVEL:
      if ((config.value(EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES_BIT) == 0) return egl_refuse(EGL_BAD_PARAMETER, EGL_FALSE);
      return EGL_TRUE;
    case EGL_SWAP_BEHAVIOR:
      // Accepted under any configuration, while EGL_BUFFER_PRESERVED needs its bit in the surface
      // type. As nothing is stored, a later query of a front-layer surface still answers
      // EGL_BUFFER_PRESERVED.
      if (value == EGL_BUFFER_DESTROYED) return EGL_TRUE;
      if (value != EGL_BUFFER_PRESERVED) return egl_refuse(EGL_BAD_ATTRIBUTE, EGL_FALSE);
      if ((surface_type & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) == 0) return egl_refuse(EGL_BAD_MATCH, EGL_FALSE);
      return EGL_TRUE;
    case EGL_MULTISAMPLE_RESOLVE:
      if ((surface_type & EGL_MULTISAMPLE_RESOLVE_BOX_BIT) == 0) return egl_refuse(EGL_BAD_MATCH, EGL_FALSE);
      return EGL_TRUE;
    default: return EGL_TRUE;
  }
}

// A user-mode process cannot post to the LCD: a swap is never done, and the
// back end is not asked.
EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
  // The surface comes before the display here, unlike in the calls above: a null surface gives
  // EGL_BAD_SURFACE whatever the display is.
  if (surface == EGL_NO_SURFACE) {
    log_printf(1, "eglSwapBuffers: no surface");
    return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  }
  if (display_or_refuse(dpy, "eglSwapBuffers", false) == nullptr) return EGL_FALSE;
  EGLSurfaceDescriptor* s = live_surface_or_refuse(surface, "eglSwapBuffers");
  if (s != nullptr && s->surfaceType == EGL_WINDOW_BIT) log_printf(1, "eglSwapBuffers is not supported in usermode.");
  return EGL_FALSE;
}

// The entry is read from eglVendor at each call, so a table refilled by EglSetupFunctions takes
// effect at once.
EGLBoolean eglBindTexImage(EGLDisplay dpy, EGLSurface surface, EGLint buffer) {
  return tex_image(dpy, surface, buffer, "eglBindTexImage", "Vndr eglBindTexImage", eglVendor.eglBindTexImageVndr);
}

EGLBoolean eglReleaseTexImage(EGLDisplay dpy, EGLSurface surface, EGLint buffer) {
  return tex_image(dpy, surface, buffer, "eglReleaseTexImage", "Vndr eglReleaseTexImage",
                   eglVendor.eglReleaseTexImageVndr);
}

// The parameters are unnamed because none is examined: even an invalid display or surface gets
// EGL_BAD_MATCH.
EGLBoolean eglResizeWindowSurfaceNdk(EGLDisplay, EGLSurface, EGLint) {
  log_printf(1, "not defined NDK_WINDOW_MANAGER, can not call eglResizeWindowSurfaceNDK");
  return egl_refuse(EGL_BAD_MATCH, EGL_FALSE);
}

}  // namespace ndk
