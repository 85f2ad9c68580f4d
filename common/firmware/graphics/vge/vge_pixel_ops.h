// Private to the vector graphics engine.
// Pixel formulas on 8-bit channels, one small function each. A working word is
// a 32-bit ARGB value: alpha in bits 31-24, then red, green and blue.
#pragma once

#include <cstdint>
#include <cstring>

namespace vge {

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t alpha_of(uint32_t p) { return p >> 24; }
inline uint32_t red_of(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t green_of(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t blue_of(uint32_t p) { return p & 0xFF; }

// x / 255 rounded to nearest, for 0 <= x <= 255 * 255.
inline uint32_t div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// c' = c * a, rounded (colours in [0, 255] stand for [0, 1]).
inline uint32_t premultiply(uint32_t p) {
  uint32_t a = alpha_of(p);
  return argb(a, div255(red_of(p) * a), div255(green_of(p) * a), div255(blue_of(p) * a));
}

// c = c' / a, rounded, after the clamp to [0, a]; 0 where a is 0.
inline uint32_t unpremultiply_channel(uint32_t c, uint32_t a) {
  if (a == 0) return 0;
  if (c > a) c = a;
  return (2 * c * 255 + a) / (2 * a);
}
inline uint32_t unpremultiply(uint32_t p) {
  uint32_t a = alpha_of(p);
  return argb(a, unpremultiply_channel(red_of(p), a), unpremultiply_channel(green_of(p), a),
              unpremultiply_channel(blue_of(p), a));
}

// Premultiplied colours are clamped to [0, alpha].
inline uint32_t clamp_to_alpha(uint32_t p) {
  uint32_t a = alpha_of(p);
  auto c = [a](uint32_t v) { return v < a ? v : a; };
  return argb(a, c(red_of(p)), c(green_of(p)), c(blue_of(p)));
}

// The same clamp on n 32-bit pixels in memory whose alpha sits at alpha_shift
// (0 or 24) and whose other three bytes are colours.
void clamp_to_alpha_bytes(uint8_t* pixels, int32_t n, uint32_t alpha_shift);

}  // namespace vge
