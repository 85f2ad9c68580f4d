// Gradient and pattern paint (OpenVG 1.1, sections 9.3 and 9.4), drawn
// through the compositor with hand-made coverage rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/graphics/vge/vge_paint_source.h"
#include "common/firmware/graphics/vge/vge_sampler.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

// The standard's functions, written here from sections 9.3.1 and 9.3.2.
double model_linear(const float p[4], double x, double y) {
  double dx = p[2] - p[0], dy = p[3] - p[1];
  if (dx * dx + dy * dy == 0) return 1;
  return (dx * (x - p[0]) + dy * (y - p[1])) / (dx * dx + dy * dy);
}

// g = 1 / t where (fx, fy) + t (x - fx, y - fy) meets the circle.
double model_radial(double cx, double cy, double fx, double fy, double r, double x, double y) {
  double dx = x - fx, dy = y - fy;
  double ex = fx - cx, ey = fy - cy;
  // |e + t d|^2 = r^2: (d.d) t^2 + 2 (e.d) t + e.e - r^2 = 0, the positive root.
  double a = dx * dx + dy * dy, b = 2 * (ex * dx + ey * dy), c = ex * ex + ey * ey - r * r;
  if (a == 0) return 0;
  double t = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
  return 1 / t;
}

VGPaint gradient_paint(VGPaintType type, const float* params, std::vector<float> stops,
                       VGColorRampSpreadMode spread = VG_COLOR_RAMP_SPREAD_PAD) {
  VGPaint p = vgCreatePaint();
  vgSetParameteri(p, VG_PAINT_TYPE, type);
  if (type == VG_PAINT_TYPE_LINEAR_GRADIENT) vgSetParameterfv(p, VG_PAINT_LINEAR_GRADIENT, 4, params);
  if (type == VG_PAINT_TYPE_RADIAL_GRADIENT) vgSetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 5, params);
  vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(stops.size()), stops.data());
  vgSetParameteri(p, VG_PAINT_COLOR_RAMP_SPREAD_MODE, spread);
  vgSetPaint(p, VG_FILL_PATH);
  return p;
}

// Every row of the surface fully covered, with the fill paint.
void fill_all(const Engine& e, VGPaintMode mode = VG_FILL_PATH) {
  vge::Compositor c;
  ASSERT_TRUE(c.begin({e.ctx, e.surface}, mode, vge::Matrix{}, "test"));
  vge::CoverageSpan span{0, e.surface->width, 255};
  for (int32_t y = 0; y < e.surface->height; ++y) c.row(y, &span, 1);
}

uint32_t red_channel(uint32_t p) { return (p >> 16) & 255; }

}  // namespace

