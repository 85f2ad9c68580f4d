// Curve flattening: polylines within tolerance of the curve, and the arc
// commands' centre, direction and size choices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/firmware/graphics/vge/vge_flatten.h"

namespace {

using vge::Affine;
using vge::Arc;
using vge::Point;

// Curves and arcs are flattened and the true shape is then measured against the polyline that
// results. The flatteners hand each point to a sink and leave out the starting one, so the
// tolerance tests seed the vector with it and pass push(line), which appends by reference and so
// needs the vector to outlive it. expect_within samples the curve and asks distance_to_polyline
// for the nearest piece. The arc tests first check the centre and angles that arc_from_endpoints
// finds, since flatten_arc works from that result.
auto push(std::vector<Point>& line) {
  return [&line](Point p) { line.push_back(p); };
}

// Projects p onto each piece and holds t to 0..1, so a point past an end is measured to that end:
// for (3, 3) against (0, 0)-(2, 2), t = 12 / 8 = 1.5 becomes 1. A zero-length piece counts as its
// start point. With fewer than two points there is no piece and 1e30 comes back.
double distance_to_polyline(Point p, const std::vector<Point>& line) {
  double best = 1e30;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double ax = line[i].x, ay = line[i].y, bx = line[i + 1].x, by = line[i + 1].y;
    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? ((p.x - ax) * ex + (p.y - ay) * ey) / len2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    best = std::fmin(best, std::hypot(p.x - (ax + t * ex), p.y - (ay + t * ey)));
  }
  return best;
}

// Every point of the curve lies within the tolerance of the polyline, and the
// polyline starts and ends on the curve's end points.
void expect_within(const std::function<Point(double)>& curve, const std::vector<Point>& line, double tolerance,
                   const char* name) {
  ASSERT_GE(line.size(), 2u) << name;
  for (int i = 0; i <= 2000; ++i) {
    const Point p = curve(i / 2000.0);
    // The small allowance is for float rounding in the curve and the points: a tolerance of 0.25
    // is checked as 0.25125.
    ASSERT_LE(distance_to_polyline(p, line), tolerance * 1.001 + 1e-3) << name << " t=" << i / 2000.0;
  }
}

TEST(Flatten, BezierCurvesStayWithinTheTolerance) {
  struct Case {
    const char* name;
    std::vector<Point> p;  // 3 points: quadratic, 4: cubic
    float tolerance;
  } cases[] = {
      {"quad", {{0, 0}, {50, 100}, {100, 0}}, 0.25f},
      {"quad fine", {{0, 0}, {50, 100}, {100, 0}}, 0.0249f},
      {"quad straight", {{0, 0}, {1, 1}, {2, 2}}, 0.1f},
      {"cubic s", {{0, 0}, {300, 0}, {-200, 200}, {100, 200}}, 0.1f},
      {"cubic loop", {{0, 0}, {200, 200}, {-100, 200}, {100, 0}}, 0.0249f},
      {"cubic cusp", {{0, 0}, {100, 100}, {0, 100}, {100, 0}}, 0.5f},
  };
  for (const Case& c : cases) {
    std::vector<Point> line = {c.p[0]};
    std::function<Point(double)> curve;
    if (c.p.size() == 3) {
      vge::flatten_quad(c.p[0], c.p[1], c.p[2], c.tolerance, push(line));
      curve = [&](double t) { return vge::quad_at(c.p[0], c.p[1], c.p[2], static_cast<float>(t)); };
    } else {
      vge::flatten_cubic(c.p[0], c.p[1], c.p[2], c.p[3], c.tolerance, push(line));
      curve = [&](double t) { return vge::cubic_at(c.p[0], c.p[1], c.p[2], c.p[3], static_cast<float>(t)); };
    }
    // Compared exactly, not nearly: the last point has to be the given end point itself, so that a
    // following segment starts without a gap.
    EXPECT_EQ(line.back().x, c.p.back().x) << c.name;
    EXPECT_EQ(line.back().y, c.p.back().y) << c.name;
    expect_within(curve, line, c.tolerance, c.name);
  }
}

// The tolerance would ask for an enormous number of pieces here, so the count has to stop at
// kMaxCurveSegments, with one point emitted for each piece. A NaN control point must also end in a
// definite count, here a single point.
TEST(Flatten, HugeCurvesAreCutCoarselyNotWalked) {
  std::vector<Point> line;
  vge::flatten_cubic({0, 0}, {1e20f, 0}, {0, 1e20f}, {1e20f, 1e20f}, 0.1f, push(line));
  EXPECT_EQ(line.size(), static_cast<size_t>(vge::kMaxCurveSegments));
  line.clear();
  vge::flatten_quad({0, 0}, {NAN, 0}, {5, 5}, 0.1f, push(line));
  EXPECT_EQ(line.size(), 1u);
}

