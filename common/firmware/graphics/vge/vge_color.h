// Private to the vector graphics engine.
// Colours on their way from paint to the surface: the colour transform
// (OpenVG 1.1, section 13.1), the surface's colour space (section 3.4) and
// premultiplication.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"

namespace vge {

// Scale and bias of each channel (R, G, B, A), clamped to [-127, 127] and
// [-1, 1] as the standard says; identity when the transform is off.
struct ColorTransform {
  bool enabled;
  float scale[4];
  float bias[4];
};

ColorTransform color_transform_of(const State& s);

// Non-premultiplied values in [0, 1] (NaN counts as 0).
struct Rgba {
  float r, g, b, a;
};

inline float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// c' = c * scale + bias, clamped to [0, 1].
Rgba apply_transform(const ColorTransform& t, Rgba c);

// A non-premultiplied sRGBA colour (clamped to [0, 1]) as the premultiplied
// working word of a surface: transformed, in the surface's colour space.
uint32_t surface_word(Rgba srgb, const ColorTransform& t, bool linear_surface);

}  // namespace vge
