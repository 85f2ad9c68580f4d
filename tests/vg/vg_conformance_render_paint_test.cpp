// Paint drawn through vgDrawPath, at every pixel centre, against OpenVG 1.1
// chapter 9 worked out in the test in double precision: colour paint,
// linear and radial gradients (section 9.3, the focal point inside and
// outside the circle), the spread modes and the colour ramp's rules, the
// paint-to-user matrices, pattern paint with its tiling modes (9.4) at both
// image qualities, the colour transform (13.1), on sRGB and linear surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vg_render_conformance.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::Picture;
using test::read_surface;
using test::vg_path;
using test::with_engine;

namespace {

constexpr int kSide = 48;

struct Rgba {
  double c[4];  // R G B A, not premultiplied
};

// 3 x 3 matrices in OpenVG's column-vector convention, as vgLoadMatrix reads
// them: { sx, shy, w0, shx, sy, w1, tx, ty, w2 }.
struct Mat {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static Mat of(const std::vector<float>& v) {
    Mat a;
    for (int i = 0; i < 9; ++i) a.m[i] = v[i];
    return a;
  }
  // The inverse of an affine matrix applied to (x, y).
  void unapply(double x, double y, double& u, double& v) const {
    const double sx = m[0], shy = m[1], shx = m[3], sy = m[4], tx = m[6], ty = m[7];
    const double det = sx * sy - shx * shy;
    x -= tx, y -= ty;
    u = (sy * x - shx * y) / det;
    v = (-shy * x + sx * y) / det;
  }
};

const std::vector<float> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// ---- section 9.3.3: the colour ramp -------------------------------------------

struct Stop {
  double x;
  Rgba c;
};

std::vector<Stop> ramp_of(const std::vector<float>& raw) {
  std::vector<Stop> s;
  bool ordered = true;
  for (size_t k = 0; k + 5 <= raw.size(); k += 5) {
    if (raw[k] < 0 || raw[k] > 1) continue;
    if (!s.empty() && raw[k] < s.back().x) ordered = false;
    Rgba c{};
    for (int q = 0; q < 4; ++q) c.c[q] = std::clamp<double>(raw[k + 1 + q], 0, 1);
    s.push_back({raw[k], c});
  }
  if (!ordered || s.empty()) return {{0, {{0, 0, 0, 1}}}, {1, {{1, 1, 1, 1}}}};
  if (s.front().x > 0) s.insert(s.begin(), {0, s.front().c});
  if (s.back().x < 1) s.push_back({1, s.back().c});
  return s;
}

double spread(VGColorRampSpreadMode mode, double g) {
  if (mode == VG_COLOR_RAMP_SPREAD_PAD) return g;
  const double f = std::floor(g), r = g - f;
  if (mode == VG_COLOR_RAMP_SPREAD_REPEAT) return r;
  return (static_cast<int64_t>(f) & 1) == 0 ? r : 1 - r;
}

// The formal definition: the smallest i with x[i + 1] > v, then the stop or
// the interpolation (premultiplied or not); pad below 0 and from 1 on.
Rgba ramp_at(const std::vector<Stop>& s, bool premultiplied, double v) {
  auto pre = [&](const Rgba& c) {
    Rgba p = c;
    if (premultiplied)
      for (int q = 0; q < 3; ++q) p.c[q] *= c.c[3];
    return p;
  };
  Rgba out{};
  if (v < 0) {
    out = pre(s.front().c);
  } else if (v >= 1) {
    out = pre(s.back().c);
  } else {
    size_t i = 0;
    while (!(s[i + 1].x > v)) ++i;
    if (s[i].x == v) {
      out = pre(s[i].c);
    } else {
      const Rgba a = pre(s[i].c), b = pre(s[i + 1].c);
      const double f = (v - s[i].x) / (s[i + 1].x - s[i].x);
      for (int q = 0; q < 4; ++q) out.c[q] = a.c[q] + (b.c[q] - a.c[q]) * f;
    }
  }
  if (premultiplied)
    for (int q = 0; q < 3; ++q) out.c[q] = out.c[3] > 0 ? out.c[q] / out.c[3] : 0;
  return out;
}

// ---- section 13.1 and the surface ---------------------------------------------

struct Transform {
  bool on = false;
  double scale[4] = {1, 1, 1, 1}, bias[4] = {0, 0, 0, 0};
};

// A non-premultiplied sRGBA colour as the surface's premultiplied word
// (linear values for a linear surface).
uint32_t surface_word(Rgba c, const Transform& t, bool linear) {
  if (t.on)
    for (int q = 0; q < 4; ++q) c.c[q] = std::clamp(c.c[q] * t.scale[q] + t.bias[q], 0.0, 1.0);
  if (linear)
    for (int q = 0; q < 3; ++q) c.c[q] = test::gamma_inverse(c.c[q]);
  return test::premultiplied(c.c[0], c.c[1], c.c[2], c.c[3]);
}

int word_distance(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(test::channel(a, s) - test::channel(b, s)));
  return m;
}