// From (1, 0) to (0, 1) on circles of radius 1: the two centres are (0, 0) and
// (1, 1); each arc type picks one centre and one direction.
TEST(Flatten, ArcTypesPickTheirCentreAndDirection) {
  constexpr double kPi = 3.14159265358979323846;
  struct Case {
    const char* name;
    bool large, ccw;
    Point centre;
    double sweep;
  } cases[] = {
      {"small ccw", false, true, {0, 0}, kPi / 2},
      {"small cw", false, false, {1, 1}, -kPi / 2},
      {"large ccw", true, true, {1, 1}, 3 * kPi / 2},
      {"large cw", true, false, {0, 0}, -3 * kPi / 2},
  };
  for (const Case& c : cases) {
    Arc arc;
    // The vertical radius is passed as -1 and the unit circle's centres are still expected, so the
    // sign of a radius must not matter.
    ASSERT_TRUE(vge::arc_from_endpoints({1, 0}, {0, 1}, 1, -1, 0, c.large, c.ccw, arc)) << c.name;
    EXPECT_NEAR(arc.centre.x, c.centre.x, 1e-5) << c.name;
    EXPECT_NEAR(arc.centre.y, c.centre.y, 1e-5) << c.name;
    // The sweep is signed, positive for counter-clockwise. The large arcs take the rest of the
    // turn: 2 pi - pi / 2 = 3 pi / 2.
    EXPECT_NEAR(arc.sweep, c.sweep, 1e-5) << c.name;
    const Point start = arc.at(arc.theta0), end = arc.at(arc.theta0 + arc.sweep);
    EXPECT_NEAR(start.x, 1, 1e-5) << c.name;
    EXPECT_NEAR(start.y, 0, 1e-5) << c.name;
    EXPECT_NEAR(end.x, 0, 1e-5) << c.name;
    EXPECT_NEAR(end.y, 1, 1e-5) << c.name;
  }
}

TEST(Flatten, ArcSpecialCases) {
  Arc arc;
  // Endpoints too far apart: radii scaled up to just reach, a half turn.
  ASSERT_TRUE(vge::arc_from_endpoints({0, 0}, {4, 0}, 1, 0.5f, 0, false, true, arc));
  // The chord is 4 long but a horizontal radius of 1 spans only 2, so both radii double, 1 to 2
  // and 0.5 to 1, keeping their ratio. The centre is then the chord's midpoint. The sweep is
  // compared without its sign.
  EXPECT_NEAR(arc.rh, 2, 1e-5);
  EXPECT_NEAR(arc.rv, 1, 1e-5);
  EXPECT_NEAR(arc.centre.x, 2, 1e-5);
  EXPECT_NEAR(arc.centre.y, 0, 1e-5);
  EXPECT_NEAR(std::fabs(arc.sweep), 3.14159265, 1e-5);
  // Lines instead: coincident endpoints, a zero radius.
  EXPECT_FALSE(vge::arc_from_endpoints({3, 3}, {3, 3}, 1, 1, 0, false, true, arc));
  EXPECT_FALSE(vge::arc_from_endpoints({0, 0}, {1, 1}, 0, 1, 0, false, true, arc));
  EXPECT_FALSE(vge::arc_from_endpoints({0, 0}, {1, 1}, 1, 0, 0, true, false, arc));
  // A rotated ellipse (rotation taken modulo 360) through two of its points
  // gives back its centre and angles.
  Arc truth{{5, 5}, 2, 1, static_cast<float>(std::cos(M_PI / 6)), static_cast<float>(std::sin(M_PI / 6)), 0.3, 1.7, {}};
  // The end angle is 0.3 + 1.7 = 2.0. A sweep of 1.7 is positive and below pi, which is why the
  // small counter-clockwise arc is asked for below; 750 degrees is the same rotation as the pi / 6
  // in truth.
  const Point p0 = truth.at(0.3), p1 = truth.at(2.0);
  ASSERT_TRUE(vge::arc_from_endpoints(p0, p1, 2, 1, 30 + 720, false, true, arc));
  EXPECT_NEAR(arc.centre.x, 5, 1e-4);
  EXPECT_NEAR(arc.centre.y, 5, 1e-4);
  EXPECT_NEAR(arc.theta0, 0.3, 1e-4);
  EXPECT_NEAR(arc.sweep, 1.7, 1e-4);
}

TEST(Flatten, ArcsStayWithinTheToleranceAfterTheTransform) {
  Arc arc;
  ASSERT_TRUE(vge::arc_from_endpoints({10, 0}, {-10, 0.5f}, 10, 4, 15, true, false, arc));
  Affine m;
  m.sx = 20;
  m.shx = -6;
  m.shy = 5;
  m.sy = 18;
  m.tx = 300;
  m.ty = 200;
  for (float tolerance : {0.25f, 0.0249f}) {
    // The seed is the transformed start, because the polyline lies in the space after m. The
    // tolerance counts there too: an error of 0.25 made before m could grow about twentyfold under
    // sx = 20.
    std::vector<Point> line = {m.apply({10, 0})};
    vge::flatten_arc(arc, m, tolerance, push(line));
    EXPECT_NEAR(line.back().x, m.apply({-10, 0.5f}).x, 1e-3);
    expect_within([&](double t) { return m.apply(arc.at(arc.theta0 + arc.sweep * t)); }, line, tolerance, "arc");
  }
}

}  // namespace
