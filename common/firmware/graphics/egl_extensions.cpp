// The lock-surface extension's entry into the back end.
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_priv.h"

namespace ndk {

EGLBoolean (*pfnEGLLockSurfaceKHR)(EGLDisplay dpy, EGLSurface surface, const EGLint* attrib_list) = nullptr;
EGLBoolean (*pfnEGLUnlockSurfaceKHR)(EGLDisplay dpy, EGLSurface surface) = nullptr;

void eglInitExtension() {
  pfnEGLLockSurfaceKHR = &eglLockSurfaceKHROvg;
  pfnEGLUnlockSurfaceKHR = &eglUnlockSurfaceKHROvg;
}

}  // namespace ndk