// ---- a whole-surface draw and its model ---------------------------------------

struct Scene {
  bool linear = false;
  Transform transform;
  std::vector<float> transform_values;  // as given to VG_COLOR_TRANSFORM_VALUES (else the model's)
  std::vector<float> path_matrix = kIdentity;
  std::vector<float> paint_matrix = kIdentity;  // of the mode drawn
  VGPaintMode mode = VG_FILL_PATH;
};

// Paint space at pixel (x, y)'s centre.
void paint_point(const Scene& s, int x, int y, double& u, double& v) {
  double ux, uy;
  Mat::of(s.path_matrix).unapply(x + 0.5, y + 0.5, ux, uy);
  Mat::of(s.paint_matrix).unapply(ux, uy, u, v);
}

// Draws the whole surface with the paint through the scene's matrices: filled
// as a rectangle, or stroked along a line as wide as the surface.
Picture draw_scene(const Scene& s, VGPaint paint) {
  vgSetPaint(paint, s.mode);
  vgSeti(VG_COLOR_TRANSFORM, s.transform.on ? VG_TRUE : VG_FALSE);
  std::vector<float> values = s.transform_values;
  if (values.empty()) {
    for (int q = 0; q < 4; ++q) values.push_back(static_cast<float>(s.transform.scale[q]));
    for (int q = 0; q < 4; ++q) values.push_back(static_cast<float>(s.transform.bias[q]));
  }
  vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, values.data());
  // The paint matrix of the other mode must not matter.
  const std::vector<float> decoy = {0.1f, 3, 0, -2, 0.2f, 0, 40, -7, 1};
  test::vg_load(s.mode == VG_FILL_PATH ? VG_MATRIX_STROKE_PAINT_TO_USER : VG_MATRIX_FILL_PAINT_TO_USER, decoy);
  test::vg_load(s.mode == VG_FILL_PATH ? VG_MATRIX_FILL_PAINT_TO_USER : VG_MATRIX_STROKE_PAINT_TO_USER, s.paint_matrix);
  test::vg_load(VG_MATRIX_PATH_USER_TO_SURFACE, kIdentity);
  // The outline covers the whole surface in user space whatever the matrix.
  const float big = 4000;
  VGPath cover;
  if (s.mode == VG_FILL_PATH) {
    cover = vg_path({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
                    {-big, -big, big, -big, big, big, -big, big});
  } else {
    vgSetf(VG_STROKE_LINE_WIDTH, 2 * big);
    cover = vg_path({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {-big, 0, big, 0});
  }
  test::vg_load(VG_MATRIX_PATH_USER_TO_SURFACE, s.path_matrix);
  vgDrawPath(cover, s.mode);
  EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  return read_surface(kSide, kSide, s.linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE);
}

// The expected picture: model(u, v) gives every acceptable colour at paint
// point (u, v) (the first the most likely); each pixel must lie within 2 of
// the first, or of the band the others span.
void expect_paint(const std::string& name, const Picture& got, const Scene& s,
                  const std::function<std::vector<Rgba>(double, double)>& model) {
  Picture want(kSide, kSide);
  std::vector<int> tolerance(want.px.size());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      double u, v;
      paint_point(s, x, y, u, v);
      const std::vector<Rgba> options = model(u, v);
      const uint32_t first = surface_word(options[0], s.transform, s.linear);
      int spread_of = 0;
      for (const Rgba& o : options) spread_of = std::max(spread_of, word_distance(first, surface_word(o, s.transform, s.linear)));
      want.at(x, y) = first;
      tolerance[static_cast<size_t>(y) * kSide + x] = 2 + spread_of;
    }
  test::expect_each(name, got, want, tolerance);
}

