// What vgDrawPath covers, written from OpenVG 1.1 alone and drawn through the
// API: pixel centres and the y-up surface (section 6.4), fill rules (8.7.1),
// the three rendering qualities (6.1, 2.4), every segment type with smooth,
// relative and arc commands (8.3 to 8.5, appendix A), cross-checked against
// cairo filling the same shapes. Strokes are in
// vg_conformance_render_stroke_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vg_render_conformance.h"
#include "vg_engine.h"

namespace ndk {

using test::cairo_picture;
using test::Engine;
using test::EngineSetup;
using test::Picture;
using test::read_surface;
using test::vg_path;
using test::with_engine;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Without anti-aliasing a centre this near the boundary may go either way:
// the rasteriser places edges on a grid of 1/256 pixel. (The standard leaves
// centres within half a pixel of the boundary open; this pins sampling at the
// centre itself.)
constexpr double kCentreSlack = 1.0 / 64;
// At the faster quality the rasteriser takes a pixel's mean winding where
// edges cross inside it, which is not the covered area (see the exact-area
// test below), so there such shapes are held to cairo's picture only in the
// mean.
constexpr int kFasterCrossingTolerance = 255;

EngineSetup canvas(int side) { return EngineSetup{side, side, false, false}; }

struct Pt {
  double x, y;
};

// The winding number of point p about the closed polygons (section 8.7.1's
// count of crossings), and its distance to the nearest edge.
int winding(const std::vector<std::vector<Pt>>& polys, Pt p) {
  int w = 0;
  for (const auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) {
      const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
      const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && cross > 0) ++w;
      if (a.y > p.y && b.y <= p.y && cross < 0) --w;
    }
  return w;
}

