// The OpenVG back end's contexts, the counted engine contexts behind them,
// surface destruction, and making a context and surface current with the
// deferred deletion of what was destroyed while current.
#include <mutex>

#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_surface.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

template <typename T>
T refuse(const char* line, EGLint error, T result) {
  log_printf(1, "%s", line);
  return egl_refuse(error, result);
}

// One engine context and its users. The engine has no lock of its own, so an
// engine context is current on one thread at a time.
struct EngineUse {
  VGContext context;
  uint32_t users;
  DWORD current_on;  // the thread where a descriptor holding it is current, or 0
  EngineUse* next;
};

std::mutex engine_lock;
EngineUse* engine_uses = nullptr;

// Who destroys a descriptor that is destroyed while current is decided under
// this lock, by eglDestroy*Ovg and by the thread that lets the descriptor go
// alike: the one that finds the other done destroys it, after the lock. The
// `current` and `markForDelete` of both kinds of descriptor are read and
// written only under it.
std::mutex descriptor_lock;

template <typename Descriptor>
bool is_current(Descriptor* d) {
  std::lock_guard<std::mutex> hold(descriptor_lock);
  return d->current != 0;
}

template <typename Descriptor>
bool is_marked(Descriptor* d) {
  std::lock_guard<std::mutex> hold(descriptor_lock);
  return d->markForDelete != 0;
}

// Marks the descriptor; true when it is not current: the caller destroys it.
template <typename Descriptor>
bool mark_for_delete(Descriptor* d) {
  std::lock_guard<std::mutex> hold(descriptor_lock);
  d->markForDelete = 1;
  return d->current == 0;
}

template <typename Descriptor>
void make_current(Descriptor* d) {
  std::lock_guard<std::mutex> hold(descriptor_lock);
  d->current = 1;
}

// The descriptor stops being current; true when it was marked meanwhile: the
// caller destroys it.
template <typename Descriptor>
bool stop_current(Descriptor* d) {
  std::lock_guard<std::mutex> hold(descriptor_lock);
  d->current = 0;
  return d->markForDelete != 0;
}

EngineUse* find_use(VGContext context) {
  for (EngineUse* u = engine_uses; u != nullptr; u = u->next) {
    if (u->context == context) return u;
  }
  return nullptr;
}

bool current_elsewhere(VGContext context) {
  std::lock_guard<std::mutex> hold(engine_lock);
  EngineUse* u = find_use(context);
  return u != nullptr && u->current_on != 0 && u->current_on != this_thread();
}

void mark_current(VGContext context, bool current) {
  std::lock_guard<std::mutex> hold(engine_lock);
  if (EngineUse* u = find_use(context)) u->current_on = current ? this_thread() : 0;
}

void delete_surface(VGSurfaceDescriptor* s) {
  log_printf(2, "eglMakeCurrentOvgInt: destroy surface 0x%08x", word_of(s));
  destroy_surface_descriptor(s);
  kdLogMessage("Destroyed current surface");
}

// The surface gives its pixels back to its image and stops being current
// (unless kept current for the call); destroyed meanwhile on another thread,
// it goes now (true then).
bool release_surface(VGContextDescriptor* context, bool keep_current) {
  VGSurfaceDescriptor* s = context->currentSurface;
  if (s == nullptr) return false;
  if (s->isClientBufferLocked && s->clientBuffer != 0 && s->clientBufferContext != nullptr) {
    vgPrivImageUnlock(s->clientBufferContext, s->clientBuffer, s->vgSurface);
    s->isClientBufferLocked = 0;
  }
  context->currentSurface = nullptr;
  if (keep_current || !stop_current(s)) return false;
  delete_surface(s);
  return true;
}

void destroy_context_descriptor(VGContextDescriptor* context) {
  if (context->vgContext != nullptr) engine_context_drop(context->vgContext);
  context->vgContext = nullptr;
  context->shared = 0;
  kdFree(context);
}

// The thread's current descriptor goes. The thread's engine pair is its, and
// goes with it even when a sharer keeps the engine context.
void delete_current(VGContextDescriptor* cur) {
  leave_engine_pair_of(cur->vgContext, nullptr);
  log_printf(2, "eglMakeCurrentOvgInt: destroy context 0x%08x", word_of(cur));
  destroy_context_descriptor(cur);
  kdLogMessage("Destroyed current context");
  set_current_descriptor(nullptr);
}

// What a release or the deferred deletion destroyed: addresses only, never
// read.
struct Destroyed {
  const void* surface = nullptr;
  const void* context = nullptr;
};

