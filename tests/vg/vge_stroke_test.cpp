// Stroking against hand-computed geometry: caps, joins and the miter limit,
// dashes with phase and reset, wide strokes on short segments, zero-length
// subpaths, and one layer of coverage where a stroke crosses itself.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/firmware/graphics/vge/vge_stroke.h"
#include "vg/coverage_image.h"
#include "vg/path_fixture.h"

namespace {

using namespace ndk;
using vge::Cap;
using vge::Join;
using vge::Point;
using vge::StrokeStyle;
using vgtest::CoverageImage;
using vgtest::PathRef;
using vgtest::pixel_area;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = 64;

StrokeStyle style(float width, Cap cap = Cap::kButt, Join join = Join::kMiter, float miter_limit = 4) {
  return StrokeStyle{width, cap, join, miter_limit, nullptr, 0, 0, false};
}

CoverageImage stroke(PathRef& path, const StrokeStyle& s, const vge::Affine& m = vge::Affine{}) {
  vge::Rasterizer r;
  r.reset({0, 0, kSize, kSize});
  vge::Stroker stroker;
  EXPECT_TRUE(stroker.stroke(*path.p, m, 0.01f, s, r));
  CoverageImage image(kSize, kSize);
  r.render(vge::FillRule::kNonZero, vge::Coverage::kExactArea, image);
  return image;
}

// Every pixel against the exact area of a simple polygon.
void expect_shape(const CoverageImage& image, const std::vector<Point>& shape, const char* name) {
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int expected = static_cast<int>(std::lround(pixel_area(shape, x, y) * 255));
      ASSERT_NEAR(image.at(x, y), expected, 3) << name << " pixel " << x << "," << y << "\n" << image.dump();
    }
  }
}

// The stroke with round caps and joins is every point within half the width
// of the centre line: pixels wholly inside are full, pixels wholly outside
// empty.
void expect_within(const CoverageImage& image, const std::function<double(double, double)>& distance, double half,
                   const char* name) {
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double d = distance(x + 0.5, y + 0.5);
      if (d <= half - 0.75) {
        ASSERT_EQ(image.at(x, y), 255) << name << " " << x << "," << y;
      } else if (d >= half + 0.75) {
        ASSERT_EQ(image.at(x, y), 0) << name << " " << x << "," << y;
      }
    }
  }
}

double segment_distance(double px, double py, Point a, Point b) {
  const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
  const double t = len2 > 0 ? std::fmax(0, std::fmin(1, ((px - a.x) * ex + (py - a.y) * ey) / len2)) : 0;
  return std::hypot(px - (a.x + t * ex), py - (a.y + t * ey));
}

TEST(Stroke, CapsOnALine) {
  vgtest::with_host_heap([] {
    PathRef line;
    line.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {10, 20, 50, 20});
    expect_shape(stroke(line, style(6, Cap::kButt)), {{10, 17}, {50, 17}, {50, 23}, {10, 23}}, "butt");
    expect_shape(stroke(line, style(6, Cap::kSquare)), {{7, 17}, {53, 17}, {53, 23}, {7, 23}}, "square");
    const CoverageImage round = stroke(line, style(6, Cap::kRound));
    expect_within(round, [](double x, double y) { return segment_distance(x, y, {10, 20}, {50, 20}); }, 3, "round");
    EXPECT_NEAR(round.total(), 40 * 6 + kPi * 9, 0.5);
  });
}

TEST(Stroke, JoinsAtARightAngleAndTheMiterLimit) {
  vgtest::with_host_heap([] {
    PathRef corner;
    corner.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 40, 10, 40, 40});
    // Width 8: the outer corner is at (44, 6).
    expect_shape(stroke(corner, style(8, Cap::kButt, Join::kMiter)),
                 {{10, 6}, {44, 6}, {44, 40}, {36, 40}, {36, 14}, {10, 14}}, "miter");
    expect_shape(stroke(corner, style(8, Cap::kButt, Join::kBevel)),
                 {{10, 6}, {40, 6}, {44, 10}, {44, 40}, {36, 40}, {36, 14}, {10, 14}}, "bevel");
    // A right angle's miter is sqrt(2) widths long: a limit just below gives a bevel.
    expect_shape(stroke(corner, style(8, Cap::kButt, Join::kMiter, 1.41f)),
                 {{10, 6}, {40, 6}, {44, 10}, {44, 40}, {36, 40}, {36, 14}, {10, 14}}, "miter limited");
    const CoverageImage round = stroke(corner, style(8, Cap::kButt, Join::kRound));
    const double bevel_area = 30 * 8 + 30 * 8 - 16 + 8;  // two arms less their overlap, the bevel triangle
    EXPECT_NEAR(round.total(), bevel_area + kPi * 16 / 4 - 8, 0.5);
    EXPECT_EQ(round.at(43, 6), 0);  // the circle of radius 4 about (40, 10) misses this pixel
    EXPECT_EQ(round.at(42, 8), 255);

    // A sharp angle: segments meeting at 30 degrees, whose miter is
    // 1 / sin(15 degrees) = 3.86 widths long.
    PathRef sharp;
    const double a = 30 * kPi / 180;
    sharp.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS},
              {10, 40, 50, 40, static_cast<float>(50 - 40 * std::cos(a)), static_cast<float>(40 - 40 * std::sin(a))});
    const double above = stroke(sharp, style(2, Cap::kButt, Join::kMiter, 3.9f)).total();
    const double below = stroke(sharp, style(2, Cap::kButt, Join::kMiter, 3.8f)).total();
    // The miter's tip beyond the bevel: the triangle of the bevel line and
    // the tip.
    const double half = 1, tip = half / std::sin(a / 2);                 // vertex to tip
    const double bevel_depth = half * std::cos((kPi - a) / 2);           // vertex to the bevel line
    const double bevel_half = half * std::sin((kPi - a) / 2);            // half the bevel's length
    const double extra = bevel_half * (tip - bevel_depth);
    EXPECT_NEAR(above - below, extra, 0.3);
  });
}

