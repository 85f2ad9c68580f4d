// EGL surfaces: window, pbuffer, pixmap and client-buffer creation, with
// back buffers of the front layer's own for window and pbuffer surfaces, and
// destruction, deferred while a context uses the surface.
#include "common/firmware/graphics/egl_surface.h"

#include <cstring>

#include "common/firmware/graphics/egl_calls.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

EGLSurfaceDescriptor* pBufferFrontSurface[1] = {nullptr};

namespace {

// The display and configuration a creation works with, once checked.
struct Target {
  EGLDisplayContext* display;
  const EGLConfigDescriptor* config;
  // This display's entry for the same configuration. It holds the back end's own configuration
  // handle, which back-end calls take in place of the caller's.
  const EGLLocalConfig* local;
  DWORD id;

  EGLint buffer_size() const { return config->value(EGL_BUFFER_SIZE); }
  bool supports(EGLint surface_bit) const { return (config->value(EGL_SURFACE_TYPE) & surface_bit) != 0; }
  bool for_back_end() const { return local->vendorConfigAvail != 0; }
};

// The display checks, then (when asked for) the display's LCD is read, then
// the configuration's checks: id 1 to 10 and served by this display. False
// after setting the error.
bool check_target(EGLDisplay dpy, EGLConfig config, const char* call, bool reset_error, Target* out,
                  const LcdConfig** lcd = nullptr) {
  // eglCreatePixmapSurface passes false and keeps the thread's old error through the checks; its
  // later steps store a new one.
  if (reset_error) egl_set_error(EGL_SUCCESS);
  EGLDisplayContext* d = display_or_refuse(dpy, call);
  if (d == nullptr) return false;
  // The LCD record is all zero when the query fails, so the caller gets a usable pointer from here
  // on, though perhaps zero sizes.
  if (lcd != nullptr) *lcd = &display_lcd(d->id);
  const EGLConfigDescriptor* descriptor = config_of(config);
  if (descriptor == nullptr) {
    log_printf(1, "%s : invalid config", call);
    egl_set_error(EGL_BAD_CONFIG);
    return false;
  }
  if (!descriptor->serves(d->id)) {
    log_printf(1, "%s : config is not for this display", call);
    egl_set_error(EGL_BAD_CONFIG);
    return false;
  }
  // A configuration handle is simply its number, and the map starts at index 0: handle 1 uses
  // entry 0 and handle 10 uses entry 9. The checks above must come first to keep the index in
  // range.
  DWORD id = static_cast<DWORD>(reinterpret_cast<uintptr_t>(config));
  *out = {d, descriptor, &d->vendorConfigMap[id - 1], id};
  return true;
}

template <typename Visit>
void for_each_attribute(const EGLint* list, Visit visit) {
  // Walks attribute and value pairs; a null list has none. EGL_NONE ends the list only in an
  // attribute's place, so a value that happens to equal it does not stop the walk.
  for (const EGLint* a = list; a != nullptr && a[0] != EGL_NONE; a += 2) visit(a[0], a[1]);
}

struct VgAttributes {
  EGLint colorspace = EGL_VG_COLORSPACE_sRGB;
  EGLint alphaFormat = EGL_VG_ALPHA_FORMAT_NONPRE;
};

VgAttributes vg_attributes(const EGLint* list) {
  // Starts from the sRGB and non-premultiplied defaults, which stay for attributes the list leaves
  // out. When an attribute is repeated, the last value wins.
  VgAttributes vg;
  for_each_attribute(list, [&vg](EGLint attribute, EGLint value) {
    if (attribute == EGL_VG_COLORSPACE) vg.colorspace = value;
    if (attribute == EGL_VG_ALPHA_FORMAT) vg.alphaFormat = value;
  });
  return vg;
}

// Guards the filling and giving up of surface records. The registry's own lock is taken inside
// this one, by mark_for_delete or free_surface_record for example, so code holding the registry's
// lock must not call this.
void lock_surfaces() { kdThreadMutexLock(rendSurfaceSem); }
void unlock_surfaces() { kdThreadMutexUnlock(rendSurfaceSem); }

// The bytes of one row of a back buffer; window rows are 8-byte multiples.
DWORD row_bytes(DWORD width, DWORD bit_depth, bool window) {
  // At 16 bits a width of 101 gives 202 bytes, which a window rounds up to 208 and a pbuffer keeps
  // as 202.
  DWORD row = width * (bit_depth / 8);
  return window ? (row + 7) & ~DWORD{7} : row;
}

// A BitMap holds its width, height and stride in 16 bits; the row is counted
// as a window's, so that the test suits both kinds.
bool fits_bitmap(EGLint width, EGLint height, DWORD bit_depth) {
  // The sides are tested first, so the row product cannot overflow. At 32 bits the widest accepted
  // surface is 16382 pixels, a row of 65528 bytes; 16383 pixels make 65532, which rounds up to
  // 65536 and is refused.
  return width >= 0 && height >= 0 && width <= 0xFFFF && height <= 0xFFFF &&
         row_bytes(static_cast<DWORD>(width), bit_depth, true) <= 0xFFFF;
}

// The back buffer of a front-layer window or pbuffer surface, allocated and
// cleared; false when it cannot be described or allocated.
bool make_back_buffer(EGLSurfaceDescriptor* s, bool window) {
  // Needs width, height and bitDepth already set in the record. The test must come before the
  // casts to WORD below, which would otherwise cut off large sizes without notice.
  if (!fits_bitmap(s->width, s->height, s->bitDepth)) return false;
  BitMap& b = s->backBuffer;
  b.bType = s->bitDepth == 32 ? BMT_32BPP_ARGB8888 : BMT_16BPP_RGB565;
  b.wide = static_cast<WORD>(s->width);
  b.high = static_cast<WORD>(s->height);
  b.stride = static_cast<WORD>(row_bytes(b.wide, s->bitDepth, window));
  // Widening to DWORD before multiplying keeps the product unsigned. Stride and height are each at
  // most 65535, so the size stays below 2^32.
  DWORD size = DWORD{b.stride} * b.high;
  log_printf(2, "bufferSize = %d", size);
  b.data = static_cast<BYTE*>(kdMalloc(size));
  if (b.data == nullptr) return false;
  clear_pixels(b.data, size);
  return true;
}

// The closing trace of a creation that got as far as it; the failures that
// return early write none.
EGLSurfaceDescriptor* trace_result(const char* call, EGLSurfaceDescriptor* s) {
  // Accepts a null record, so a creation the back end refused is traced as well, and returns its
  // argument so that callers can end with it.
  log_printf(2, "%s: 0x%08x v0x%08x", call, word_of(s), s == nullptr ? 0 : word_of(s->vendorSurface));
  return s;
}

// A record wrapping a back-end surface could not be made: the back-end
// surface goes again.
EGLSurface undo_back_end(const Target& t, EGLSurface vendor, EGLint error) {
  // The error is stored after the destroy call and the back end's own error is not fetched, so the
  // caller sees the reason the wrapping failed.
  eglVendor.eglDestroySurfaceVndr(t.display->vendorDisplay, vendor);
  egl_set_error(error);
  return EGL_NO_SURFACE;
}

void fill_pixmap_record(const Target& t, EGLDisplay dpy, EGLSurfaceDescriptor* s, const BitMap* pixmap,
                        const EGLint* list, EGLSurface vendor) {
  // Must come first, because it zeroes the whole record.
  initializeSurface(dpy, s, EGL_PIXMAP_BIT);
  s->bitDepth = static_cast<DWORD>(t.buffer_size());
  s->ownsBackBuffer = 0;
  // Copies the description and the data pointer, not the pixels. The surface works on the caller's
  // memory, which is why ownsBackBuffer is 0 and the pixmap's data must outlive the surface.
  s->backBuffer = *pixmap;
  VgAttributes vg = vg_attributes(list);
  s->colorspace = vg.colorspace;
  s->alphaFormat = vg.alphaFormat;
  s->renderBuffer = EGL_SINGLE_BUFFER;
  s->height = pixmap->high;
  s->width = pixmap->wide;
  s->ourConfigId = t.id;
  s->vendorSurface = vendor;
}

// The caller's EGL_VG_COLORSPACE and EGL_VG_ALPHA_FORMAT pairs in their
// order, then EGL_NONE; null when there is no room for it.
EGLint* window_attributes_for_back_end(const EGLint* list) {
  // Two passes, one to count and one to copy. A list with a colorspace pair, some other pair and
  // an alpha format pair counts 2 and needs 2 * 2 + 1 = 5 words; a null list still yields one word
  // holding EGL_NONE.
  size_t pairs = 0;
  for_each_attribute(list, [&pairs](EGLint attribute, EGLint) {
    pairs += attribute == EGL_VG_COLORSPACE || attribute == EGL_VG_ALPHA_FORMAT;
  });
  auto* filtered = static_cast<EGLint*>(kdMalloc((2 * pairs + 1) * sizeof(EGLint)));
  if (filtered == nullptr) return nullptr;
  EGLint* out = filtered;
  for_each_attribute(list, [&out](EGLint attribute, EGLint value) {
    if (attribute != EGL_VG_COLORSPACE && attribute != EGL_VG_ALPHA_FORMAT) return;
    *out++ = attribute;
    *out++ = value;
  });
  *out = EGL_NONE;
  return filtered;
}

// Creates the back end's surface first and then a record that wraps it. Each failure after that
// point must destroy the back-end surface again, or nothing would refer to it any more.
EGLSurface create_back_end_window(const Target& t, EGLDisplay dpy, NativeWindowType window, const EGLint* list,
                                  const VgAttributes& vg) {
  log_printf(2, "dpyContext->vendorConfigMap[config_id-1].vendorConfigAvail == TRUE");
  EGLint* filtered = window_attributes_for_back_end(list);
  if (filtered == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  EGLSurface vendor =
      eglVendor.eglCreateWindowSurfaceVndr(t.display->vendorDisplay, t.local->vendorConfig, window, filtered);
  // The list is needed only for the call, so it is freed before the result is looked at and no
  // return below has to care about it.
  kdFree(filtered);
  // Fetched on success as well as failure, so the thread's error is the back end's answer in both
  // cases.
  EGLint error = take_vendor_error();
  if (vendor == nullptr) {
    log_printf(2, "vndr eglCreateWindowSurface failed 0x%04x", error);
    return trace_result("eglCreateWindowSurface", nullptr);
  }
  log_printf(2, "vndr eglCreateWindowSurface success 0x%04x", error);
  EGLSurfaceDescriptor* s = new_surface_record();
  if (s == nullptr) {
    log_printf(1, "Couldn't allocate wrapper");
    return undo_back_end(t, vendor, EGL_BAD_ALLOC);
  }
  lock_surfaces();
  initializeSurface(dpy, s, EGL_WINDOW_BIT);
  // Binding comes after initializeSurface, which sets nativeWindow to null. The bound window also
  // supplies the surface's size below.
  NativeWindow* native = NativeBindWindowInt(window);
  if (native == nullptr) {
    // ownsBackBuffer is still 0 from the clearing, so only the record is freed. The mutex is
    // released before the back end is called to undo its surface.
    free_surface_record(s);
    unlock_surfaces();
    return undo_back_end(t, vendor, EGL_BAD_NATIVE_WINDOW);
  }
  s->ownsBackBuffer = 0;
  s->vendorSurface = vendor;
  s->ourConfigId = t.id;
  s->alphaFormat = vg.alphaFormat;
  s->nativeWindow = native;
  s->height = native->windowSize.height;
  s->width = native->windowSize.width;
  s->bitDepth = static_cast<DWORD>(t.buffer_size());
  unlock_surfaces();
  eglUpdateVendorSurface(s);
  return trace_result("eglCreateWindowSurface", s);
}

// Builds a window surface without the back end: the record is cleared, the window bound, and a
// back buffer of the window's size allocated. The surface mutex is held from the clearing until
// the record is complete or given up.
EGLSurface create_front_window(const Target& t, EGLDisplay dpy, const LcdConfig& lcd, NativeWindowType window,
                               const VgAttributes& vg) {
  log_printf(2, "Creating window surface - non vendor");
  EGLSurfaceDescriptor* s = new_surface_record();
  if (s == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  lock_surfaces();
  initializeSurface(dpy, s, EGL_WINDOW_BIT);
  s->colorspace = vg.colorspace;
  s->alphaFormat = vg.alphaFormat;
  s->renderBuffer = EGL_BACK_BUFFER;
  s->vertical_resolution = static_cast<EGLint>(lcd.heightInMicrons * 1000);
  s->horizontal_resolution = static_cast<EGLint>(lcd.widthInMicrons * 1000);
  s->bitDepth = static_cast<DWORD>(t.buffer_size());
  // Bound from here on, so that the window outlives the record; unbound
  // again when the record is given up.
  NativeWindow* native = NativeBindWindowInt(window);
  bool made = false;
  if (native != nullptr) {
    // make_back_buffer reads the size and bitDepth from the record, so they have to be in place
    // before it is called.
    s->height = native->windowSize.height;
    s->width = native->windowSize.width;
    log_printf(2, "Using Auxillary buffer");
    s->ownsBackBuffer = 1;
    made = make_back_buffer(s, true);
  }
  // Reached both when the window could not be bound and when the buffer could not be made; both
  // report EGL_BAD_ALLOC. The window is unbound only if it was bound.
  if (!made) {
    if (native != nullptr) NativeUnbindWindowInt(native);
    free_surface_record(s);
    unlock_surfaces();
    return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  }
  bool native_renderable = t.config->value(EGL_NATIVE_RENDERABLE) == 1;
  log_printf(2, "Current config context is %s", native_renderable ? "native renderable" : "not native renderable");
  s->nativeRenderable = native_renderable ? 1 : 0;
  s->vendorSurface = nullptr;
  s->ourConfigId = t.id;
  // Stored only once nothing can fail any more. From here eglDestroySurface finds the window in
  // the record and unbinds it.
  s->nativeWindow = native;
  unlock_surfaces();
  egl_set_error(EGL_SUCCESS);
  return trace_result("eglCreateWindowSurface", s);
}

// Passes the caller's list to the back end unfiltered, unlike the window path. The back end owns
// the pixels, and the record only remembers the handle and the requested attributes.
EGLSurface create_back_end_pbuffer(const Target& t, EGLDisplay dpy, const EGLint* list) {
  log_printf(2, "Vndr eglCreatePbufferSurface");
  EGLSurface vendor = eglVendor.eglCreatePbufferSurfaceVndr(t.display->vendorDisplay, t.local->vendorConfig, list);
  take_vendor_error();
  if (vendor == nullptr) return trace_result("eglCreatePbufferSurface", nullptr);
  EGLSurfaceDescriptor* s = new_surface_record();
  if (s == nullptr) return undo_back_end(t, vendor, EGL_BAD_ALLOC);
  initializeSurface(dpy, s, EGL_PBUFFER_BIT);
  s->ownsBackBuffer = 0;
  s->ourConfigId = t.id;
  s->vendorSurface = vendor;
  s->bitDepth = static_cast<DWORD>(t.buffer_size());
  eglUpdateVendorSurface(s);
  // Runs after initializeSurface so that the values are not cleared again. A size missing from the
  // list stays 0 in the record.
  for_each_attribute(list, [s](EGLint attribute, EGLint value) {
    if (attribute == EGL_HEIGHT) s->height = value;
    if (attribute == EGL_WIDTH) s->width = value;
    if (attribute == EGL_VG_ALPHA_FORMAT) {
      s->alphaFormat = value;
      log_printf(2, "alphaFormat=0x%x", value);
    }
  });
  return trace_result("eglCreatePbufferSurface", s);
}

// Settles size, API and format before a record exists, so those refusals have nothing to release.
EGLSurface create_front_pbuffer(const Target& t, EGLDisplay dpy, const LcdConfig& lcd, const EGLint* list) {
  VgAttributes vg;
  EGLint width = 0, height = 0;
  for_each_attribute(list, [&](EGLint attribute, EGLint value) {
    if (attribute == EGL_VG_COLORSPACE) vg.colorspace = value;
    if (attribute == EGL_VG_ALPHA_FORMAT) vg.alphaFormat = value;
    if (attribute == EGL_HEIGHT) height = value;
    if (attribute == EGL_WIDTH) width = value;
  });
  // Negative sizes are a caller's error and are refused before 0 takes on its special meaning
  // below.
  if (width < 0 || height < 0) {
    log_printf(1, "eglCreatePbufferSurface : invalid size %d x %d", width, height);
    return egl_refuse(EGL_BAD_PARAMETER, EGL_NO_SURFACE);
  }
  // A side that is missing or 0 takes the LCD's: on an 800 by 480 LCD, a list with only EGL_WIDTH
  // 64 gives a pbuffer of 64 by 480.
  if (height == 0) height = lcd.height;
  if (width == 0) width = lcd.width;
  DWORD bit_depth = static_cast<DWORD>(t.buffer_size());
  // The bitmap API would draw into the LCD's front buffer, which a user-mode
  // process cannot reach: refused instead of ending the thread.
  if (egl_current_api() == EGL_BITMAP_API_NDK && bit_depth == 16) {
    log_printf(1, "Using front buffer directly is not supported in user mode");
    return egl_refuse(EGL_BAD_MATCH, EGL_NO_SURFACE);
  }
  // make_back_buffer tests this again, but asking here avoids registering a record that would have
  // to be removed at once.
  if (!fits_bitmap(width, height, bit_depth)) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  EGLSurfaceDescriptor* s = new_surface_record();
  if (s == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  lock_surfaces();
  initializeSurface(dpy, s, EGL_PBUFFER_BIT);
  s->colorspace = vg.colorspace;
  s->alphaFormat = vg.alphaFormat;
  s->renderBuffer = EGL_BACK_BUFFER;
  s->height = height;
  s->width = width;
  s->bitDepth = bit_depth;
  s->vendorSurface = nullptr;
  s->nativeRenderable = 1;
  s->ourConfigId = t.id;
  log_printf(2, "Use an Auxillary buffer");
  s->ownsBackBuffer = 1;
  // Passing false keeps the rows unpadded, so the stride is exactly width times bytes per pixel.
  if (!make_back_buffer(s, false)) {
    free_surface_record(s);
    unlock_surfaces();
    return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
  }
  unlock_surfaces();
  egl_set_error(EGL_SUCCESS);
  return trace_result("eglCreatePbufferSurface", s);
}

}  // namespace

// Resets a record to an empty surface of the given type whose dirty region is the whole LCD. Call
// it before setting any field and before storing any pointer the record must release, since
// everything in it is overwritten. On a bad display it stores the error and leaves the record
// untouched.
void initializeSurface(EGLDisplay dpy, EGLSurfaceDescriptor* s, BYTE type) {
  EGLDisplayContext* d = eglGetDisplayContextInt(dpy);
  if (d == nullptr) {
    log_printf(1, "initializeSurface : bad display");
    egl_set_error(EGL_BAD_DISPLAY);
    return;
  }
  log_printf(2, "Initializing surface 0x%x", word_of(s));
  std::memset(s, 0, sizeof *s);
  s->surfaceType = type;
  s->nativeWindow = nullptr;
  const LcdConfig& lcd = display_lcd(d->id);
  log_printf(2, "Initializing dirty region to %d %d %d %d", 0, 0, lcd.width, lcd.height);
  s->dirtyRegion = {0, 0, lcd.width, lcd.height};
}

// Checks display, configuration and native window in that order, so the first one at fault decides
// the error. The configuration then chooses between the back end and a buffer of the front layer's
// own.
EGLSurface eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, NativeWindowType window,
                                  const EGLint* attrib_list) {
  Target t;
  const LcdConfig* lcd = nullptr;
  if (!check_target(dpy, config, "eglCreateWindowSurface", true, &t, &lcd)) return EGL_NO_SURFACE;
  if (!t.supports(EGL_WINDOW_BIT)) {
    log_printf(1, "eglCreateWindowSurface : config does not support rendering to windows");
    return egl_refuse(EGL_BAD_MATCH, EGL_NO_SURFACE);
  }
  NativeWindowAttrib attributes{t.display->id, {}};
  // Runs before anything is allocated, so a window that cannot be used on this display is turned
  // away with nothing to undo.
  if (NativeCheckSetLevelWindowInt(window, &attributes, 0) != WIN_SUCCESS) {
    log_printf(1, "eglCreateWindowSurface : bad native window");
    return egl_refuse(EGL_BAD_NATIVE_WINDOW, EGL_NO_SURFACE);
  }
  VgAttributes vg = vg_attributes(attrib_list);
  log_printf(2, "Config BD: %d", t.buffer_size());
  log_printf(2, "EGL_COLOR_BUFFER_TYPE is 0x%x", t.config->value(EGL_COLOR_BUFFER_TYPE));
  return t.for_back_end() ? create_back_end_window(t, dpy, window, attrib_list, vg)
                          : create_front_window(t, dpy, *lcd, window, vg);
}

EGLSurface eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config, const EGLint* attrib_list) {
  Target t;
  const LcdConfig* lcd = nullptr;
  if (!check_target(dpy, config, "eglCreatePbufferSurface", true, &t, &lcd)) return EGL_NO_SURFACE;
  if (!t.supports(EGL_PBUFFER_BIT)) {
    log_printf(1, "eglCreatePbufferSurface : config does not support rendering PBuffers");
    return egl_refuse(EGL_BAD_MATCH, EGL_NO_SURFACE);
  }
  // A thread on the bitmap API gets a front-layer pbuffer even when the configuration has a
  // back-end counterpart; other APIs follow the configuration.
  bool back_end = t.for_back_end() && egl_current_api() != EGL_BITMAP_API_NDK;
  return back_end ? create_back_end_pbuffer(t, dpy, attrib_list) : create_front_pbuffer(t, dpy, *lcd, attrib_list);
}

// Wraps a bitmap the caller already owns, so no pixels are allocated on either path. The record
// has the same shape with or without the back end; only vendorSurface differs.
EGLSurface eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config, NativePixmapType pixmap,
                                  const EGLint* attrib_list) {
  Target t;
  if (!check_target(dpy, config, "eglCreatePixmapSurface", false, &t)) return EGL_NO_SURFACE;
  if (!t.supports(EGL_PIXMAP_BIT)) {
    log_printf(1, "eglCreatePixmapSurface : config does not support rendering Pixmaps");
    return egl_refuse(EGL_BAD_MATCH, EGL_NO_SURFACE);
  }
  if (pixmap == nullptr) {
    log_printf(1, "eglCreatePixmapSurface : invalid pixmap - 0x%08x", 0u);
    return egl_refuse(EGL_BAD_NATIVE_PIXMAP, EGL_NO_SURFACE);
  }
  // A zero width has to be refused before the division by it below.
  if (pixmap->stride == 0 || pixmap->wide == 0 || pixmap->high == 0 || pixmap->data == nullptr) {
    log_printf(1, "eglCreatePixmapSurface : invalid pixmap - stride %d wide %d high %d data 0x%08x",
               pixmap->stride, pixmap->wide, pixmap->high, word_of(pixmap->data));
    return egl_refuse(EGL_BAD_NATIVE_PIXMAP, EGL_NO_SURFACE);
  }
  // Compares whole bytes per pixel, so row padding passes while it is smaller than the width in
  // bytes. At 16 bits, 100 pixels with a stride of 208 give 2 and match, while a stride of 300
  // gives 3 and is refused.
  if (DWORD{pixmap->stride} / pixmap->wide != static_cast<DWORD>(t.buffer_size() / 8)) {
    log_printf(1, "eglCreatePixmapSurface : pixmap does not match the config");
    return egl_refuse(EGL_BAD_NATIVE_PIXMAP, EGL_NO_SURFACE);
  }
  // Stays null when the back end refuses. The closing trace is still written then, and the error
  // is the one taken from the back end.
  EGLSurfaceDescriptor* s = nullptr;
  if (t.for_back_end()) {
    EGLSurface vendor =
        eglVendor.eglCreatePixmapSurfaceVndr(t.display->vendorDisplay, t.local->vendorConfig, pixmap, attrib_list);
    take_vendor_error();
    if (vendor != nullptr) {
      s = new_surface_record();
      if (s == nullptr) return undo_back_end(t, vendor, EGL_BAD_ALLOC);
      fill_pixmap_record(t, dpy, s, pixmap, attrib_list, vendor);
    }
  } else {
    s = new_surface_record();
    if (s == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
    lock_surfaces();
    fill_pixmap_record(t, dpy, s, pixmap, attrib_list, nullptr);
    unlock_surfaces();
    egl_set_error(EGL_SUCCESS);
  }
  return trace_result("eglCreatePixmapSurface", s);
}

// Only the back end can make a pbuffer from a client buffer, so there is no front-layer fallback.
// The record keeps the zero size that initializeSurface leaves.
EGLSurface eglCreatePbufferFromClientBuffer(EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer,
                                            EGLConfig config, const EGLint* attrib_list) {
  Target t;
  if (!check_target(dpy, config, "eglCreatePbufferFromClientBuffer", true, &t)) return EGL_NO_SURFACE;
  if (!t.supports(EGL_PBUFFER_BIT)) {
    log_printf(1, "eglCreatePbufferFromClientBuffer : config does not support rendering PBuffers");
    return egl_refuse(EGL_BAD_MATCH, EGL_NO_SURFACE);
  }
  if (!t.for_back_end()) return egl_refuse(EGL_BAD_MATCH, EGL_NO_SURFACE);
  log_printf(2, "Vndr eglCreatePbufferFromClientBuffer");
  EGLSurface vendor = eglVendor.eglCreatePbufferFromClientBufferVndr(t.display->vendorDisplay, buftype, buffer,
                                                                     t.local->vendorConfig, attrib_list);
  take_vendor_error();
  if (vendor == nullptr) return EGL_NO_SURFACE;
  EGLSurfaceDescriptor* s = new_surface_record();
  if (s == nullptr) return undo_back_end(t, vendor, EGL_BAD_ALLOC);
  initializeSurface(dpy, s, EGL_PBUFFER_BIT);
  s->ourConfigId = t.id;
  s->vendorSurface = vendor;
  s->ownsBackBuffer = 0;
  return s;
}

// Destroys in three steps: the back end's surface, the tie to the native window, then the record.
// The record goes at once only if no context uses it; otherwise it stays registered but marked,
// and live_surface stops finding it.
EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface) {
  EGLDisplayContext* d = checked_display(dpy, "eglDestroySurface");
  if (d == nullptr) return EGL_FALSE;
  if (surface == EGL_NO_SURFACE) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  // A record already marked was destroyed once: it only waits for its context.
  EGLSurfaceDescriptor* s = live_surface_or_refuse(surface, "eglDestroySurface");
  if (s == nullptr) return EGL_FALSE;
  if (s->vendorSurface != nullptr) {
    log_printf(2, "Vdr eglDestroySurface");
    EGLBoolean result = eglVendor.eglDestroySurfaceVndr(d->vendorDisplay, s->vendorSurface);
    EGLint error = take_vendor_error();
    // The record is not marked yet, so after a failure the handle stays live and the call can be
    // repeated.
    if (!result) {
      log_printf(1, "Vendor eglDestroySurface failed");
      log_printf(2, "Error 0x%04x", error);
      return EGL_FALSE;
    }
  }
  egl_set_error(EGL_SUCCESS);
  lock_surfaces();
  // The window first: once marked, a record still bound may be freed at any
  // moment by the thread whose context lets it go.
  if (s->nativeWindow != nullptr) NativeUnbindWindowInt(s->nativeWindow);
  // The answer is taken under the registry's lock, so this thread and the one calling end_use
  // cannot both be told to free the record. When it is false, the record must not be touched again
  // here.
  if (mark_for_delete(s)) {
    log_printf(2, "eglDestroySurface: destroying 0x%08x", word_of(s));
    log_printf(2, "deleteSurface: 0x%08x v0x%08x", word_of(s), word_of(s->vendorSurface));
    free_surface_record(s);
  }
  unlock_surfaces();
  return EGL_TRUE;
}

}  // namespace ndk
