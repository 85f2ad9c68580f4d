// Curve flattening (see vge_flatten.h).
//
// Bézier curves are cut into n equal steps of t. A chord over a t interval of
// length h departs from the curve by at most h^2 / 8 * max |B''|; for a
// quadratic |B''| = 2 |p0 - 2 p1 + p2|, for a cubic it is at most
// 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|), which gives n. Arcs are cut into
// equal angle steps whose sagitta on the largest radius, after the
// transform, stays within the tolerance.
#include "common/firmware/graphics/vge/vge_flatten.h"

#include <algorithm>
#include <cmath>

namespace vge {
namespace {

constexpr double kPi = 3.14159265358979323846;

int segments_for(double n) {
  if (!(n >= 1)) return 1;  // also NaN
  if (n >= kMaxCurveSegments) return kMaxCurveSegments;
  const int whole = static_cast<int>(n);
  return whole < n ? whole + 1 : whole;
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

double second_difference(Point a, Point b, Point c) {
  return length(static_cast<double>(a.x) - 2.0 * b.x + c.x, static_cast<double>(a.y) - 2.0 * b.y + c.y);
}

}  // namespace

Point Arc::at(double theta) const {
  const double x = rh * std::cos(theta);
  const double y = rv * std::sin(theta);
  return {static_cast<float>(centre.x + x * cos_rot - y * sin_rot),
          static_cast<float>(centre.y + x * sin_rot + y * cos_rot)};
}

// OpenVG 1.1, section 8.4 and appendix A.4: the endpoints are mapped into the
// space where the ellipse is a unit circle, the two circles through them are
// found, and the one whose sweep in the asked direction is larger or smaller
// than half a turn, as asked, is kept. Endpoints too far apart for the radii
// scale the radii up uniformly until exactly one circle fits.
bool arc_from_endpoints(Point p0, Point p1, float rh_in, float rv_in, float rot_degrees, bool large,
                        bool counter_clockwise, Arc& arc) {
  double rh = std::fabs(static_cast<double>(rh_in));
  double rv = std::fabs(static_cast<double>(rv_in));
  if ((p0.x == p1.x && p0.y == p1.y) || rh == 0 || rv == 0) return false;
  if (!std::isfinite(rh) || !std::isfinite(rv)) return false;
  const double rot = std::fmod(static_cast<double>(rot_degrees), 360.0) * kPi / 180.0;
  const double c = std::cos(rot), s = std::sin(rot);

  // Into unit space: inverse rotation, then inverse scale.
  const double x0 = (p0.x * c + p0.y * s) / rh, y0 = (-p0.x * s + p0.y * c) / rv;
  const double x1 = (p1.x * c + p1.y * s) / rh, y1 = (-p1.x * s + p1.y * c) / rv;
  const double dx = x0 - x1, dy = y0 - y1;
  const double dsq = dx * dx + dy * dy;
  if (!(dsq > 0) || !std::isfinite(dsq)) return false;
  double disc = 1.0 / dsq - 0.25;
  double ux0 = x0, uy0 = y0, ux1 = x1, uy1 = y1;
  if (disc < 0) {
    // Scale up the radii by sqrt(dsq) / 2; in unit space the points move
    // closer by the same factor and the circle through them is centred
    // between them.
    const double scale = std::sqrt(dsq) / 2;
    rh *= scale;
    rv *= scale;
    ux0 /= scale;
    uy0 /= scale;
    ux1 /= scale;
    uy1 /= scale;
    disc = 0;
  }
  const double root = std::sqrt(disc);
  const double xm = (ux0 + ux1) / 2, ym = (uy0 + uy1) / 2;
  const double sdx = root * (ux0 - ux1), sdy = root * (uy0 - uy1);
  const double centres[2][2] = {{xm + sdy, ym - sdx}, {xm - sdy, ym + sdx}};

  double best_cx = 0, best_cy = 0, best_t0 = 0, best_sweep = 0;
  for (int i = 0; i < 2; ++i) {
    const double cx = centres[i][0], cy = centres[i][1];
    const double t0 = std::atan2(uy0 - cy, ux0 - cx);
    const double t1 = std::atan2(uy1 - cy, ux1 - cx);
    double sweep = t1 - t0;
    if (counter_clockwise) {
      if (sweep < 0) sweep += 2 * kPi;
    } else {
      if (sweep > 0) sweep -= 2 * kPi;
    }
    const bool is_large = std::fabs(sweep) > kPi;
    if (i == 0 || is_large == large) {
      best_cx = cx;
      best_cy = cy;
      best_t0 = t0;
      best_sweep = sweep;
      if (is_large == large) break;
    }
  }

  // Back to user space: scale, then rotate.
  const double cx = best_cx * rh, cy = best_cy * rv;
  arc.centre = {static_cast<float>(cx * c - cy * s), static_cast<float>(cx * s + cy * c)};
  arc.rh = static_cast<float>(rh);
  arc.rv = static_cast<float>(rv);
  arc.cos_rot = static_cast<float>(c);
  arc.sin_rot = static_cast<float>(s);
  arc.theta0 = best_t0;
  arc.sweep = best_sweep;
  arc.end = p1;
  return true;
}

int quad_segments(Point p0, Point p1, Point p2, float tolerance) {
  return segments_for(std::sqrt(second_difference(p0, p1, p2) / (4.0 * tolerance)));
}

int cubic_segments(Point p0, Point p1, Point p2, Point p3, float tolerance) {
  const double m = std::max(second_difference(p0, p1, p2), second_difference(p1, p2, p3));
  return segments_for(std::sqrt(3.0 * m / (4.0 * tolerance)));
}

int arc_segments(const Arc& arc, float scale, float tolerance) {
  const double radius = static_cast<double>(scale) * std::max(arc.rh, arc.rv);
  const double step = radius > tolerance ? 2 * std::acos(1 - tolerance / radius) : kPi / 2;
  return segments_for(std::fabs(arc.sweep) / std::min(step, kPi / 2));
}

Point quad_at(Point p0, Point p1, Point p2, float t) {
  const float u = 1 - t;
  const float a = u * u, b = 2 * u * t, c = t * t;
  return {a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y};
}

Point cubic_at(Point p0, Point p1, Point p2, Point p3, float t) {
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace vge
