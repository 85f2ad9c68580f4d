// The OpenVG back end of EGL: the functions that fill the back-end table, and
// its start.
#pragma once

#include "common/firmware/graphics/egl_priv.h"

namespace ndk {

// The key under which each thread keeps its current context descriptor.
extern KDThreadStorageKeyKHR vgCurrentContextKey;

// Once per process, from eglInitNdk.
void eglInitOvg();

EGLint eglGetErrorOvg();
EGLDisplay eglGetDisplayOvg(NativeDisplayType display_id);
EGLBoolean eglInitializeOvg(EGLDisplay dpy, EGLint* major, EGLint* minor);
EGLBoolean eglTerminateOvg(EGLDisplay dpy);
const char* eglQueryStringOvg(EGLDisplay dpy, EGLint name);
EGLBoolean eglGetConfigsOvg(EGLDisplay dpy, EGLConfig* configs, EGLint config_size, EGLint* num_config);
EGLBoolean eglChooseConfigOvg(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs,
                              EGLint config_size, EGLint* num_config);
EGLBoolean eglGetConfigAttribOvg(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value);
EGLSurface eglCreateWindowSurfaceOvg(EGLDisplay dpy, EGLConfig config, NativeWindowType window,
                                     const EGLint* attrib_list);
EGLSurface eglCreatePbufferSurfaceOvg(EGLDisplay dpy, EGLConfig config, const EGLint* attrib_list);
EGLSurface eglCreatePixmapSurfaceOvg(EGLDisplay dpy, EGLConfig config, NativePixmapType pixmap,
                                     const EGLint* attrib_list);
EGLBoolean eglDestroySurfaceOvg(EGLDisplay dpy, EGLSurface surface);
EGLBoolean eglQuerySurfaceOvg(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value);
EGLBoolean eglBindAPIOvg(EGLenum api);
EGLenum eglQueryAPIOvg();
EGLBoolean eglWaitClientOvg();
EGLBoolean eglReleaseThreadOvg();
EGLSurface eglCreatePbufferFromClientBufferOvg(EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer,
                                               EGLConfig config, const EGLint* attrib_list);
EGLBoolean eglSurfaceAttribOvg(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value);
EGLBoolean eglBindTexImageOvg(EGLDisplay dpy, EGLSurface surface, EGLint buffer);
EGLBoolean eglReleaseTexImageOvg(EGLDisplay dpy, EGLSurface surface, EGLint buffer);
EGLBoolean eglSwapIntervalOvg(EGLDisplay dpy, EGLint interval);
EGLContext eglCreateContextOvg(EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                               const EGLint* attrib_list);
EGLBoolean eglDestroyContextOvg(EGLDisplay dpy, EGLContext ctx);
EGLBoolean eglMakeCurrentOvg(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx);
EGLContext eglGetCurrentContextOvg();
EGLSurface eglGetCurrentSurfaceOvg(EGLint readdraw);
EGLDisplay eglGetCurrentDisplayOvg();
EGLBoolean eglQueryContextOvg(EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint* value);
EGLBoolean eglWaitGLOvg();
EGLBoolean eglWaitNativeOvg(EGLint engine);
EGLBoolean eglSwapBuffersOvg(EGLDisplay dpy, EGLSurface surface);
EGLBoolean eglCopyBuffersOvg(EGLDisplay dpy, EGLSurface surface, NativePixmapType target);

}  // namespace ndk
