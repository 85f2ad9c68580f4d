// The EGL back-end table: the front layer reaches the OpenVG back end only
// through it.
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_priv.h"

namespace ndk {

namespace {

// The OpenVG back end's entries, in the table's order.
constexpr EglVendorFunctions ovg_functions() {
  return {
      &eglGetErrorOvg,
      &eglGetDisplayOvg,
      &eglInitializeOvg,
      &eglTerminateOvg,
      &eglQueryStringOvg,
      &eglGetConfigsOvg,
      &eglChooseConfigOvg,
      &eglGetConfigAttribOvg,
      &eglCreateWindowSurfaceOvg,
      &eglCreatePbufferSurfaceOvg,
      &eglCreatePixmapSurfaceOvg,
      &eglDestroySurfaceOvg,
      &eglQuerySurfaceOvg,
      &eglBindAPIOvg,
      &eglQueryAPIOvg,
      &eglWaitClientOvg,
      &eglReleaseThreadOvg,
      &eglCreatePbufferFromClientBufferOvg,
      &eglSurfaceAttribOvg,
      &eglBindTexImageOvg,
      &eglReleaseTexImageOvg,
      &eglSwapIntervalOvg,
      &eglCreateContextOvg,
      &eglDestroyContextOvg,
      &eglMakeCurrentOvg,
      &eglGetCurrentContextOvg,
      &eglGetCurrentSurfaceOvg,
      &eglGetCurrentDisplayOvg,
      &eglQueryContextOvg,
      &eglWaitGLOvg,
      &eglWaitNativeOvg,
      &eglSwapBuffersOvg,
      &eglCopyBuffersOvg,
  };
}

}  // namespace

// Filled before any call can reach it, so that a call made before the first
// GraphicsInit answers instead of calling through a null entry.
constinit EglVendorFunctions eglVendor = ovg_functions();

void EglSetupFunctions() { eglVendor = ovg_functions(); }

EGLint take_vendor_error() {
  EGLint error = eglVendor.eglGetErrorVndr();
  egl_set_error(error);
  return error;
}

}  // namespace ndk