double edge_distance(const std::vector<std::vector<Pt>>& polys, Pt p) {
  double best = 1e9;
  for (const auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) {
      const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
  return best;
}

VGPath polygon_path(const std::vector<std::vector<Pt>>& polys) {
  std::vector<VGubyte> segs;
  std::vector<float> coords;
  for (const auto& poly : polys) {
    for (size_t i = 0; i < poly.size(); ++i) {
      segs.push_back(i == 0 ? VG_MOVE_TO_ABS : VG_LINE_TO_ABS);
      coords.push_back(static_cast<float>(poly[i].x));
      coords.push_back(static_cast<float>(poly[i].y));
    }
    segs.push_back(VG_CLOSE_PATH);
  }
  return vg_path(segs, coords);
}

void cairo_polygons(cairo_t* cr, const std::vector<std::vector<Pt>>& polys) {
  for (const auto& poly : polys) {
    for (size_t i = 0; i < poly.size(); ++i) {
      if (i == 0) {
        cairo_move_to(cr, static_cast<float>(poly[i].x), static_cast<float>(poly[i].y));
      } else {
        cairo_line_to(cr, static_cast<float>(poly[i].x), static_cast<float>(poly[i].y));
      }
    }
    cairo_close_path(cr);
  }
}

// The {n/k} star polygon: its centre winds k times.
std::vector<Pt> star(int n, int k, Pt c, double r, double turn = 0.1) {
  std::vector<Pt> p;
  for (int i = 0; i < n; ++i) {
    const double a = turn + 2 * kPi * k * i / n;
    p.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return p;
}

std::vector<Pt> rect(double x0, double y0, double x1, double y1, bool clockwise = false) {
  if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void fill_black(VGPath p) {
  test::vg_color_paint(0x000000FF, VG_FILL_PATH);
  vgDrawPath(p, VG_FILL_PATH);
}

}  // namespace

// Pixel (x, y) has its centre at (x + 1/2, y + 1/2) and y = 0 is the bottom
// row; the surface's memory holds its top row first, as the display shows it.
TEST(VgConformanceGeometry, PixelCentresAndTheYUpSurface) {
  with_engine(canvas(16), [](Engine& e) {
    test::vg_color_paint(0xFF0000FF, VG_FILL_PATH);
    // A quarter of each of four pixels: the square (0.5, 0.5) to (1.5, 1.5).
    vgDrawPath(vg_path({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH},
                       {0.5f, 0.5f, 1.5f, 1.5f, 0.5f}),
               VG_FILL_PATH);
    // Two whole pixels in row 3, columns 10 and 11.
    vgDrawPath(vg_path({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH},
                       {10, 3, 12, 4, 10}),
               VG_FILL_PATH);
    const Picture p = read_surface(16, 16);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_NEAR(test::alpha_of(p.at(x, y)), 64, 1) << x << "," << y;
    EXPECT_EQ(p.at(2, 0), 0u);
    EXPECT_EQ(p.at(0, 2), 0u);
    EXPECT_EQ(p.at(10, 3), 0xFFFF0000u);
    EXPECT_EQ(p.at(11, 3), 0xFFFF0000u);
    EXPECT_EQ(p.at(10, 2), 0u);
    EXPECT_EQ(p.at(10, 4), 0u);
    EXPECT_EQ(p.at(12, 3), 0u);
    EXPECT_EQ(e.surface->pixels[(15 - 3) * 16 + 10], 0xFFFF0000u) << "row 3 is the fourth from the bottom of memory";

    // Without anti-aliasing a pixel is painted when its centre lies inside
    // (a triangle with no centre within 10^-3 of an edge).
    vgSeti(VG_RENDERING_QUALITY, VG_RENDERING_QUALITY_NONANTIALIASED);
    const float c[4] = {0, 0, 0, 0};
    vgSetfv(VG_CLEAR_COLOR, 4, c);
    vgClear(0, 0, 16, 16);
    const std::vector<std::vector<Pt>> tri = {{{1.2, 0.7}, {15.3, 6.1}, {4.9, 14.6}}};
    fill_black(polygon_path(tri));
    const Picture q = read_surface(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const Pt centre{x + 0.5, y + 0.5};
        ASSERT_GT(edge_distance(tri, centre), 1e-3);
        EXPECT_EQ(q.at(x, y), winding(tri, centre) != 0 ? 0xFF000000u : 0u) << x << "," << y;
      }
  });
}

// Each shape under both rules: without anti-aliasing against the winding
// number at every pixel centre, anti-aliased (faster and better) against
// cairo.
TEST(VgConformanceGeometry, FillRulesFollowTheWindingCount) {
  struct Shape {
    const char* name;
    std::vector<std::vector<Pt>> polys;
    bool crossings = false;
  };
  const Shape shapes[] = {
      {"pentagram", {star(5, 2, {32, 32}, 29)}, true},
      {"star_11_4", {star(11, 4, {32, 32}, 30, 0.05)}, true},
      {"bow_tie", {{{4, 6}, {60, 58}, {60, 6}, {4, 58}}}},
      {"squares_same_way", {rect(6, 6, 40, 40), rect(22, 22, 58, 58)}},
      {"square_with_hole", {rect(6, 6, 58, 58), rect(20.5, 17.25, 43.75, 47, true)}},
      {"squares_equal_and_opposite", {rect(10, 10, 54, 54), rect(10, 10, 54, 54, true)}},
  };
  for (const Shape& s : shapes)
    for (VGFillRule rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
      const std::string name = std::string("fill_") + s.name + (rule == VG_EVEN_ODD ? "_even_odd" : "_non_zero");
      with_engine(canvas(64), [&](Engine&) {
        vgSeti(VG_FILL_RULE, rule);
        const VGPath path = polygon_path(s.polys);
        vgSeti(VG_RENDERING_QUALITY, VG_RENDERING_QUALITY_NONANTIALIASED);
        fill_black(path);
        const Picture centres = read_surface(64, 64);
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x) {
            const Pt c{x + 0.5, y + 0.5};
            if (edge_distance(s.polys, c) < kCentreSlack) continue;
            const int w = winding(s.polys, c);
            const bool in = rule == VG_EVEN_ODD ? (w & 1) != 0 : w != 0;
            ASSERT_EQ(centres.at(x, y), in ? 0xFF000000u : 0u) << name << " at " << x << "," << y << " winding " << w;
          }
        const Picture want = cairo_picture(64, 64, [&](cairo_t* cr) {
          cairo_set_fill_rule(cr, rule == VG_EVEN_ODD ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
          cairo_polygons(cr, s.polys);
          cairo_fill(cr);
        });
        for (VGRenderingQuality q : {VG_RENDERING_QUALITY_FASTER, VG_RENDERING_QUALITY_BETTER}) {
          test::vg_clear(64, 64, 0, 0, 0, 0);
          vgSeti(VG_RENDERING_QUALITY, q);
          fill_black(path);
          test::expect_alike(name + (q == VG_RENDERING_QUALITY_FASTER ? "_faster" : "_better"), read_surface(64, 64),
                             want, s.crossings && q == VG_RENDERING_QUALITY_FASTER ? kFasterCrossingTolerance : 24,
                             0.2);
        }
      });
    }
}

// Overlapping rectangles in one path, their edges inside pixels: each pixel
// is covered by the area of the union (non-zero) or of the symmetric
// difference (even-odd), worked out exactly. Where edges of both cross one
// pixel the winding there takes three values, which a pixel's mean winding
// cannot tell apart (it over-covers such pixels by up to about a third).
TEST(VgConformanceGeometry, OverlappingShapesCoverTheirUnionOnce) {
  struct Box {
    double x0, y0, x1, y1;
  };
  auto overlap = [](double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); };
  auto area = [&](const Box& b, int x, int y) { return overlap(b.x0, b.x1, x, x + 1) * overlap(b.y0, b.y1, y, y + 1); };
  const Box pairs[][2] = {
      {{2.3, 3.6, 20.45, 17.3}, {9.7, 8.15, 29.2, 28.6}},      // corners in each other
      {{4.4, 14.25, 27.6, 14.85}, {15.1, 2.2, 15.75, 29.9}},   // a thin cross
      {{3.5, 3.5, 28.5, 28.5}, {3.5, 3.5, 28.5, 28.5}},        // one on the other
      {{6.2, 5.1, 25.1, 25.3}, {6.2, 9.9, 18.35, 25.3}},       // sharing edges
  };
  for (const auto& pair : pairs)
    for (VGFillRule rule : {VG_NON_ZERO, VG_EVEN_ODD}) {
      with_engine(canvas(32), [&](Engine&) {
        vgSeti(VG_FILL_RULE, rule);
        std::vector<std::vector<Pt>> polys;
        for (const Box& b : pair) polys.push_back(rect(b.x0, b.y0, b.x1, b.y1));
        fill_black(polygon_path(polys));
        Picture want(32, 32);
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 32; ++x) {
            const Box both{std::max(pair[0].x0, pair[1].x0), std::max(pair[0].y0, pair[1].y0),
                           std::min(pair[0].x1, pair[1].x1), std::min(pair[0].y1, pair[1].y1)};
            const double a = area(pair[0], x, y), b = area(pair[1], x, y);
            const double ab = both.x0 < both.x1 && both.y0 < both.y1 ? area(both, x, y) : 0;
            const double c = rule == VG_NON_ZERO ? a + b - ab : a + b - 2 * ab;
            want.at(x, y) = static_cast<uint32_t>(std::lround(c * 255)) << 24;
          }
        test::expect_each(std::string("overlap_") + std::to_string(&pair - pairs) +
                              (rule == VG_NON_ZERO ? "_non_zero" : "_even_odd"),
                          read_surface(32, 32), want, 1);
      });
    }
}