// The ramp's colour at gradient value g, with its neighbours a table step
// either side (where the ramp jumps, any colour between is fair).
std::vector<Rgba> ramp_options(const std::vector<Stop>& stops, bool pre, VGColorRampSpreadMode mode, double g) {
  const double step = 1.5 / 1023;
  return {ramp_at(stops, pre, spread(mode, g)), ramp_at(stops, pre, spread(mode, g - step)),
          ramp_at(stops, pre, spread(mode, g + step))};
}

VGPaint gradient(VGPaintType type, const std::vector<float>& params, const std::vector<float>& stops,
                 VGColorRampSpreadMode mode, bool premultiplied = true) {
  const VGPaint p = vgCreatePaint();
  vgSetParameteri(p, VG_PAINT_TYPE, type);
  vgSetParameterfv(p, type == VG_PAINT_TYPE_LINEAR_GRADIENT ? VG_PAINT_LINEAR_GRADIENT : VG_PAINT_RADIAL_GRADIENT,
                   static_cast<VGint>(params.size()), params.data());
  vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(stops.size()), stops.data());
  vgSetParameteri(p, VG_PAINT_COLOR_RAMP_SPREAD_MODE, mode);
  vgSetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, premultiplied ? VG_TRUE : VG_FALSE);
  return p;
}

double linear_g(const std::vector<float>& p, double x, double y) {
  const double dx = p[2] - p[0], dy = p[3] - p[1], d2 = dx * dx + dy * dy;
  if (d2 == 0) return 1;
  return (dx * (x - p[0]) + dy * (y - p[1])) / d2;
}

// 1 / t where (fx, fy) + t (x - fx, y - fy) meets the circle; the focal point
// at `focal` times the radius from the centre when it lies outside (the
// standard moves it onto the circle, or inward to at least 0.99 r).
double radial_g(const std::vector<float>& p, double x, double y, double focal) {
  const double cx = p[0], cy = p[1], r = p[4];
  if (r <= 0) return 1;
  double fx = p[2] - cx, fy = p[3] - cy;
  const double len = std::hypot(fx, fy);
  if (len > focal * r) fx *= focal * r / len, fy *= focal * r / len;
  const double dx = x - cx - fx, dy = y - cy - fy;
  const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), c = fx * fx + fy * fy - r * r;
  if (a == 0) return 0;
  return 2 * a / (-b + std::sqrt(b * b - 4 * a * c));
}

// The standard's gradient example ramp: white, red, green, blue.
const std::vector<float> kFourStops = {0, 1, 1, 1, 1, 0.33f, 1, 0, 0, 1, 0.66f, 0, 1, 0, 1, 1, 0, 0, 1, 1};
const std::vector<float> kTranslucent = {0, 1, 0, 0, 0.2f, 0.5f, 1, 1, 0, 1, 1, 0, 0.3f, 1, 0.6f};

}  // namespace

