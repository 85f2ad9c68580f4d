// eglCopyBuffers through the u2r thunk table: an LCD-sized (240 x 320)
// surface into an application bitmap by each copy of its table, the row by
// row copy into a bitmap whose byte stride is odd, and memcpy of the same
// bytes beside the plain 32-bit copy. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/boot_bench.h"

namespace {

using namespace ndk;

constexpr EGLint WIDTH = 240, HEIGHT = 320;

struct Surfaces {
  EGLDisplay dpy = EGL_NO_DISPLAY;
  EGLSurface front16 = EGL_NO_SURFACE;  // the front layer's, RGB565
  EGLSurface front32 = EGL_NO_SURFACE;  // the front layer's, ARGB8888
  EGLSurface back_end = EGL_NO_SURFACE;  // the OpenVG back end's
};

Surfaces& surfaces() {
  static Surfaces s;
  return s;
}

// Once, on an application thread: graphics on the host's heap (the runtime's
// arena cannot hold a surface), the display and three surfaces.
void make_surfaces(ndk::u2r_thunk_table* t, int64_t) {
  Surfaces& s = surfaces();
  graphicsInit_t heap{0, &std::malloc, &std::realloc, &std::free, nullptr, nullptr};
  t->GraphicsInit(&heap);
  s.dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (t->eglInitialize(s.dpy, nullptr, nullptr) != EGL_TRUE) std::abort();
  t->eglBindAPI(EGL_OPENVG_API);
  const EGLint size[] = {EGL_WIDTH, WIDTH, EGL_HEIGHT, HEIGHT, EGL_NONE};
  auto config = [](uintptr_t id) { return reinterpret_cast<EGLConfig>(id); };
  s.front16 = t->eglCreatePbufferSurface(s.dpy, config(1), size);
  s.front32 = t->eglCreatePbufferSurface(s.dpy, config(3), size);
  s.back_end = t->eglCreatePbufferSurface(s.dpy, config(4), size);
  if (s.front16 == EGL_NO_SURFACE || s.front32 == EGL_NO_SURFACE || s.back_end == EGL_NO_SURFACE) std::abort();
}

void ensure_surfaces() {
  if (surfaces().dpy == EGL_NO_DISPLAY) bench::run_on_application_thread(make_surfaces, 0);
}

struct Copy {
  EGLSurface Surfaces::*surface;
  BitMapType type;
  WORD stride;  // bytes
};

Copy current_copy;
std::vector<BYTE>* current_target;

void copy_repeatedly(ndk::u2r_thunk_table* t, int64_t count) {
  BitMap target{current_copy.type, WIDTH, HEIGHT, current_target->data(), current_copy.stride, 0, {}};
  for (int64_t i = 0; i < count; ++i) {
    if (t->eglCopyBuffers(surfaces().dpy, surfaces().*current_copy.surface, &target) != EGL_TRUE) std::abort();
  }
}

constexpr int64_t COPIES_PER_BATCH = 20;

void BM_EglCopyBuffers(benchmark::State& state, Copy copy) {
  ensure_surfaces();
  std::vector<BYTE> target(size_t{copy.stride} * HEIGHT);
  current_copy = copy;
  current_target = &target;
  for (auto _ : state) state.SetIterationTime(bench::run_on_application_thread(copy_repeatedly, COPIES_PER_BATCH));
  state.SetItemsProcessed(state.iterations() * COPIES_PER_BATCH * WIDTH * HEIGHT);
}

BENCHMARK_CAPTURE(BM_EglCopyBuffers, front16_to_rgb565, Copy{&Surfaces::front16, BMT_16BPP_RGB565, WIDTH * 2})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EglCopyBuffers, front16_to_rgb565_odd_stride,
                  Copy{&Surfaces::front16, BMT_16BPP_RGB565, WIDTH * 2 + 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EglCopyBuffers, front16_to_argb8888, Copy{&Surfaces::front16, BMT_32BPP_ARGB8888, WIDTH * 4})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EglCopyBuffers, front32_to_rgb565, Copy{&Surfaces::front32, BMT_16BPP_RGB565, WIDTH * 2})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EglCopyBuffers, front32_to_argb8888, Copy{&Surfaces::front32, BMT_32BPP_ARGB8888, WIDTH * 4})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EglCopyBuffers, back_end_to_rgb565, Copy{&Surfaces::back_end, BMT_16BPP_RGB565, WIDTH * 2})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EglCopyBuffers, back_end_to_argb8888,
                  Copy{&Surfaces::back_end, BMT_32BPP_ARGB8888_PMA, WIDTH * 4})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same bytes as a 32-bit copy, with the host's memcpy.
void BM_MemcpyOfAnLcdOf32BitPixels(benchmark::State& state) {
  std::vector<BYTE> from(size_t{WIDTH} * HEIGHT * 4, 0x5A), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_MemcpyOfAnLcdOf32BitPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
