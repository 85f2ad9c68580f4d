// The lock-surface extension's entry into the back end.
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_priv.h"
#include "root/root_log.h"

namespace ndk {

// Holds the two lock-surface entry points, which stay null until eglInitExtension, called from
// eglInitializeOvg, points them at the OpenVG back end. Running it again stores the same
// addresses.
constinit VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, const EGLint* attrib_list)> pfnEGLLockSurfaceKHR{
    nullptr};
constinit VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface)> pfnEGLUnlockSurfaceKHR{nullptr};

void eglInitExtension() {
  log_printf(2, "Initializing EGL extensions");
  log_printf(2, "Initializing OpenVG back-end extensions");
  pfnEGLLockSurfaceKHR = &eglLockSurfaceKHROvg;
  pfnEGLUnlockSurfaceKHR = &eglUnlockSurfaceKHROvg;
}

}  // namespace ndk
