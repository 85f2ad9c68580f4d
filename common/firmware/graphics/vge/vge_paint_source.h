// Private to the vector graphics engine.
// Paint generation (OpenVG 1.1, sections 2.6 and 9): the colour of each pixel
// of a draw, as premultiplied working words in the surface's colour space,
// after the colour transform. Solid paint is one word; gradients map each
// pixel centre into paint space and look its value up in the paint's colour
// ramp; pattern paint samples its image.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_color.h"
#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_matrix.h"
#include "common/firmware/graphics/vge/vge_sampler.h"

namespace vge {

// Entries of a colour ramp's table: the ramp sampled at k / (RAMP_SIZE - 1).
constexpr int32_t RAMP_SIZE = 1024;

// The radial gradient function's constants for one circle and focal point.
struct Radial {
  float focal_x, focal_y;  // the focal point as used (moved inside the circle)
  float fxp, fyp;          // focal point minus centre
  float r2;                // r²
  float inv_denominator;   // 1 / (r² - (fx'² + fy'²))
  bool constant;           // r <= 0: the function is 1 everywhere

  static Radial of(const float p[5]);
  float at(float x, float y) const {
    if (constant) return 1;
    float dx = x - focal_x, dy = y - focal_y;
    float cross = dx * fyp - dy * fxp;
    float root = r2 * (dx * dx + dy * dy) - cross * cross;
    return (dx * fxp + dy * fyp + __builtin_sqrtf(root > 0 ? root : 0)) * inv_denominator;
  }
};

struct PaintSource {
  enum class Kind { Solid, Linear, Radial, Pattern, Image };
  Kind kind = Kind::Solid;
  bool solid = true;
  uint32_t word = 0;  // the colour of solid paint

  // Paint coordinates of pixel (x, row): origin + x * step_x + row * step_row
  // (the pixel's centre through the inverse of the paint-to-surface matrix).
  // An image's are homogeneous: divided by origin_w + x * step_x_w + row *
  // step_row_w.
  float origin_x = 0, origin_y = 0, step_x_x = 0, step_x_y = 0, step_row_x = 0, step_row_y = 0;
  float origin_w = 1, step_x_w = 0, step_row_w = 0;

  // Gradients.
  const uint32_t* ramp = nullptr;  // RAMP_SIZE words
  VGColorRampSpreadMode spread = VG_COLOR_RAMP_SPREAD_PAD;
  float linear_dx = 0, linear_dy = 0, linear_x0 = 0, linear_y0 = 0;  // (p - p0) . d gives g
  Radial radial{};

  // Patterns, and the image that vgDrawImage draws.
  Sampler pattern;

  // n words for pixels [x, x + n) of surface row y (row 0 at the top); only
  // for paint that is not solid.
  void generate(int32_t y, int32_t x, int32_t n, uint32_t* out) const;
  // An image's texels at those pixels as they are: premultiplied, in the
  // image's colour space, untransformed (pattern.to_surface finishes them).
  void generate_texels(int32_t y, int32_t x, int32_t n, uint32_t* out) const;
};

// The current paint of mode (VG_FILL_PATH or VG_STROKE_PATH), its paint-to-user
// matrix composed with user_to_surface. False when the composition cannot be
// inverted (nothing is drawn, no error) or memory ran out. Raw paint skips the
// colour transform and stays in sRGB (vgDrawImage's multiply mode).
bool paint_source_setup(const Current& cur, VGPaintMode mode, const Matrix& user_to_surface, PaintSource* source,
                        const char* call, bool raw = false);

// The image placed by the image-user-to-surface matrix (affine or projective),
// sampled at each pixel centre. False as above.
bool image_source_setup(const Current& cur, const VGEImage* image, const Matrix& image_to_surface,
                        PaintSource* source, const char* call);

// floor(v) for |v| < 2^31 (truncation in SSE, without the x87 rounding mode).
inline int32_t floor_small(float v) {
  auto i = static_cast<int32_t>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}
inline bool small_float(float v) { return v > -2147483520.0f && v < 2147483520.0f; }

// The gradient value mapped into [0, 1] by the spread mode (section 9.3.3):
// pad clamps, repeat keeps v - floor(v), reflect mirrors every other copy.
// Past 2^31 a float has no fraction left: such a value maps to 0 (or 1 when
// padded).
inline float spread(VGColorRampSpreadMode mode, float g) {
  if (mode == VG_COLOR_RAMP_SPREAD_PAD || !small_float(g)) {
    if (!(g > 0)) return 0;  // NaN too
    return g < 1 ? g : (mode == VG_COLOR_RAMP_SPREAD_PAD ? 1 : 0);
  }
  int32_t f = floor_small(g);
  float r = g - static_cast<float>(f);
  return mode == VG_COLOR_RAMP_SPREAD_REFLECT && (f & 1) != 0 ? 1 - r : r;
}

// The linear gradient function of section 9.3.1 at paint point (x, y).
float linear_gradient(const float p[4], float x, float y);
// The radial gradient function of section 9.3.2 at (x, y), with the focal
// point moved inside the circle as the standard allows.
float radial_gradient(const float p[5], float x, float y);

}  // namespace vge
