// The OpenVG back end as far as it stands without the engine binding: its
// start, display, strings, errors, configurations and the calls without an
// effect. It makes no surface or context yet: those creators refuse with
// EGL_BAD_ALLOC.
#include "common/firmware/graphics/egl_ovg.h"

#include <cstring>

#include "common/firmware/graphics/egl_surface.h"
#include "root/root_log.h"

namespace ndk {

KDThreadStorageKeyKHR vgCurrentContextKey = 0;

namespace {

// The display lookup of the back end's calls that take one.
EGLDisplayContext* our_display(EGLDisplay dpy, const char* refusal) {
  EGLDisplayContext* d = eglGetDisplayContextInt(dpy);
  if (d == nullptr) {
    log_printf(1, "%s", refusal);
    egl_set_error(EGL_BAD_DISPLAY);
  }
  return d;
}

EGLBoolean succeed() {
  egl_set_error(EGL_SUCCESS);
  return EGL_TRUE;
}

}  // namespace

void eglInitOvg() {
  kdLogMessage("eglInitOvg");
  // A new start leaves no thread with a current context descriptor; the key
  // of the previous start is given back so that starts do not use keys up.
  if (vgCurrentContextKey != 0) kdUnMapThreadStorageKHR(vgCurrentContextKey);
  vgCurrentContextKey = kdMapThreadStorageKHR(&vgCurrentContextKey);
  kdSetThreadStorageKHR(vgCurrentContextKey, nullptr);
}

EGLint eglGetErrorOvg() {
  kdLogMessage("eglGetErrorOvg");
  EGLint error = egl_error();
  if (error != EGL_SUCCESS) log_printf(1, "  error: 0x%04x", error);
  return error;
}

EGLDisplay eglGetDisplayOvg(NativeDisplayType display_id) {
  kdLogMessage("eglGetDisplayOvg");
  egl_set_error(EGL_SUCCESS);
  return display_id == EglDpyContext[0].id ? EglDpyContext[0].handle : EGL_NO_DISPLAY;
}

EGLBoolean eglInitializeOvg(EGLDisplay dpy, EGLint*, EGLint*) {
  kdLogMessage("eglInitializeOvg");
  EGLDisplayContext* d = our_display(dpy, "eglInitializeOvg : bad display");
  if (d == nullptr) return EGL_FALSE;
  for (int id = 1; id <= TOTAL_NUMBER_OF_CONFIGS; ++id) {
    const EGLConfigDescriptor* config = &eglConfigDescriptors[id - 1];
    EGLLocalConfig& entry = d->vendorConfigMap[id - 1];
    entry.localConfig = config;
    if (config->is_openvg()) {
      log_printf(2, "Found vendor config %d", id);
      entry.vendorConfigAvail = 1;
      entry.vendorConfig = const_cast<EGLConfigDescriptor*>(config);
    } else {
      log_printf(2, "No matching vendor config %d", id);
      entry.vendorConfigAvail = 0;
      entry.vendorConfig = nullptr;
    }
  }
  return succeed();
}

EGLBoolean eglTerminateOvg(EGLDisplay) {
  kdLogMessage("eglTerminateOvg");
  eglInitOvg();
  return succeed();
}

const char* eglQueryStringOvg(EGLDisplay dpy, EGLint name) {
  kdLogMessage("eglQueryStringOvg");
  egl_set_error(EGL_SUCCESS);
  EGLDisplayContext* d = our_display(dpy, "eglQueryStringOvg : bad display");
  if (d == nullptr) return nullptr;
  const char* answer;
  switch (name) {
    case EGL_VENDOR: answer = "NDK"; break;
    case EGL_VERSION: answer = "1.2"; break;
    case EGL_EXTENSIONS: answer = "eglLockSurfaceKHR eglUnlockSurfaceKHR"; break;
    case EGL_CLIENT_APIS: answer = "OpenVG"; break;
    default: return egl_refuse<const char*>(EGL_BAD_PARAMETER, nullptr);
  }
  std::strcpy(d->strQueried, answer);
  return d->strQueried;
}

EGLBoolean eglGetConfigsOvg(EGLDisplay, EGLConfig*, EGLint, EGLint*) {
  kdLogMessage("eglGetConfigsOvg");
  return succeed();
}

EGLBoolean eglChooseConfigOvg(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) {
  kdLogMessage("eglChooseConfigOvg");
  return succeed();
}

EGLBoolean eglGetConfigAttribOvg(EGLDisplay, EGLConfig config, EGLint attribute, EGLint* value) {
  kdLogMessage("eglGetConfigAttribOvg");
  auto* descriptor = static_cast<const EGLConfigDescriptor*>(config);
  if (descriptor == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_FALSE);
  if (attribute < EGL_BUFFER_SIZE || attribute > EGL_RENDERABLE_TYPE || value == nullptr) {
    return egl_refuse(EGL_BAD_ATTRIBUTE, EGL_FALSE);
  }
  *value = descriptor->value(attribute);
  return succeed();
}

EGLSurface eglCreateWindowSurfaceOvg(EGLDisplay, EGLConfig, NativeWindowType, const EGLint*) {
  kdLogMessage("eglCreateWindowSurfaceOvg");
  return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
}

EGLSurface eglCreatePbufferSurfaceOvg(EGLDisplay, EGLConfig, const EGLint*) {
  kdLogMessage("eglCreatePbufferSurfaceOvg");
  return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
}

EGLSurface eglCreatePixmapSurfaceOvg(EGLDisplay, EGLConfig, NativePixmapType, const EGLint*) {
  kdLogMessage("eglCreatePixmapSurfaceOvg");
  return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
}

EGLSurface eglCreatePbufferFromClientBufferOvg(EGLDisplay, EGLenum, EGLClientBuffer, EGLConfig,
                                               const EGLint*) {
  kdLogMessage("eglCreatePbufferFromClientBufferOvg");
  return egl_refuse(EGL_BAD_ALLOC, EGL_NO_SURFACE);
}

// No back-end surface or context exists, so every one named is unknown.
EGLBoolean eglDestroySurfaceOvg(EGLDisplay, EGLSurface) {
  kdLogMessage("eglDestroySurfaceOvg");
  return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
}

EGLBoolean eglQuerySurfaceOvg(EGLDisplay, EGLSurface, EGLint, EGLint*) {
  kdLogMessage("eglQuerySurfaceOvg");
  return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
}

EGLBoolean eglCopyBuffersOvg(EGLDisplay, EGLSurface, NativePixmapType) {
  kdLogMessage("eglCopyBuffersOvg");
  return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
}

EGLContext eglCreateContextOvg(EGLDisplay, EGLConfig config, EGLContext, const EGLint*) {
  kdLogMessage("eglCreateContextOvg");
  auto* descriptor = static_cast<const EGLConfigDescriptor*>(config);
  if (descriptor == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_CONTEXT);
  if (egl_current_api() != EGL_OPENVG_API) return egl_refuse(EGL_BAD_MATCH, EGL_NO_CONTEXT);
  if (!descriptor->is_openvg()) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_CONTEXT);
  return egl_refuse(EGL_BAD_ALLOC, EGL_NO_CONTEXT);
}