TEST(Stroke, DashesWithPhaseAndReset) {
  vgtest::with_host_heap([] {
    const float dashes[] = {10, 10, 99};  // the odd last value is ignored
    // Two subpaths of length 15: without reset the second begins where the
    // first left the pattern (5 into a gap).
    PathRef two;
    two.add({VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_MOVE_TO_ABS, VG_HLINE_TO_REL}, {10, 10, 15, 10, 30, 15});
    for (bool reset : {false, true}) {
      StrokeStyle s = style(2);
      s.dashes = dashes;
      s.dash_count = 3;
      s.dash_phase_reset = reset;
      const CoverageImage image = stroke(two, s);
      auto covered = [&](int x, int y) { return image.at(x, y) == 255; };
      EXPECT_TRUE(covered(12, 9));
      EXPECT_TRUE(covered(19, 9));
      EXPECT_FALSE(covered(21, 9));
      EXPECT_EQ(covered(11, 29), reset) << reset;  // 1 into the second line
      EXPECT_TRUE(covered(16, 29)) << reset;       // on in both cases
      EXPECT_EQ(covered(23, 29), !reset) << reset;
    }
    // A square of side 40 with dashes 10 on, 10 off and phase 5: the dashes
    // cover half the perimeter (a mitred dash round a corner has the area of
    // a straight one).
    PathRef square;
    square.add({VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_HLINE_TO_REL, VG_CLOSE_PATH},
               {12, 12, 40, 40, -40});
    StrokeStyle s = style(2);
    s.dashes = dashes;
    s.dash_count = 2;
    s.dash_phase = -15;  // the same as 5
    const CoverageImage dashed = stroke(square, s);
    EXPECT_NEAR(dashed.total(), 160 * 2 / 2.0, 1.0);
    EXPECT_EQ(dashed.at(14, 11), 255);  // 2 past the start: in the first dash's last 5
    EXPECT_EQ(dashed.at(20, 11), 0);    // 8 past the start: in a gap
    // A dashed quarter circle of radius 30 (15 pi long): on for 10, 10 and
    // the last 15 pi - 40.
    PathRef arc;
    arc.add({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS}, {50, 10, 30, 30, 0, 20, 40});
    s.dash_phase = 0;
    const CoverageImage curve = stroke(arc, s);
    EXPECT_NEAR(curve.total(), 2 * (15 * kPi - 20), 1.0);
  });
}

TEST(Stroke, ZeroLengthSubpathsDrawADotOrASquareWithRoundOrSquareCaps) {
  vgtest::with_host_heap([] {
    PathRef points;
    points.add({VG_MOVE_TO_ABS, VG_LINE_TO_REL, VG_MOVE_TO_ABS, VG_CLOSE_PATH, VG_MOVE_TO_ABS},
               {20, 20, 0, 0, 40, 40, 5, 5});  // the last lone move draws nothing
    EXPECT_EQ(stroke(points, style(10, Cap::kButt)).rows(), 0);
    const CoverageImage square = stroke(points, style(10, Cap::kSquare));
    EXPECT_NEAR(square.total(), 200, 0.5);
    EXPECT_EQ(square.at(15, 24), 255);
    EXPECT_EQ(square.at(14, 20), 0);
    const CoverageImage round = stroke(points, style(10, Cap::kRound));
    EXPECT_NEAR(round.total(), 2 * kPi * 25, 0.5);
    expect_within(round, [](double x, double y) {
      return std::fmin(std::hypot(x - 20, y - 20), std::hypot(x - 40, y - 40));
    }, 5, "dots");
  });
}

