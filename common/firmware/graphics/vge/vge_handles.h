// Private to the vector graphics engine.
// The handles of a context's objects (OpenVG 1.1, section 3.6): typed, 32 bits,
// never 0 and never reused while the process lives, so that a stale handle or
// one of another context is simply not found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/inc_pub/openvg.h"

namespace ndk {

struct VGEContext;

// The type that vgeCtxHandleValid answers for each kind of object.
constexpr uint32_t VGE_INVALID_HANDLE_ID = 0;
constexpr uint32_t VGE_PATH_HANDLE_ID = 1;
constexpr uint32_t VGE_IMAGE_HANDLE_ID = 2;
constexpr uint32_t VGE_PAINT_HANDLE_ID = 3;
constexpr uint32_t VGE_MASK_LAYER_HANDLE_ID = 4;
constexpr uint32_t VGE_FONT_HANDLE_ID = 5;

}  // namespace ndk

namespace vge {

using namespace ndk;

struct ParamFamily;

// What the registry needs of each kind of object.
struct ObjectKind {
  uint32_t type;  // VGE_*_HANDLE_ID
  // Drops the reference that the handle held (the object may live on while
  // other objects use it). Called by the object's destroy call and, for every
  // handle still live, when the context is destroyed.
  void (*release)(VGEContext* ctx, void* object);
  // Its parameters for vgSetParameter and vgGetParameter (null: none).
  const ParamFamily* params;
};

struct HandleEntry {
  VGHandle handle;  // 0: never used; TOMBSTONE: removed
  const ObjectKind* kind;
  void* object;
  bool retired;  // destroyed, but kept for the binding (an image in use by EGL)
};

// Open addressing on the handle value, at most half full.
struct HandleTable {
  HandleEntry* slots;
  uint32_t capacity;  // a power of two, or 0
  uint32_t used;      // live, retired and removed slots
  uint32_t live;
};

// Registers an object and returns its new handle, or VG_INVALID_HANDLE with
// VG_OUT_OF_MEMORY_ERROR recorded (after the memory recovery retry).
VGHandle handle_add(VGEContext* ctx, const ObjectKind* kind, void* object, const char* call);

// The live entry of a handle, or null.
HandleEntry* handle_find(VGEContext* ctx, VGHandle handle);
// The object of a live handle of the given type, or null.
void* handle_object(VGEContext* ctx, VGHandle handle, uint32_t type);
// A live or retired entry (the binding's lock and unlock only).
HandleEntry* handle_find_any(VGEContext* ctx, VGHandle handle);

// The handle stops being valid; the entry stays, reachable only through
// handle_find_any, until handle_remove.
void handle_retire(VGEContext* ctx, VGHandle handle);
// Forgets a handle (live or retired); does not touch the object.
void handle_remove(VGEContext* ctx, VGHandle handle);

// Calls release for every live handle and frees the table.
void handles_destroy(VGEContext* ctx);

}  // namespace vge
