// Helpers of the engine's tests: a forked child with the OpenKODE allocators on
// the host's heap (one of which can refuse a range of calls), the binding
// started and a context and drawing surface current, as EGL would leave them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "common/firmware/include/kd_usermode.h"
#include "harness/child.h"

namespace ndk::test {

// Allocations [refuse_from, refuse_to) (counted from 1) answer null.
struct RefusingHeap {
  std::atomic<int> calls{0};
  std::atomic<int> refuse_from{0};
  std::atomic<int> refuse_to{0};
  std::atomic<int> live{0};

  void refuse(int from, int count) {
    refuse_from = calls + from;
    refuse_to = calls + from + count;
  }
  static void* alloc(size_t size);
  static void* realloc(void* block, size_t size);
  static void free(void* block);
};
inline RefusingHeap engine_heap;

inline void* RefusingHeap::alloc(size_t size) {
  int n = ++engine_heap.calls;
  if (n >= engine_heap.refuse_from && n < engine_heap.refuse_to) return nullptr;
  ++engine_heap.live;
  return std::malloc(size);
}
inline void* RefusingHeap::realloc(void* block, size_t size) {
  int n = ++engine_heap.calls;
  if (n >= engine_heap.refuse_from && n < engine_heap.refuse_to) return nullptr;
  if (block == nullptr) ++engine_heap.live;
  return std::realloc(block, size);
}
inline void RefusingHeap::free(void* block) {
  if (block != nullptr) --engine_heap.live;
  std::free(block);
}

struct EngineSetup {
  int width = 4;
  int height = 4;
  bool linear = false;
  bool mask = true;
};

// The pair that the body works with, current on its thread.
struct Engine {
  VGContext ctx;
  VGSurface surface;
  // The surface pixel at OpenVG (x, y): y = 0 is the bottom row.
  uint32_t pixel(int x, int y) const { return surface->pixels[(surface->height - 1 - y) * surface->width + x]; }
  uint8_t mask(int x, int y) const { return surface->alphaMaskPixels[(surface->height - 1 - y) * surface->width + x]; }
};

inline void install_engine_heap() {
  kdRegisterMallocNdk(&RefusingHeap::alloc);
  kdRegisterReallocNdk(&RefusingHeap::realloc);
  kdRegisterFreeNdk(&RefusingHeap::free);
}

// Runs body in a child with a current pair made by the binding.
inline void with_engine(const EngineSetup& setup, const std::function<void(Engine&)>& body) {
  harness::ChildResult r = harness::run_in_child([&] {
    install_engine_heap();
    vgInitOvg();
    Engine e{vgCreateContext(), nullptr};
    e.surface = vgCreateSurface(setup.width, setup.height,
                                setup.linear ? EGL_VG_COLORSPACE_LINEAR : EGL_VG_COLORSPACE_sRGB,
                                setup.mask ? VG_TRUE : VG_FALSE);
    ASSERT_NE(e.ctx, nullptr);
    ASSERT_NE(e.surface, nullptr);
    ASSERT_EQ(vgMakeCurrent(e.ctx, e.surface), EGL_TRUE);
    body(e);
    vgMakeCurrent(nullptr, nullptr);
    vgDestroySurface(e.surface);
    vgDestroyContext(e.ctx);
    EXPECT_EQ(engine_heap.live.load(), 0) << "blocks left after the context and surface are destroyed";
  });
  harness::expect_returned(r);
}

inline void with_engine(const std::function<void(Engine&)>& body) { with_engine(EngineSetup{}, body); }

// Runs body in a child with the allocators installed and the binding started,
// nothing current.
inline void with_binding(const std::function<void()>& body) {
  harness::ChildResult r = harness::run_in_child([&] {
    install_engine_heap();
    vgInitOvg();
    body();
  });
  harness::expect_returned(r);
}

}  // namespace ndk::test
