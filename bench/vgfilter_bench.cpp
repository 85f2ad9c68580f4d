// The engine's image filters on a 512 x 512 image, in Mpixel/s, beside a
// plain separable convolution written here and pixman's convolution filters
// doing the same work: a Gaussian blur of standard deviation 4 and a 5 x 5
// kernel, both with the edge pixels repeated outwards.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/vg_engine.h"
#include "common/firmware/graphics/vge/vge_api.h"

namespace {

using namespace ndk;

constexpr int N = 512;
constexpr float DEVIATION = 4.0f;
// The 5 x 5 binomial kernel, (1 4 6 4 1) along each axis, which the
// separable reference can also apply.
constexpr int BINOMIAL[5] = {1, 4, 6, 4, 1};

// The source's pixels, as sRGBA_8888 words: random and opaque.
const std::vector<uint32_t>& source_pixels() {
  static const std::vector<uint32_t> pixels = [] {
    std::mt19937 rng(11);
    std::vector<uint32_t> p(size_t(N) * N);
    for (uint32_t& v : p) v = static_cast<uint32_t>(rng()) | 0xFF;
    return p;
  }();
  return pixels;
}

struct Images {
  VGImage src, dst;
};

// The source and a destination in the format; the filters work in it.
Images images(VGImageFormat format) {
  vgbench::engine();
  Images im{vgCreateImage(format, N, N, VG_IMAGE_QUALITY_FASTER), vgCreateImage(format, N, N, VG_IMAGE_QUALITY_FASTER)};
  vgImageSubData(im.src, source_pixels().data(), N * 4, VG_sRGBA_8888, 0, 0, N, N);
  bool premultiplied = format == VG_sRGBA_8888_PRE || format == VG_sARGB_8888_PRE;
  vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, premultiplied ? VG_TRUE : VG_FALSE);
  return im;
}

void release(const Images& im) {
  vgDestroyImage(im.src);
  vgDestroyImage(im.dst);
}

void count_pixels(benchmark::State& state) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(N) * N * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// The Gaussian taps the engine uses: radius ceil(4 s), normalised.
std::vector<float> gaussian_taps(float s) {
  int r = static_cast<int>(std::ceil(4 * s));
  std::vector<float> w(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += std::exp(-i * i / (2.0 * s * s));
  for (int i = -r; i <= r; ++i) w[i + r] = static_cast<float>(std::exp(-i * i / (2.0 * s * s)) / sum);
  return w;
}

// ---- the engine ------------------------------------------------------------------

void BM_VgGaussianBlur(benchmark::State& state) {
  Images im = images(static_cast<VGImageFormat>(state.range(0)));
  for (auto _ : state) vgGaussianBlur(im.dst, im.src, DEVIATION, DEVIATION, VG_TILE_PAD);
  release(im);
  count_pixels(state);
}
BENCHMARK(BM_VgGaussianBlur)->Arg(VG_sRGBA_8888)->Arg(VG_sRGBA_8888_PRE)->Arg(VG_sRGB_565);

void BM_VgConvolve5x5(benchmark::State& state) {
  Images im = images(static_cast<VGImageFormat>(state.range(0)));
  VGshort kernel[25];
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) kernel[i * 5 + j] = static_cast<VGshort>(BINOMIAL[i] * BINOMIAL[j]);
  for (auto _ : state) vgConvolve(im.dst, im.src, 5, 5, 2, 2, kernel, 1.0f / 256, 0, VG_TILE_PAD);
  release(im);
  count_pixels(state);
}
BENCHMARK(BM_VgConvolve5x5)->Arg(VG_sRGBA_8888)->Arg(VG_sRGBA_8888_PRE);

void BM_VgSeparableConvolve5x5(benchmark::State& state) {
  Images im = images(VG_sRGBA_8888);
  VGshort k[5];
  for (int i = 0; i < 5; ++i) k[i] = static_cast<VGshort>(BINOMIAL[i]);
  for (auto _ : state) vgSeparableConvolve(im.dst, im.src, 5, 5, 2, 2, k, k, 1.0f / 256, 0, VG_TILE_PAD);
  release(im);
  count_pixels(state);
}
BENCHMARK(BM_VgSeparableConvolve5x5);

// ---- a plain separable reference ---------------------------------------------------

// Bytes through float taps along each row into a float buffer, then down each
// column back to bytes, edges padded; four channels alike.
void separable_reference(const uint8_t* src, uint8_t* dst, const std::vector<float>& taps, float* along) {
  const int r = static_cast<int>(taps.size() / 2);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += taps[i + r] * src[(size_t(y) * N + std::clamp(x + i, 0, N - 1)) * 4 + c];
        along[(size_t(y) * N + x) * 4 + c] = sum;
      }
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (int j = -r; j <= r; ++j) sum += taps[j + r] * along[(size_t(std::clamp(y + j, 0, N - 1)) * N + x) * 4 + c];
        dst[(size_t(y) * N + x) * 4 + c] = static_cast<uint8_t>(std::min(255.0f, sum + 0.5f));
      }
}

void reference(benchmark::State& state, const std::vector<float>& taps) {
  std::vector<uint8_t> dst(size_t(N) * N * 4);
  std::vector<float> along(size_t(N) * N * 4);
  const auto* src = reinterpret_cast<const uint8_t*>(source_pixels().data());
  for (auto _ : state) {
    separable_reference(src, dst.data(), taps, along.data());
    benchmark::ClobberMemory();
  }
  count_pixels(state);
}

void BM_ReferenceGaussianBlur(benchmark::State& state) { reference(state, gaussian_taps(DEVIATION)); }
BENCHMARK(BM_ReferenceGaussianBlur);

void BM_ReferenceConvolve5x5(benchmark::State& state) {
  std::vector<float> taps(5);
  for (int i = 0; i < 5; ++i) taps[i] = BINOMIAL[i] / 16.0f;
  reference(state, taps);
}
BENCHMARK(BM_ReferenceConvolve5x5);

// ---- pixman ----------------------------------------------------------------------

void pixman_convolution(benchmark::State& state, pixman_filter_t filter, const std::vector<pixman_fixed_t>& params) {
  std::vector<uint32_t> in = source_pixels(), out(size_t(N) * N);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, N, N, in.data(), N * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, N, N, out.data(), N * 4);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  pixman_image_set_filter(src, filter, params.data(), static_cast<int>(params.size()));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, N, N);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  count_pixels(state);
}

// pixman forms the whole width x height kernel from the two tables.
void BM_PixmanSeparableGaussianBlur(benchmark::State& state) {
  std::vector<float> taps = gaussian_taps(DEVIATION);
  const int n = static_cast<int>(taps.size());
  std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(n), pixman_int_to_fixed(n), 0, 0};
  for (int axis = 0; axis < 2; ++axis)
    for (float t : taps) params.push_back(pixman_double_to_fixed(t));
  pixman_convolution(state, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params);
}
BENCHMARK(BM_PixmanSeparableGaussianBlur);

void BM_PixmanConvolve5x5(benchmark::State& state) {
  std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(5), pixman_int_to_fixed(5)};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) params.push_back(pixman_double_to_fixed(BINOMIAL[i] * BINOMIAL[j] / 256.0));
  pixman_convolution(state, PIXMAN_FILTER_CONVOLUTION, params);
}
BENCHMARK(BM_PixmanConvolve5x5);

}  // namespace