// Dashes of length 0 draw their caps: at the start a square facing the path;
// on a vertex a cap for each tangent (the incoming one backwards, the
// outgoing one forwards) and the join between; with butt caps nothing.
TEST(Stroke, ZeroLengthDashesOnAVertexTakeBothTangents) {
  vgtest::with_host_heap([] {
    PathRef corner;
    corner.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 30, 10, 30, 30});
    const float dashes[] = {0, 20};
    StrokeStyle s = style(8, Cap::kSquare, Join::kBevel);
    s.dashes = dashes;
    s.dash_count = 2;
    const CoverageImage image = stroke(corner, s);
    // The start's square, and at the vertex the square less the corner the
    // bevel cuts off (from (30, 6) to (34, 10)).
    EXPECT_NEAR(image.total(), 64 + 64 - 8, 0.5);
    EXPECT_EQ(image.at(8, 12), 255);
    EXPECT_EQ(image.at(28, 12), 255);
    EXPECT_EQ(image.at(31, 9), 255);
    EXPECT_EQ(image.at(33, 6), 0);
    s.cap = Cap::kButt;
    EXPECT_EQ(stroke(corner, s).rows(), 0);
  });
}

// Random polylines and curves with round joins and caps: the stroke is the
// set of points within half the width of the centre line, also for widths
// far larger than the segments.
TEST(Stroke, RoundStrokesAreThePointsWithinHalfTheWidth) {
  vgtest::with_host_heap([] {
    struct Case {
      const char* name;
      std::vector<Point> points;
      float width;
    } cases[] = {
        {"zigzag", {{10, 10}, {50, 20}, {15, 30}, {55, 50}}, 6},
        {"short segments, wide", {{30, 30}, {32, 30}, {32, 32}, {29, 33}}, 24},
        {"reversal", {{10, 30}, {50, 30}, {20, 30}}, 8},
    };
    for (const Case& c : cases) {
      PathRef path;
      std::vector<uint8_t> commands = {VG_MOVE_TO_ABS};
      std::vector<float> coords = {c.points[0].x, c.points[0].y};
      for (size_t i = 1; i < c.points.size(); ++i) {
        commands.push_back(VG_LINE_TO_ABS);
        coords.push_back(c.points[i].x);
        coords.push_back(c.points[i].y);
      }
      path.add(commands, coords);
      const CoverageImage image = stroke(path, style(c.width, Cap::kRound, Join::kRound));
      expect_within(image, [&](double x, double y) {
        double d = 1e9;
        for (size_t i = 0; i + 1 < c.points.size(); ++i) d = std::fmin(d, segment_distance(x, y, c.points[i], c.points[i + 1]));
        return d;
      }, c.width / 2, c.name);
    }
    // A circle of radius 20 stroked 6 wide: the annulus.
    PathRef circle;
    circle.add({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH},
               {52, 32, 20, 20, 0, 12, 32, 20, 20, 0, 52, 32});
    const CoverageImage ring = stroke(circle, style(6, Cap::kButt, Join::kMiter));
    expect_within(ring, [](double x, double y) { return std::fabs(std::hypot(x - 32, y - 32) - 20); }, 3, "ring");
    EXPECT_NEAR(ring.total(), 2 * kPi * 20 * 6, 1.0);
  });
}

TEST(Stroke, OneLayerWhereTheStrokeCrossesItselfAndJoinsRoundAClosedPath) {
  vgtest::with_host_heap([] {
    PathRef cross;
    cross.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 50, 50, 50, 10, 10, 50});
    const CoverageImage image = stroke(cross, style(6));
    EXPECT_EQ(image.at(30, 30), 255);  // where the diagonals cross
    EXPECT_EQ(image.at(29, 31), 255);
    // A closed square joins at its start too: the mitred corner is there.
    PathRef square;
    square.add({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH},
               {10, 10, 50, 50, 10});
    expect_shape(stroke(square, style(4)), {{8, 8}, {52, 8}, {52, 52}, {8, 52}, {8, 8}, {12, 12}, {12, 48}, {48, 48}, {48, 12}, {12, 12}},
                 "square");
    // Under a transform the stroke is made in user space: a scale of 2 in x
    // widens vertical strokes only.
    PathRef vertical;
    vertical.add({VG_MOVE_TO_ABS, VG_VLINE_TO_ABS}, {10, 10, 50});
    vge::Affine m;
    m.sx = 2;
    expect_shape(stroke(vertical, style(4), m), {{16, 10}, {24, 10}, {24, 50}, {16, 50}}, "scaled");
    // Nothing for a width of 0 or less.
    EXPECT_EQ(stroke(square, style(0)).rows(), 0);
    EXPECT_EQ(stroke(square, style(-1)).rows(), 0);
  });
}

}  // namespace
