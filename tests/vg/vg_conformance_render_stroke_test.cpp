// Strokes drawn through vgDrawPath, written from OpenVG 1.1 sections 8.7.2 to
// 8.7.5 and cross-checked against cairo stroking the same paths: width, caps,
// joins and the miter limit, dashes with phase and reset, zero-length
// subpaths and dashes, strokes in user space under non-uniform transforms
// (an elliptical pen), and one layer of paint where a stroke overlaps itself.
#include <gtest/gtest.h>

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

constexpr int kSide = 96;
constexpr double kPi = 3.14159265358979323846;
constexpr int kCrossingTolerance = 32;

struct Style {
  float width = 10;
  VGCapStyle cap = VG_CAP_BUTT;
  VGJoinStyle join = VG_JOIN_MITER;
  float miter_limit = 4;
  std::vector<float> dashes;  // as given to OpenVG
  float phase = 0;
  bool reset = false;
};

void vg_style(const Style& s) {
  vgSetf(VG_STROKE_LINE_WIDTH, s.width);
  vgSeti(VG_STROKE_CAP_STYLE, s.cap);
  vgSeti(VG_STROKE_JOIN_STYLE, s.join);
  vgSetf(VG_STROKE_MITER_LIMIT, s.miter_limit);
  vgSetfv(VG_STROKE_DASH_PATTERN, static_cast<VGint>(s.dashes.size()), s.dashes.empty() ? nullptr : s.dashes.data());
  vgSetf(VG_STROKE_DASH_PHASE, s.phase);
  vgSeti(VG_STROKE_DASH_PHASE_RESET, s.reset ? VG_TRUE : VG_FALSE);
}

// cairo's pen of the same width, caps, joins and miter limit (dashes are set
// by each case, in cairo's terms).
void cairo_style(cairo_t* cr, const Style& s) {
  cairo_set_line_width(cr, s.width);
  cairo_set_line_cap(cr, s.cap == VG_CAP_BUTT    ? CAIRO_LINE_CAP_BUTT
                         : s.cap == VG_CAP_ROUND ? CAIRO_LINE_CAP_ROUND
                                                 : CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(cr, s.join == VG_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                          : s.join == VG_JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND
                                                    : CAIRO_LINE_JOIN_BEVEL);
  cairo_set_miter_limit(cr, std::max(1.0f, s.miter_limit));
}

void cairo_dash(cairo_t* cr, std::vector<double> dashes, double offset) {
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), offset);
}

// A polyline through the points (x, y, x, y, ...).
void cairo_polyline(cairo_t* cr, const std::vector<float>& xy) {
  cairo_move_to(cr, xy[0], xy[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, xy[i], xy[i + 1]);
}

std::vector<VGubyte> polyline_segments(size_t points) {
  std::vector<VGubyte> s(points, VG_LINE_TO_ABS);
  s[0] = VG_MOVE_TO_ABS;
  return s;
}

// Joins of about 42 and 58 degrees: miter ratios 2.77 and 2.07.
const std::vector<float> kZigzag = {12, 20, 36, 76, 52, 30, 84, 70};

struct Case {
  std::string name;
  std::vector<VGubyte> segs;
  std::vector<float> coords;
  Style style;
  std::function<void()> vg_matrix;             // the path-user-to-surface matrix, if not the identity
  std::function<void(cairo_t*)> cairo;         // path, dashes and the stroke itself
  VGuint color = 0x000000FF;
  // Parts of the outline overlap with their edges inside one pixel (joins
  // and caps over segments, the stroke over itself): there the exact area of
  // the inside and cairo's sampled coverage part a little further, so the
  // worst pixel is let go a little further.
  bool crossings = false;
};

void expect_stroke_alike(const Case& c) {
  with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
    vg_style(c.style);
    if (c.vg_matrix) {
      vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
      c.vg_matrix();
    }
    test::vg_color_paint(c.color, VG_STROKE_PATH);
    vgDrawPath(vg_path(c.segs, c.coords), VG_STROKE_PATH);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR) << c.name;
    const Picture want = cairo_picture(kSide, kSide, [&](cairo_t* cr) {
      cairo_set_source_rgba(cr, (c.color >> 24) / 255.0, (c.color >> 16 & 255) / 255.0, (c.color >> 8 & 255) / 255.0,
                            (c.color & 255) / 255.0);
      cairo_style(cr, c.style);
      c.cairo(cr);
    });
    test::expect_alike("stroke_" + c.name, read_surface(kSide, kSide), want, c.crossings ? kCrossingTolerance : 24,
                       0.2);
  });
}

}  // namespace

