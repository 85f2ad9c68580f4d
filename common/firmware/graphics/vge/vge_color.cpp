/*
 * Reduces paint colours from floats to the 8-bit words that blending takes. color_transform_of
 * clamps the state's values once, and surface_word then applies the result to each colour.
 * Premultiplication comes last, on floats, so each channel is rounded only once.
 */
#include "common/firmware/graphics/vge/vge_color.h"

#include "common/firmware/graphics/vge/vge_pixel_ops.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge {

namespace {

float clamp_to(float v, float limit) {
  if (!(v > -limit)) return -limit;  // NaN too
  return v < limit ? v : limit;
}

// Through int32_t: the SSE conversion (float to uint32_t is slow on this target).
uint32_t byte_of(float v) { return static_cast<uint32_t>(static_cast<int32_t>(unit(v) * 255.0f + 0.5f)); }

}  // namespace

ColorTransform color_transform_of(const State& s) {
  ColorTransform t{s.color_transform, {1, 1, 1, 1}, {0, 0, 0, 0}};
  if (!t.enabled) return t;
  for (int k = 0; k < 4; ++k) {
    t.scale[k] = clamp_to(s.color_transform_values[k], 127.0f);
    t.bias[k] = clamp_to(s.color_transform_values[4 + k], 1.0f);
  }
  return t;
}

Rgba apply_transform(const ColorTransform& t, Rgba c) {
  if (!t.enabled) return c;
  return {unit(c.r * t.scale[0] + t.bias[0]), unit(c.g * t.scale[1] + t.bias[1]), unit(c.b * t.scale[2] + t.bias[2]),
          unit(c.a * t.scale[3] + t.bias[3])};
}

uint32_t surface_word(Rgba c, const ColorTransform& t, bool linear_surface) {
  // Clamping comes before the transform as well as after it: a red of 2 with scale 0.5 gives 0.5,
  // not 1.
  c = apply_transform(t, {unit(c.r), unit(c.g), unit(c.b), unit(c.a)});
  // The curve applies to unmultiplied colour, so this must precede the multiplication by alpha.
  if (linear_surface) c = {linear_from_gamma(c.r), linear_from_gamma(c.g), linear_from_gamma(c.b), c.a};
  return argb(byte_of(c.a), byte_of(c.r * c.a), byte_of(c.g * c.a), byte_of(c.b * c.a));
}

}  // namespace vge
