// The OpenVG back end: its start and termination, display, strings, errors,
// configurations and the calls without an effect. Contexts and making current
// are in egl_ovg_context.cpp, surfaces in egl_ovg_surface.cpp.
#include "common/firmware/graphics/egl_ovg.h"

#include <cstring>

#include "root/root_log.h"

namespace ndk {

// Keeps the OpenVG back end's current descriptor for each thread and answers the EGL calls that
// need no context or surface work. eglInitOvg has to run before a descriptor is set or read,
// because it maps the storage key that current_descriptor and set_current_descriptor go through.
// eglInitializeOvg fills the display's configuration map and the extension entries, and
// eglTerminateOvg releases the caller's descriptor and starts over. Outcomes are also recorded in
// the EGL error, mostly through ovg_success and egl_refuse.
std::atomic<KDThreadStorageKeyKHR> vgCurrentContextKey{0};

namespace {

KDThreadStorageKeyKHR descriptor_key() { return vgCurrentContextKey.load(std::memory_order_acquire); }

}  // namespace

// On null the error is already set and the message logged, so callers just return their failure
// value.
EGLDisplayContext* ovg_display(EGLDisplay dpy, const char* refusal) {
  EGLDisplayContext* d = eglGetDisplayContextInt(dpy);
  if (d == nullptr) {
    log_printf(1, "%s", refusal);
    egl_set_error(EGL_BAD_DISPLAY);
  }
  return d;
}

EGLBoolean ovg_success() {
  egl_set_error(EGL_SUCCESS);
  return EGL_TRUE;
}

// A new start leaves no thread with a current descriptor or engine pair; the
// keys of the previous start are given back so that starts do not use the
// platform's keys up.
void eglInitOvg() {
  kdLogMessage("eglInitOvg");
  // A key of 0 means no start has gone before, so there is nothing to give back.
  if (descriptor_key() != 0) {
    kdUnMapThreadStorageKHR(descriptor_key());
    kdUnMapThreadStorageKHR(currentContextKey.load(std::memory_order_acquire));
    kdUnMapThreadStorageKHR(currentSurfaceKey.load(std::memory_order_acquire));
  }
  KDThreadStorageKeyKHR key = kdMapThreadStorageKHR(&vgCurrentContextKey);
  // The new key is published before the null is stored, and the release store pairs with the
  // acquire load in descriptor_key.
  vgCurrentContextKey.store(key, std::memory_order_release);
  kdSetThreadStorageKHR(key, nullptr);
  vgInitOvg();
}

// The key is loaded on each call and not kept, so a thread uses the new key after a restart.
VGContextDescriptor* current_descriptor() {
  return static_cast<VGContextDescriptor*>(kdGetThreadStorageKHR(descriptor_key()));
}
void set_current_descriptor(VGContextDescriptor* context) { kdSetThreadStorageKHR(descriptor_key(), context); }

EGLint eglGetErrorOvg() {
  kdLogMessage("eglGetErrorOvg");
  // The error is not set to EGL_SUCCESS first, as in the neighbouring calls, since that would wipe
  // the value being asked for.
  EGLint error = egl_error();
  if (error != EGL_SUCCESS) log_printf(1, "  error: 0x%04x", error);
  return error;
}

EGLDisplay eglGetDisplayOvg(NativeDisplayType display_id) {
  kdLogMessage("eglGetDisplayOvg");
  egl_set_error(EGL_SUCCESS);
  // An unknown display id yields EGL_NO_DISPLAY while the error stays EGL_SUCCESS.
  return display_id == EglDpyContext[0].id ? EglDpyContext[0].handle : EGL_NO_DISPLAY;
}

EGLBoolean eglInitializeOvg(EGLDisplay dpy, EGLint*, EGLint*) {
  kdLogMessage("eglInitializeOvg");
  EGLDisplayContext* d = ovg_display(dpy, "eglInitializeOvg : bad display");
  if (d == nullptr) return EGL_FALSE;
  // Configuration ids start at 1 and the arrays at 0, hence id - 1: id 1 is entry 0.
  for (int id = 1; id <= TOTAL_NUMBER_OF_CONFIGS; ++id) {
    const EGLConfigDescriptor* config = &eglConfigDescriptors[id - 1];
    EGLLocalConfig& entry = d->vendorConfigMap[id - 1];
    entry.localConfig = config;
    if (config->is_openvg()) {
      log_printf(2, "Found vendor config %d", id);
      entry.vendorConfigAvail = 1;
      // The back end has no table of its own: for an OpenVG configuration the vendor entry is the
      // same descriptor as localConfig. The others get null and a cleared flag, which also
      // overwrites what an earlier initialization left.
      entry.vendorConfig = const_cast<EGLConfigDescriptor*>(config);
    } else {
      log_printf(2, "No matching vendor config %d", id);
      entry.vendorConfigAvail = 0;
      entry.vendorConfig = nullptr;
    }
  }
  eglInitExtension();
  return ovg_success();
}

// The calling thread's current descriptor is released first, so that the
// start over leaves nothing of it current; other threads keep theirs marked
// current, as they are.
EGLBoolean eglTerminateOvg(EGLDisplay) {
  kdLogMessage("eglTerminateOvg");
  // Once eglInitOvg has replaced the key and stored null under it, current_descriptor could no
  // longer find the old descriptor.
  release_current_descriptor();
  eglInitOvg();
  return ovg_success();
}

const char* eglQueryStringOvg(EGLDisplay dpy, EGLint name) {
  kdLogMessage("eglQueryStringOvg");
  egl_set_error(EGL_SUCCESS);
  EGLDisplayContext* d = ovg_display(dpy, "eglQueryStringOvg : bad display");
  if (d == nullptr) return nullptr;
  const char* answer;
  switch (name) {
    case EGL_VENDOR: answer = "NDK"; break;
    case EGL_VERSION: answer = "1.2"; break;
    case EGL_EXTENSIONS: answer = "eglLockSurfaceKHR eglUnlockSurfaceKHR"; break;
    case EGL_CLIENT_APIS: answer = "OpenVG"; break;
    default: return egl_refuse<const char*>(EGL_BAD_PARAMETER, nullptr);
  }
  // The answer lives in the display's own buffer, so the next query overwrites it for earlier
  // callers too. The longest answer, the extension list, takes 38 bytes with its terminator.
  std::strcpy(d->strQueried, answer);
  return d->strQueried;
}

// Succeeds without writing the array or the count, which keep whatever the caller put there.
EGLBoolean eglGetConfigsOvg(EGLDisplay, EGLConfig*, EGLint, EGLint*) {
  kdLogMessage("eglGetConfigsOvg");
  return ovg_success();
}

EGLBoolean eglChooseConfigOvg(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) {
  kdLogMessage("eglChooseConfigOvg");
  return ovg_success();
}

EGLBoolean eglGetConfigAttribOvg(EGLDisplay, EGLConfig config, EGLint attribute, EGLint* value) {
  kdLogMessage("eglGetConfigAttribOvg");
  auto* descriptor = static_cast<const EGLConfigDescriptor*>(config);
  if (descriptor == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_FALSE);
  // The range test lets through each number between the two limits, so descriptor->value has to
  // cope with all of them. A null value pointer is reported as EGL_BAD_ATTRIBUTE as well.
  if (attribute < EGL_BUFFER_SIZE || attribute > EGL_RENDERABLE_TYPE || value == nullptr) {
    return egl_refuse(EGL_BAD_ATTRIBUTE, EGL_FALSE);
  }
  *value = descriptor->value(attribute);
  return ovg_success();
}

EGLDisplay eglGetCurrentDisplayOvg() {
  kdLogMessage("eglGetCurrentDisplayOvg");
  egl_set_error(EGL_SUCCESS);
  return EglDpyContext[0].handle;
}

// The chosen API is not stored here; eglQueryAPIOvg answers from egl_current_api.
EGLBoolean eglBindAPIOvg(EGLenum) {
  kdLogMessage("eglBindAPIOvg");
  return ovg_success();
}

EGLenum eglQueryAPIOvg() {
  kdLogMessage("eglQueryAPIOvg");
  egl_set_error(EGL_SUCCESS);
  return egl_current_api();
}

EGLBoolean eglBindTexImageOvg(EGLDisplay, EGLSurface, EGLint) {
  kdLogMessage("eglBindTexImageOvg");
  return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
}

EGLBoolean eglReleaseTexImageOvg(EGLDisplay, EGLSurface, EGLint) {
  kdLogMessage("eglReleaseTexImageOvg");
  return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
}

EGLBoolean eglSurfaceAttribOvg(EGLDisplay, EGLSurface surface, EGLint, EGLint) {
  kdLogMessage("eglSurfaceAttribOvg");
  // No attribute can be set, so the call fails either way and the surface only decides which error
  // is reported.
  return egl_refuse(surface == EGL_NO_SURFACE ? EGL_BAD_SURFACE : EGL_BAD_PARAMETER, EGL_FALSE);
}

EGLBoolean eglSwapIntervalOvg(EGLDisplay, EGLint) {
  kdLogMessage("eglSwapIntervalOvg");
  return ovg_success();
}

EGLBoolean eglSwapBuffersOvg(EGLDisplay, EGLSurface) {
  kdLogMessage("eglSwapBuffersOvg() is not implemented.");
  return EGL_FALSE;
}

EGLBoolean eglReleaseThreadOvg() {
  kdLogMessage("eglReleaseThreadOvg");
  return ovg_success();
}

EGLBoolean eglWaitClientOvg() {
  kdLogMessage("eglWaitClientOvg");
  return ovg_success();
}

EGLBoolean eglWaitGLOvg() {
  kdLogMessage("eglWaitGLOvg");
  return ovg_success();
}

EGLBoolean eglWaitNativeOvg(EGLint) {
  kdLogMessage("eglWaitNativeOvg");
  return ovg_success();
}

}  // namespace ndk