TEST(VgGradient, FunctionsAndSpreadModesFollowTheStandard) {
  const float linear[][4] = {{0, 0, 10, 0}, {2, 3, 2, 9}, {1, 1, 4, 5}, {3, 3, 3, 3}};
  for (const auto& p : linear)
    for (float x : {-3.0f, 0.0f, 1.5f, 7.0f})
      for (float y : {-1.0f, 2.0f, 8.0f}) EXPECT_NEAR(vge::linear_gradient(p, x, y), model_linear(p, x, y), 1e-5);
  // Focal points inside, at the centre and on the circle's far side.
  const float radial[][5] = {{5, 5, 5, 5, 4}, {5, 5, 7, 5, 4}, {0, 0, -1, 2, 3}};
  for (const auto& p : radial)
    for (float x : {5.0f, 6.0f, 1.0f, 9.0f})
      for (float y : {5.5f, 2.0f, 0.0f})
        EXPECT_NEAR(vge::radial_gradient(p, x, y), model_radial(p[0], p[1], p[2], p[3], p[4], x, y), 1e-4)
            << p[2] << "," << p[3] << " at " << x << "," << y;
  // 1 on the circle, 0 at the focal point, 1 everywhere without a radius.
  const float off_centre[5] = {0, 0, 1, 0, 2};
  EXPECT_NEAR(vge::radial_gradient(off_centre, 0, 2), 1, 1e-5);
  EXPECT_NEAR(vge::radial_gradient(off_centre, 1, 0), 0, 1e-6);
  const float no_radius[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(vge::radial_gradient(no_radius, 3, 4), 1.0f);
  // A focal point outside the circle acts from the circle (0.999 r from the centre).
  const float outside[5] = {0, 0, 10, 0, 2}, moved[5] = {0, 0, 1.998f, 0, 2};
  EXPECT_FLOAT_EQ(vge::radial_gradient(outside, -1, 0.5f), vge::radial_gradient(moved, -1, 0.5f));
  EXPECT_NEAR(vge::radial_gradient(outside, -2, 0), 1, 1e-4);

  struct Spread {
    VGColorRampSpreadMode mode;
    float g, want;
  };
  const Spread spreads[] = {
      {VG_COLOR_RAMP_SPREAD_PAD, -0.5f, 0},       {VG_COLOR_RAMP_SPREAD_PAD, 1.5f, 1},
      {VG_COLOR_RAMP_SPREAD_PAD, 0.25f, 0.25f},   {VG_COLOR_RAMP_SPREAD_REPEAT, 5.6f, 0.6f},
      {VG_COLOR_RAMP_SPREAD_REPEAT, -5.6f, 0.4f}, {VG_COLOR_RAMP_SPREAD_REFLECT, 1.2f, 0.8f},
      {VG_COLOR_RAMP_SPREAD_REFLECT, 2.4f, 0.4f}, {VG_COLOR_RAMP_SPREAD_REFLECT, -0.3f, 0.3f},
      {VG_COLOR_RAMP_SPREAD_REFLECT, -1.25f, 0.75f},
  };
  for (const Spread& s : spreads) EXPECT_NEAR(vge::spread(s.mode, s.g), s.want, 1e-5) << s.mode << " " << s.g;
}

// A ramp from red to blue across a 64-pixel row: each pixel centre's value.
TEST(VgGradient, LinearGradientsFollowTheRampAtPixelCentres) {
  EngineSetup setup;
  setup.width = 64;
  setup.height = 1;
  with_engine(setup, [](Engine& e) {
    const float line[4] = {0, 0, 64, 0};
    gradient_paint(VG_PAINT_TYPE_LINEAR_GRADIENT, line, {0, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    fill_all(e);
    for (int x = 0; x < 64; x += 9) {
      double g = (x + 0.5) / 64;
      EXPECT_NEAR(red_channel(e.pixel(x, 0)), (1 - g) * 255, 1.0) << x;
      EXPECT_NEAR(e.pixel(x, 0) & 255, g * 255, 1.0) << x;
      EXPECT_EQ(e.pixel(x, 0) >> 24, 255u);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 9.3.3's rules: stops outside [0, 1] ignored, the first and last
// colours extended to 0 and 1, the last of equal offsets wins, out of order
// means the default ramp, colours clamped, interpolation premultiplied or not.
TEST(VgGradient, RampStopRules) {
  EngineSetup setup;
  setup.width = 10;
  setup.height = 1;
  struct Case {
    const char* what;
    std::vector<float> stops;
    bool premultiplied;
    uint32_t want[3];  // pixels 0, 5 and 9 (g = 0.05, 0.55, 0.95)
  };
  const Case cases[] = {
      {"none: black to white", {}, true, {0xFF0D0D0D, 0xFF8C8C8C, 0xFFF2F2F2}},
      {"out of order: black to white", {0.5f, 1, 0, 0, 1, 0.2f, 0, 1, 0, 1}, true, {0xFF0D0D0D, 0xFF8C8C8C, 0xFFF2F2F2}},
      {"one stop, extended both ways", {0.3f, 0, 1, 0, 1}, true, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00}},
      {"outside [0, 1] ignored", {-0.5f, 1, 0, 0, 1, 0.5f, 0, 0, 1, 1, 1.5f, 1, 1, 1, 1}, true,
       {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}},
      {"equal offsets: a step", {0.5f, 1, 0, 0, 1, 0.5f, 0, 0, 1, 1}, true, {0xFFFF0000, 0xFF0000FF, 0xFF0000FF}},
      {"colours clamped", {0, 2, -1, 0.5f, 3}, true, {0xFFFF0080, 0xFFFF0080, 0xFFFF0080}},
      // Transparent red to opaque blue at g = 0.55: premultiplied (0, 0, 0.55, 0.55),
      // else (0.45, 0, 0.55) at alpha 0.55.
      {"premultiplied", {0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, true, {0x0D00000D, 0x8C00008C, 0xF20000F2}},
      {"not premultiplied", {0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, false, {0x0D0C0001, 0x8C3F004D, 0xF20C00E6}},
  };
  for (const Case& c : cases) {
    with_engine(setup, [&c](Engine& e) {
      const float line[4] = {0, 0, 10, 0};
      VGPaint p = gradient_paint(VG_PAINT_TYPE_LINEAR_GRADIENT, line, c.stops);
      vgSetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, c.premultiplied);
      vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);
      fill_all(e);
      const int xs[3] = {0, 5, 9};
      for (int k = 0; k < 3; ++k) {
        uint32_t got = e.pixel(xs[k], 0);
        bool close = true;
        for (int s = 0; s < 32; s += 8)
          if (std::abs(int((got >> s) & 255) - int((c.want[k] >> s) & 255)) > 1) close = false;
        EXPECT_TRUE(close) << c.what << " pixel " << xs[k] << ": " << std::hex << got << " want " << c.want[k];
      }
    });
  }
}

// Values outside [0, 1] by each spread mode, and the paint-to-user matrix.
TEST(VgGradient, SpreadModesAndThePaintMatrixPlaceTheRamp) {
  EngineSetup setup;
  setup.width = 40;
  setup.height = 1;
  with_engine(setup, [](Engine& e) {
    const float line[4] = {10, 0, 20, 0};  // g = (x - 10) / 10
    const std::vector<float> black_to_white = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    struct Case {
      VGColorRampSpreadMode mode;
      int x;
      double g;
    };
    // Pixel 25: g = 1.55; pixel 3: g = -0.65.
    const Case cases[] = {{VG_COLOR_RAMP_SPREAD_PAD, 25, 1}, {VG_COLOR_RAMP_SPREAD_PAD, 3, 0},
                          {VG_COLOR_RAMP_SPREAD_REPEAT, 25, 0.55}, {VG_COLOR_RAMP_SPREAD_REPEAT, 3, 0.35},
                          {VG_COLOR_RAMP_SPREAD_REFLECT, 25, 0.45}, {VG_COLOR_RAMP_SPREAD_REFLECT, 3, 0.65}};
    for (const Case& c : cases) {
      gradient_paint(VG_PAINT_TYPE_LINEAR_GRADIENT, line, black_to_white, c.mode);
      fill_all(e);
      EXPECT_NEAR(red_channel(e.pixel(c.x, 0)), c.g * 255, 1.0) << c.mode << " at " << c.x;
    }
    // The fill paint matrix scales paint space by 2: g = (x / 2 - 10) / 10.
    gradient_paint(VG_PAINT_TYPE_LINEAR_GRADIENT, line, black_to_white);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    vgScale(2, 1);
    fill_all(e);
    EXPECT_NEAR(red_channel(e.pixel(30, 0)), (30.5 / 2 - 10) / 10 * 255, 1.0);
    // The stroke paint has its own matrix, still the identity.
    VGPaint stroke = gradient_paint(VG_PAINT_TYPE_LINEAR_GRADIENT, line, black_to_white);
    vgSetPaint(stroke, VG_STROKE_PATH);
    fill_all(e, VG_STROKE_PATH);
    EXPECT_NEAR(red_channel(e.pixel(15, 0)), 0.55 * 255, 1.0);
    // A paint matrix that cannot be inverted draws nothing.
    const float singular[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    vgLoadMatrix(singular);
    vge::Compositor c;
    EXPECT_FALSE(c.begin({e.ctx, e.surface}, VG_FILL_PATH, vge::Matrix{}, "test"));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgGradient, RadialGradientsAtPixelCentres) {
  EngineSetup setup;
  setup.width = 16;
  setup.height = 16;
  with_engine(setup, [](Engine& e) {
    for (float fx : {8.0f, 11.0f, 30.0f}) {  // centred, inside, far outside
      const float circle[5] = {8, 8, fx, 8, 6};
      gradient_paint(VG_PAINT_TYPE_RADIAL_GRADIENT, circle, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1});
      fill_all(e);
      for (int x = 0; x < 16; x += 3) {
        for (int y = 1; y < 16; y += 4) {
          double g = vge::radial_gradient(circle, x + 0.5f, y + 0.5f);
          double want = std::min(std::max(g, 0.0), 1.0) * 255;
          EXPECT_NEAR(red_channel(e.pixel(x, y)), want, 1.0) << "focal " << fx << " at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// A 2 x 2 pattern (red, green / blue, white from the bottom) under each tiling
// mode, point sampled, shifted so that the surface shows what lies around it.
TEST(VgPattern, TilingModesExtendThePatternPastItsEdges) {
  EngineSetup setup;
  setup.width = 8;
  setup.height = 1;
  with_engine(setup, [](Engine& e) {
    VGImage img = vgCreateImage(VG_sRGBA_8888, 2, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    const uint32_t px[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
    vgImageSubData(img, px, 8, VG_sRGBA_8888, 0, 0, 2, 2);
    VGPaint p = vgCreatePaint();
    vgSetParameteri(p, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
    vgPaintPattern(p, img);
    vgSetPaint(p, VG_FILL_PATH);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    vgSetfv(VG_TILE_FILL_COLOR, 4, grey);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    vgTranslate(3, 0);  // pattern pixel (0, 0) at surface x 3, row y 0
    auto letters = [&e] {
      std::string s;
      for (int x = 0; x < 8; ++x) {
        uint32_t v = e.pixel(x, 0);
        s += v == 0xFFFF0000 ? 'R' : v == 0xFF00FF00 ? 'G' : v == 0xFF808080 ? '.' : '?';
      }
      return s;
    };
    struct Case {
      VGTilingMode mode;
      const char* want;
    };
    const Case cases[] = {{VG_TILE_FILL, "...RG..."}, {VG_TILE_PAD, "RRRRGGGG"},
                          {VG_TILE_REPEAT, "GRGRGRGR"}, {VG_TILE_REFLECT, "GGRRGGRR"}};
    for (const Case& c : cases) {
      vgSetParameteri(p, VG_PAINT_PATTERN_TILING_MODE, c.mode);
      fill_all(e);
      EXPECT_EQ(letters(), c.want) << c.mode;
    }
    // Without an image the pattern paints its colour.
    vgPaintPattern(p, VG_INVALID_HANDLE);
    vgSetColor(p, 0xFF0000FF);
    fill_all(e);
    EXPECT_EQ(letters(), "RRRRRRRR");
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk

namespace ndk {

// The fixed-point run of samples gives what single samples give (within one
// step: its weights are truncated to 8 bits), at the image's edges and far
// past them, for every tiling mode and both qualities.
TEST(VgPattern, RunsOfSamplesMatchSingleSamples) {
  std::mt19937 rng(3);
  std::vector<uint32_t> texels(5 * 3);
  for (auto& t : texels) t = rng() | 0xFF000000;
  for (VGTilingMode mode : {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
    for (bool bilinear : {false, true}) {
      vge::Sampler s;
      s.texels = texels.data();
      s.stride = 5, s.width = 5, s.height = 3;
      s.tiling = mode, s.bilinear = bilinear, s.fill = 0x80402010;
      for (int trial = 0; trial < 40; ++trial) {
        std::uniform_real_distribution<float> at(-12, 16), step(-1.7f, 1.7f);
        float u = at(rng), v = at(rng), du = step(rng), dv = step(rng);
        uint32_t run[24];
        s.sample_run(u, v, du, dv, 24, run);
        for (int i = 0; i < 24; ++i) {
          uint32_t one = s.sample(u + i * du, v + i * dv);
          bool close = true;
          for (int b = 0; b < 32; b += 8)
            if (std::abs(int((run[i] >> b) & 255) - int((one >> b) & 255)) > 2) close = false;
          // A point within rounding of a texel boundary may fall on either side.
          auto on_boundary = [](float c) { return std::abs(c - std::round(c)) < 0.01f; };
          if (!close && !bilinear && (on_boundary(u + i * du) || on_boundary(v + i * dv))) continue;
          EXPECT_TRUE(close) << mode << " bilinear " << bilinear << " at " << u + i * du << "," << v + i * dv;
        }
      }
    }
  }
}

}  // namespace ndk