// The previous current descriptor of the thread is released, its `current`
// last: another thread's destroy may then free it. What the call makes
// current again (the descriptor, its surface) keeps `current` throughout: not
// current for a moment, it could be freed under the call. What was destroyed
// meanwhile goes now.
Destroyed release(VGContextDescriptor* context, bool keep_context = false, bool keep_surface = false) {
  Destroyed gone;
  VGSurfaceDescriptor* s = context->currentSurface;
  if (release_surface(context, keep_surface)) gone.surface = s;
  mark_current(context->vgContext, false);
  set_current_descriptor(nullptr);
  if (!keep_context && stop_current(context)) {
    delete_current(context);
    gone.context = context;
  }
  return gone;
}

// What was destroyed while current on this thread goes now. A descriptor that
// is marked and still current here is this thread's to destroy: the destroy
// left it.
Destroyed delete_marked(VGContextDescriptor* cur) {
  Destroyed gone;
  VGSurfaceDescriptor* s = cur->currentSurface;
  if (s != nullptr && is_marked(s)) {
    cur->currentSurface = nullptr;
    delete_surface(s);
    gone.surface = s;
  }
  if (is_marked(cur)) {
    Destroyed released = release(cur);
    if (released.surface != nullptr) gone.surface = released.surface;
    gone.context = released.context;
  }
  return gone;
}

}  // namespace

bool engine_context_adopt(VGContext context) {
  auto* u = static_cast<EngineUse*>(kdMalloc(sizeof(EngineUse)));
  if (u == nullptr) return false;
  std::lock_guard<std::mutex> hold(engine_lock);
  *u = {context, 1, 0, engine_uses};
  engine_uses = u;
  return true;
}

void engine_context_share(VGContext context) {
  std::lock_guard<std::mutex> hold(engine_lock);
  if (EngineUse* u = find_use(context)) ++u->users;
}

void engine_context_drop(VGContext context) {
  {
    std::lock_guard<std::mutex> hold(engine_lock);
    EngineUse** link = &engine_uses;
    while (*link != nullptr && (*link)->context != context) link = &(*link)->next;
    EngineUse* u = *link;
    if (u == nullptr) return;
    if (--u->users != 0) return;
    *link = u->next;
    kdFree(u);
  }
  leave_engine_pair_of(context, nullptr);
  vgDestroyContext(context);
}

void leave_engine_pair_of(VGContext context, VGSurface surface) {
  bool held = (context != nullptr && vgeCtxCurrentGet() == context) ||
              (surface != nullptr && vgeSrfCurrentGet() == surface);
  if (held) vgMakeCurrent(nullptr, nullptr);
}

void destroy_surface_descriptor(VGSurfaceDescriptor* s) {
  if (s->vgSurface != nullptr) {
    if (s->clientBuffer != 0 && s->clientBufferContext != nullptr) {
      if (s->isClientBufferLocked) {
        vgPrivImageUnlock(s->clientBufferContext, s->clientBuffer, s->vgSurface);
        s->isClientBufferLocked = 0;
      }
      engine_context_drop(s->clientBufferContext);
      s->clientBuffer = 0;
      s->clientBufferContext = nullptr;
    }
    leave_engine_pair_of(nullptr, s->vgSurface);
    vgDestroySurface(s->vgSurface);
  }
  kdFree(s);
}

void release_current_descriptor() {
  VGContextDescriptor* cur = current_descriptor();
  if (cur == nullptr) return;
  if (delete_marked(cur).context == nullptr) release(cur);
  vgMakeCurrent(nullptr, nullptr);
}

