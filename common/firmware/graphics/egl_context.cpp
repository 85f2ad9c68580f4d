// EGL contexts and the calling thread's current state: creation, destruction
// (deferred while current), queries, and eglMakeCurrent with the deferred
// deletion of what was destroyed while current.
#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_surface.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

// The failure with its line (none for a null line).
template <typename T>
T refuse(const char* line, EGLint error, T result) {
  // Passed as an argument, not as the format, so a percent sign in the line is printed as it
  // stands.
  if (line != nullptr) log_printf(1, "%s", line);
  return egl_refuse(error, result);
}

// eglMakeCurrent uses each of these three lines twice: in its first tests, and again after
// delete_marked has freed a record that was marked in between.
constexpr const char* MARKED_CONTEXT = "Uninitialized or marked for delete context";
constexpr const char* MARKED_READ = "Read surface marked for delete";
constexpr const char* MARKED_DRAW = "Draw surface marked for delete";

// Guards the filling in of a new context record and the mark-and-free step of eglDestroyContext.
// The mutex is made by eglInitNdk, which must have run.
void lock_contexts() { kdThreadMutexLock(rendContextSem); }
void unlock_contexts() { kdThreadMutexUnlock(rendContextSem); }

// A plain cast without a lookup, meant for surfaces a context already holds; handles from a caller
// go through registered_surface instead.
EGLSurfaceDescriptor* surface_of(EGLSurface surface) { return static_cast<EGLSurfaceDescriptor*>(surface); }

// Logs before freeing, because the second line still reads vendorSurface from the record. The
// caller must have dropped the context's reference to it.
void delete_surface(EGLSurfaceDescriptor* s, const char* line) {
  log_printf(2, "%s", line);
  log_printf(2, "deleteSurface: 0x%08x v0x%08x", word_of(s), word_of(s->vendorSurface));
  free_surface_record(s);
}

void delete_context(EGLRenderingContext* c) {
  log_printf(2, "Deleting context");
  log_printf(2, "deleteContext: 0x%08x v0x%08x", word_of(c), word_of(c->vendorContext));
  free_context_record(c);
}

// The context's draw and read become these (null: none) and are bound; the
// surfaces it gives up are unbound, and one that was destroyed meanwhile on
// another thread goes now.
void set_surfaces(EGLRenderingContext* c, EGLSurfaceDescriptor* draw, EGLSurfaceDescriptor* read) {
  // The old surfaces are remembered first, since the assignments below overwrite them, and the new
  // ones are bound before the old are given up.
  EGLSurfaceDescriptor* old_draw = surface_of(c->draw);
  EGLSurfaceDescriptor* old_read = surface_of(c->read);
  c->draw = draw;
  c->read = read;
  if (draw != nullptr) begin_use(draw);
  if (read != nullptr) begin_use(read);
  auto give_up = [draw, read](EGLSurfaceDescriptor* old, const char* line) {
    // A surface that stays in either role is kept: going from draw A, read A to draw B, read A
    // leaves A bound.
    if (old != nullptr && old != draw && old != read && end_use(old)) delete_surface(old, line);
  };
  give_up(old_draw, "deleting draw surface");
  // One record used for both roles is given up once, or the second call would touch a record that
  // may already be freed.
  if (old_read != old_draw) give_up(old_read, "deleting read surface");
}

// The thread's current context stops being current and gives up its
// surfaces, those first: once it is not current another thread's destroy may
// free it. Destroyed meanwhile, it goes now.
void let_go(EGLRenderingContext* cur) {
  // With null for both, this also ends the use of surfaces that were destroyed meanwhile, before
  // the context's own turn.
  set_surfaces(cur, nullptr, nullptr);
  if (end_use(cur)) delete_context(cur);
}

// What the deferred deletion freed: addresses only, never read.
struct Freed {
  const void* draw = nullptr;
  const void* read = nullptr;
  const void* context = nullptr;
};

// What was destroyed while current on this thread goes now. A record that is
// marked and still in use here is this thread's to free: the destroy left it.
Freed delete_marked(EGLRenderingContext* cur) {
  // Surfaces go before the context, because their addresses are read from the context record.
  Freed freed;
  auto* draw = surface_of(cur->draw);
  auto* read = surface_of(cur->read);
  if (draw != nullptr && is_marked(draw)) {
    cur->draw = EGL_NO_SURFACE;
    // One record as draw and read: both names go with it.
    if (read == draw) cur->read = EGL_NO_SURFACE;
    delete_surface(draw, "deleting draw surface");
    freed.draw = draw;
    // Read again, as it has become null if draw and read were one record; the old pointer would
    // lead to freed memory.
    read = surface_of(cur->read);
  }
  if (read != nullptr && read != draw && is_marked(read)) {
    cur->read = EGL_NO_SURFACE;
    delete_surface(read, "deleting read surface");
    freed.read = read;
  }
  if (is_marked(cur)) {
    // Gives up any surfaces that were not marked, so they do not stay bound to a context that no
    // longer exists.
    set_surfaces(cur, nullptr, nullptr);
    delete_context(cur);
    // Clears the thread's pointer in the same step, so that later calls do not find the freed
    // record.
    egl_set_current_context(nullptr);
    freed.context = cur;
  }
  return freed;
}

}  // namespace

