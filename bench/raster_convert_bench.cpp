// The software conversion from ARGB8888 to RGB565 and the software bilinear
// stretch, beside pixman's SRC composite a8r8g8b8 -> r5g6b5 (which truncates
// the same way) and its bilinear scaling of r5g6b5. Items are destination
// pixels.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/raster_peers.h"
#include "common/firmware/graphics/raster_inner.h"

namespace {

using ndk::DWORD;
using ndk::WORD;

// Times the pixel conversion and the bilinear stretch, each against a pixman composite of the same
// dimensions. Source pixels are noise from a fixed seed, so both sides of a pair read identical
// input. The library's own routines take strides in pixels, while the pixman images take them in
// bytes, hence the factors of 4 and 2. The stretch pair runs once enlarging and once reducing,
// with the same arguments on both sides.
constexpr DWORD WIDE = 800, HIGH = 480, NARROW = 320, LOW = 240;

template <class Pixel>
std::vector<Pixel> noise(size_t count) {
  std::mt19937 rng(7);
  std::vector<Pixel> pixels(count);
  // The generator yields 32 bits, and the cast keeps the low 16 of them for RGB565 pixels.
  for (Pixel& p : pixels) p = static_cast<Pixel>(rng());
  return pixels;
}

void convert_argb8888_to_rgb565(benchmark::State& state) {
  std::vector<DWORD> src = noise<DWORD>(size_t{WIDE} * HIGH);
  std::vector<WORD> dst(size_t{WIDE} * HIGH);
  for (auto _ : state) {
    ndk::raster::convert_argb8888_to_rgb565(src.data(), WIDE, 0, dst.data(), WIDE, 0, WIDE, HIGH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * WIDE * HIGH);
}
BENCHMARK(convert_argb8888_to_rgb565)->Name("RasterARGB8888ToRGB565Copy_software/800x480")->Unit(benchmark::kMicrosecond);

void pixman_src_8888_to_0565(benchmark::State& state) {
  std::vector<DWORD> src = noise<DWORD>(size_t{WIDE} * HIGH);
  std::vector<WORD> dst(size_t{WIDE} * HIGH);
  // The SRC operator replaces the destination without reading it, as a plain conversion does, so
  // the source's random alpha has no effect on the result.
  rasterbench::composite_loop(state, PIXMAN_OP_SRC,
                              rasterbench::image_of(PIXMAN_a8r8g8b8, WIDE, HIGH, src.data(), WIDE * 4),
                              nullptr,
                              rasterbench::image_of(PIXMAN_r5g6b5, WIDE, HIGH, dst.data(), WIDE * 2),
                              WIDE, HIGH);
}
BENCHMARK(pixman_src_8888_to_0565)->Name("pixman_SRC_a8r8g8b8_to_r5g6b5/800x480")->Unit(benchmark::kMicrosecond);

void stretch(benchmark::State& state, DWORD sw, DWORD sh, DWORD dw, DWORD dh) {
  std::vector<WORD> src = noise<WORD>(size_t{sw} * sh);
  std::vector<WORD> dst(size_t{dw} * dh);
  for (auto _ : state) {
    ndk::raster::stretch_bilinear(src.data(), sw, 0, sw, sh, dst.data(), dw, 0, dw, dh);
    benchmark::ClobberMemory();
  }
  // Work is counted by pixels written: 384000 per iteration when enlarging and 76800 when
  // reducing, whatever the size of the source.
  state.SetItemsProcessed(state.iterations() * dw * dh);
}

void pixman_stretch(benchmark::State& state, DWORD sw, DWORD sh, DWORD dw, DWORD dh) {
  std::vector<WORD> src = noise<WORD>(size_t{sw} * sh);
  std::vector<WORD> dst(size_t{dw} * dh);
  pixman_image_t* from = rasterbench::image_of(PIXMAN_r5g6b5, sw, sh, src.data(), sw * 2);
  pixman_transform_t scale;
  // pixman's transform maps destination coordinates back to the source, so the factors are source
  // over destination. Enlarging gives 320 / 800 = 0.4 across and 240 / 480 = 0.5 down; reducing
  // gives 2.5 and 2. In 16.16 fixed point 0.4 becomes 26214, slightly below the exact ratio.
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(sw) / dw),
                              pixman_double_to_fixed(double(sh) / dh));
  pixman_image_set_transform(from, &scale);
  // Without this pixman would take the nearest pixel, which is less work than the stretch it is
  // compared with.
  pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Bilinear samples at the border reach past the source. Padding repeats the edge pixel there,
  // where the default would mix in transparent black.
  pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
  // The transform, filter and repeat have to be set before this call, which releases the source
  // image when its loop ends.
  rasterbench::composite_loop(state, PIXMAN_OP_SRC, from, nullptr,
                              rasterbench::image_of(PIXMAN_r5g6b5, dw, dh, dst.data(), dw * 2), dw,
                              dh);
}

BENCHMARK_CAPTURE(stretch, up, NARROW, LOW, WIDE, HIGH)->Name("RasterStretchBltC16_software/320x240_to_800x480")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixman_stretch, up, NARROW, LOW, WIDE, HIGH)->Name("pixman_bilinear_r5g6b5/320x240_to_800x480")->Unit(benchmark::kMicrosecond);
// Reducing steps 2.5 source pixels across and 2 down for each pixel written, so the source is read
// more sparsely than when enlarging.
BENCHMARK_CAPTURE(stretch, down, WIDE, HIGH, NARROW, LOW)->Name("RasterStretchBltC16_software/800x480_to_320x240")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixman_stretch, down, WIDE, HIGH, NARROW, LOW)->Name("pixman_bilinear_r5g6b5/800x480_to_320x240")->Unit(benchmark::kMicrosecond);

}  // namespace
