/*
 * Passes the application's settings to the OpenKODE layer, then starts EGL, so that EGL already
 * allocates through the registered hooks.
 */
#include "common/nativedk/common/graphicsOs.h"

#include "common/firmware/graphics/egl_priv.h"
#include "common/firmware/include/kd_usermode.h"
#include "root/root_log.h"

namespace ndk {

void GraphicsInit(const graphicsInit_t* initialize) {
  log_printf(2, "Initializing graphics");
  if (initialize != nullptr) {
    // Stored before the hooks, because a refused NULL hook is logged only while this level is
    // nonzero.
    logVerbosityLevel = initialize->logLevel;
    log_printf(2, "Log verbosity level %d ", initialize->logLevel);
    kdRegisterMallocNdk(initialize->allocfn);
    kdRegisterReallocNdk(initialize->reallocfn);
    kdRegisterFreeNdk(initialize->freefn);
    kdRegisterMallocExNdk(initialize->allocExfn);
    kdRegisterFreeExNdk(initialize->freeExfn);
  }
  eglInitNdk();
}

}  // namespace ndk
