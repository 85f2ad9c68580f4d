// The OpenVG back end of EGL: the functions that fill the back-end table, and
// its start.
#pragma once

#include <atomic>

#include "common/firmware/graphics/egl_priv.h"
#include "common/firmware/graphics/vge/vg_priv.h"

namespace ndk {

struct VGSurfaceDescriptor;

// The back end's context: its handle is the descriptor's address.
struct VGContextDescriptor {
  BOOL current;        // current on some thread
  BOOL markForDelete;  // destroyed while current
  BYTE configID;
  BOOL shared;         // vgContext came from a share context
  VGSurfaceDescriptor* currentSurface;
  VGContext vgContext;
};
static_assert(offsetof(VGContextDescriptor, shared) == 12);
static_assert(sizeof(VGContextDescriptor) == 24);

// The back end's surface: its handle is the descriptor's address.
struct VGSurfaceDescriptor {
  BOOL current;  // the current surface of a context
  BOOL markForDelete;
  BOOL locked;   // through the lock-surface extension
  EGLint configID;
  EGLint surfaceType;
  EGLint alphaFormat;
  EGLint colorSpace;
  EGLint height;
  EGLint width;
  EGLint hRes;
  EGLint vRes;
  EGLint rBuffer;
  VGSurface vgSurface;
  VGImage clientBuffer;           // the image behind a client-buffer pbuffer, else 0
  VGContext clientBufferContext;  // the engine context that owns that image
  BOOL isClientBufferLocked;      // the image's pixels are in the surface
  VGboolean alphaMask;
};
static_assert(offsetof(VGSurfaceDescriptor, vgSurface) == 48);
static_assert(sizeof(VGSurfaceDescriptor) == 68);

// The key under which each thread keeps its current context descriptor. An
// eglTerminate maps a new one while other threads read it, so it is an atomic
// word: a key is stored (release) after it is mapped.
extern std::atomic<KDThreadStorageKeyKHR> vgCurrentContextKey;

// Once per process, from eglInitNdk, and again at every eglTerminate.
void eglInitOvg();

// The one display, or null after the refusal line and EGL_BAD_DISPLAY.
EGLDisplayContext* ovg_display(EGLDisplay dpy, const char* refusal);
// The thread's error becomes EGL_SUCCESS; EGL_TRUE.
EGLBoolean ovg_success();

// The calling thread's current context descriptor.
VGContextDescriptor* current_descriptor();
void set_current_descriptor(VGContextDescriptor* context);

// Engine contexts are counted: each context descriptor that holds one, and
// each client-buffer surface over an image of one, is a user; the last user
// to go destroys it.
bool engine_context_adopt(VGContext context);  // a new engine context, one user
void engine_context_share(VGContext context);
void engine_context_drop(VGContext context);
// Before an engine context or surface is destroyed: the calling thread's
// engine pair lets go of it.
void leave_engine_pair_of(VGContext context, VGSurface surface);
// Destroys a surface descriptor that is not current, with its engine surface;
// a locked client buffer's pixels go back to its image first.
void destroy_surface_descriptor(VGSurfaceDescriptor* surface);
// Releases the calling thread's current descriptor, as a release under the
// OpenVG API does; eglTerminate's start over then loses nothing.
void release_current_descriptor();

EGLBoolean eglMakeCurrentOvgInt(EGLDisplay dpy, VGSurfaceDescriptor* draw, VGSurfaceDescriptor* read,
                                VGContextDescriptor* ctx);
EGLBoolean eglCopyBuffersOvgInt(EGLDisplay dpy, VGSurfaceDescriptor* surface, NativePixmapType target);
EGLBoolean eglLockSurfaceKHROvg(EGLDisplay dpy, EGLSurface surface, const EGLint* attrib_list);
EGLBoolean eglUnlockSurfaceKHROvg(EGLDisplay dpy, EGLSurface surface);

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