EGLContext eglCreateContextOvg(EGLDisplay, EGLConfig config, EGLContext share_context, const EGLint*) {
  kdLogMessage("eglCreateContextOvg");
  auto* descriptor = static_cast<const EGLConfigDescriptor*>(config);
  if (descriptor == nullptr) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_CONTEXT);
  if (egl_current_api() != EGL_OPENVG_API) return egl_refuse(EGL_BAD_MATCH, EGL_NO_CONTEXT);
  if (!descriptor->is_openvg()) return egl_refuse(EGL_BAD_CONFIG, EGL_NO_CONTEXT);
  auto* c = static_cast<VGContextDescriptor*>(kdMalloc(sizeof(VGContextDescriptor)));
  if (c == nullptr) return egl_refuse(EGL_BAD_ALLOC, EGL_NO_CONTEXT);
  *c = {0, 0, static_cast<BYTE>(descriptor->value(EGL_CONFIG_ID)), 0, nullptr, nullptr};
  auto* share = static_cast<VGContextDescriptor*>(share_context);
  if (share != nullptr) {
    log_printf(2, "Shared with context 0x%x 0x%x", word_of(share), word_of(share->vgContext));
    c->vgContext = share->vgContext;
    c->shared = 1;
    engine_context_share(c->vgContext);
  } else {
    c->vgContext = vgCreateContext();
    log_printf(2, "Created a new vg context 0x%x", word_of(c->vgContext));
    if (c->vgContext != nullptr && !engine_context_adopt(c->vgContext)) {
      vgDestroyContext(c->vgContext);
      c->vgContext = nullptr;
    }
  }
  if (c->vgContext == nullptr) {
    log_printf(1, "vgCreateContext : failed to allocate");
    kdFree(c);
    return egl_refuse(EGL_BAD_ALLOC, EGL_NO_CONTEXT);
  }
  egl_set_error(EGL_SUCCESS);
  return c;
}

EGLBoolean eglDestroyContextOvg(EGLDisplay, EGLContext ctx) {
  log_printf(2, "eglDestroyContextOvg: 0x%08x", word_of(ctx));
  kdLogMessage("eglDestroyContextOvg");
  auto* c = static_cast<VGContextDescriptor*>(ctx);
  if (c == nullptr) return egl_refuse(EGL_BAD_CONTEXT, EGL_FALSE);
  if (mark_for_delete(c)) destroy_context_descriptor(c);
  return ovg_success();
}

EGLBoolean eglDestroySurfaceOvg(EGLDisplay, EGLSurface surface) {
  log_printf(2, "eglDestroySurfaceOvg: 0x%08x", word_of(surface));
  kdLogMessage("eglDestroySurfaceOvg");
  auto* s = static_cast<VGSurfaceDescriptor*>(surface);
  if (s == nullptr) return egl_refuse(EGL_BAD_SURFACE, EGL_FALSE);
  if (mark_for_delete(s)) destroy_surface_descriptor(s);
  return ovg_success();
}

EGLBoolean eglMakeCurrentOvg(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
  egl_set_error(EGL_SUCCESS);
  EGLDisplayContext* d = ovg_display(dpy, "eglMakeCurrentOvg : bad display");
  if (d == nullptr) return EGL_FALSE;
  if (draw == nullptr && read == nullptr && ctx == nullptr) {
    return eglMakeCurrentOvgInt(d->vendorDisplay, nullptr, nullptr, nullptr);
  }
  if (draw == nullptr || read == nullptr || ctx == nullptr) kdCatfailNdk("Broken promise in eglMakeCurrentOvg");
  auto* vg_draw = static_cast<VGSurfaceDescriptor*>(static_cast<EGLSurfaceDescriptor*>(draw)->vendorSurface);
  auto* vg_read = static_cast<VGSurfaceDescriptor*>(static_cast<EGLSurfaceDescriptor*>(read)->vendorSurface);
  auto* vg_ctx = static_cast<VGContextDescriptor*>(static_cast<EGLRenderingContext*>(ctx)->vendorContext);
  if (vg_draw != nullptr && vg_read != nullptr && vg_ctx != nullptr) {
    return eglMakeCurrentOvgInt(d->vendorDisplay, vg_draw, vg_read, vg_ctx);
  }
  if (vg_draw == nullptr && vg_read == nullptr && vg_ctx == nullptr) return EGL_TRUE;
  log_printf(1, "Can't mix surfaces and context from different EGL implementations");
  log_printf(2, "draw 0x%08x, read 0x%08x, ctx 0x%08x", word_of(vg_draw), word_of(vg_read), word_of(vg_ctx));
  return egl_refuse(EGL_BAD_MATCH, EGL_FALSE);
}

