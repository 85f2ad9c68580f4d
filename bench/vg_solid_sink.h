// The benchmarks' stand-in for the compositor: source-over of one colour
// through the rasteriser's coverage spans, a plain span loop (the engine's
// own compositor is measured in its own benchmarks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/firmware/graphics/vge/vge_coverage.h"
#include "common/firmware/include/kd_usermode.h"

namespace vgbench {

// The engine's memory comes through the OpenKODE layer: give it the host's heap.
inline void use_host_heap() {
  ndk::kdRegisterMallocNdk([](size_t n) { return std::malloc(n); });
  ndk::kdRegisterReallocNdk([](void* p, size_t n) { return std::realloc(p, n); });
  ndk::kdRegisterFreeNdk([](void* p) { std::free(p); });
}

// Premultiplied ARGB, source-over.
class SolidSink : public vge::CoverageSink {
 public:
  SolidSink(uint32_t* pixels, int stride) : pixels_(pixels), stride_(stride) {}
  void set_colour(uint32_t argb) {
    const uint32_t a = argb >> 24;
    auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
    colour_ = a << 24 | pre(argb >> 16 & 255) << 16 | pre(argb >> 8 & 255) << 8 | pre(argb & 255);
  }
  void row(int32_t y, const vge::CoverageSpan* spans, size_t count) override {
    uint32_t* line = pixels_ + y * stride_;
    for (size_t i = 0; i < count; ++i) {
      const vge::CoverageSpan& s = spans[i];
      uint32_t* d = line + s.x;
      if (s.coverage == 255 && colour_ >> 24 == 255) {
        std::fill(d, d + s.length, colour_);
        continue;
      }
      // src = colour * coverage; dst = src + dst * (1 - src.alpha)
      const uint32_t rb = ((colour_ & 0x00FF00FF) * s.coverage + 0x00800080) >> 8 & 0x00FF00FF;
      const uint32_t ag = ((colour_ >> 8 & 0x00FF00FF) * s.coverage + 0x00800080) >> 8 & 0x00FF00FF;
      const uint32_t src = ag << 8 | rb;
      const uint32_t inv = 255 - (src >> 24);
      for (int32_t k = 0; k < s.length; ++k) {
        const uint32_t dst = d[k];
        const uint32_t drb = ((dst & 0x00FF00FF) * inv + 0x00800080) >> 8 & 0x00FF00FF;
        const uint32_t dag = ((dst >> 8 & 0x00FF00FF) * inv + 0x00800080) >> 8 & 0x00FF00FF;
        d[k] = src + (dag << 8 | drb);
      }
    }
  }

 private:
  uint32_t* pixels_;
  int stride_;
  uint32_t colour_ = 0;
};

}  // namespace vgbench