TEST(VgConformancePaint, ColourPaintOnBothSurfaces) {
  for (bool linear : {false, true}) {
    with_engine(EngineSetup{kSide, kSide, linear, false}, [&](Engine&) {
      Scene s;
      s.linear = linear;
      // No paint set: opaque black.
      vgDrawPath(vg_path({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {-10, -10, 200, -10, -10, 200}),
                 VG_FILL_PATH);
      expect_paint(linear ? "colour_default_linear" : "colour_default", read_surface(kSide, kSide, linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE), s,
                   [](double, double) { return std::vector<Rgba>{{{0, 0, 0, 1}}}; });
      const VGPaint p = vgCreatePaint();
      const float colour[4] = {1.4f, 0.25f, -0.3f, 0.6f};  // clamped to (1, 0.25, 0, 0.6)
      vgSetParameterfv(p, VG_PAINT_COLOR, 4, colour);
      test::vg_clear(kSide, kSide, 0, 0, 0, 0);
      expect_paint(linear ? "colour_linear" : "colour", draw_scene(s, p), s,
                   [](double, double) { return std::vector<Rgba>{{{1, 0.25, 0, 0.6}}}; });
      Scene stroked = s;
      stroked.mode = VG_STROKE_PATH;
      test::vg_clear(kSide, kSide, 0, 0, 0, 0);
      vgSetColor(p, 0x3366CCFF);
      expect_paint(linear ? "colour_stroke_linear" : "colour_stroke", draw_scene(stroked, p), stroked,
                   [](double, double) { return std::vector<Rgba>{{{0.2, 0.4, 0.8, 1}}}; });
    });
  }
}

TEST(VgConformancePaint, LinearGradientsAtPixelCentres) {
  struct Case {
    const char* name;
    std::vector<float> points;
    std::vector<float> stops;
    VGColorRampSpreadMode mode;
    bool premultiplied;
    Scene scene;
  };
  Scene plain;
  Scene turned;
  turned.path_matrix = {0.75f, 0, 0, 0, 0.75f, 0, 5, 3, 1};
  turned.paint_matrix = {1.732f, 1, 0, -0.25f, 0.433f, 0, 10, -4, 1};  // rotate 30, scale (2, 0.5), move
  Scene stroke = turned;
  stroke.mode = VG_STROKE_PATH;
  Scene linear;
  linear.linear = true;
  const Case cases[] = {
      {"pad", {8, 8, 40, 30}, {0, 1, 0, 0, 1, 1, 0, 0, 1, 1}, VG_COLOR_RAMP_SPREAD_PAD, true, plain},
      {"repeat", {10, 10, 20, 15}, kFourStops, VG_COLOR_RAMP_SPREAD_REPEAT, true, plain},
      {"reflect", {10, 30, 22, 14}, kFourStops, VG_COLOR_RAMP_SPREAD_REFLECT, true, plain},
      {"not_premultiplied", {4, 4, 44, 44}, kTranslucent, VG_COLOR_RAMP_SPREAD_REFLECT, false, plain},
      {"premultiplied", {4, 4, 44, 44}, kTranslucent, VG_COLOR_RAMP_SPREAD_REFLECT, true, plain},
      {"coincident_points_pad", {20, 20, 20, 20}, kFourStops, VG_COLOR_RAMP_SPREAD_PAD, true, plain},
      {"coincident_points_repeat", {20, 20, 20, 20}, kFourStops, VG_COLOR_RAMP_SPREAD_REPEAT, true, plain},
      {"paint_and_path_matrices", {0, 0, 12, 6}, kFourStops, VG_COLOR_RAMP_SPREAD_REFLECT, true, turned},
      {"stroke_paint_matrix", {0, 0, 12, 6}, kFourStops, VG_COLOR_RAMP_SPREAD_REPEAT, true, stroke},
      {"linear_surface", {8, 40, 40, 8}, kFourStops, VG_COLOR_RAMP_SPREAD_PAD, true, linear},
  };
  for (const Case& c : cases) {
    with_engine(EngineSetup{kSide, kSide, c.scene.linear, false}, [&](Engine&) {
      const VGPaint p = gradient(VG_PAINT_TYPE_LINEAR_GRADIENT, c.points, c.stops, c.mode, c.premultiplied);
      const std::vector<Stop> stops = ramp_of(c.stops);
      expect_paint(std::string("linear_") + c.name, draw_scene(c.scene, p), c.scene, [&](double u, double v) {
        return ramp_options(stops, c.premultiplied, c.mode, linear_g(c.points, u, v));
      });
    });
  }
}

TEST(VgConformancePaint, RadialGradientsAtPixelCentres) {
  struct Case {
    const char* name;
    std::vector<float> circle;  // cx, cy, fx, fy, r
    VGColorRampSpreadMode mode;
    Scene scene;
  };
  Scene plain;
  Scene ellipse;
  ellipse.paint_matrix = {1.41f, 0.51f, 0, -0.24f, 0.66f, 0, 4, 2, 1};  // rotate 20, scale (1.5, 0.7), move
  const Case cases[] = {
      {"centred", {24, 24, 24, 24, 20}, VG_COLOR_RAMP_SPREAD_PAD, plain},
      {"focus_inside", {24, 24, 32, 28, 20}, VG_COLOR_RAMP_SPREAD_PAD, plain},
      {"focus_inside_repeat", {20, 26, 14, 22, 9}, VG_COLOR_RAMP_SPREAD_REPEAT, plain},
      {"focus_inside_reflect", {20, 26, 25, 20, 9}, VG_COLOR_RAMP_SPREAD_REFLECT, plain},
      {"focus_outside", {24, 24, 70, 24, 16}, VG_COLOR_RAMP_SPREAD_PAD, plain},
      {"focus_outside_reflect", {24, 24, 20, -30, 10}, VG_COLOR_RAMP_SPREAD_REFLECT, plain},
      {"zero_radius", {24, 24, 30, 30, 0}, VG_COLOR_RAMP_SPREAD_REFLECT, plain},
      {"paint_matrix", {14, 20, 18, 22, 12}, VG_COLOR_RAMP_SPREAD_REPEAT, ellipse},
  };
  for (const Case& c : cases) {
    with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
      const VGPaint p = gradient(VG_PAINT_TYPE_RADIAL_GRADIENT, c.circle, kFourStops, c.mode);
      const std::vector<Stop> stops = ramp_of(kFourStops);
      expect_paint(std::string("radial_") + c.name, draw_scene(c.scene, p), c.scene, [&](double u, double v) {
        std::vector<Rgba> o = ramp_options(stops, true, c.mode, radial_g(c.circle, u, v, 1 - 1e-6));
        for (double focal : {0.99, 0.995, 0.999}) {
          const std::vector<Rgba> more = ramp_options(stops, true, c.mode, radial_g(c.circle, u, v, focal));
          o.insert(o.end(), more.begin(), more.end());
        }
        return o;
      });
    });
  }
}