// Triangles of a fan share their edges (each traversed both ways): drawn
// one by one at half alpha with additive blending, every pixel inside the fan
// receives exactly one half, in every quality (sections 2.4 and 6).
TEST(VgConformanceGeometry, AbuttingShapesLeaveNoSeamAndNoOverlap) {
  const Pt hub{31.3, 30.7};
  const std::vector<Pt> rim = star(7, 1, hub, 28, 0.3);
  for (VGRenderingQuality q :
       {VG_RENDERING_QUALITY_NONANTIALIASED, VG_RENDERING_QUALITY_FASTER, VG_RENDERING_QUALITY_BETTER}) {
    with_engine(canvas(64), [&](Engine&) {
      vgSeti(VG_RENDERING_QUALITY, q);
      vgSeti(VG_BLEND_MODE, VG_BLEND_ADDITIVE);
      test::vg_color_paint(0xFFFFFF80, VG_FILL_PATH);
      for (size_t i = 0; i < rim.size(); ++i) {
        const std::vector<std::vector<Pt>> tri = {{hub, rim[i], rim[(i + 1) % rim.size()]}};
        vgDrawPath(polygon_path(tri), VG_FILL_PATH);
      }
      const Picture p = read_surface(64, 64);
      const std::vector<std::vector<Pt>> outline = {rim};
      int checked = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const Pt c{x + 0.5, y + 0.5};
          if (winding(outline, c) == 0 || edge_distance(outline, c) < 1.5) continue;
          ++checked;
          ASSERT_NEAR(test::alpha_of(p.at(x, y)), 128, q == VG_RENDERING_QUALITY_NONANTIALIASED ? 0 : 2)
              << "quality " << std::hex << q << std::dec << " at " << x << "," << y;
        }
      EXPECT_GT(checked, 1500);
    });
  }
}