// Each cap with each join on a zigzag, and the miter limit on either side of
// the two joins' ratios (limits below 1 count as 1).
TEST(VgConformanceStroke, CapsJoinsAndTheMiterLimit) {
  const char* cap_names[] = {"butt", "round", "square"};
  const char* join_names[] = {"miter", "round", "bevel"};
  std::vector<Case> cases;
  for (int cap = 0; cap < 3; ++cap)
    for (int join = 0; join < 3; ++join) {
      Case c;
      c.name = std::string(cap_names[cap]) + "_" + join_names[join];
      c.segs = polyline_segments(4);
      c.coords = kZigzag;
      c.style.cap = static_cast<VGCapStyle>(VG_CAP_BUTT + cap);
      c.style.join = static_cast<VGJoinStyle>(VG_JOIN_MITER + join);
      c.cairo = [](cairo_t* cr) {
        cairo_polyline(cr, kZigzag);
        cairo_stroke(cr);
      };
      cases.push_back(c);
    }
  for (float limit : {2.5f, 2.0f, 0.5f}) {
    Case c;
    c.name = "miter_limit_" + std::to_string(static_cast<int>(limit * 10));
    c.segs = polyline_segments(4);
    c.coords = kZigzag;
    c.style.miter_limit = limit;
    c.cairo = [](cairo_t* cr) {
      cairo_polyline(cr, kZigzag);
      cairo_stroke(cr);
    };
    cases.push_back(c);
  }
  // A closed quadrilateral: a join at its start as well.
  Case closed;
  closed.name = "closed_miter";
  closed.segs = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH};
  closed.coords = {20, 20, 70, 28, 62, 78, 12, 70};
  closed.style.width = 8;
  closed.cairo = [](cairo_t* cr) {
    cairo_polyline(cr, {20, 20, 70, 28, 62, 78, 12, 70});
    cairo_close_path(cr);
    cairo_stroke(cr);
  };
  cases.push_back(closed);
  // Thin strokes on a star polygon with sharp turns.
  for (float width : {1.0f, 1.5f}) {
    Case thin;
    thin.name = "thin_star_" + std::to_string(static_cast<int>(width * 10));
    std::vector<float> pts;
    for (int i = 0; i < 7; ++i) {
      pts.push_back(static_cast<float>(48 + 40 * std::cos(0.3 + 2 * kPi * 3 * i / 7)));
      pts.push_back(static_cast<float>(48 + 40 * std::sin(0.3 + 2 * kPi * 3 * i / 7)));
    }
    thin.segs = polyline_segments(7);
    thin.segs.push_back(VG_CLOSE_PATH);
    thin.coords = pts;
    thin.style.width = width;
    thin.style.join = VG_JOIN_BEVEL;
    thin.crossings = true;
    thin.cairo = [pts](cairo_t* cr) {
      cairo_polyline(cr, pts);
      cairo_close_path(cr);
      cairo_stroke(cr);
    };
    cases.push_back(thin);
  }
  for (const Case& c : cases) expect_stroke_alike(c);
}