// Section 9.3.3, each rule on a ramp laid across the surface.
TEST(VgConformancePaint, ColourRampRules) {
  struct Case {
    const char* name;
    std::vector<float> stops;
    bool premultiplied;
  };
  const Case cases[] = {
      {"none", {}, true},
      {"out_of_order", {0.2f, 1, 0, 0, 1, 0.6f, 0, 1, 0, 1, 0.4f, 0, 0, 1, 1}, true},
      {"out_of_range_ignored", {-0.5f, 1, 0, 0, 1, 0.25f, 0, 1, 0, 1, 0.75f, 0, 0, 1, 1, 1.5f, 1, 1, 1, 1}, true},
      {"duplicates", {0, 1, 0, 0, 1, 0.5f, 0, 1, 0, 1, 0.5f, 1, 1, 1, 1, 0.5f, 0, 0, 1, 1, 1, 0, 0, 0, 1}, true},
      {"no_stops_at_0_and_1", {0.3f, 1, 0, 0, 1, 0.6f, 0, 0, 1, 0.5f}, true},
      {"single_stop", {0.5f, 0.2f, 0.7f, 0.1f, 0.8f}, true},
      {"colours_clamped", {0, 1.5f, -0.5f, 0.5f, 2, 1, -1, 3, 0.25f, 0.5f}, true},
      {"transparent_to_opaque_premultiplied", {0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, true},
      {"transparent_to_opaque_not_premultiplied", {0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, false},
  };
  for (const Case& c : cases) {
    with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
      const std::vector<float> points = {2, 0, 46, 0};
      const VGPaint p = gradient(VG_PAINT_TYPE_LINEAR_GRADIENT, points, c.stops, VG_COLOR_RAMP_SPREAD_PAD, c.premultiplied);
      const std::vector<Stop> stops = ramp_of(c.stops);
      Scene s;
      expect_paint(std::string("ramp_") + c.name, draw_scene(s, p), s, [&](double u, double v) {
        return ramp_options(stops, c.premultiplied, VG_COLOR_RAMP_SPREAD_PAD, linear_g(points, u, v));
      });
    });
  }
}

