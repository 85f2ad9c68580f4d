// The surface record of the EGL front layer, and the registries of live
// surface and context records through which every call finds a record from
// the application's handle.
#pragma once

#include <cstddef>

#include "common/firmware/graphics/egl_priv.h"
#include "common/firmware/include/egl_native.h"
#include "common/inc_pub/bitmap.h"

namespace ndk {

struct EGLSurfaceDescriptor {
  EGLint renderBuffer;
  EGLint colorspace;
  EGLint alphaFormat;
  EGLint height;
  EGLint width;
  EGLint horizontal_resolution;
  EGLint vertical_resolution;
  const EGLint* configContext;  // stays null
  BYTE boundToContext;          // the draw or read surface of a current context
  BOOL markForDelete;           // destroyed while bound: freed by eglMakeCurrent
  BYTE surfaceType;             // EGL_PBUFFER_BIT, EGL_PIXMAP_BIT or EGL_WINDOW_BIT
  BOOL ownsBackBuffer;          // backBuffer.data is freed with the record
  DWORD bitDepth;
  BitMap backBuffer;
  NativeWinRect_t dirtyRegion;
  EGLSurface vendorSurface;     // the back end's surface, or null
  NativeWindow* nativeWindow;
  DWORD ourConfigId;
  BOOL surfaceLocked;
  BOOL nativeRenderable;
  NativePixmap_t nativePixmap;  // stays zero
};
static_assert(offsetof(EGLSurfaceDescriptor, configContext) == 28);
static_assert(offsetof(EGLSurfaceDescriptor, boundToContext) == 32);
static_assert(offsetof(EGLSurfaceDescriptor, markForDelete) == 36);
static_assert(offsetof(EGLSurfaceDescriptor, surfaceType) == 40);
static_assert(offsetof(EGLSurfaceDescriptor, bitDepth) == 48);
static_assert(offsetof(EGLSurfaceDescriptor, backBuffer) == 52);
static_assert(offsetof(EGLSurfaceDescriptor, dirtyRegion) == 92);
static_assert(offsetof(EGLSurfaceDescriptor, vendorSurface) == 100);
static_assert(offsetof(EGLSurfaceDescriptor, nativePixmap) == 120);
static_assert(sizeof(EGLSurfaceDescriptor) == 140);

// Clears a new record to a surface of this type with the whole LCD as its
// dirty region.
void initializeSurface(EGLDisplay dpy, EGLSurfaceDescriptor* surface, BYTE type);

// The front-buffer pbuffer of each display: nothing stores one.
extern EGLSurfaceDescriptor* pBufferFrontSurface[1];

// The records that the front layer handed out and has not freed, marked ones
// included; null for any other handle.
EGLSurfaceDescriptor* registered_surface(EGLSurface surface);
EGLRenderingContext* registered_context(EGLContext context);
// The same, but null also for a record marked for deletion: such a record
// answers no call but eglMakeCurrent's deferred deletion.
EGLSurfaceDescriptor* live_surface(EGLSurface surface);
EGLRenderingContext* live_context(EGLContext context);
// The live record of a handle that is not null; for any other handle
// "<call> : invalid surface 0x%08x" and EGL_BAD_SURFACE, then null.
EGLSurfaceDescriptor* live_surface_or_refuse(EGLSurface surface, const char* call);

// Who frees a record that is destroyed while in use is decided under its
// registry's lock, by the destroy and by the thread that stops using it
// alike, so that exactly one of them frees it, after the lock: a destroy marks
// the record and frees it when nothing uses it; a thread that stops using a
// marked record frees it. A surface is in use while bound to a context, a
// context while current. The flags of that decision (`boundToContext`,
// `current` with `userTask`, both `markForDelete`) are read and written only
// through these.
// Marks the record; true when it is not in use: the caller frees it.
bool mark_for_delete(EGLSurfaceDescriptor* surface);
bool mark_for_delete(EGLRenderingContext* context);
// The surface is bound; the context is current on the calling thread.
void begin_use(EGLSurfaceDescriptor* surface);
void begin_use(EGLRenderingContext* context);
// The use ends; true when the record was marked meanwhile: the caller frees it.
bool end_use(EGLSurfaceDescriptor* surface);
bool end_use(EGLRenderingContext* context);
bool is_marked(EGLSurfaceDescriptor* surface);
bool is_marked(EGLRenderingContext* context);
bool is_bound(EGLSurfaceDescriptor* surface);
// The thread where the context is current, or 0.
DWORD current_on(EGLRenderingContext* context);

// New records are allocated and registered, and freed and forgotten, only here.
EGLSurfaceDescriptor* new_surface_record();
void free_surface_record(EGLSurfaceDescriptor* surface);  // with an owned back buffer
EGLRenderingContext* new_context_record();
void free_context_record(EGLRenderingContext* context);

}  // namespace ndk