TEST(VgConformanceStroke, CurvesAndArcs) {
  std::vector<Case> cases;
  Case cubic;
  cubic.name = "cubic_round_caps";
  cubic.segs = {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS};
  cubic.coords = {10, 50, 30, 100, 60, 0, 86, 50};
  cubic.style = {7, VG_CAP_ROUND, VG_JOIN_ROUND};
  cubic.cairo = [](cairo_t* cr) {
    cairo_move_to(cr, 10, 50);
    cairo_curve_to(cr, 30, 100, 60, 0, 86, 50);
    cairo_stroke(cr);
  };
  cases.push_back(cubic);
  // A quadratic then a smooth one: the tangent is continuous, so the join
  // adds nothing.
  Case quads;
  quads.name = "smooth_quadratics_miter";
  quads.segs = {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_SQUAD_TO_ABS};
  quads.coords = {10, 30, 30, 90, 48, 48, 86, 60};
  quads.style = {6, VG_CAP_SQUARE, VG_JOIN_MITER};
  quads.cairo = [](cairo_t* cr) {
    cairo_move_to(cr, 10, 30);
    cairo_curve_to(cr, 10 + 2.0 / 3 * 20, 30 + 2.0 / 3 * 60, 48 + 2.0 / 3 * -18, 48 + 2.0 / 3 * 42, 48, 48);
    cairo_curve_to(cr, 48 + 2.0 / 3 * 18, 48 + 2.0 / 3 * -42, 86 + 2.0 / 3 * -20, 60 + 2.0 / 3 * -54, 86, 60);
    cairo_stroke(cr);
  };
  cases.push_back(quads);
  Case arc;
  arc.name = "large_arc_square_caps";
  arc.segs = {VG_MOVE_TO_ABS, VG_LCCWARC_TO_ABS};
  arc.coords = {28, 48, 25, 25, 0, 68, 48};
  arc.style = {6, VG_CAP_SQUARE, VG_JOIN_BEVEL};
  arc.cairo = [](cairo_t* cr) {
    const double a = std::atan2(15, 20);
    cairo_arc(cr, 48, 33, 25, kPi - a, a + 2 * kPi);
    cairo_stroke(cr);
  };
  cases.push_back(arc);
  // A wide stroke shows the ends' orientation: each cap and join faces the
  // curve's own tangent there (section 8.7.4).
  Case wide;
  wide.name = "wide_arc_butt_caps_then_miter";
  wide.segs = {VG_MOVE_TO_ABS, VG_SCWARC_TO_ABS, VG_LINE_TO_ABS};
  wide.coords = {18, 30, 30, 30, 0, 78, 30, 78, 8};
  wide.style = {22, VG_CAP_BUTT, VG_JOIN_MITER};
  wide.cairo = [](cairo_t* cr) {
    cairo_arc_negative(cr, 48, 30, 30, kPi, 0);
    cairo_line_to(cr, 78, 8);
    cairo_stroke(cr);
  };
  cases.push_back(wide);
  for (const Case& c : cases) expect_stroke_alike(c);
}