namespace {

// A 5 x 3 pattern of distinct colours, some translucent (non-premultiplied
// sRGBA, bottom row first).
const std::vector<uint32_t> kPattern = {
    0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF0080, 0x00FFFF40,  //
    0xFF00FFFF, 0x808080FF, 0x20406080, 0xFFFFFFFF, 0x000000FF,  //
    0xC0A000FF, 0x00000000, 0x6030F0C0, 0x10E0E0FF, 0xF08000FF,  //
};

Rgba texel(int i, int j) {
  const uint32_t p = kPattern[static_cast<size_t>(j) * 5 + i];
  return {{(p >> 24) / 255.0, (p >> 16 & 255) / 255.0, (p >> 8 & 255) / 255.0, (p & 255) / 255.0}};
}

// Section 9.4.1: the texel standing for (i, j), or none for the fill colour.
bool tiled(VGTilingMode mode, int& i, int& j) {
  auto one = [mode](int& k, int n) {
    if (k >= 0 && k < n) return true;
    const int m = ((k % n) + n) % n;
    switch (mode) {
      case VG_TILE_FILL: return false;
      case VG_TILE_PAD: k = std::clamp(k, 0, n - 1); return true;
      case VG_TILE_REPEAT: k = m; return true;
      default: {
        const int period = static_cast<int>(std::floor(static_cast<double>(k) / n));
        k = (period & 1) == 0 ? m : n - 1 - m;
        return true;
      }
    }
  };
  const bool in_i = one(i, 5), in_j = one(j, 3);
  return in_i && in_j;
}

}  // namespace

// Nearest (point sampling) and bilinear interpolation in premultiplied form
// (section 9.4), each tiling mode, under a paint matrix that puts pixel
// centres at fractions of texels.
TEST(VgConformancePaint, PatternTilingAndQuality) {
  const Rgba fill_colour{{0.1, 0.9, 0.3, 0.5}};
  for (VGTilingMode mode : {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT})
    for (bool bilinear : {false, true}) {
      with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
        const VGImage image = vgCreateImage(VG_sRGBA_8888, 5, 3, VG_IMAGE_QUALITY_NONANTIALIASED | VG_IMAGE_QUALITY_BETTER);
        vgImageSubData(image, kPattern.data(), 5 * 4, VG_sRGBA_8888, 0, 0, 5, 3);
        const VGPaint p = vgCreatePaint();
        vgSetParameteri(p, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
        vgSetParameteri(p, VG_PAINT_PATTERN_TILING_MODE, mode);
        vgPaintPattern(p, image);
        const float fill[4] = {0.1f, 0.9f, 0.3f, 0.5f};
        vgSetfv(VG_TILE_FILL_COLOR, 4, fill);
        vgSeti(VG_IMAGE_QUALITY, bilinear ? VG_IMAGE_QUALITY_BETTER : VG_IMAGE_QUALITY_NONANTIALIASED);
        Scene s;
        s.paint_matrix = {3.3f, 0.4f, 0, -0.5f, 2.9f, 0, 13.4f, 17.3f, 1};
        const Picture got = draw_scene(s, p);
        // Premultiplied texels, or the fill colour.
        auto fetch = [&](int i, int j) {
          Rgba c = tiled(mode, i, j) ? texel(i, j) : fill_colour;
          for (int q = 0; q < 3; ++q) c.c[q] *= c.c[3];
          return c;
        };
        const std::string name = std::string("pattern_") + (bilinear ? "bilinear_" : "nearest_") +
                                 std::to_string(mode - VG_TILE_FILL);
        expect_paint(name, got, s, [&](double u, double v) -> std::vector<Rgba> {
          Rgba out{};
          if (!bilinear) {
            // Too near a texel edge, either neighbour is fair.
            std::vector<Rgba> o;
            for (double du : {0.0, -0.01, 0.01})
              for (double dv : {0.0, -0.01, 0.01}) {
                Rgba c = fetch(static_cast<int>(std::floor(u + du)), static_cast<int>(std::floor(v + dv)));
                for (int q = 0; q < 3; ++q) c.c[q] = c.c[3] > 0 ? c.c[q] / c.c[3] : 0;
                o.push_back(c);
              }
            return o;
          }
          const double uc = u - 0.5, vc = v - 0.5;
          const int i = static_cast<int>(std::floor(uc)), j = static_cast<int>(std::floor(vc));
          const double fx = uc - i, fy = vc - j;
          const Rgba c00 = fetch(i, j), c10 = fetch(i + 1, j), c01 = fetch(i, j + 1), c11 = fetch(i + 1, j + 1);
          for (int q = 0; q < 4; ++q)
            out.c[q] = (c00.c[q] * (1 - fx) + c10.c[q] * fx) * (1 - fy) + (c01.c[q] * (1 - fx) + c11.c[q] * fx) * fy;
          for (int q = 0; q < 3; ++q) out.c[q] = out.c[3] > 0 ? out.c[q] / out.c[3] : 0;
          return {out};
        });
      });
    }
}