// The new record is filled in the same way whether or not the back end has a context for the
// configuration; without one, vendorContext stays null and share_context and attrib_list are
// ignored with a log line.
EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                            const EGLint* attrib_list) {
  EGLDisplayContext* d = checked_display(dpy, "eglCreateContext");
  if (d == nullptr) return EGL_NO_CONTEXT;
  const EGLConfigDescriptor* descriptor = config_of(config);
  if (descriptor == nullptr) return refuse("eglCreateContext : invalid config", EGL_BAD_CONFIG, EGL_NO_CONTEXT);
  if (!descriptor->serves(d->id)) {
    return refuse("eglCreateContext : config is not for this display", EGL_BAD_CONFIG, EGL_NO_CONTEXT);
  }
  EGLRenderingContext* shared = nullptr;
  if (share_context != EGL_NO_CONTEXT) {
    shared = live_context(share_context);
    if (shared == nullptr) return refuse("eglCreateContext : invalid share_context", EGL_BAD_CONTEXT, EGL_NO_CONTEXT);
  }
  DWORD id = static_cast<DWORD>(reinterpret_cast<uintptr_t>(config));
  const EGLLocalConfig& local = d->vendorConfigMap[id - 1];
  EGLContext vendor = nullptr;
  EGLRenderingContext* c = nullptr;
  if (local.vendorConfigAvail) {
    // A context that has no back-end counterpart has nothing the back end could share.
    if (shared != nullptr && shared->vendorContext == nullptr) return refuse(nullptr, EGL_BAD_MATCH, EGL_NO_CONTEXT);
    vendor = eglVendor.eglCreateContextVndr(d->vendorDisplay, local.vendorConfig,
                                            shared == nullptr ? nullptr : shared->vendorContext, attrib_list);
    take_vendor_error();
    // If the back end refuses, c stays null and the function falls through to return it, which is
    // EGL_NO_CONTEXT.
    if (vendor != nullptr) {
      log_printf(2, "Vndr eglCreateContext, 0x%08x", word_of(vendor));
      c = new_context_record();
      if (c == nullptr) {
        log_printf(1, "eglCreateContext : falied to allocate");
        // The back end's context would otherwise be lost, as no record is left to hold it.
        eglVendor.eglDestroyContextVndr(d->vendorDisplay, vendor);
        egl_set_error(EGL_BAD_ALLOC);
        return EGL_NO_CONTEXT;
      }
      EGLint renderable = 0;
      eglGetConfigAttrib(dpy, config, EGL_RENDERABLE_TYPE, &renderable);
      // The renderable type comes from the configuration table: 4 for configurations 7 and 8
      // selects the programmable pipeline, and 1 for 5 and 6 the fixed one.
      c->pipeline_id = renderable == EGL_OPENGL_ES2_BIT ? GL_PROGRAMMABLE_PIPELINE : GL_FIXED_PIPELINE;
      log_printf(2, "Pipeline id is 0x%x", c->pipeline_id);
    }
  } else {
    log_printf(2, "Creating context for config %d", id);
    if (shared != nullptr) log_printf(1, "eglCreateContext: Ignoring share_context");
    if (attrib_list != nullptr && attrib_list[0] != EGL_NONE) log_printf(1, "eglCreateContext: Ignoring attrib_list");
    c = new_context_record();
    if (c == nullptr) return refuse("eglCreateContext : failed to allocate", EGL_BAD_ALLOC, EGL_NO_CONTEXT);
    egl_set_error(EGL_SUCCESS);
  }
  if (c != nullptr) {
    lock_contexts();
    c->displayContext = d;
    c->vendorContext = vendor;
    // The API bound at creation stays with the context; eglMakeCurrent uses it to decide whether
    // draw and read must be the same surface.
    c->api = egl_current_api();
    c->markForDelete = 0;
    c->rendCxtInitialized = 1;
    c->config = config;
    c->current = 0;
    c->draw = c->read = EGL_NO_SURFACE;
    unlock_contexts();
  }
  log_printf(2, "eglCreateContext: 0x%08x v0x%08x", word_of(c), word_of(vendor));
  return c;
}

