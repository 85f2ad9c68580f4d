// The OpenVG back end's surfaces: pbuffer, pixmap, client-buffer and window
// surfaces over engine drawing surfaces, their query, the copy into a native
// pixmap, and the lock-surface pair.
#include <algorithm>

#include "common/firmware/graphics/egl_copy.h"
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_surface.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "root/root_graphics.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

// Logs the reason at level 1, then lets egl_refuse record the error and hand back the result, so a
// caller refuses in one return statement. The template lets surface creators return EGL_NO_SURFACE
// and the other calls EGL_FALSE.
template <typename T>
T refuse(const char* line, EGLint error, T result) {
  log_printf(1, "%s", line);
  return egl_refuse(error, result);
}

const EGLConfigDescriptor* descriptor_of(EGLConfig config) { return static_cast<const EGLConfigDescriptor*>(config); }

// EGL_SURFACE_TYPE is a mask, so one config can serve several surface kinds; the creators each
// test their own bit.
bool supports(const EGLConfigDescriptor* config, EGLint surface_bit) {
  return (config->value(EGL_SURFACE_TYPE) & surface_bit) != 0;
}

// Only the two pbuffer creators refuse these; in a pixmap or window list they reach
// read_vg_attribute, which passes over them.
bool is_texture_attribute(EGLint attribute) {
  return attribute == EGL_TEXTURE_FORMAT || attribute == EGL_TEXTURE_TARGET || attribute == EGL_MIPMAP_TEXTURE;
}

// What a request asks for; valid is false once a pair was refused (the error
// is then set).
struct Request {
  // The defaults stand for whatever the list leaves out, so a pbuffer request without sizes asks
  // for 0 x 0.
  EGLint width = 0;
  EGLint height = 0;
  EGLint colorSpace = EGL_VG_COLORSPACE_sRGB;
  // A pixmap request must override this default: eglCreatePixmapSurfaceOvg accepts premultiplied
  // alpha only.
  EGLint alphaFormat = EGL_VG_ALPHA_FORMAT_NONPRE;
  // Reaches the descriptor for window surfaces only; see new_descriptor.
  EGLint rBuffer = EGL_BACK_BUFFER;
  bool valid = true;
};

// The attributes every creator reads the same way; false for a refused value.
bool read_vg_attribute(EGLint attribute, EGLint value, bool log_alpha, Request* r) {
  if (attribute == EGL_VG_COLORSPACE) {
    // Checked before it is stored, so the request only ever holds one of the two known values.
    if (value != EGL_VG_COLORSPACE_sRGB && value != EGL_VG_COLORSPACE_LINEAR) return false;
    r->colorSpace = value;
  } else if (attribute == EGL_VG_ALPHA_FORMAT) {
    if (log_alpha) log_printf(2, "VG alpha format is 0x%x", value);
    if (value != EGL_VG_ALPHA_FORMAT_NONPRE && value != EGL_VG_ALPHA_FORMAT_PRE) return false;
    r->alphaFormat = value;
  }
  // An attribute that is neither of the two also ends here: unknown pairs are ignored, not
  // refused.
  return true;
}

// Tells read_request which attributes count for the surface being made, and which are refused or
// passed over.
enum class Creator { Pbuffer, Pixmap, ClientBuffer, Window };

