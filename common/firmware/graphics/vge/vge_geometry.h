// Private to the vector graphics engine.
// Points and affine transforms of the geometry side (floats; the rasteriser
// turns them into fixed point).
#pragma once

#include <cmath>

namespace vge {

struct Point {
  float x;
  float y;
};

// x' = sx * x + shx * y + tx;  y' = shy * x + sy * y + ty
// (OpenVG 1.1, section 6.6, with the last row fixed to 0 0 1).
struct Affine {
  float sx = 1, shx = 0, tx = 0;
  float shy = 0, sy = 1, ty = 0;

  Point apply(Point p) const { return {sx * p.x + shx * p.y + tx, shy * p.x + sy * p.y + ty}; }
  // The linear part only (for directions and tangents).
  Point apply_vector(Point v) const { return {sx * v.x + shx * v.y, shy * v.x + sy * v.y}; }

  // The largest factor by which the transform stretches a length: the larger
  // singular value of the linear part.
  float max_scale() const {
    const double a = sx, b = shx, c = shy, d = sy;
    const double sum = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    const double disc = std::sqrt(std::fmax(0.0, sum * sum - 4 * det * det));
    return static_cast<float>(std::sqrt((sum + disc) / 2));
  }
};

// this ∘ other: apply other first, then this.
inline Affine operator*(const Affine& m, const Affine& n) {
  Affine r;
  r.sx = m.sx * n.sx + m.shx * n.shy;
  r.shx = m.sx * n.shx + m.shx * n.sy;
  r.tx = m.sx * n.tx + m.shx * n.ty + m.tx;
  r.shy = m.shy * n.sx + m.sy * n.shy;
  r.sy = m.shy * n.shx + m.sy * n.sy;
  r.ty = m.shy * n.tx + m.sy * n.ty + m.ty;
  return r;
}

}  // namespace vge