// Section 8.7.3's dashing: the phase (negative too), odd counts, negative
// lengths, dashes across a vertex, and the phase carried into the next
// subpath or reset.
TEST(VgConformanceStroke, DashesPhaseAndReset) {
  std::vector<Case> cases;
  auto zigzag_case = [&](const std::string& name, Style s, std::vector<double> cairo_dashes, double cairo_offset) {
    Case c;
    c.name = name;
    c.segs = polyline_segments(4);
    c.coords = kZigzag;
    c.style = s;
    c.cairo = [cairo_dashes, cairo_offset](cairo_t* cr) {
      cairo_dash(cr, cairo_dashes, cairo_offset);
      cairo_polyline(cr, kZigzag);
      cairo_stroke(cr);
    };
    cases.push_back(c);
  };
  zigzag_case("phase", {4, VG_CAP_BUTT, VG_JOIN_MITER, 4, {12, 6, 3, 6}, 5}, {12, 6, 3, 6}, 5);
  // -7 is 20 in a pattern of length 27.
  zigzag_case("negative_phase", {4, VG_CAP_ROUND, VG_JOIN_MITER, 4, {12, 6, 3, 6}, -7}, {12, 6, 3, 6}, 20);
  zigzag_case("odd_count", {4, VG_CAP_SQUARE, VG_JOIN_MITER, 4, {10, 5, 3}, 0}, {10, 5}, 0);
  cases.back().crossings = true;  // square caps over the joins
  zigzag_case("negative_length", {4, VG_CAP_BUTT, VG_JOIN_MITER, 4, {10, -4, 6, 4}, 0}, {10, 0, 6, 4}, 0);
  zigzag_case("across_vertices", {7, VG_CAP_BUTT, VG_JOIN_MITER, 4, {50, 9}, 20}, {50, 9}, 20);

  // Two subpaths of length 76: reset starts the second at the phase again;
  // otherwise it goes on from 3 + 76.
  const std::vector<float> two = {10, 20, 86, 20, 10, 60, 86, 60};
  for (bool reset : {true, false}) {
    Case c;
    c.name = reset ? "phase_reset" : "phase_carried";
    c.segs = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    c.coords = two;
    c.style = {6, VG_CAP_BUTT, VG_JOIN_MITER, 4, {10, 7}, 3, reset};
    c.cairo = [reset](cairo_t* cr) {
      cairo_dash(cr, {10, 7}, 3);
      cairo_move_to(cr, 10, 20);
      cairo_line_to(cr, 86, 20);
      cairo_stroke(cr);
      cairo_dash(cr, {10, 7}, reset ? 3 : 79);
      cairo_move_to(cr, 10, 60);
      cairo_line_to(cr, 86, 60);
      cairo_stroke(cr);
    };
    cases.push_back(c);
  }
  for (const Case& c : cases) expect_stroke_alike(c);
}