EGLBoolean eglDestroyContextOvg(EGLDisplay, EGLContext) {
  kdLogMessage("eglDestroyContextOvg");
  return egl_refuse(EGL_BAD_CONTEXT, EGL_FALSE);
}

EGLBoolean eglQueryContextOvg(EGLDisplay, EGLContext, EGLint, EGLint*) {
  kdLogMessage("eglQueryContextOvg");
  return egl_refuse(EGL_BAD_CONTEXT, EGL_FALSE);
}

// The records are the front layer's: a release, or records without objects
// of the back end, leave nothing to do. No record can carry one yet.
EGLBoolean eglMakeCurrentOvg(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
  egl_set_error(EGL_SUCCESS);
  if (our_display(dpy, "eglMakeCurrentOvg : bad display") == nullptr) return EGL_FALSE;
  if (draw == nullptr && read == nullptr && ctx == nullptr) return EGL_TRUE;
  EGLSurface vg_draw = static_cast<EGLSurfaceDescriptor*>(draw)->vendorSurface;
  EGLSurface vg_read = static_cast<EGLSurfaceDescriptor*>(read)->vendorSurface;
  EGLContext vg_ctx = static_cast<EGLRenderingContext*>(ctx)->vendorContext;
  if (vg_draw == nullptr && vg_read == nullptr && vg_ctx == nullptr) return EGL_TRUE;
  log_printf(1, "Can't mix surfaces and context from different EGL implementations");
  log_printf(2, "draw 0x%08x, read 0x%08x, ctx 0x%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vg_draw)),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vg_read)),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vg_ctx)));
  return egl_refuse(EGL_BAD_MATCH, EGL_FALSE);
}

EGLContext eglGetCurrentContextOvg() {
  kdLogMessage("eglGetCurrentContextOvg");
  egl_set_error(EGL_SUCCESS);
  return EGL_NO_CONTEXT;
}

EGLSurface eglGetCurrentSurfaceOvg(EGLint) {
  kdLogMessage("eglGetCurrentSurfaceOvg");
  egl_set_error(EGL_SUCCESS);
  return EGL_NO_SURFACE;
}

EGLDisplay eglGetCurrentDisplayOvg() {
  kdLogMessage("eglGetCurrentDisplayOvg");
  egl_set_error(EGL_SUCCESS);
  return EglDpyContext[0].handle;
}

EGLBoolean eglBindAPIOvg(EGLenum) {
  kdLogMessage("eglBindAPIOvg");
  return succeed();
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
  return egl_refuse(surface == EGL_NO_SURFACE ? EGL_BAD_SURFACE : EGL_BAD_PARAMETER, EGL_FALSE);
}

EGLBoolean eglSwapIntervalOvg(EGLDisplay, EGLint) {
  kdLogMessage("eglSwapIntervalOvg");
  return succeed();
}

EGLBoolean eglSwapBuffersOvg(EGLDisplay, EGLSurface) {
  kdLogMessage("eglSwapBuffersOvg() is not implemented.");
  return EGL_FALSE;
}

EGLBoolean eglReleaseThreadOvg() {
  kdLogMessage("eglReleaseThreadOvg");
  return succeed();
}

EGLBoolean eglWaitClientOvg() {
  kdLogMessage("eglWaitClientOvg");
  return succeed();
}

EGLBoolean eglWaitGLOvg() {
  kdLogMessage("eglWaitGLOvg");
  return succeed();
}

EGLBoolean eglWaitNativeOvg(EGLint) {
  kdLogMessage("eglWaitNativeOvg");
  return succeed();
}

}  // namespace ndk
