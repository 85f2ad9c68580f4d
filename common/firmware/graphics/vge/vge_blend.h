// Private to the vector graphics engine.
// Blending (OpenVG 1.1, chapter 13) on premultiplied 8-bit working words
// (vge_pixel_ops.h), then the antialiasing step of section 2.8: the blended
// result is interpolated with the old pixel by the masked coverage.
//
// Every mode's premultiplied colour formula, applied to alpha as well, gives
// the standard's alpha; so one formula per mode serves all four channels.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_pixel_ops.h"
#include "common/inc_pub/openvg.h"

namespace vge {

using namespace ndk;

// One channel of source s and destination d (premultiplied, 0 to 255) with
// source alpha sa and destination alpha da.
// Src:          c' = s
// Src over Dst: c' = s + d (1 - sa)
// Dst over Src: c' = s (1 - da) + d
// Src in Dst:   c' = s da
// Dst in Src:   c' = d sa
// Multiply:     c' = s (1 - da) + d (1 - sa) + s d
// Screen:       c' = s + d - s d
// Darken:       c' = min(s + d (1 - sa), d + s (1 - da))
// Lighten:      c' = max(s + d (1 - sa), d + s (1 - da))
// Additive:     c' = min(s + d, 1)
template <VGBlendMode M>
inline uint32_t blend_channel(uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
  switch (M) {
    case VG_BLEND_SRC: return s;
    case VG_BLEND_SRC_OVER: return s + div255(d * (255 - sa));
    case VG_BLEND_DST_OVER: return div255(s * (255 - da)) + d;
    case VG_BLEND_SRC_IN: return div255(s * da);
    case VG_BLEND_DST_IN: return div255(d * sa);
    case VG_BLEND_MULTIPLY: {
      uint32_t v = div255(s * (255 - da) + d * (255 - sa) + s * d);
      return v < 255 ? v : 255;
    }
    case VG_BLEND_SCREEN: return s + d - div255(s * d);
    case VG_BLEND_DARKEN: {
      uint32_t a = s + div255(d * (255 - sa)), b = d + div255(s * (255 - da));
      return a < b ? a : b;
    }
    case VG_BLEND_LIGHTEN: {
      uint32_t a = s + div255(d * (255 - sa)), b = d + div255(s * (255 - da));
      return a > b ? a : b;
    }
    default: {  // VG_BLEND_ADDITIVE
      uint32_t v = s + d;
      return v < 255 ? v : 255;
    }
  }
}

// The same with the mode chosen at run time.
uint32_t blend_channel_of(VGBlendMode mode, uint32_t s, uint32_t d, uint32_t sa, uint32_t da);

template <VGBlendMode M>
inline uint32_t blend_pixel(uint32_t s, uint32_t d) {
  uint32_t sa = alpha_of(s), da = alpha_of(d);
  return argb(blend_channel<M>(sa, da, sa, da), blend_channel<M>(red_of(s), red_of(d), sa, da),
              blend_channel<M>(green_of(s), green_of(d), sa, da),
              blend_channel<M>(blue_of(s), blue_of(d), sa, da));
}

// d + (r - d) coverage: the blended result r over the old pixel d.
inline uint32_t lerp_pixel(uint32_t d, uint32_t r, uint32_t coverage) {
  if (coverage == 255) return r;
  uint32_t keep = 255 - coverage;
  return argb(div255(alpha_of(r) * coverage + alpha_of(d) * keep), div255(red_of(r) * coverage + red_of(d) * keep),
              div255(green_of(r) * coverage + green_of(d) * keep),
              div255(blue_of(r) * coverage + blue_of(d) * keep));
}

// The reference: one pixel through any mode (the tests compare the span
// routines with it).
uint32_t blend_reference(VGBlendMode mode, uint32_t src, uint32_t dst, uint32_t coverage);

// Span routines: n destination pixels blended with a source that is one word
// (src) or one word a pixel (srcs), under one coverage (cov) or one coverage
// byte a pixel (covs, 0 to 255). Chosen once per draw.
struct SpanBlender {
  void (*solid)(uint32_t* dst, int32_t n, uint32_t src, uint32_t cov);
  void (*solid_masked)(uint32_t* dst, int32_t n, uint32_t src, const uint8_t* covs);
  void (*varying)(uint32_t* dst, int32_t n, const uint32_t* srcs, uint32_t cov);
  void (*varying_masked)(uint32_t* dst, int32_t n, const uint32_t* srcs, const uint8_t* covs);
};

// The routines of a blend mode (a valid VGBlendMode).
const SpanBlender& span_blender(VGBlendMode mode);

}  // namespace vge