// The back end's context goes first, and if that fails the record is left unmarked and usable. The
// record itself is freed here or, if it is still current, marked and left for the thread that uses
// it.
EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx) {
  EGLDisplayContext* d = checked_display(dpy, "eglDestroyContext");
  if (d == nullptr) return EGL_FALSE;
  if (ctx == EGL_NO_CONTEXT) return refuse(nullptr, EGL_BAD_CONTEXT, EGL_FALSE);
  // A record already marked was destroyed once: it only waits for its thread.
  EGLRenderingContext* c = live_context(ctx);
  if (c == nullptr) return refuse("eglDestroyContext : invalid context", EGL_BAD_CONTEXT, EGL_FALSE);
  if (c->vendorContext != nullptr) {
    log_printf(2, "Vdr eglDestroyContext");
    EGLBoolean result = eglVendor.eglDestroyContextVndr(d->vendorDisplay, c->vendorContext);
    EGLint error = take_vendor_error();
    if (!result) {
      log_printf(1, "Vendor eglDestroyContext failed");
      log_printf(2, "Error 0x%04x", error);
      return EGL_FALSE;
    }
  }
  egl_set_error(EGL_SUCCESS);
  lock_contexts();
  if (mark_for_delete(c)) {
    log_printf(2, "eglDestroyContext: destroying 0x%08x", word_of(c));
    log_printf(2, "deleteContext: 0x%08x v0x%08x", word_of(c), word_of(c->vendorContext));
    free_context_record(c);
  }
  unlock_contexts();
  return EGL_TRUE;
}

// First tests everything that can be refused without changing state, then clears out what was
// destroyed while current, and then switches. The thread's context pointer is replaced last, once
// the back end has agreed.
EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
  EGLDisplayContext* d = checked_display(dpy, "eglMakeCurrent");
  if (d == nullptr) return EGL_FALSE;
  EGLRenderingContext* c = nullptr;
  if (ctx != EGL_NO_CONTEXT) {
    c = registered_context(ctx);
    // Looks the handle up before reading the record, so a handle that is not registered is refused
    // without being dereferenced.
    if (c == nullptr || !c->rendCxtInitialized || is_marked(c)) {
      return refuse(MARKED_CONTEXT, EGL_BAD_CONTEXT, EGL_FALSE);
    }
    // EGL lets a context be current on one thread at a time.
    DWORD owner = current_on(c);
    if (owner != 0 && owner != this_thread()) {
      return refuse("eglMakeCurrent : context is current on another thread", EGL_BAD_ACCESS, EGL_FALSE);
    }
    // OpenVG and bitmap contexts work on one surface, so for them a separate read surface is
    // refused.
    if ((c->api == EGL_OPENVG_API || c->api == EGL_BITMAP_API_NDK) && draw != read) {
      return refuse("Egl bad match", EGL_BAD_MATCH, EGL_FALSE);
    }
    if (draw == EGL_NO_SURFACE || read == EGL_NO_SURFACE) {
      return refuse("Switching to EGL_NO_SURFACE with valid context", EGL_BAD_MATCH, EGL_FALSE);
    }
  }
  EGLSurfaceDescriptor* ds = registered_surface(draw);
  EGLSurfaceDescriptor* rs = registered_surface(read);
  // EGL_NO_SURFACE is allowed through here; a context without surfaces has already been refused,
  // and surfaces without a context are refused further down.
  if ((draw != EGL_NO_SURFACE && ds == nullptr) || (read != EGL_NO_SURFACE && rs == nullptr)) {
    return refuse("eglMakeCurrent : invalid surface", EGL_BAD_SURFACE, EGL_FALSE);
  }
  if (c != nullptr) {
    // The context's own draw surface is bound already and passes, so making the same combination
    // current again succeeds.
    if (draw != c->draw && is_bound(ds)) {
      return refuse("draw buffer is already bound to some other context", EGL_BAD_ACCESS, EGL_FALSE);
    }
    // If read equals draw, the draw test has already settled it. That lets a context with draw A
    // and read B change to A for both, though A is bound.
    if (read != c->read && is_bound(rs) && read != draw) {
      return refuse("read buffer is already bound to some other context", EGL_BAD_ACCESS, EGL_FALSE);
    }
  }
  if (rs != nullptr && is_marked(rs)) return refuse(MARKED_READ, EGL_BAD_SURFACE, EGL_FALSE);
  if (ds != nullptr && is_marked(ds)) return refuse(MARKED_DRAW, EGL_BAD_SURFACE, EGL_FALSE);

  EGLRenderingContext* cur = registered_context(egl_current_context());
  if (cur != nullptr) {
    Freed freed = delete_marked(cur);
    // The record is gone, so cur must not be used again below.
    if (freed.context != nullptr) cur = nullptr;
    // Destroyed on another thread since the tests above: refused as though
    // the destroy had come first. Only the thread's own current context and
    // its surfaces can have gone.
    if (c != nullptr && c == freed.context) return refuse(MARKED_CONTEXT, EGL_BAD_CONTEXT, EGL_FALSE);
    // Compares addresses without reading them. Both names are checked because a surface that
    // served as draw and read is recorded under draw alone.
    if (rs != nullptr && (rs == freed.draw || rs == freed.read)) return refuse(MARKED_READ, EGL_BAD_SURFACE, EGL_FALSE);
    if (ds != nullptr && (ds == freed.draw || ds == freed.read)) return refuse(MARKED_DRAW, EGL_BAD_SURFACE, EGL_FALSE);
  }

  if (c == nullptr) {
    if (draw != EGL_NO_SURFACE || read != EGL_NO_SURFACE) {
      return refuse("Switching to EGL_NO_CONTEXT with valid buffers", EGL_BAD_MATCH, EGL_FALSE);
    }
    // Releases the context before the thread's pointer is cleared and before the back end is told.
    if (cur != nullptr) let_go(cur);
    egl_set_current_context(nullptr);
    // With the bitmap API bound, the release is complete in the front layer and the back end is
    // not called.
    if (egl_current_api() == EGL_BITMAP_API_NDK) return EGL_TRUE;
    EGLBoolean result = eglVendor.eglMakeCurrentVndr(dpy, nullptr, nullptr, nullptr);
    take_vendor_error();
    return result;
  }

  EGLBoolean result = eglVendor.eglMakeCurrentVndr(dpy, draw, read, ctx);
  take_vendor_error();
  // On refusal the old context is still current and keeps its surfaces, although what was marked
  // for deletion has already been freed.
  if (result != EGL_TRUE) return result;
  begin_use(c);
  set_surfaces(c, ds, rs);
  // When the same context is made current again, set_surfaces has done the whole change; letting
  // go of it now would take away the surfaces just set.
  if (c == cur) return EGL_TRUE;
  log_printf(2, "Replacing old current context with new context");
  if (cur != nullptr) let_go(cur);
  egl_set_current_context(c);
  return EGL_TRUE;
}