// Reads the list pair by pair; the first refused pair ends it.
Request read_request(const EGLint* list, Creator creator) {
  Request r;
  // A null list reads as empty. The step of two keeps a[0] on an attribute name, so the list must
  // hold whole pairs and end with EGL_NONE in a name's place.
  for (const EGLint* a = list; a != nullptr && a[0] != EGL_NONE; a += 2) {
    EGLint attribute = a[0], value = a[1];
    bool pbuffer = creator == Creator::Pbuffer || creator == Creator::ClientBuffer;
    // Tested before the client-buffer branch below, which would otherwise pass over texture
    // attributes without refusing them.
    if (pbuffer && is_texture_attribute(attribute)) {
      log_printf(1, "The OpenVG back end does not support OpenGL ES");
      r.valid = false;
    } else if (creator == Creator::ClientBuffer) {
      continue;  // the image decides the rest
    } else if (creator == Creator::Pbuffer && (attribute == EGL_WIDTH || attribute == EGL_HEIGHT)) {
      // A negative size is refused, while one that is too large is clamped: 3000 becomes 2048, and
      // 0 stays 0.
      if (value < 0) {
        r.valid = false;
      } else {
        (attribute == EGL_WIDTH ? r.width : r.height) = value > 2048 ? 2048 : value;
      }
    } else if (creator == Creator::Window && attribute == EGL_RENDER_BUFFER) {
      // Only windows get here; for a pixmap or plain pbuffer the attribute falls through to
      // read_vg_attribute and has no effect.
      if (value != EGL_BACK_BUFFER && value != EGL_SINGLE_BUFFER) {
        r.valid = false;
      } else {
        r.rBuffer = value;
      }
    } else if (!read_vg_attribute(attribute, value, creator != Creator::Pixmap, &r)) {
      r.valid = false;
    }
    // The error is set here once for every kind of refusal, so a creator that sees valid as false
    // returns EGL_NO_SURFACE without setting another.
    if (!r.valid) {
      egl_set_error(EGL_BAD_PARAMETER);
      break;
    }
  }
  return r;
}

// A new descriptor with the fields that every creator sets alike.
VGSurfaceDescriptor* new_descriptor(const EGLConfigDescriptor* config, EGLint type, const Request& r) {
  // The memory is cleared before the fields are filled, so a new surface starts not current, not
  // marked, not locked, and with no engine surface or client image.
  auto* s = static_cast<VGSurfaceDescriptor*>(kdMalloc(sizeof(VGSurfaceDescriptor)));
  if (s == nullptr) return nullptr;
  *s = {};
  s->configID = config->value(EGL_CONFIG_ID);
  s->surfaceType = type;
  s->alphaFormat = r.alphaFormat;
  s->colorSpace = r.colorSpace;
  s->width = r.width;
  s->height = r.height;
  // Pbuffers and pixmaps are single-buffered whatever the request holds; a window keeps its
  // choice, EGL_BACK_BUFFER by default.
  s->rBuffer = type == EGL_WINDOW_BIT ? r.rBuffer : EGL_SINGLE_BUFFER;
  // The mask is all or nothing: a config with any mask bits at all asks the engine for one.
  s->alphaMask = config->value(EGL_ALPHA_MASK_SIZE) > 0 ? VG_TRUE : VG_FALSE;
  return s;
}

// The engine surface could not be made: nothing is left behind.
EGLSurface undo(VGSurfaceDescriptor* s) {
  vgDestroySurface(nullptr);
  // The descriptor is gone after this, so callers return undo's result at once and must not touch
  // s again.
  kdFree(s);
  return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
}

// The common end of the pbuffer, pixmap and window creators, called right after vgSurface is
// assigned. On success the descriptor's address becomes the handle; on a null engine surface the
// descriptor is freed and EGL_BAD_ALLOC reported.
EGLSurface finish(VGSurfaceDescriptor* s) {
  if (s->vgSurface == nullptr) return undo(s);
  egl_set_error(EGL_SUCCESS);
  return s;
}

// Both return EGLint so that the engine's sizes can stand beside the recorded ones in one std::min
// list, which needs a single type.
EGLint engine_width(VGSurface s) { return s->width; }
EGLint engine_height(VGSurface s) { return s->height; }

}  // namespace

