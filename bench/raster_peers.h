// The raster benchmarks' peer: one pixman composite per iteration.
#pragma once

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>

namespace rasterbench {

// An image over the caller's pixels (stride in bytes), which it keeps.
inline pixman_image_t* image_of(pixman_format_code_t format, int width, int height, void* pixels,
                                int stride) {
  return pixman_image_create_bits(format, width, height, static_cast<uint32_t*>(pixels), stride);
}

// Composites width x height pixels per iteration, counts them as items and
// releases the images (mask may be null).
inline void composite_loop(benchmark::State& state, pixman_op_t op, pixman_image_t* src,
                           pixman_image_t* mask, pixman_image_t* dst, int width, int height) {
  for (auto _ : state) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  if (mask != nullptr) pixman_image_unref(mask);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
}

}  // namespace rasterbench