EGLBoolean eglQueryContext(EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint* value) {
  EGLDisplayContext* d = checked_display(dpy, "eglQueryContext");
  if (d == nullptr) return EGL_FALSE;
  if (ctx == EGL_NO_CONTEXT) return refuse(nullptr, EGL_BAD_CONTEXT, EGL_FALSE);
  EGLRenderingContext* c = live_context(ctx);
  if (c == nullptr) return refuse("eglQueryContext : invalid context", EGL_BAD_CONTEXT, EGL_FALSE);
  if (value == nullptr) return refuse("eglQueryContext : value is NULL", EGL_BAD_PARAMETER, EGL_FALSE);
  // Answered from the record, where the configuration handle is the id in pointer form; other
  // attributes go to the back end.
  if (attribute == EGL_CONFIG_ID) {
    *value = static_cast<EGLint>(reinterpret_cast<uintptr_t>(c->config));
    return EGL_TRUE;
  }
  EGLBoolean result = eglVendor.eglQueryContextVndr(d->vendorDisplay, c->vendorContext, attribute, value);
  take_vendor_error();
  return result;
}

EGLContext eglGetCurrentContext(void) {
  if (kd_verbose()) log_printf(2, "Returning current context");
  return egl_current_context();
}

// Returns EGL_NO_SURFACE both without a current context and for a readdraw other than EGL_DRAW or
// EGL_READ, in each case with the error left at EGL_SUCCESS.
EGLSurface eglGetCurrentSurface(EGLint readdraw) {
  if (kd_verbose()) log_printf(2, "eglgetcurrentsurface");
  egl_set_error(EGL_SUCCESS);
  EGLRenderingContext* c = egl_current_context();
  if (c == nullptr) return EGL_NO_SURFACE;
  if (readdraw == EGL_DRAW) return c->draw;
  if (readdraw == EGL_READ) return c->read;
  return EGL_NO_SURFACE;
}

EGLDisplay eglGetCurrentDisplay(void) {
  log_printf(2, "Returning current display");
  EGLRenderingContext* c = egl_current_context();
  return c == nullptr ? EGL_NO_DISPLAY : c->displayContext->handle;
}

// Falls back to the primary display when the thread has no current context. displayId must not be
// null.
EGLBoolean eglGetCurrentDisplayIdNdk(DisplayId_t* displayId) {
  EGLRenderingContext* c = egl_current_context();
  if (c != nullptr) {
    *displayId = c->displayContext->id;
  } else {
    primary_display_id(displayId);
  }
  return EGL_TRUE;
}

}  // namespace ndk
