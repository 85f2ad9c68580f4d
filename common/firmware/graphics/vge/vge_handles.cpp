#include "common/firmware/graphics/vge/vge_handles.h"

#include <atomic>
#include <cstring>

#include "common/firmware/graphics/vge/vge_context.h"

namespace vge {

namespace {

constexpr VGHandle TOMBSTONE = 0xFFFFFFFFu;
constexpr uint32_t FIRST_CAPACITY = 64;

// Handles of every context come from one counter, so that no two live objects
// of the process share one and a handle of another context is not found.
std::atomic<uint32_t> next_handle{0x10001};

VGHandle new_handle() {
  VGHandle h;
  do {
    h = next_handle.fetch_add(1, std::memory_order_relaxed);
  } while (h == VG_INVALID_HANDLE || h == TOMBSTONE);
  return h;
}

uint32_t slot_of(VGHandle h, uint32_t capacity) { return (h * 2654435761u) & (capacity - 1); }

HandleEntry* lookup(const HandleTable& t, VGHandle h) {
  if (t.capacity == 0 || h == VG_INVALID_HANDLE || h == TOMBSTONE) return nullptr;
  for (uint32_t i = slot_of(h, t.capacity), n = 0; n < t.capacity; i = (i + 1) & (t.capacity - 1), ++n) {
    HandleEntry& e = t.slots[i];
    if (e.handle == h) return &e;
    if (e.handle == VG_INVALID_HANDLE) return nullptr;
  }
  return nullptr;
}

void insert(HandleTable& t, const HandleEntry& entry) {
  for (uint32_t i = slot_of(entry.handle, t.capacity);; i = (i + 1) & (t.capacity - 1)) {
    HandleEntry& e = t.slots[i];
    if (e.handle == VG_INVALID_HANDLE) {
      e = entry;
      ++t.used;
      return;
    }
  }
}

// Rebuilds the table without removed slots, at twice the size when it is more
// than a quarter full of entries that stay.
bool rebuild(VGEContext* ctx, HandleTable& t, const char* call) {
  uint32_t keep = 0;
  for (uint32_t i = 0; i < t.capacity; ++i)
    if (t.slots[i].handle != VG_INVALID_HANDLE && t.slots[i].handle != TOMBSTONE) ++keep;
  uint32_t capacity = t.capacity ? t.capacity : FIRST_CAPACITY;
  while (keep * 4 >= capacity) capacity *= 2;
  auto* slots = static_cast<HandleEntry*>(alloc(ctx, capacity * sizeof(HandleEntry), call, "handle table"));
  if (slots == nullptr) return false;
  std::memset(slots, 0, capacity * sizeof(HandleEntry));
  HandleTable grown{slots, capacity, 0, t.live};
  for (uint32_t i = 0; i < t.capacity; ++i) {
    const HandleEntry& e = t.slots[i];
    if (e.handle != VG_INVALID_HANDLE && e.handle != TOMBSTONE) insert(grown, e);
  }
  free_block(t.slots);
  t = grown;
  return true;
}

}  // namespace

VGHandle handle_add(VGEContext* ctx, const ObjectKind* kind, void* object, const char* call) {
  HandleTable& t = ctx->handles;
  if ((t.used + 1) * 2 > t.capacity && !rebuild(ctx, t, call)) return VG_INVALID_HANDLE;
  VGHandle h = new_handle();
  insert(t, {h, kind, object, false});
  ++t.live;
  return h;
}

HandleEntry* handle_find_any(VGEContext* ctx, VGHandle handle) { return lookup(ctx->handles, handle); }

HandleEntry* handle_find(VGEContext* ctx, VGHandle handle) {
  HandleEntry* e = lookup(ctx->handles, handle);
  return e != nullptr && !e->retired ? e : nullptr;
}

void* handle_object(VGEContext* ctx, VGHandle handle, uint32_t type) {
  HandleEntry* e = handle_find(ctx, handle);
  return e != nullptr && e->kind->type == type ? e->object : nullptr;
}

void handle_retire(VGEContext* ctx, VGHandle handle) {
  HandleEntry* e = handle_find(ctx, handle);
  if (e == nullptr) return;
  e->retired = true;
  --ctx->handles.live;
}

void handle_remove(VGEContext* ctx, VGHandle handle) {
  HandleEntry* e = lookup(ctx->handles, handle);
  if (e == nullptr) return;
  if (!e->retired) --ctx->handles.live;
  *e = {TOMBSTONE, nullptr, nullptr, false};
}

void handles_destroy(VGEContext* ctx) {
  HandleTable& t = ctx->handles;
  // Releasing one object can release others (a child image its parent), but
  // never removes another handle's entry: the walk sees every slot once.
  for (uint32_t i = 0; i < t.capacity; ++i) {
    HandleEntry e = t.slots[i];
    if (e.handle == VG_INVALID_HANDLE || e.handle == TOMBSTONE) continue;
    t.slots[i].handle = TOMBSTONE;
    e.kind->release(ctx, e.object);
  }
  free_block(t.slots);
  t = HandleTable{};
}

}  // namespace vge