// Section 13.1 on each kind of paint and both surfaces: scales and biases on
// the non-premultiplied colour, clamped to [-127, 127] and [-1, 1], the
// result clamped to [0, 1], then the surface's colour space.
TEST(VgConformancePaint, ColourTransformOnEveryPaint) {
  Transform t;
  t.on = true;
  const double scale[4] = {1.5, 0.5, -1, 127}, bias[4] = {0.1, 0.2, 1, -0.25};
  for (int q = 0; q < 4; ++q) t.scale[q] = scale[q], t.bias[q] = bias[q];
  for (bool linear : {false, true})
    for (int kind = 0; kind < 3; ++kind) {
      with_engine(EngineSetup{kSide, kSide, linear, false}, [&](Engine&) {
        Scene s;
        s.linear = linear;
        s.transform = t;
        VGPaint p;
        std::function<std::vector<Rgba>(double, double)> model;
        const std::vector<float> points = {4, 10, 40, 30};
        const std::vector<Stop> stops = ramp_of(kTranslucent);
        if (kind == 0) {
          p = vgCreatePaint();
          vgSetColor(p, 0x80402060);
          model = [](double, double) { return std::vector<Rgba>{{{128 / 255.0, 64 / 255.0, 32 / 255.0, 96 / 255.0}}}; };
        } else if (kind == 1) {
          p = gradient(VG_PAINT_TYPE_LINEAR_GRADIENT, points, kTranslucent, VG_COLOR_RAMP_SPREAD_REPEAT);
          model = [&](double u, double v) {
            return ramp_options(stops, true, VG_COLOR_RAMP_SPREAD_REPEAT, linear_g(points, u, v));
          };
        } else {
          const VGImage image = vgCreateImage(VG_sRGBA_8888, 5, 3, VG_IMAGE_QUALITY_NONANTIALIASED);
          vgImageSubData(image, kPattern.data(), 5 * 4, VG_sRGBA_8888, 0, 0, 5, 3);
          p = vgCreatePaint();
          vgSetParameteri(p, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
          vgSetParameteri(p, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
          vgPaintPattern(p, image);
          s.paint_matrix = {4, 0, 0, 0, 4, 0, 1, 1, 1};  // texel edges 4 pixels apart, off the centres
          model = [](double u, double v) {
            int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
            tiled(VG_TILE_REPEAT, i, j);
            return std::vector<Rgba>{texel(i, j)};
          };
        }
        // 300 and 3 act as 127 and 1.
        s.transform_values = {1.5f, 0.5f, -1, 300, 0.1f, 0.2f, 3, -0.25f};
        const Picture got = draw_scene(s, p);
        expect_paint(std::string("transform_") + (linear ? "linear_" : "") + std::to_string(kind), got, s, model);
      });
    }
}

}  // namespace ndk
