// The blends at 800x480: a solid colour through a 4-bit alpha plane beside
// pixman's OVER of a solid colour through an a4 and an a8 mask into r5g6b5,
// and the premultiplied ARGB8888 blend (with and without a destination alpha
// plane) beside pixman's OVER a8r8g8b8 -> r5g6b5. Items are pixels.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/raster_peers.h"
#include "common/firmware/graphics/raster.h"

namespace {

using ndk::BYTE;
using ndk::DWORD;
using ndk::WORD;

// Measures two kinds of blend into RGB565 and sets pixman's equivalents beside them. Inputs come
// from generators with fixed seeds and are built before the timed loop, so runs and peers work on
// repeatable data. The destination is not reset between iterations: each blend lands on the result
// of the one before. The pixman side hands its images to the shared composite loop, which also
// releases them, while the pixels stay in vectors local to each benchmark.
constexpr DWORD WIDE = 800, HIGH = 480;
// The channels are red 31, green 0 and blue 31, which is why the pixman colour below has full red
// and blue, no green and full alpha.
constexpr WORD COLOUR = 0xF81F;

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Premultiplied ARGB8888: every channel at most its alpha.
std::vector<DWORD> premultiplied(size_t count) {
  // The fixed seed gives the blend and its pixman peer identical source pixels.
  std::mt19937 rng(3);
  std::vector<DWORD> pixels(count);
  for (DWORD& p : pixels) {
    DWORD a = rng() % 256;
    // With alpha 128 the remainder modulo 129 lies in 0 to 128, so a channel can equal its alpha
    // but not exceed it.
    auto channel = [&] { return a == 0 ? 0 : rng() % (a + 1); };
    p = a << 24 | channel() << 16 | channel() << 8 | channel();
  }
  return pixels;
}

void alpha_blend_c16(benchmark::State& state) {
  std::vector<uint8_t> plane = random_bytes(size_t{WIDE} * HIGH / 2, 1);
  std::vector<WORD> dst(size_t{WIDE} * HIGH, 0x1234);
  for (auto _ : state) {
    // The plane's stride counts 32-bit words of eight 4-bit alphas: 800 / 8 = 100 words, or 400
    // bytes a row, and 480 rows make the 192000 bytes allocated above.
    ndk::RasterAlphaBlendC16(dst.data(), WIDE, 0, reinterpret_cast<DWORD*>(plane.data()), WIDE / 8,
                             0, WIDE, HIGH, COLOUR, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * WIDE * HIGH);
}
BENCHMARK(alpha_blend_c16)->Name("RasterAlphaBlendC16/800x480")->Unit(benchmark::kMicrosecond);

void pixman_over_solid(benchmark::State& state, pixman_format_code_t mask_format, int mask_bits) {
  // Four bits per pixel need 192000 bytes and eight need 384000. The row strides of 400 and 800
  // bytes are both multiples of four, as pixman requires.
  std::vector<uint8_t> mask = random_bytes(size_t{WIDE} * HIGH * mask_bits / 8, 1);
  std::vector<WORD> dst(size_t{WIDE} * HIGH, 0x1234);
  pixman_color_t colour{0xFFFF, 0x0000, 0xFFFF, 0xFFFF};
  rasterbench::composite_loop(
      state, PIXMAN_OP_OVER, pixman_image_create_solid_fill(&colour),
      rasterbench::image_of(mask_format, WIDE, HIGH, mask.data(), WIDE * mask_bits / 8),
      rasterbench::image_of(PIXMAN_r5g6b5, WIDE, HIGH, dst.data(), WIDE * 2), WIDE, HIGH);
}
BENCHMARK_CAPTURE(pixman_over_solid, a4, PIXMAN_a4, 4)
    ->Name("pixman_OVER_solid_a4_r5g6b5/800x480")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixman_over_solid, a8, PIXMAN_a8, 8)
    ->Name("pixman_OVER_solid_a8_r5g6b5/800x480")
    ->Unit(benchmark::kMicrosecond);

void a8pre_blend(benchmark::State& state, bool with_plane) {
  std::vector<DWORD> src = premultiplied(size_t{WIDE} * HIGH);
  std::vector<WORD> dst(size_t{WIDE} * HIGH, 0x1234);
  std::vector<uint8_t> plane = random_bytes(size_t{WIDE} * HIGH, 2);
  for (auto _ : state) {
    // A null plane selects the run without destination alpha. The plane is one byte per pixel, so
    // its stride equals the width.
    ndk::RasterAlphaBlendARGB8888toRGB565A8Pre(src.data(), WIDE, 0, dst.data(), WIDE,
                                               with_plane ? plane.data() : nullptr, WIDE, WIDE,
                                               HIGH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * WIDE * HIGH);
}
BENCHMARK_CAPTURE(a8pre_blend, plain, false)
    ->Name("RasterAlphaBlendARGB8888toRGB565A8Pre/800x480")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(a8pre_blend, plane, true)
    ->Name("RasterAlphaBlendARGB8888toRGB565A8Pre_with_plane/800x480")
    ->Unit(benchmark::kMicrosecond);

void pixman_over_8888_0565(benchmark::State& state) {
  std::vector<DWORD> src = premultiplied(size_t{WIDE} * HIGH);
  std::vector<WORD> dst(size_t{WIDE} * HIGH, 0x1234);
  // No mask is passed, which makes this the peer of the plain run rather than of the one with an
  // alpha plane.
  rasterbench::composite_loop(state, PIXMAN_OP_OVER,
                              rasterbench::image_of(PIXMAN_a8r8g8b8, WIDE, HIGH, src.data(), WIDE * 4),
                              nullptr,
                              rasterbench::image_of(PIXMAN_r5g6b5, WIDE, HIGH, dst.data(), WIDE * 2),
                              WIDE, HIGH);
}
BENCHMARK(pixman_over_8888_0565)->Name("pixman_OVER_a8r8g8b8_r5g6b5/800x480")->Unit(benchmark::kMicrosecond);

}  // namespace
