// EGL's start, the one display, the per-thread error, API and current context,
// and the display-level calls.
#include <cstring>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_priv.h"
#include "common/firmware/include/egl_native.h"
#include "common/firmware/graphics/raster.h"
#include "root/root_graphics.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

// Brings EGL up and holds what its calls share: the one display's record, two locks and three
// thread storage keys. eglInitNdk has to run first, since it creates the locks and keys and
// resolves the primary display. eglGetDisplay then hands out the display's handle, eglInitialize
// allocates the configuration map and starts the back end, and eglTerminate undoes both. Display
// calls turn a handle into the record through checked_display or display_or_refuse, which set the
// error on refusal. The error, API and current context are kept per thread.
EGLDisplayContext EglDpyContext[1] = {{EGL_NO_DISPLAY, EGL_NO_DISPLAY_ID, 0, nullptr, nullptr, {}}};

std::atomic<BOOL> EglNdkInitialized{0};
KDThreadMutex* rendSurfaceSem = nullptr;
KDThreadMutex* rendContextSem = nullptr;
// The three values are stored in the thread's pointer itself rather than in memory it points to,
// so nothing has to be allocated or freed per thread.
KDThreadStorageKeyKHR eglLastErrorKey = 0;
KDThreadStorageKeyKHR eglCurrentApiKey = 0;
KDThreadStorageKeyKHR eglCurrentContextKey = 0;

// Leaves the thread's earlier error alone when the display is good; checked_display is the variant
// that clears it first. A bad handle is reported before an uninitialized display.
EGLDisplayContext* display_or_refuse(EGLDisplay dpy, const char* call, bool must_be_initialized,
                                     const char* separator) {
  EGLDisplayContext* d = eglGetDisplayContextInt(dpy);
  if (d == nullptr) {
    log_printf(1, "%s%sbad display", call, separator);
    egl_set_error(EGL_BAD_DISPLAY);
    return nullptr;
  }
  if (must_be_initialized && !d->eglInitialized) {
    log_printf(1, "%s%sdisplay not initialized", call, separator);
    egl_set_error(EGL_NOT_INITIALIZED);
    return nullptr;
  }
  return d;
}

namespace {

// When no primary display is found the handle stays EGL_NO_DISPLAY, so eglGetDisplay fails and
// eglGetDisplayContextInt refuses whatever handle it is given.
void resolve_primary_display(EGLDisplayContext& d) {
  DisplayId_t id = 0;
  if (primary_display_id(&id)) {
    d.handle = display_handle(id);
    d.id = id;
  } else {
    log_printf(1, "Primary display not found");
    d.handle = EGL_NO_DISPLAY;
    d.id = EGL_NO_DISPLAY_ID;
  }
}

void free_config_map(EGLDisplayContext& d) {
  kdFree(d.vendorConfigMap);
  d.vendorConfigMap = nullptr;
}

}  // namespace

bool primary_display_id(DisplayId_t* id) { return LcdGetDisplayId(PRIMARY_DISPLAY, id) != FALSE; }

const LcdConfig& display_lcd(NativeDisplayType id) { return *LcdGetLcdConfigPtr(id); }

// Buffers come from kdMalloc, so they start on a word; a 16-bit buffer may
// end on a half word.
void clear_pixels(void* pixels, DWORD bytes) {
  // Whole words first, then the 0 to 3 bytes left: for 10 bytes, two words are cleared and the
  // memset clears 2 bytes at offset 8.
  RasterMemsetC32(static_cast<DWORD*>(pixels), 0, bytes / 4);
  std::memset(static_cast<BYTE*>(pixels) + (bytes & ~DWORD{3}), 0, bytes & 3);
}

EGLint egl_error() {
  void* value = kdGetThreadStorageKHR(eglLastErrorKey);
  // A thread that has stored no error yet reads null, which has to count as success because
  // EGL_SUCCESS is not zero.
  return value == nullptr ? EGL_SUCCESS : static_cast<EGLint>(word_of(value));
}
void egl_set_error(EGLint error) { kdSetThreadStorageKHR(eglLastErrorKey, address_at(static_cast<uint32_t>(error))); }

EGLenum egl_current_api() { return word_of(kdGetThreadStorageKHR(eglCurrentApiKey)); }
void egl_set_current_api(EGLenum api) { kdSetThreadStorageKHR(eglCurrentApiKey, address_at(api)); }

