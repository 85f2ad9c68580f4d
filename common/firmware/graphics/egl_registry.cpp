// The registries of live surface and context records. Each record is
// allocated behind a small list node, and a handle is found by walking the
// list and comparing addresses, so an unknown or freed handle is never read.
// Each list's lock also guards the flags by which a destroy and the thread
// that stops using a record decide which of them frees it.
#include <cstring>
#include <mutex>

#include "common/firmware/graphics/egl_surface.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

namespace {

// Keeps records in a doubly linked list, newest first. Public methods take the list's lock for the
// list work only, so a pointer got from add or lookup stays good just until remove frees the node.
template <typename Record>
class RecordList {
 public:
  // Gives a zeroed record, or null when out of memory. Clearing with memset means a record must be
  // plain data. The record can be found by lookup as soon as this returns, before the caller has
  // filled it.
  Record* add() {
    auto* node = static_cast<Node*>(kdMalloc(sizeof(Node)));
    if (node == nullptr) return nullptr;
    std::memset(node, 0, sizeof(Node));
    std::lock_guard<std::mutex> hold(lock_);
    node->next = head_;
    if (head_ != nullptr) head_->prev = node;
    head_ = node;
    return &node->record;
  }

  // Unlinks under the lock and frees after releasing it. An address that is not in the list is
  // ignored.
  void remove(Record* record) {
    Node* node = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      node = find(record);
      if (node == nullptr) return;
      (node->prev != nullptr ? node->prev->next : head_) = node->next;
      if (node->next != nullptr) node->next->prev = node->prev;
    }
    kdFree(node);
  }

  // Runs step on a registered record under the list's lock; its answer.
  template <typename Step>
  auto locked(Record* record, Step step) {
    // The record is not looked up here, so it must still be registered. The mutex is not
    // recursive, so a step must not call back into the same list.
    std::lock_guard<std::mutex> hold(lock_);
    return step(*record);
  }

  Record* lookup(const void* handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    Node* node = find(handle);
    return node == nullptr ? nullptr : &node->record;
  }

 private:
  struct Node {
    Node* next;
    Node* prev;
    Record record;
  };
  // Two 4-byte links put the record at offset 8; adding a single link would break this.
  static_assert(offsetof(Node, record) % 8 == 0, "the record keeps the allocator's alignment");

  // The caller must hold the lock. Only node addresses are compared, so the handle itself is never
  // dereferenced.
  Node* find(const void* handle) const {
    for (Node* n = head_; n != nullptr; n = n->next) {
      if (&n->record == handle) return n;
    }
    return nullptr;
  }

  std::mutex lock_;
  Node* head_ = nullptr;
};

RecordList<EGLSurfaceDescriptor> surfaces;
RecordList<EGLRenderingContext> contexts;

}  // namespace

EGLSurfaceDescriptor* registered_surface(EGLSurface surface) { return surfaces.lookup(surface); }
EGLRenderingContext* registered_context(EGLContext context) { return contexts.lookup(context); }

// True means nobody uses the surface and the caller must free it. False leaves that to the thread
// whose end_use then returns true.
bool mark_for_delete(EGLSurfaceDescriptor* surface) {
  return surfaces.locked(surface, [](EGLSurfaceDescriptor& s) {
    s.markForDelete = TRUE;
    return s.boundToContext == 0;
  });
}

bool mark_for_delete(EGLRenderingContext* context) {
  return contexts.locked(context, [](EGLRenderingContext& c) {
    c.markForDelete = 1;
    return c.current == 0;
  });
}

// A flag, not a count: after two begin_use calls a single end_use already leaves the surface
// unbound.
void begin_use(EGLSurfaceDescriptor* surface) {
  surfaces.locked(surface, [](EGLSurfaceDescriptor& s) { s.boundToContext = 1; });
}

void begin_use(EGLRenderingContext* context) {
  contexts.locked(context, [](EGLRenderingContext& c) {
    // Thread and flag change under one lock, so current_on cannot pair the flag with a previous
    // thread.
    c.userTask = this_thread();
    c.current = 1;
  });
}

// The other half of mark_for_delete: true hands the freeing to the caller.
bool end_use(EGLSurfaceDescriptor* surface) {
  return surfaces.locked(surface, [](EGLSurfaceDescriptor& s) {
    s.boundToContext = 0;
    return s.markForDelete != 0;
  });
}

bool end_use(EGLRenderingContext* context) {
  return contexts.locked(context, [](EGLRenderingContext& c) {
    c.current = 0;
    return c.markForDelete != 0;
  });
}

bool is_marked(EGLSurfaceDescriptor* surface) {
  return surfaces.locked(surface, [](const EGLSurfaceDescriptor& s) { return s.markForDelete != 0; });
}

bool is_marked(EGLRenderingContext* context) {
  return contexts.locked(context, [](const EGLRenderingContext& c) { return c.markForDelete != 0; });
}

bool is_bound(EGLSurfaceDescriptor* surface) {
  return surfaces.locked(surface, [](const EGLSurfaceDescriptor& s) { return s.boundToContext != 0; });
}

// Gives 0 when the context is current nowhere.
DWORD current_on(EGLRenderingContext* context) {
  return contexts.locked(context, [](const EGLRenderingContext& c) { return c.current ? c.userTask : DWORD{0}; });
}

// A marked surface is still registered until its user lets go, but counts as gone here.
EGLSurfaceDescriptor* live_surface(EGLSurface surface) {
  EGLSurfaceDescriptor* s = registered_surface(surface);
  return s != nullptr && !is_marked(s) ? s : nullptr;
}

EGLRenderingContext* live_context(EGLContext context) {
  EGLRenderingContext* c = registered_context(context);
  return c != nullptr && !is_marked(c) ? c : nullptr;
}

EGLSurfaceDescriptor* live_surface_or_refuse(EGLSurface surface, const char* call) {
  EGLSurfaceDescriptor* s = live_surface(surface);
  if (s == nullptr) {
    log_printf(1, "%s : invalid surface 0x%08x", call, word_of(surface));
    egl_set_error(EGL_BAD_SURFACE);
  }
  return s;
}

EGLSurfaceDescriptor* new_surface_record() { return surfaces.add(); }

void free_surface_record(EGLSurfaceDescriptor* surface) {
  // The pixels go first, because remove frees the node that holds their pointer. A pixmap's pixels
  // belong to the caller and are left alone.
  if (surface->ownsBackBuffer) kdFree(surface->backBuffer.data);
  surfaces.remove(surface);
}

EGLRenderingContext* new_context_record() { return contexts.add(); }
void free_context_record(EGLRenderingContext* context) { contexts.remove(context); }

}  // namespace ndk
