// The engine's clear and pixel writes beside memset, memcpy and pixman doing
// the same bytes, in Mpixel/s.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/vg_engine.h"
#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "common/firmware/include/kd_usermode.h"

namespace {

using namespace ndk;

using vgbench::Engine;
using vgbench::engine;

void count_pixels(benchmark::State& state, int64_t pixels, int64_t bytes) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  // Adds a bytes-per-second figure beside the pixel rate, so that the copies and fills compare by
  // memory written as well.
  state.SetBytesProcessed(bytes * state.iterations());
}

void BM_VgClear(benchmark::State& state) {
  // Called for the engine's set-up alone, which the vg calls below rely on; the reference it
  // returns is not needed.
  engine();
  const float c[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  vgSetfv(VG_CLEAR_COLOR, 4, c);
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) vgClear(0, 0, n, n);
  count_pixels(state, int64_t{n} * n, int64_t{n} * n * 4);
}
BENCHMARK(BM_VgClear)->Arg(2048);

void BM_MemsetSameBytes(benchmark::State& state) {
  Engine& e = engine();
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // One unbroken run of bytes: at n = 2048 it is the whole surface, 16,777,216 bytes. A smaller
    // n would fill the leading rows, not a square.
    std::memset(e.surface->pixels, 0x5A, size_t(n) * n * 4);
    // Makes the compiler assume the memory is read, so it cannot drop the repeated stores.
    benchmark::ClobberMemory();
  }
  count_pixels(state, int64_t{n} * n, int64_t{n} * n * 4);
}
BENCHMARK(BM_MemsetSameBytes)->Arg(2048);

void BM_PixmanFill(benchmark::State& state) {
  Engine& e = engine();
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The stride is in 32-bit words, hence 2048 and not 8192. The colour is the one BM_VgClear
    // uses: 0.2, 0.4 and 0.6 of 255 are 0x33, 0x66 and 0x99.
    pixman_fill(reinterpret_cast<uint32_t*>(e.surface->pixels), 2048, 32, 0, 0, n, n, 0xFF336699);
    benchmark::ClobberMemory();
  }
  count_pixels(state, int64_t{n} * n, int64_t{n} * n * 4);
}
BENCHMARK(BM_PixmanFill)->Arg(2048);

// 512 x 512 pixels of the format, written at the surface's origin. Opaque
// premultiplied data lets the clamp of colours to alpha be skipped; translucent
// data shows the clamp's cost.
void write_pixels(benchmark::State& state, VGImageFormat format, int bytes_per_pixel, bool opaque = true,
                  bool linear = false) {
  Engine& e = engine();
  if (linear) {
    // Created once and kept for later calls. It has to be current before the loop, since
    // vgWritePixels writes to the current surface.
    static VGSurface linear_surface = vgCreateSurface(512, 512, EGL_VG_COLORSPACE_LINEAR, VG_FALSE);
    vgMakeCurrent(e.ctx, linear_surface);
  }
  const int n = 512;
  std::vector<uint8_t> data(size_t(n) * n * bytes_per_pixel);
  // The low byte of i * 37 steps through all 256 values before repeating, so the data is varied
  // yet the same in each run.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
  // Byte 3 of each word is alpha on a little-endian host. With alpha at 0xC0, colour bytes above
  // 192 exceed it and give the clamp work; at 0xFF none can.
  if (format == VG_sARGB_8888_PRE)
    for (size_t i = 3; i < data.size(); i += 4) data[i] = opaque ? 0xFF : 0xC0;
  for (auto _ : state) vgWritePixels(data.data(), n * bytes_per_pixel, format, 0, 0, n, n);
  // Bytes are counted as written to the surface, four per pixel, even when the source has two:
  // 1,048,576 per iteration for sRGB_565 as well.
  count_pixels(state, int64_t{n} * n, int64_t{n} * n * 4);
}

void BM_VgWritePixels_sARGB_8888_PRE(benchmark::State& state) { write_pixels(state, VG_sARGB_8888_PRE, 4); }
BENCHMARK(BM_VgWritePixels_sARGB_8888_PRE);
void BM_VgWritePixels_sARGB_8888_PRE_Translucent(benchmark::State& state) {
  write_pixels(state, VG_sARGB_8888_PRE, 4, false);
}
BENCHMARK(BM_VgWritePixels_sARGB_8888_PRE_Translucent);
void BM_VgWritePixels_sARGB_8888(benchmark::State& state) { write_pixels(state, VG_sARGB_8888, 4); }
BENCHMARK(BM_VgWritePixels_sARGB_8888);
void BM_VgWritePixels_sRGB_565(benchmark::State& state) { write_pixels(state, VG_sRGB_565, 2); }
BENCHMARK(BM_VgWritePixels_sRGB_565);

// sRGB data into a linear surface: the gamma mapping on every colour (the
// converter's float path).
void BM_VgWritePixels_sARGB_8888_Linear(benchmark::State& state) {
  // The first flag matters only to the premultiplied format; it is passed here to reach the
  // second, which selects the linear surface.
  write_pixels(state, VG_sARGB_8888, 4, true, true);
}
BENCHMARK(BM_VgWritePixels_sARGB_8888_Linear);

// The rows that vgWritePixels at the origin writes: the surface's last 512,
// upwards.
uint32_t* surface_row(Engine& e, int y) { return e.surface->pixels + (2047 - y) * 2048; }

void BM_MemcpySameBytes(benchmark::State& state) {
  Engine& e = engine();
  const int n = 512;
  std::vector<uint32_t> data(size_t(n) * n, 0xFF102030);
  for (auto _ : state) {
    // The target rows lie 2048 pixels apart, so each is copied alone: data row 0 goes to surface
    // row 2047 and row 511 to row 1536.
    for (int y = 0; y < n; ++y) std::memcpy(surface_row(e, y), data.data() + y * n, n * 4);
    benchmark::ClobberMemory();
  }
  count_pixels(state, int64_t{n} * n, int64_t{n} * n * 4);
}
BENCHMARK(BM_MemcpySameBytes);

void BM_PixmanBlt(benchmark::State& state) {
  Engine& e = engine();
  const int n = 512;
  std::vector<uint32_t> data(size_t(n) * n, 0xFF102030);
  for (auto _ : state) {
    // Strides are in 32-bit words. The target starts at row 2048 - 512 = 1536, so these are the
    // same rows as the memcpy above, filled downwards instead of upwards.
    pixman_blt(data.data(), reinterpret_cast<uint32_t*>(e.surface->pixels), n, 2048, 32, 32, 0, 0, 0, 2048 - n, n, n);
    benchmark::ClobberMemory();
  }
  count_pixels(state, int64_t{n} * n, int64_t{n} * n * 4);
}
BENCHMARK(BM_PixmanBlt);

}  // namespace
