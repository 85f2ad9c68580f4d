// The lock-surface extension's entry into the back end.
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_priv.h"
#include "root/root_log.h"

namespace ndk {

EGLBoolean (*pfnEGLLockSurfaceKHR)(EGLDisplay dpy, EGLSurface surface, const EGLint* attrib_list) = nullptr;
EGLBoolean (*pfnEGLUnlockSurfaceKHR)(EGLDisplay dpy, EGLSurface surface) = nullptr;

void eglInitExtension() {
  log_printf(2, "Initializing EGL extensions");
  log_printf(2, "Initializing OpenVG back-end extensions");
  pfnEGLLockSurfaceKHR = &eglLockSurfaceKHROvg;
  pfnEGLUnlockSurfaceKHR = &eglUnlockSurfaceKHROvg;
}

}  // namespace ndk
