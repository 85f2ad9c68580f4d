// The compositor blending solid paint through coverage rows, as a fill hands
// them over, beside pixman compositing the same colour over the same pixels.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <vector>

#include "bench/vg_engine.h"
#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/include/kd_usermode.h"

namespace {

using namespace ndk;

using vgbench::Engine;
using vgbench::engine;

void count_pixels(benchmark::State& state, int64_t pixels) {
  // The rate flag makes the library divide by elapsed time, so the counter is the pixels of all
  // iterations, in millions, per second: 2048 x 2048 is 4,194,304 pixels, so 100 iterations in one
  // second report about 419.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// n x n pixels of one translucent colour under the given coverage.
void BM_VgCompositeSolidOver(benchmark::State& state) {
  Engine& e = engine();
  int n = static_cast<int>(state.range(0));
  auto coverage = static_cast<uint32_t>(state.range(1));
  VGPaint p = vgCreatePaint();
  // The word holds red, green, blue and alpha from the top byte down, not premultiplied; alpha
  // 0x80 is about one half.
  vgSetColor(p, 0x3366CC80);
  vgSetPaint(p, VG_FILL_PATH);
  vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
  vge::CoverageSpan span{0, n, coverage};
  for (auto _ : state) {
    // The compositor's set-up is timed too, spread over the n rows that share the one span.
    vge::Compositor c;
    c.begin({e.ctx, e.surface}, VG_FILL_PATH, vge::Matrix{}, "bench");
    for (int y = 0; y < n; ++y) c.row(y, &span, 1);
  }
  count_pixels(state, int64_t{n} * n);
  vgDestroyPaint(p);
}
BENCHMARK(BM_VgCompositeSolidOver)->Args({512, 255})->Args({2048, 255})->Args({2048, 128});

void BM_PixmanCompositeSolidOver(benchmark::State& state) {
  Engine& e = engine();
  int n = static_cast<int>(state.range(0));
  // Multiplying by 257 repeats the byte in both halves of a 16-bit value: 255 becomes 0xFFFF and
  // 128 becomes 0x8080.
  auto coverage = static_cast<uint16_t>(state.range(1) * 257);
  // The image borrows the engine's pixels at 8,192 bytes a row, so a 512 run touches just one
  // corner of the surface, and the unref below does not free them.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 2048, 2048,
                                                 reinterpret_cast<uint32_t*>(e.surface->pixels), 2048 * 4);
  pixman_color_t colour{0x3333 / 2, 0x6666 / 2, 0xCCCC / 2, 0x8080};  // premultiplied
  pixman_image_t* src = pixman_image_create_solid_fill(&colour);
  pixman_color_t cov{0, 0, 0, coverage};
  // Full coverage goes without a mask, so pixman has no mask to multiply by; 128 scales the source
  // through a solid one.
  pixman_image_t* mask = state.range(1) == 255 ? nullptr : pixman_image_create_solid_fill(&cov);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, n, n);
  count_pixels(state, int64_t{n} * n);
  if (mask != nullptr) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanCompositeSolidOver)->Args({512, 255})->Args({2048, 255})->Args({2048, 128});

// The other modes have no vector routine: their cost per pixel.
void BM_VgCompositeSolidMultiply(benchmark::State& state) {
  Engine& e = engine();
  VGPaint p = vgCreatePaint();
  vgSetColor(p, 0x3366CC80);
  vgSetPaint(p, VG_FILL_PATH);
  vgSeti(VG_BLEND_MODE, VG_BLEND_MULTIPLY);
  const int n = 512;
  vge::CoverageSpan span{0, n, 255};
  for (auto _ : state) {
    vge::Compositor c;
    c.begin({e.ctx, e.surface}, VG_FILL_PATH, vge::Matrix{}, "bench");
    for (int y = 0; y < n; ++y) c.row(y, &span, 1);
  }
  count_pixels(state, int64_t{n} * n);
  // The blend mode is context state on the shared engine, so source-over is put back for whatever
  // runs next.
  vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
  vgDestroyPaint(p);
}
BENCHMARK(BM_VgCompositeSolidMultiply);

}  // namespace
