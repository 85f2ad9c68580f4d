// The image filters beside a plain separable blur written here and pixman's
// convolution filter, on the same 512 x 512 picture in the same run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/include/kd_usermode.h"

namespace {

using namespace ndk;

constexpr int N = 512;

struct Engine {
  VGContext ctx;
  VGSurface surface;
  VGImage src, dst;
  Engine() {
    kdRegisterMallocNdk(&std::malloc);
    kdRegisterReallocNdk(&std::realloc);
    kdRegisterFreeNdk(&std::free);
    vgInitOvg();
    ctx = vgCreateContext();
    surface = vgCreateSurface(16, 16, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgMakeCurrent(ctx, surface);
    std::vector<uint32_t> px(N * N);
    for (int i = 0; i < N * N; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    src = vgCreateImage(VG_sARGB_8888, N, N, 0);
    dst = vgCreateImage(VG_sARGB_8888, N, N, 0);
    vgImageSubData(src, px.data(), N * 4, VG_sARGB_8888, 0, 0, N, N);
  }
};

Engine& engine() {
  static Engine e;
  vgMakeCurrent(e.ctx, e.surface);
  return e;
}

void count_pixels(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(double(N) * N * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_VgGaussianBlur4(benchmark::State& state) {
  Engine& e = engine();
  for (auto _ : state) vgGaussianBlur(e.dst, e.src, 4, 4, VG_TILE_PAD);
  count_pixels(state);
}
BENCHMARK(BM_VgGaussianBlur4)->Unit(benchmark::kMillisecond);

void BM_VgConvolve5x5(benchmark::State& state) {
  Engine& e = engine();
  VGshort k[25];
  for (int i = 0; i < 25; ++i) k[i] = static_cast<VGshort>(1 + i % 3);
  for (auto _ : state) vgConvolve(e.dst, e.src, 5, 5, 2, 2, k, 1 / 50.0f, 0, VG_TILE_PAD);
  count_pixels(state);
}
BENCHMARK(BM_VgConvolve5x5)->Unit(benchmark::kMillisecond);

// The plain reference: 8-bit ARGB in, floats through a separable kernel of
// radius 12 (3 sigma), with the edges padded, 8-bit out.
void BM_PlainSeparableBlur4(benchmark::State& state) {
  std::vector<uint32_t> in(N * N), out(N * N);
  for (int i = 0; i < N * N; ++i) in[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  const int r = 12;
  std::vector<float> k(2 * r + 1), rows(size_t(N) * N * 4);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = static_cast<float>(std::exp(-i * i / 32.0));
  for (float& v : k) v = static_cast<float>(v / sum);
  for (auto _ : state) {
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x)
        for (int c = 0; c < 4; ++c) {
          float acc = 0;
          for (int i = -r; i <= r; ++i) acc += k[i + r] * ((in[y * N + std::clamp(x + i, 0, N - 1)] >> (8 * c)) & 255);
          rows[(size_t(y) * N + x) * 4 + c] = acc;
        }
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c) {
          float acc = 0;
          for (int i = -r; i <= r; ++i) acc += k[i + r] * rows[(size_t(std::clamp(y + i, 0, N - 1)) * N + x) * 4 + c];
          p |= static_cast<uint32_t>(acc + 0.5f) << (8 * c);
        }
        out[y * N + x] = p;
      }
    benchmark::DoNotOptimize(out.data());
  }
  count_pixels(state);
}
BENCHMARK(BM_PlainSeparableBlur4)->Unit(benchmark::kMillisecond);

// pixman's convolution filter: a 5 x 5 kernel, composited with SRC.
void BM_PixmanConvolve5x5(benchmark::State& state) {
  std::vector<uint32_t> in(N * N), out(N * N);
  for (int i = 0; i < N * N; ++i) in[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, N, N, in.data(), N * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, N, N, out.data(), N * 4);
  pixman_fixed_t params[2 + 25];
  params[0] = pixman_int_to_fixed(5), params[1] = pixman_int_to_fixed(5);
  for (int i = 0; i < 25; ++i) params[2 + i] = pixman_double_to_fixed((1 + i % 3) / 50.0);
  pixman_image_set_filter(src, PIXMAN_FILTER_CONVOLUTION, params, 27);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, N, N);
  count_pixels(state);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanConvolve5x5)->Unit(benchmark::kMillisecond);

}  // namespace