EGLBoolean eglMakeCurrentOvgInt(EGLDisplay, VGSurfaceDescriptor* draw, VGSurfaceDescriptor* read,
                                VGContextDescriptor* ctx) {
  kdLogMessage("eglMakeCurrentOvgInt");
  VGContextDescriptor* cur = current_descriptor();
  bool had_current = cur != nullptr;
  if (cur != nullptr) {
    Destroyed gone = delete_marked(cur);
    if (gone.context != nullptr) cur = nullptr;
    // Destroyed on another thread since the front layer's tests: refused as
    // though the destroy had come first.
    if (ctx != nullptr && ctx == gone.context) return refuse("Invalid EGL Context", EGL_BAD_CONTEXT, EGL_FALSE);
    if (draw != nullptr && draw == gone.surface) return refuse("Invalid EGL Surface", EGL_BAD_SURFACE, EGL_FALSE);
  }
  if (draw != read) return refuse("Invalid draw and read surfaces", EGL_BAD_SURFACE, EGL_FALSE);
  if (draw == nullptr && ctx == nullptr) {
    // Under another API the pair stays current for the back end and the engine.
    if (had_current && egl_current_api() == EGL_OPENVG_API) {
      if (cur != nullptr) release(cur);
      vgMakeCurrent(nullptr, nullptr);
    }
    return ovg_success();
  }
  if (ctx == nullptr || draw == nullptr) return refuse("Draw and read are not compatible with ctx", EGL_BAD_MATCH, EGL_FALSE);
  if (draw->clientBufferContext != nullptr && draw->clientBuffer != 0 &&
      vgPrivImageInUseByOpenVG(draw->clientBufferContext, draw->clientBuffer)) {
    return refuse("Resource is in use", EGL_BAD_ACCESS, EGL_FALSE);
  }
  if (ctx->vgContext != nullptr && current_elsewhere(ctx->vgContext)) {
    return refuse("Resource is in use", EGL_BAD_ACCESS, EGL_FALSE);
  }
  // Current, but not for this thread's descriptor: current on another thread.
  if (is_current(draw) && (cur == nullptr || cur->currentSurface != draw)) {
    return refuse("Resource is in use", EGL_BAD_ACCESS, EGL_FALSE);
  }
  bool context_kept = cur != nullptr && cur == ctx;
  bool surface_kept = cur != nullptr && cur->currentSurface == draw;
  if (cur != nullptr) release(cur, context_kept, surface_kept);
  // The previous pair is released: a refusal now leaves the engine none.
  if (ctx->vgContext == nullptr || draw->vgSurface == nullptr) {
    bool no_context = ctx->vgContext == nullptr;
    if (cur != nullptr) vgMakeCurrent(nullptr, nullptr);
    // What the release kept current for the call is released after all.
    if (surface_kept && stop_current(draw)) delete_surface(draw);
    if (context_kept && stop_current(ctx)) delete_current(ctx);
    return no_context ? refuse("Invalid EGL Context", EGL_BAD_CONTEXT, EGL_FALSE)
                      : refuse("Invalid EGL Surface", EGL_BAD_SURFACE, EGL_FALSE);
  }
  if (draw->clientBuffer != 0 && draw->clientBufferContext != nullptr) {
    vgPrivImageLock(draw->clientBufferContext, draw->clientBuffer, draw->vgSurface);
    draw->isClientBufferLocked = 1;
  }
  vgMakeCurrent(ctx->vgContext, draw->vgSurface);
  set_current_descriptor(ctx);
  make_current(ctx);
  ctx->currentSurface = draw;
  make_current(draw);
  mark_current(ctx->vgContext, true);
  return ovg_success();
}

EGLContext eglGetCurrentContextOvg() {
  kdLogMessage("eglGetCurrentContextOvg");
  egl_set_error(EGL_SUCCESS);
  return egl_current_api() == EGL_OPENVG_API ? current_descriptor() : EGL_NO_CONTEXT;
}

// Draw and read are always the same surface.
EGLSurface eglGetCurrentSurfaceOvg(EGLint) {
  kdLogMessage("eglGetCurrentSurfaceOvg");
  egl_set_error(EGL_SUCCESS);
  VGContextDescriptor* cur = current_descriptor();
  if (egl_current_api() != EGL_OPENVG_API || cur == nullptr) return EGL_NO_SURFACE;
  return cur->currentSurface;
}

EGLBoolean eglQueryContextOvg(EGLDisplay, EGLContext ctx, EGLint attribute, EGLint* value) {
  kdLogMessage("eglQueryContextOvg");
  auto* c = static_cast<VGContextDescriptor*>(ctx);
  if (c == nullptr) return egl_refuse(EGL_BAD_CONTEXT, EGL_FALSE);
  switch (attribute) {
    case EGL_CONFIG_ID: *value = c->configID; break;
    case EGL_CONTEXT_CLIENT_TYPE: *value = EGL_OPENVG_API; break;
    case EGL_RENDER_BUFFER:
      *value = c->current && c->currentSurface != nullptr ? c->currentSurface->rBuffer : EGL_NONE;
      break;
    default: return egl_refuse(EGL_BAD_ATTRIBUTE, EGL_FALSE);
  }
  return ovg_success();
}

}  // namespace ndk
