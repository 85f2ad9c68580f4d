// Private to the vector graphics engine.
// The engine's one growable array: memory through the OpenKODE layer with the
// engine's allocation retry, growth that reports failure instead of throwing,
// and capacity kept between uses so that steady work does not allocate.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"

namespace vge {

// Room for count elements of T, keeping the elements already there; null with
// VG_OUT_OF_MEMORY_ERROR recorded (after the retry) when memory runs out, the
// array then unchanged. Capacity at least doubles, so appending is amortised.
template <typename T>
T* grow_reserve(VGEContext* ctx, VgeGrowArray& a, uint32_t count, const char* call) {
  uint64_t bytes = uint64_t{count} * sizeof(T);
  if (bytes > 0x7FFFFFFFu) {
    set_error(ctx, VG_OUT_OF_MEMORY_ERROR);
    return nullptr;
  }
  if (a.capacity < bytes) {
    uint64_t capacity = bytes > 2 * uint64_t{a.capacity} ? bytes : 2 * uint64_t{a.capacity};
    if (capacity > 0x7FFFFFFFu) capacity = bytes;
    void* p = realloc_block(ctx, a.data, static_cast<size_t>(capacity), call, "vgeGrowArrayReserve");
    if (p == nullptr) return nullptr;
    a.data = p;
    a.capacity = static_cast<uint32_t>(capacity);
  }
  return static_cast<T*>(a.data);
}

template <typename T>
T* grow_data(const VgeGrowArray& a) {
  return static_cast<T*>(a.data);
}

// Frees the memory; the array is empty again.
inline void grow_free(VgeGrowArray& a) {
  free_block(a.data);
  a = VgeGrowArray{};
}

}  // namespace vge