// The first check to fail decides the error: a bad attribute on a config without OpenVG gives
// EGL_BAD_PARAMETER, not EGL_BAD_CONFIG, because the list is read first.
EGLSurface eglCreatePbufferSurfaceOvg(EGLDisplay, EGLConfig config, const EGLint* attrib_list) {
  kdLogMessage("eglCreatePbufferSurfaceOvg");
  const EGLConfigDescriptor* c = descriptor_of(config);
  if (c == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_SURFACE);
  if (!supports(c, EGL_PBUFFER_BIT)) return refuse("Config does not support pBuffer surfaces", EGL_BAD_MATCH, EGL_NO_SURFACE);
  Request r = read_request(attrib_list, Creator::Pbuffer);
  // read_request has already set EGL_BAD_PARAMETER.
  if (!r.valid) return EGL_NO_SURFACE;
  if (!c->is_openvg()) return refuse("This config does not support OpenVG", EGL_BAD_CONFIG, EGL_NO_SURFACE);
  VGSurfaceDescriptor* s = new_descriptor(c, EGL_PBUFFER_BIT, r);
  if (s == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  s->vgSurface = vgCreateSurface(s->width, s->height, s->colorSpace, s->alphaMask);
  return finish(s);
}

// The engine draws at its own stride of width x 4 bytes: a pixmap with
// another stride, or wider than an engine surface, would be drawn skewed.
EGLSurface eglCreatePixmapSurfaceOvg(EGLDisplay, EGLConfig config, NativePixmapType pixmap, const EGLint* attrib_list) {
  kdLogMessage("eglCreatePixmapSurfaceOvg");
  log_printf(2, "eglCreatePixmapSurfaceOvg");
  const EGLConfigDescriptor* c = descriptor_of(config);
  if (c == nullptr) return refuse("config is null", EGL_BAD_CONFIG, EGL_NO_SURFACE);
  if (!supports(c, EGL_PIXMAP_BIT)) return refuse("Config does not support pixmap surfaces", EGL_BAD_MATCH, EGL_NO_SURFACE);
  Request r = read_request(attrib_list, Creator::Pixmap);
  if (!r.valid) return EGL_NO_SURFACE;
  if (r.alphaFormat != EGL_VG_ALPHA_FORMAT_PRE) {
    return refuse("The vector graphics engine does not support non-premultiplied surfaces.", EGL_BAD_PARAMETER,
                  EGL_NO_SURFACE);
  }
  if (c->value(EGL_BUFFER_SIZE) != 32) {
    return refuse("Failed to create Pixmap, only 32-bit pixmaps are supported", EGL_BAD_PARAMETER, EGL_NO_SURFACE);
  }
  if (!c->is_openvg()) return refuse("This config does not support OpenVG", EGL_BAD_CONFIG, EGL_NO_SURFACE);
  // The fields are widened to DWORD before the multiplication. A pixmap 100 pixels wide must have
  // a stride of exactly 400; padded rows, say 416 bytes, are refused.
  if (pixmap == nullptr || pixmap->data == nullptr || pixmap->wide > 2048 ||
      DWORD{pixmap->stride} != DWORD{pixmap->wide} * 4) {
    return refuse("eglCreatePixmapSurfaceOvg : the pixmap's rows do not suit the engine", EGL_BAD_NATIVE_PIXMAP,
                  EGL_NO_SURFACE);
  }
  // The size comes from the pixmap alone; a width or height in the list was ignored.
  r.width = pixmap->wide;
  r.height = pixmap->high;
  VGSurfaceDescriptor* s = new_descriptor(c, EGL_PIXMAP_BIT, r);
  if (s == nullptr) return refuse("Failed to allocate VGSurfaceDescriptor", EGL_BAD_ALLOC, EGL_NO_SURFACE);
  s->vgSurface = vgCreatePixmapSurface(pixmap->data, s->width, s->height, s->colorSpace, s->alphaMask);
  return finish(s);
}

// Makes a pbuffer over an existing OpenVG image. The image supplies size, colour space and alpha
// format, and the attribute list can only cause a refusal. No pixels are locked here:
// eglMakeCurrentOvgInt does that when the surface becomes current.
EGLSurface eglCreatePbufferFromClientBufferOvg(EGLDisplay, EGLenum buftype, EGLClientBuffer buffer, EGLConfig config,
                                               const EGLint* attrib_list) {
  kdLogMessage("eglCreatePbufferFromClientBufferOvg");
  if (buftype != EGL_OPENVG_IMAGE) return refuse("Invalid buftype", EGL_BAD_PARAMETER, EGL_NO_SURFACE);
  const EGLConfigDescriptor* c = descriptor_of(config);
  if (c == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_SURFACE);
  if (!supports(c, EGL_PBUFFER_BIT)) return refuse("Config does not support pBuffer surfaces", EGL_BAD_MATCH, EGL_NO_SURFACE);
  // The client buffer is an integer image handle carried in a pointer type, so it is converted
  // back and never dereferenced.
  auto image = static_cast<VGImage>(reinterpret_cast<uintptr_t>(buffer));
  VGContext owner = nullptr;
  BOOL is_image = 0, in_use = 0, linear = 0, pre = 0;
  int width = 0, height = 0, red = 0, green = 0, blue = 0, alpha = 0, luminance = 0;
  vgPrivImageInfoGet(&owner, image, &is_image, &in_use, &width, &height, &linear, &pre, &red, &green, &blue, &alpha,
                     &luminance);
  // Tested first, since the other answers mean something only for a real image.
  if (!is_image) return refuse("Invalid client buffer", EGL_BAD_PARAMETER, EGL_NO_SURFACE);
  if (in_use) return refuse("Client buffer is in use", EGL_BAD_ACCESS, EGL_NO_SURFACE);
  Request r = read_request(attrib_list, Creator::ClientBuffer);
  if (!r.valid) return EGL_NO_SURFACE;
  if (!c->is_openvg()) return refuse("This config does not support OpenVG", EGL_BAD_CONFIG, EGL_NO_SURFACE);
  // Unlike a requested pbuffer size, the image's size is recorded without clamping to 2048.
  r.width = width;
  r.height = height;
  r.colorSpace = linear ? EGL_VG_COLORSPACE_LINEAR : EGL_VG_COLORSPACE_sRGB;
  r.alphaFormat = pre ? EGL_VG_ALPHA_FORMAT_PRE : EGL_VG_ALPHA_FORMAT_NONPRE;
  VGSurfaceDescriptor* s = new_descriptor(c, EGL_PBUFFER_BIT, r);
  if (s == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  s->vgSurface = vgCreateSurfaceFromClient(image, s->width, s->height, s->colorSpace, s->alphaMask);
  // Fails before the image and its owner are recorded and the owner counted, so undo has no use of
  // the engine context to give back.
  if (s->vgSurface == nullptr) return undo(s);
  // The surface is a user of the engine context that owns its image.
  s->clientBuffer = image;
  // destroy_surface_descriptor drops the owner's use only when this and clientBuffer are both set,
  // so they must be recorded together with the share that follows.
  s->clientBufferContext = owner;
  // With one context descriptor the count goes from 1 to 2. Destroying that context leaves 1, and
  // the engine context lives on until this surface goes too.
  engine_context_share(owner);
  egl_set_error(EGL_SUCCESS);
  return s;
}

EGLSurface eglCreateWindowSurfaceOvg(EGLDisplay dpy, EGLConfig config, NativeWindowType window,
                                     const EGLint* attrib_list) {
  // The low byte of the display handle selects the panel: a handle of 0x101 gives display 1.
  const LcdConfig& lcd = display_lcd(static_cast<NativeDisplayType>(reinterpret_cast<uintptr_t>(dpy) & 0xFF));
  kdLogMessage("eglCreateWindowSurfaceOvg");
  const EGLConfigDescriptor* c = descriptor_of(config);
  if (c == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_SURFACE);
  if (!supports(c, EGL_WINDOW_BIT)) return refuse("Config does not support window surfaces", EGL_BAD_MATCH, EGL_NO_SURFACE);
  Request r = read_request(attrib_list, Creator::Window);
  if (!r.valid) return EGL_NO_SURFACE;
  if (!c->is_openvg()) return refuse("Bad config", EGL_BAD_CONFIG, EGL_NO_SURFACE);
  // A copy: the front layer binds the window only after this call.
  NativeWindow native;
  if (!native_window_snapshot(window, &native)) {
    return refuse("eglCreateWindowSurfaceOvg : bad native window", EGL_BAD_NATIVE_WINDOW, EGL_NO_SURFACE);
  }
  // The size is fixed from the snapshot at creation.
  r.width = native.windowSize.width;
  r.height = native.windowSize.height;
  VGSurfaceDescriptor* s = new_descriptor(c, EGL_WINDOW_BIT, r);
  if (s == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  // Set for windows only; eglQuerySurfaceOvg answers EGL_UNKNOWN for the other kinds.
  s->hRes = static_cast<EGLint>(lcd.widthInMicrons * 1000);
  s->vRes = static_cast<EGLint>(lcd.heightInMicrons * 1000);
  s->vgSurface = vgCreateSurface(s->width, s->height, s->colorSpace, s->alphaMask);
  return finish(s);
}

EGLBoolean eglQuerySurfaceOvg(EGLDisplay, EGLSurface surface, EGLint attribute, EGLint* value) {
  kdLogMessage("eglQuerySurfaceOvg");
  egl_set_error(EGL_SUCCESS);
  auto* s = static_cast<VGSurfaceDescriptor*>(surface);
  if (s == nullptr) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  bool pbuffer = s->surfaceType == EGL_PBUFFER_BIT;
  bool window = s->surfaceType == EGL_WINDOW_BIT;
  switch (attribute) {
    case EGL_CONFIG_ID: *value = s->configID; break;
    case EGL_HEIGHT: *value = s->height; break;
    case EGL_WIDTH: *value = s->width; break;
    case EGL_LARGEST_PBUFFER:
    case EGL_MIPMAP_TEXTURE:
    case EGL_MIPMAP_LEVEL:
      // For a window or pixmap the caller's value is left untouched and the query still succeeds.
      if (pbuffer) *value = 0;
      break;
    case EGL_TEXTURE_FORMAT:
    case EGL_TEXTURE_TARGET:
      if (pbuffer) *value = EGL_NO_TEXTURE;
      break;
    case EGL_RENDER_BUFFER: *value = s->rBuffer; break;
    case EGL_VG_COLORSPACE: *value = s->colorSpace; break;
    case EGL_VG_ALPHA_FORMAT: *value = s->alphaFormat; break;
    case EGL_HORIZONTAL_RESOLUTION: *value = window ? s->hRes : EGL_UNKNOWN; break;
    case EGL_VERTICAL_RESOLUTION: *value = window ? s->vRes : EGL_UNKNOWN; break;
    // Other kinds answer -1, and a vertical resolution of 0 answers 0 so that nothing is divided
    // by it.
    case EGL_PIXEL_ASPECT_RATIO: *value = !window ? -1 : s->vRes == 0 ? 0 : s->hRes / s->vRes; break;
    case EGL_SWAP_BEHAVIOR: *value = EGL_BUFFER_PRESERVED; break;
    case EGL_BITMAP_POINTER_KHR:
    case EGL_BITMAP_PITCH_KHR: {
      bool pointer = attribute == EGL_BITMAP_POINTER_KHR;
      // An unlocked surface answers -1 for both pointer and pitch, and the call still returns
      // EGL_TRUE.
      if (!s->locked) {
        *value = -1;
      } else if (s->current) {
        // eglLockSurfaceKHROvg refuses a current surface, but eglMakeCurrentOvgInt does not test
        // the lock, so a surface locked first can be current here.
        log_printf(1, "Cannot query attribute of surface in current state");
        *value = pointer ? 0 : -1;
        return egl_refuse(EGL_BAD_ACCESS, EGL_FALSE);
      } else if (!pointer) {
        // The engine surface's row: the recorded width may be a larger
        // client image's, or 0.
        *value = s->vgSurface->dataStride;
      } else if (VGubyte* pixels = vgGetSurface(s->vgSurface, nullptr)) {
        log_printf(2, "Returning pointer to VGSurface 0x%08x", word_of(pixels));
        *value = static_cast<EGLint>(word_of(pixels));
      }
      break;
    }
    case EGL_BITMAP_ORIGIN_KHR: *value = EGL_UPPER_LEFT_KHR; break;
    // The four offsets describe a 32-bit word with alpha on top: in 0x80FF4020 alpha is 0x80, red
    // 0xFF, green 0x40 and blue 0x20.
    case EGL_BITMAP_PIXEL_RED_OFFSET_KHR: *value = 16; break;
    case EGL_BITMAP_PIXEL_GREEN_OFFSET_KHR: *value = 8; break;
    case EGL_BITMAP_PIXEL_BLUE_OFFSET_KHR: *value = 0; break;
    case EGL_BITMAP_PIXEL_ALPHA_OFFSET_KHR: *value = 24; break;
    default: return refuse("Unknown attribute", EGL_BAD_ATTRIBUTE, EGL_FALSE);
  }
  return EGL_TRUE;
}

EGLBoolean eglCopyBuffersOvg(EGLDisplay dpy, EGLSurface surface, NativePixmapType target) {
  kdLogMessage("eglCopyBuffersOvg");
  // Here the handle is the front layer's descriptor, and the back end's own surface is taken out
  // of it; the query and lock calls cast their handle directly.
  auto* front = static_cast<EGLSurfaceDescriptor*>(surface);
  return eglCopyBuffersOvgInt(dpy, static_cast<VGSurfaceDescriptor*>(front->vendorSurface), target);
}

// The copy reads the engine surface at its own stride and never past its
// size, and writes the target at its stride, refused when a row of the copy
// does not fit it.
EGLBoolean eglCopyBuffersOvgInt(EGLDisplay, VGSurfaceDescriptor* s, NativePixmapType target) {
  kdLogMessage("eglCopyBuffersOvgInt");
  log_printf(2, "eglCopyBuffersOvgInt");
  if (s->surfaceType != EGL_PBUFFER_BIT && s->surfaceType != EGL_PIXMAP_BIT && s->surfaceType != EGL_WINDOW_BIT) {
    return refuse("eglCopyBuffersOvg does not support the surface type", EGL_BAD_SURFACE, EGL_FALSE);
  }
  VGubyte* pixels = vgGetSurface(s->vgSurface, nullptr);
  if (pixels == nullptr) return refuse("Could not get the surface", EGL_BAD_SURFACE, EGL_FALSE);
  DWORD bytes_per_pixel;
  // The target's format fixes both the row-length test and the choice of copy below.
  switch (target->bType) {
    case BMT_16BPP_RGB565: bytes_per_pixel = 2; break;
    case BMT_32BPP_XRGB8888:
    case BMT_32BPP_ARGB8888:
    case BMT_32BPP_ARGB8888_PMA: bytes_per_pixel = 4; break;
    default:
      log_printf(1, "eglCopyBuffersOvg doesn't support target NativePixmapType %x", target->bType);
      return egl_refuse(EGL_BAD_MATCH, EGL_FALSE);
  }
  // The smallest of the three wins: a surface recorded as 2500 wide over an engine surface of
  // 2048, copied to a target of 320, copies 320 pixels a row.
  DWORD width = static_cast<DWORD>(std::min({s->width, EGLint{target->wide}, engine_width(s->vgSurface)}));
  DWORD height = static_cast<DWORD>(std::min({s->height, EGLint{target->high}, engine_height(s->vgSurface)}));
  // A 320-pixel row needs 640 bytes in RGB565 and 1280 in a 32-bit format; a longer stride is
  // accepted, as the copy steps by it.
  if (DWORD{target->stride} < width * bytes_per_pixel) {
    return refuse("eglCopyBuffersOvg : the target's rows are too short", EGL_BAD_NATIVE_PIXMAP, EGL_FALSE);
  }
  // The source is read as 32-bit pixels either way. All three 32-bit targets take the same Copy32,
  // whatever their alpha format.
  copy_pixels(bytes_per_pixel == 2 ? PixelCopy::Argb8888ToRgb565 : PixelCopy::Copy32, pixels,
              static_cast<DWORD>(s->vgSurface->dataStride), target->data, target->stride, width, height);
  egl_set_error(EGL_SUCCESS);
  return EGL_TRUE;
}

// The lock is only a flag: it moves no pixels, ignores the attribute list, and lets
// eglQuerySurfaceOvg give out the bitmap pointer and pitch.
EGLBoolean eglLockSurfaceKHROvg(EGLDisplay, EGLSurface surface, const EGLint*) {
  kdLogMessage("eglLockSurfaceKHROvg");
  auto* s = static_cast<VGSurfaceDescriptor*>(surface);
  if (s == nullptr) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  // Locks do not nest: a second one is refused until the first is undone.
  if (s->locked || s->current) return egl_refuse(EGL_BAD_ACCESS, EGL_FALSE);
  s->locked = 1;
  return ovg_success();
}

EGLBoolean eglUnlockSurfaceKHROvg(EGLDisplay, EGLSurface surface) {
  kdLogMessage("eglUnlockSurfaceKHROvg");
  auto* s = static_cast<VGSurfaceDescriptor*>(surface);
  if (s == nullptr) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  // An unlock without a lock is refused. Being current is not tested, so a surface made current
  // after its lock can still be unlocked.
  if (!s->locked) return egl_refuse(EGL_BAD_ACCESS, EGL_FALSE);
  s->locked = 0;
  return ovg_success();
}

}  // namespace ndk