EGLRenderingContext* egl_current_context() {
  return static_cast<EGLRenderingContext*>(kdGetThreadStorageKHR(eglCurrentContextKey));
}
void egl_set_current_context(EGLRenderingContext* context) { kdSetThreadStorageKHR(eglCurrentContextKey, context); }

// A handle must be nonzero, have a zero low byte and equal the one display's handle. The nonzero
// test matters when no display was found, as EGL_NO_DISPLAY would otherwise match the record.
EGLDisplayContext* eglGetDisplayContextInt(EGLDisplay dpy) {
  uint32_t handle = word_of(dpy);
  bool valid = handle != 0 && (handle & 0xFF) == 0 && dpy == EglDpyContext[0].handle;
  return valid ? &EglDpyContext[0] : nullptr;
}

EGLDisplayContext* checked_display(EGLDisplay dpy, const char* call, bool must_be_initialized,
                                   const char* separator) {
  egl_set_error(EGL_SUCCESS);
  return display_or_refuse(dpy, call, must_be_initialized, separator);
}

void eglInitNdk() {
  log_printf(2, "eglInitNdk");
  if (!EglNdkInitialized.load()) {
    rendSurfaceSem = kdThreadMutexCreate(nullptr);
    rendContextSem = kdThreadMutexCreate(nullptr);
    // The keys have to be mapped before the two setters below, which store through them.
    eglLastErrorKey = kdMapThreadStorageKHR(&eglLastErrorKey);
    eglCurrentApiKey = kdMapThreadStorageKHR(&eglCurrentApiKey);
    eglCurrentContextKey = kdMapThreadStorageKHR(&eglCurrentContextKey);
    // This is thread storage, so the starting API and the null context are set for the thread that
    // runs eglInitNdk.
    egl_set_current_api(EGL_BITMAP_API_NDK);
    egl_set_current_context(nullptr);
    check_config_ids(eglConfigDescriptors);
    log_printf(1, "NDK_LCD_NUM_DISPLAYS > 0");
    EGLDisplayContext& d = EglDpyContext[0];
    resolve_primary_display(d);
    d.eglInitialized = 0;
    d.vendorConfigMap = nullptr;
    d.strQueried[0] = '\0';
    d.vendorDisplay = nullptr;
    clear_native_windows();
    eglInitOvg();
    log_printf(2, "initializing the 3d pipeline");
    EglNdkInitialized = 1;
  }
  // Runs on every call, including those that find the rest already initialized.
  EglSetupFunctions();
}

void eglUpdateVendorSurface(EGLSurfaceDescriptor*) {}
void eglFuncNotInitialized() {}

EGLint eglGetError(void) {
  EGLint error = egl_error();
  egl_set_error(EGL_SUCCESS);
  return error;
}

EGLDisplay eglGetDisplay(NativeDisplayType display_id) {
  egl_set_error(EGL_SUCCESS);
  log_printf(2, "EGL Configs: %s", eglConfigName);
  NativeDisplayType id = display_id;
  // If the primary display cannot be found, id stays EGL_DEFAULT_DISPLAY and goes through the
  // comparison below like any other id.
  if (id == EGL_DEFAULT_DISPLAY) {
    DisplayId_t primary = 0;
    if (primary_display_id(&primary)) id = primary;
  }
  EGLDisplayContext& d = EglDpyContext[0];
  if (id != d.id || d.handle == EGL_NO_DISPLAY) {
    log_printf(1, "No display found for display_id %d", id);
    return EGL_NO_DISPLAY;
  }
  log_printf(2, "Found 0x%08x for display_id %d", word_of(d.handle), id);
  // Once initialized, the back end is not asked again and its display stays as it is.
  if (d.eglInitialized) return d.handle;
  log_printf(2, "Vndr eglGetDisplay");
  d.vendorDisplay = eglVendor.eglGetDisplayVndr(id);
  take_vendor_error();
  // The caller gets the front layer's handle; the back end's display stays in the record and here
  // only decides between success and failure.
  return d.vendorDisplay == nullptr ? EGL_NO_DISPLAY : d.handle;
}

EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
  EGLDisplayContext* d = checked_display(dpy, "eglInitialize", false);
  if (d == nullptr) return EGL_FALSE;
  // Filled in before the early return, so a repeated call on an initialized display still reports
  // version 1.2. Either pointer may be null.
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 2;
  if (d->eglInitialized) return EGL_TRUE;
  // eglTerminate let the back end's display go: fetch it again, as
  // eglGetDisplay does, so that the display answers as before.
  if (d->vendorDisplay == nullptr) {
    d->vendorDisplay = eglVendor.eglGetDisplayVndr(d->id);
    take_vendor_error();
  }
  auto* map = static_cast<EGLLocalConfig*>(kdMalloc(sizeof(EGLLocalConfig) * TOTAL_NUMBER_OF_CONFIGS));
  if (map == nullptr) {
    egl_set_error(EGL_BAD_ALLOC);
    return EGL_FALSE;
  }
  // Zeroed entries read as having no back-end configuration, until something fills them in.
  std::memset(map, 0, sizeof(EGLLocalConfig) * TOTAL_NUMBER_OF_CONFIGS);
  d->vendorConfigMap = map;
  log_printf(2, "Vndr eglInitialize");
  EGLBoolean result = eglVendor.eglInitializeVndr(dpy, major, minor);
  take_vendor_error();
  if (result == EGL_TRUE) {
    d->eglInitialized = 1;
  } else {
    // The map was attached before the back end started, so a refusal has to take it off again;
    // otherwise the next eglInitialize would overwrite the pointer and leak it.
    free_config_map(*d);
  }
  return result;
}

EGLBoolean eglTerminate(EGLDisplay dpy) {
  EGLDisplayContext* d = checked_display(dpy, "eglTerminate", false);
  if (d == nullptr) return EGL_FALSE;
  if (!d->eglInitialized) return EGL_TRUE;
  log_printf(2, "Vndr eglTerminate");
  EGLBoolean result = eglVendor.eglTerminateVndr(d->vendorDisplay);
  take_vendor_error();
  // If the back end refuses, the display stays initialized with its map, and eglTerminate can be
  // called again.
  if (result == EGL_TRUE) {
    d->eglInitialized = 0;
    d->vendorDisplay = nullptr;
    free_config_map(*d);
  }
  return result;
}

const char* eglQueryString(EGLDisplay dpy, EGLint name) {
  EGLDisplayContext* d = display_or_refuse(dpy, "eglQueryString", true);
  if (d == nullptr) return nullptr;
  log_printf(2, "eglQueryString");
  if (name == EGL_VERSION) {
    // The returned string lives in the display record, so the caller must not free it.
    std::strcpy(d->strQueried, "1.2");
    return d->strQueried;
  }
  return eglVendor.eglQueryStringVndr(d->vendorDisplay, name);
}

EGLBoolean eglBindAPI(EGLenum api) {
  egl_set_error(EGL_SUCCESS);
  if (api != EGL_OPENGL_ES_API && api != EGL_OPENVG_API && api != EGL_BITMAP_API_NDK) {
    log_printf(1, "Setting EGL current API to unsupported 0x%04x", api);
    egl_set_error(EGL_BAD_PARAMETER);
    return EGL_FALSE;
  }
  if (kd_verbose()) log_printf(2, "Setting EGL current API to 0x%04x", api);
  egl_set_current_api(api);
  // The bitmap API belongs to the front layer, so the back end is not told of it.
  if (api == EGL_BITMAP_API_NDK) return EGL_TRUE;
  EGLBoolean result = eglVendor.eglBindAPIVndr(api);
  take_vendor_error();
  return result;
}

EGLenum eglQueryAPI(void) { return egl_current_api(); }

EGLBoolean eglReleaseThread(void) {
  egl_set_error(EGL_SUCCESS);
  egl_set_current_api(EGL_BITMAP_API_NDK);
  egl_set_current_context(nullptr);
  log_printf(2, "Vndr eglReleaseThread");
  EGLBoolean result = eglVendor.eglReleaseThreadVndr();
  take_vendor_error();
  return result;
}

EGLBoolean eglWaitClient(void) {
  log_printf(2, "Vndr eglWaitClient");
  EGLBoolean result = eglVendor.eglWaitClientVndr();
  take_vendor_error();
  return result;
}

EGLBoolean eglWaitGL(void) {
  log_printf(2, "Vndr eglWaitGL");
  EGLBoolean result = eglVendor.eglWaitGLVndr();
  take_vendor_error();
  return result;
}

EGLBoolean eglWaitNative(EGLint) { return EGL_TRUE; }

// The interval is ignored, in line with the configurations, whose minimum and maximum swap
// intervals are all 0.
EGLBoolean eglSwapInterval(EGLDisplay dpy, EGLint) {
  return checked_display(dpy, "eglSwapInterval") == nullptr ? EGL_FALSE : EGL_TRUE;
}

}  // namespace ndk