// A subpath that is a single point is a dot: a disc for round caps, a square
// facing (1, 0) in user space for square caps, nothing for butt caps; dashes
// of length 0 are dots facing their segment.
TEST(VgConformanceStroke, ZeroLengthSubpathsAndDashes) {
  std::vector<Case> cases;
  Case dots;
  dots.name = "single_points";
  dots.segs = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH,
               VG_MOVE_TO_ABS, VG_QUAD_TO_ABS};
  dots.coords = {20, 20, 20, 20, 50, 50, 50, 50, 50, 50, 80, 20, 80, 20, 80, 20};
  dots.style = {12, VG_CAP_ROUND};
  dots.cairo = [](cairo_t* cr) {
    cairo_arc(cr, 20, 20, 6, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_arc(cr, 50, 50, 6, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_arc(cr, 80, 20, 6, 0, 2 * kPi);
    cairo_fill(cr);
  };
  cases.push_back(dots);
  Case squares = dots;
  squares.name = "single_points_square_caps_turned";
  squares.style.cap = VG_CAP_SQUARE;
  squares.vg_matrix = [] {
    vgTranslate(48, 0);
    vgRotate(30);
    vgTranslate(-48, 0);
  };
  squares.cairo = [](cairo_t* cr) {
    cairo_translate(cr, 48, 0);
    cairo_rotate(cr, 30 * kPi / 180);
    cairo_translate(cr, -48, 0);
    for (double c : {20.0, 50.0}) cairo_rectangle(cr, c - 6, c - 6, 12, 12);
    cairo_rectangle(cr, 74, 14, 12, 12);
    cairo_fill(cr);
  };
  cases.push_back(squares);
  Case butt = dots;
  butt.name = "single_points_butt_caps";
  butt.style.cap = VG_CAP_BUTT;
  butt.cairo = [](cairo_t*) {};
  cases.push_back(butt);
  Case zero_dashes;
  zero_dashes.name = "zero_length_dashes_round";
  zero_dashes.segs = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
  zero_dashes.coords = {10, 48, 86, 48};
  zero_dashes.style = {5, VG_CAP_ROUND, VG_JOIN_MITER, 4, {0, 9}};
  zero_dashes.cairo = [](cairo_t* cr) {
    for (int k = 0; k * 9 <= 76; ++k) {
      cairo_arc(cr, 10 + 9 * k, 48, 2.5, 0, 2 * kPi);
      cairo_fill(cr);
    }
  };
  cases.push_back(zero_dashes);
  Case square_dashes;
  square_dashes.name = "zero_length_dashes_square_diagonal";
  square_dashes.segs = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
  square_dashes.coords = {10, 10, 80, 80};
  square_dashes.style = {6, VG_CAP_SQUARE, VG_JOIN_MITER, 4, {0, 12}};
  square_dashes.cairo = [](cairo_t* cr) {
    const double step = 12 / std::sqrt(2.0);
    for (int k = 0; k * 12 <= 99; ++k) {
      cairo_save(cr);
      cairo_translate(cr, 10 + step * k, 10 + step * k);
      cairo_rotate(cr, kPi / 4);
      cairo_rectangle(cr, -3, -3, 6, 6);
      cairo_restore(cr);
      cairo_fill(cr);
    }
  };
  cases.push_back(square_dashes);
  for (const Case& c : cases) expect_stroke_alike(c);
}

// The stroke is made in user space and then transformed: a non-uniform scale
// gives an elliptical pen, a shear a slanted one (section 8.7.2).
TEST(VgConformanceStroke, TransformedStrokesUseAUserSpacePen) {
  std::vector<Case> cases;
  // A circle of radius 12 about (0, 0) from two arcs, with a spur.
  const std::vector<VGubyte> segs = {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS, VG_LINE_TO_ABS};
  const std::vector<float> coords = {12, 0, 12, 12, 0, -12, 0, 12, 12, 0, 12, 0, 4, 10};
  auto cairo_shape = [](cairo_t* cr) {
    cairo_arc(cr, 0, 0, 12, 0, 2 * kPi);
    cairo_line_to(cr, 4, 10);
    cairo_stroke(cr);
  };
  Case scaled;
  scaled.name = "scale_3_by_1";
  scaled.segs = segs;
  scaled.coords = coords;
  scaled.style = {4, VG_CAP_BUTT, VG_JOIN_MITER};
  scaled.crossings = true;
  scaled.vg_matrix = [] {
    vgTranslate(48, 48);
    vgScale(3, 1.2f);
    vgRotate(20);
  };
  scaled.cairo = [cairo_shape](cairo_t* cr) {
    cairo_translate(cr, 48, 48);
    cairo_scale(cr, 3, 1.2);
    cairo_rotate(cr, 20 * kPi / 180);
    cairo_shape(cr);
  };
  cases.push_back(scaled);
  Case sheared = scaled;
  sheared.name = "shear";
  sheared.style = {3, VG_CAP_ROUND, VG_JOIN_ROUND};
  sheared.vg_matrix = [] {
    vgTranslate(48, 48);
    vgShear(1.2f, 0);
    vgScale(1.5f, 2.5f);
  };
  sheared.cairo = [cairo_shape](cairo_t* cr) {
    cairo_translate(cr, 48, 48);
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, 1.2, 1, 0, 0);
    cairo_transform(cr, &shear);
    cairo_scale(cr, 1.5, 2.5);
    cairo_shape(cr);
  };
  cases.push_back(sheared);
  for (const Case& c : cases) expect_stroke_alike(c);
}

// A translucent stroke crossing itself and folding back on itself lays one
// layer of paint (figure 12).
TEST(VgConformanceStroke, OneLayerOfPaintWhereTheStrokeOverlapsItself) {
  Case c;
  c.name = "figure_eight_translucent";
  c.segs = {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_CUBIC_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS};
  c.coords = {48, 48, 90, 90, 90, 6, 48, 48, 6, 90, 6, 6, 48, 48, 30, 60, 34, 40};
  c.style = {9, VG_CAP_ROUND, VG_JOIN_ROUND};
  c.color = 0x2040A080;
  c.crossings = true;
  c.cairo = [](cairo_t* cr) {
    cairo_move_to(cr, 48, 48);
    cairo_curve_to(cr, 90, 90, 90, 6, 48, 48);
    cairo_curve_to(cr, 6, 90, 6, 6, 48, 48);
    cairo_line_to(cr, 30, 60);
    cairo_line_to(cr, 34, 40);
    cairo_stroke(cr);
  };
  expect_stroke_alike(c);
}

}  // namespace ndk