// Every segment type, absolute and relative, smooth curves after curves and
// after lines, and the four arc types, filled, against cairo given the same
// shapes with every control point and arc centre worked out by hand.
TEST(VgConformanceGeometry, SegmentsAndArcsMatchAnIndependentRenderer) {
  struct Case {
    const char* name;
    std::vector<VGubyte> segs;
    std::vector<float> coords;
    std::function<void(cairo_t*)> path;
  };
  // Quadratic (p0, c, p1) as cairo's cubic.
  auto quad = [](cairo_t* cr, double x0, double y0, double cx, double cy, double x1, double y1) {
    cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                   y1 + 2.0 / 3 * (cy - y1), x1, y1);
  };
  // Points of the ellipse centred at (48, 48), radii 36 and 16, turned 30 degrees.
  const double rot = 30 * kPi / 180;
  auto ellipse_at = [rot](double deg) {
    const double t = deg * kPi / 180, ex = 36 * std::cos(t), ey = 16 * std::sin(t);
    return Pt{48 + ex * std::cos(rot) - ey * std::sin(rot), 48 + ex * std::sin(rot) + ey * std::cos(rot)};
  };
  auto ellipse_arc = [rot](cairo_t* cr, double from, double to, bool ccw) {
    cairo_save(cr);
    cairo_translate(cr, 48, 48);
    cairo_rotate(cr, rot);
    cairo_scale(cr, 36, 16);
    if (ccw) {
      cairo_arc(cr, 0, 0, 1, from * kPi / 180, to * kPi / 180);
    } else {
      cairo_arc_negative(cr, 0, 0, 1, from * kPi / 180, to * kPi / 180);
    }
    cairo_restore(cr);
  };
  // The shapes drawn both with absolute and with relative segments.
  const std::function<void(cairo_t*)> quadratic_shape = [&](cairo_t* cr) {
    cairo_move_to(cr, 8, 8);
    quad(cr, 8, 8, 90, 10, 80, 60);
    quad(cr, 80, 60, 20, 90, 8, 40);
    cairo_close_path(cr);
  };
  const std::function<void(cairo_t*)> cubic_shape = [](cairo_t* cr) {
    cairo_move_to(cr, 10, 20);
    cairo_curve_to(cr, 40, -10, 120, 40, 70, 70);
    cairo_curve_to(cr, 40, 100, 0, 60, 30, 40);
    cairo_close_path(cr);
  };
  const std::function<void(cairo_t*)> smooth_quadratics_shape = [&](cairo_t* cr) {
    cairo_move_to(cr, 10, 40);
    quad(cr, 10, 40, 20, 70, 30, 40);
    quad(cr, 30, 40, 40, 10, 50, 40);
    quad(cr, 50, 40, 60, 70, 70, 40);
    cairo_line_to(cr, 70, 90);
    cairo_close_path(cr);
  };
  const std::function<void(cairo_t*)> smooth_cubics_shape = [](cairo_t* cr) {
    cairo_move_to(cr, 10, 40);
    cairo_curve_to(cr, 10, 70, 30, 70, 30, 40);
    cairo_curve_to(cr, 30, 10, 50, 10, 50, 40);
    cairo_curve_to(cr, 50, 70, 90, 70, 70, 40);
    cairo_line_to(cr, 90, 8);
    cairo_close_path(cr);
  };
  const Pt e20 = ellipse_at(20), e250 = ellipse_at(250), em60 = ellipse_at(-60);
  const float f20x = static_cast<float>(e20.x), f20y = static_cast<float>(e20.y);
  // The chord (28, 48) to (68, 48) with radius 25: centres (48, 33) and (48, 63).
  const double a_low = std::atan2(15, -20), a_high = std::atan2(15, 20);  // seen from (48, 33)
  const Case cases[] = {
      {"quadratic",
       {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_QUAD_TO_ABS, VG_CLOSE_PATH},
       {8, 8, 90, 10, 80, 60, 20, 90, 8, 40},
       quadratic_shape},
      {"quadratic_relative",
       {VG_MOVE_TO_ABS, VG_QUAD_TO_REL, VG_QUAD_TO_REL, VG_CLOSE_PATH},
       {8, 8, 82, 2, 72, 52, -60, 30, -72, -20},
       quadratic_shape},
      {"cubic",
       {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_CUBIC_TO_ABS, VG_CLOSE_PATH},
       {10, 20, 40, -10, 120, 40, 70, 70, 40, 100, 0, 60, 30, 40},
       cubic_shape},
      {"cubic_relative",
       {VG_MOVE_TO_REL, VG_CUBIC_TO_REL, VG_CUBIC_TO_REL, VG_CLOSE_PATH},
       {10, 20, 30, -30, 110, 20, 60, 50, -30, 30, -70, -10, -40, -30},
       cubic_shape},
      // T reflects the last control point: (40, 10), then (60, 70).
      {"smooth_quadratics",
       {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_SQUAD_TO_ABS, VG_SQUAD_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
       {10, 40, 20, 70, 30, 40, 50, 40, 70, 40, 70, 90},
       smooth_quadratics_shape},
      {"smooth_quadratics_relative",
       {VG_MOVE_TO_ABS, VG_QUAD_TO_REL, VG_SQUAD_TO_REL, VG_SQUAD_TO_REL, VG_VLINE_TO_REL, VG_CLOSE_PATH},
       {10, 40, 10, 30, 20, 0, 20, 0, 20, 0, 50},
       smooth_quadratics_shape},
      // S reflects the last second control point: (30, 10), then (50, 70).
      {"smooth_cubics",
       {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_SCUBIC_TO_ABS, VG_SCUBIC_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
       {10, 40, 10, 70, 30, 70, 30, 40, 50, 10, 50, 40, 90, 70, 70, 40, 90, 8},
       smooth_cubics_shape},
      {"smooth_cubics_relative",
       {VG_MOVE_TO_ABS, VG_CUBIC_TO_REL, VG_SCUBIC_TO_REL, VG_SCUBIC_TO_REL, VG_LINE_TO_REL, VG_CLOSE_PATH},
       {10, 40, 0, 30, 20, 30, 20, 0, 20, -30, 20, 0, 40, 30, 20, 0, 20, -32},
       smooth_cubics_shape},
      // After a line the reflected control point is the current point.
      {"smooth_after_lines",
       {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_SCUBIC_TO_ABS, VG_LINE_TO_ABS, VG_SQUAD_TO_ABS, VG_CLOSE_PATH},
       {10, 10, 40, 10, 90, 80, 40, 80, 20, 90, 5, 50},
       [](cairo_t* cr) {
         cairo_move_to(cr, 10, 10);
         cairo_line_to(cr, 40, 10);
         cairo_curve_to(cr, 40, 10, 90, 80, 40, 80);
         cairo_line_to(cr, 20, 90);
         cairo_line_to(cr, 5, 50);
         cairo_close_path(cr);
       }},
      // Relative coordinates after a close start from the subpath's start.
      {"lines_and_close",
       {VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_CLOSE_PATH,
        VG_MOVE_TO_REL, VG_LINE_TO_REL, VG_LINE_TO_REL, VG_CLOSE_PATH},
       {10, 10, 50, 45, -15, 10, 42, 38, 40, 0, -20, 30},
       [](cairo_t* cr) {
         cairo_move_to(cr, 10, 10);
         cairo_line_to(cr, 50, 10);
         cairo_line_to(cr, 50, 45);
         cairo_line_to(cr, 35, 45);
         cairo_line_to(cr, 35, 55);
         cairo_close_path(cr);
         cairo_move_to(cr, 52, 48);
         cairo_line_to(cr, 92, 48);
         cairo_line_to(cr, 72, 78);
         cairo_close_path(cr);
       }},
      {"arc_small_ccw",
       {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH},
       {28, 48, 25, 25, 0, 68, 48},
       [&](cairo_t* cr) {
         cairo_move_to(cr, 28, 48);
         cairo_arc(cr, 48, 63, 25, kPi + a_high, 2 * kPi - a_high);  // through (48, 38)
         cairo_close_path(cr);
       }},
      {"arc_small_cw",
       {VG_MOVE_TO_ABS, VG_SCWARC_TO_ABS, VG_CLOSE_PATH},
       {28, 48, 25, 25, 0, 68, 48},
       [&](cairo_t* cr) {
         cairo_move_to(cr, 28, 48);
         cairo_arc_negative(cr, 48, 33, 25, a_low, a_high);  // through (48, 58)
         cairo_close_path(cr);
       }},
      {"arc_large_ccw",
       {VG_MOVE_TO_ABS, VG_LCCWARC_TO_ABS, VG_CLOSE_PATH},
       {28, 48, 25, 25, 0, 68, 48},
       [&](cairo_t* cr) {
         cairo_move_to(cr, 28, 48);
         cairo_arc(cr, 48, 33, 25, a_low, a_high + 2 * kPi);  // through (48, 8)
         cairo_close_path(cr);
       }},
      {"arc_large_cw",
       {VG_MOVE_TO_ABS, VG_LCWARC_TO_REL, VG_CLOSE_PATH},
       {28, 48, 25, 25, 0, 40, 0},
       [&](cairo_t* cr) {
         cairo_move_to(cr, 28, 48);
         cairo_arc_negative(cr, 48, 63, 25, kPi + a_high, -a_high);  // through (48, 88)
         cairo_close_path(cr);
       }},
      {"arc_rotated_ellipse_large_ccw",
       {VG_MOVE_TO_ABS, VG_LCCWARC_TO_ABS, VG_CLOSE_PATH},
       {f20x, f20y, 36, 16, 30, static_cast<float>(e250.x), static_cast<float>(e250.y)},
       [&](cairo_t* cr) {
         cairo_move_to(cr, e20.x, e20.y);
         ellipse_arc(cr, 20, 250, true);
         cairo_close_path(cr);
       }},
      {"arc_rotated_ellipse_small_cw_relative",
       {VG_MOVE_TO_ABS, VG_SCWARC_TO_REL, VG_LINE_TO_ABS, VG_CLOSE_PATH},
       {f20x, f20y, 36, 16, 30, static_cast<float>(em60.x - e20.x), static_cast<float>(em60.y - e20.y), 48, 48},
       [&](cairo_t* cr) {
         cairo_move_to(cr, e20.x, e20.y);
         ellipse_arc(cr, 20, -60, false);
         cairo_line_to(cr, 48, 48);
         cairo_close_path(cr);
       }},
      // Negative radii count as their magnitudes and a rotation of 390 as 30.
      {"arc_negative_radii",
       {VG_MOVE_TO_ABS, VG_LCCWARC_TO_ABS, VG_CLOSE_PATH},
       {f20x, f20y, -36, -16, 390, static_cast<float>(e250.x), static_cast<float>(e250.y)},
       [&](cairo_t* cr) {
         cairo_move_to(cr, e20.x, e20.y);
         ellipse_arc(cr, 20, 250, true);
         cairo_close_path(cr);
       }},
      // Radii too small for the endpoints grow until they fit: a half circle
      // of radius 28 about (48, 48).
      {"arc_radii_scaled_up",
       {VG_MOVE_TO_ABS, VG_SCWARC_TO_ABS, VG_MOVE_TO_ABS, VG_LCCWARC_TO_ABS, VG_CLOSE_PATH},
       {20, 50, 10, 10, 0, 76, 50, 20, 46, 5, 5, 0, 76, 46},
       [](cairo_t* cr) {
         cairo_move_to(cr, 20, 50);
         cairo_arc_negative(cr, 48, 50, 28, kPi, 0);
         cairo_close_path(cr);
         cairo_move_to(cr, 20, 46);
         cairo_arc(cr, 48, 46, 28, kPi, 2 * kPi);
         cairo_close_path(cr);
       }},
  };
  for (const Case& c : cases) {
    with_engine(canvas(96), [&](Engine&) {
      fill_black(vg_path(c.segs, c.coords));
      ASSERT_EQ(vgGetError(), VG_NO_ERROR) << c.name;
      const Picture want = cairo_picture(96, 96, [&](cairo_t* cr) {
        c.path(cr);
        cairo_fill(cr);
      });
      test::expect_alike(std::string("segments_") + c.name, read_surface(96, 96), want,
                         24, 0.2);
    });
  }
}

}  // namespace ndk
