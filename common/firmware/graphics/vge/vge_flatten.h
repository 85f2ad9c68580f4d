// Private to the vector graphics engine.
// Curve flattening: quadratic and cubic Bézier curves and elliptical arcs
// become polylines that stay within a tolerance of the curve, measured in the
// space the points are produced in (device pixels when drawing).
#pragma once

#include "common/firmware/graphics/vge/vge_geometry.h"

namespace vge {

// Most line segments one curve becomes: a curve millions of pixels long is
// cut coarsely rather than walked for ever.
constexpr int kMaxCurveSegments = 4096;

// An elliptical arc in centre form (OpenVG 1.1, appendix A): the points
// centre + R(rot) * (rh cos t, rv sin t) for t from theta0 to theta0 + sweep
// (sweep > 0 counter-clockwise in y-up space).
struct Arc {
  Point centre;
  float rh, rv;
  float cos_rot, sin_rot;
  double theta0, sweep;
  Point end;  // the exact final endpoint, produced as the last point

  Point at(double theta) const;
};

// The arc segment commands of OpenVG 1.1, section 8.4, from (x0, y0) to
// (x1, y1). Returns false when the segment is drawn as a straight line: equal
// endpoints, or a zero radius.
bool arc_from_endpoints(Point p0, Point p1, float rh, float rv, float rot_degrees, bool large,
                        bool counter_clockwise, Arc& arc);

// Segments needed to keep a curve with the given control points within
// `tolerance`; at least 1.
int quad_segments(Point p0, Point p1, Point p2, float tolerance);
int cubic_segments(Point p0, Point p1, Point p2, Point p3, float tolerance);
// `scale`: the largest stretch of the transform the arc's points go through.
int arc_segments(const Arc& arc, float scale, float tolerance);

Point quad_at(Point p0, Point p1, Point p2, float t);
Point cubic_at(Point p0, Point p1, Point p2, Point p3, float t);

// Hand `emit` the points after the first of the polyline, the curve's end
// point last.
template <typename Emit>
void flatten_quad(Point p0, Point p1, Point p2, float tolerance, Emit&& emit) {
  const int n = quad_segments(p0, p1, p2, tolerance);
  const float step = 1.0f / n;
  for (int i = 1; i < n; ++i) emit(quad_at(p0, p1, p2, i * step));
  emit(p2);
}

template <typename Emit>
void flatten_cubic(Point p0, Point p1, Point p2, Point p3, float tolerance, Emit&& emit) {
  const int n = cubic_segments(p0, p1, p2, p3, tolerance);
  const float step = 1.0f / n;
  for (int i = 1; i < n; ++i) emit(cubic_at(p0, p1, p2, p3, i * step));
  emit(p3);
}

// The arc's points are computed in its own space and put through `m`.
template <typename Emit>
void flatten_arc(const Arc& arc, const Affine& m, float tolerance, Emit&& emit) {
  const int n = arc_segments(arc, m.max_scale(), tolerance);
  for (int i = 1; i < n; ++i) emit(m.apply(arc.at(arc.theta0 + arc.sweep * i / n)));
  emit(m.apply(arc.end));
}

}  // namespace vge
