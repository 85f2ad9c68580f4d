// Where paint meets the surface, through the API, against OpenVG 1.1 worked
// out in the test: every blend mode (sections 13.3 to 13.5) on sRGB and
// linear surfaces at full and partial coverage; masking and scissoring with
// every kind of paint and image drawing (sections 7.1, 7.2, 2.5: the mask
// scales the coverage, the scissor limits the pixels written); the mask
// operations of table 5 through vgMask (images and layers) and
// vgRenderToMask; glyphs placed by escapement and adjustments (section 11.5).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

using Colour = std::array<double, 4>;  // R G B A

Colour from_word(uint32_t w) {
  return {test::channel(w, 16) / 255.0, test::channel(w, 8) / 255.0, test::channel(w, 0) / 255.0, (w >> 24) / 255.0};
}
uint32_t to_word(const Colour& c) {
  auto q = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return q(c[3]) << 24 | q(c[0]) << 16 | q(c[1]) << 8 | q(c[2]);
}

// The premultiplied result of a blend mode on premultiplied source s and
// destination d (tables 15 and 16, and section 13.5).
Colour blend(VGBlendMode mode, const Colour& s, const Colour& d) {
  const double as = s[3], ad = d[3];
  Colour r;
  for (int q = 0; q < 4; ++q) {
    const double sc = s[q], dc = d[q];
    switch (mode) {
      case VG_BLEND_SRC: r[q] = sc; break;
      case VG_BLEND_SRC_OVER: r[q] = sc + dc * (1 - as); break;
      case VG_BLEND_DST_OVER: r[q] = sc * (1 - ad) + dc; break;
      case VG_BLEND_SRC_IN: r[q] = sc * ad; break;
      case VG_BLEND_DST_IN: r[q] = dc * as; break;
      case VG_BLEND_MULTIPLY: r[q] = sc * (1 - ad) + dc * (1 - as) + sc * dc; break;
      case VG_BLEND_SCREEN: r[q] = sc + dc - sc * dc; break;
      case VG_BLEND_DARKEN: r[q] = std::min(sc + dc * (1 - as), dc + sc * (1 - ad)); break;
      case VG_BLEND_LIGHTEN: r[q] = std::max(sc + dc * (1 - as), dc + sc * (1 - ad)); break;
      default: r[q] = sc + dc; break;  // additive, clamped below
    }
  }
  // Alpha of the additional modes: as + ad (1 - as) (the formulas above give
  // it); additive: min(as + ad, 1), colour min(s + d, alpha).
  if (mode == VG_BLEND_ADDITIVE) {
    r[3] = std::min(as + ad, 1.0);
    for (int q = 0; q < 3; ++q) r[q] = std::min(r[q], r[3]);
  }
  return r;
}

Colour lerp(const Colour& d, const Colour& r, double coverage) {
  Colour o;
  for (int q = 0; q < 4; ++q) o[q] = d[q] + (r[q] - d[q]) * coverage;
  return o;
}

// A non-premultiplied sRGBA colour, premultiplied in the surface's space.
Colour surface_colour(const Colour& c, bool linear) {
  Colour o = c;
  for (int q = 0; q < 3; ++q) o[q] = (linear ? test::gamma_inverse(c[q]) : c[q]) * c[3];
  return o;
}

}  // namespace

// Four sources over four destinations (opaque, translucent, empty, faint
// white) in every mode, whole pixels and half-covered ones, on both surfaces.
TEST(VgConformanceCompose, EveryBlendModeOnBothSurfaces) {
  const Colour dsts[4] = {{0.2, 0.5, 0.9, 1}, {0.8, 0.3, 0.1, 0.6}, {0, 0, 0, 0}, {1, 1, 1, 0.3}};
  const Colour srcs[4] = {{0.9, 0.1, 0.4, 1}, {0.3, 0.7, 0.2, 0.5}, {1, 1, 0, 0.1}, {0.5, 0.5, 0.5, 0}};
  for (bool linear : {false, true})
    for (int m = VG_BLEND_SRC; m <= VG_BLEND_ADDITIVE; ++m) {
      const auto mode = static_cast<VGBlendMode>(m);
      with_engine(EngineSetup{8, 4, linear, false}, [&](Engine&) {
        const VGImageFormat read = linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE;
        for (int x = 0; x < 8; ++x) {
          const Colour& d = dsts[x % 4];
          const float c[4] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]),
                              static_cast<float>(d[3])};
          vgSetfv(VG_CLEAR_COLOR, 4, c);
          vgClear(x, 0, 1, 4);
        }
        const Picture before = read_surface(8, 4, read);
        vgSeti(VG_BLEND_MODE, mode);
        Picture want(8, 4);
        for (int y = 0; y < 4; ++y) {
          const VGPaint p = vgCreatePaint();
          const float c[4] = {static_cast<float>(srcs[y][0]), static_cast<float>(srcs[y][1]),
                              static_cast<float>(srcs[y][2]), static_cast<float>(srcs[y][3])};
          vgSetParameterfv(p, VG_PAINT_COLOR, 4, c);
          vgSetPaint(p, VG_FILL_PATH);
          // Columns 0 to 3 wholly covered, 4 to 7 half.
          const float fy = static_cast<float>(y);
          vgDrawPath(vg_path({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH,
                              VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH},
                             {0, fy, 4, fy + 1, 0, 4, fy, 8, fy + 0.5f, 4}),
                     VG_FILL_PATH);
          vgDestroyPaint(p);
          for (int x = 0; x < 8; ++x) {
            const Colour d = from_word(before.at(x, y));
            want.at(x, y) = to_word(lerp(d, blend(mode, surface_colour(srcs[y], linear), d), x < 4 ? 1 : 0.5));
          }
        }
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        test::expect_each(std::string("blend_") + (linear ? "linear_" : "") + std::to_string(m - VG_BLEND_SRC),
                          read_surface(8, 4, read), want, 2);
      });
    }
}

namespace {

constexpr int kSide = 32;

// An alpha-only image of varied mask values (bottom row first).
std::vector<uint8_t> mask_values() {
  std::vector<uint8_t> v(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) v[y * kSide + x] = static_cast<uint8_t>((x * 37 + y * 11 + (x * y) % 7 * 19) % 256);
  return v;
}

VGImage mask_image(const std::vector<uint8_t>& values) {
  const VGImage image = vgCreateImage(VG_A_8, kSide, kSide, VG_IMAGE_QUALITY_NONANTIALIASED);
  vgImageSubData(image, values.data(), kSide, VG_A_8, 0, 0, kSide, kSide);
  return image;
}

// Each kind of drawing, over the whole surface or most of it.
struct Drawing {
  const char* name;
  std::function<void()> draw;
};

std::vector<Drawing> drawings() {
  auto disc = [] {
    const VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    vguEllipse(p, 16.3f, 15.7f, 29, 27);
    return p;
  };
  auto paint_of = [](VGPaintType type) {
    const VGPaint p = vgCreatePaint();
    vgSetParameteri(p, VG_PAINT_TYPE, type);
    const float stops[] = {0, 1, 0, 0, 1, 0.5f, 0, 1, 0, 0.4f, 1, 0, 0, 1, 0.9f};
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 15, stops);
    const float linear[] = {2, 3, 28, 25}, radial[] = {14, 18, 18, 16, 13};
    vgSetParameterfv(p, VG_PAINT_LINEAR_GRADIENT, 4, linear);
    vgSetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 5, radial);
    vgSetColor(p, 0xC0408090);
    return p;
  };
  auto image = [] {
    std::vector<uint32_t> px(8 * 8);
    for (int i = 0; i < 64; ++i) px[i] = (0x10305000u + static_cast<uint32_t>(i * 0x03050701u)) | 0x80;
    const VGImage img = vgCreateImage(VG_sRGBA_8888, 8, 8, VG_IMAGE_QUALITY_NONANTIALIASED | VG_IMAGE_QUALITY_BETTER);
    vgImageSubData(img, px.data(), 32, VG_sRGBA_8888, 0, 0, 8, 8);
    return img;
  };
  auto draw_image = [image, paint_of](VGImageMode mode) {
    return [image, paint_of, mode] {
      vgSetPaint(paint_of(VG_PAINT_TYPE_COLOR), VG_FILL_PATH);
      vgSeti(VG_IMAGE_MODE, mode);
      vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
      vgLoadIdentity();
      vgTranslate(16, -2);
      vgRotate(35);
      vgScale(3.5f, 3.2f);
      vgDrawImage(image());
    };
  };
  return {
      {"colour", [=] { vgSetPaint(paint_of(VG_PAINT_TYPE_COLOR), VG_FILL_PATH); vgDrawPath(disc(), VG_FILL_PATH); }},
      {"linear", [=] { vgSetPaint(paint_of(VG_PAINT_TYPE_LINEAR_GRADIENT), VG_FILL_PATH); vgDrawPath(disc(), VG_FILL_PATH); }},
      {"radial", [=] { vgSetPaint(paint_of(VG_PAINT_TYPE_RADIAL_GRADIENT), VG_FILL_PATH); vgDrawPath(disc(), VG_FILL_PATH); }},
      {"pattern",
       [=] {
         const VGPaint p = paint_of(VG_PAINT_TYPE_PATTERN);
         vgSetParameteri(p, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REFLECT);
         vgPaintPattern(p, image());
         vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
         vgScale(1.7f, 1.3f);
         vgSetPaint(p, VG_FILL_PATH);
         vgDrawPath(disc(), VG_FILL_PATH);
       }},
      {"stroke",
       [=] {
         vgSetPaint(paint_of(VG_PAINT_TYPE_RADIAL_GRADIENT), VG_STROKE_PATH);
         vgSetf(VG_STROKE_LINE_WIDTH, 5);
         vgDrawPath(disc(), VG_STROKE_PATH);
       }},
      {"image_normal", draw_image(VG_DRAW_IMAGE_NORMAL)},
      {"image_multiply", draw_image(VG_DRAW_IMAGE_MULTIPLY)},
      {"image_stencil", draw_image(VG_DRAW_IMAGE_STENCIL)},
  };
}

// Two scissor rectangles whose union is not a rectangle.
const VGint kScissor[8] = {2, 3, 20, 12, 10, 8, 18, 20};
bool scissored_in(int x, int y) {
  return (x >= 2 && x < 22 && y >= 3 && y < 15) || (x >= 10 && x < 28 && y >= 8 && y < 28);
}

void background() { test::vg_clear(kSide, kSide, 0.3f, 0.6f, 0.2f, 0.7f); }

}  // namespace

// Masking multiplies the coverage (section 2.5) and scissoring only decides
// which pixels are written (chapter 7): each drawing under both equals the
// unmasked drawing blended back towards the background by the mask, inside
// the scissor region, and leaves every pixel outside it alone.
TEST(VgConformanceCompose, MaskAndScissorWithEveryPaint) {
  const std::vector<uint8_t> mask = mask_values();
  for (const Drawing& d : drawings()) {
    for (VGBlendMode mode : {VG_BLEND_SRC_OVER, VG_BLEND_MULTIPLY}) {
      with_engine(EngineSetup{kSide, kSide, false, true}, [&](Engine&) {
        vgSeti(VG_BLEND_MODE, mode);
        vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_BETTER);
        background();
        const Picture b = read_surface(kSide, kSide);
        d.draw();
        const Picture plain = read_surface(kSide, kSide);
        background();
        vgMask(mask_image(mask), VG_SET_MASK, 0, 0, kSide, kSide);
        vgSeti(VG_MASKING, VG_TRUE);
        vgSetiv(VG_SCISSOR_RECTS, 8, kScissor);
        vgSeti(VG_SCISSORING, VG_TRUE);
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
        vgLoadIdentity();
        d.draw();
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        Picture want(kSide, kSide);
        std::vector<int> tolerance(want.px.size(), 0);
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x) {
            if (!scissored_in(x, y)) {
              want.at(x, y) = b.at(x, y);
              continue;
            }
            want.at(x, y) = to_word(lerp(from_word(b.at(x, y)), from_word(plain.at(x, y)), mask[y * kSide + x] / 255.0));
            tolerance[static_cast<size_t>(y) * kSide + x] = 2;
          }
        test::expect_each(std::string("masked_") + d.name + (mode == VG_BLEND_MULTIPLY ? "_multiply" : ""),
                          read_surface(kSide, kSide), want, tolerance);
      });
    }
  }
}

namespace {

// The surface mask as the coverage of a white fill through it.
std::vector<double> read_mask() {
  vgSeti(VG_SCISSORING, VG_FALSE);
  test::vg_clear(kSide, kSide, 0, 0, 0, 0);
  vgSeti(VG_MASKING, VG_TRUE);
  vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);
  test::vg_color_paint(0xFFFFFFFF, VG_FILL_PATH);
  vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
  vgLoadIdentity();
  vgDrawPath(vg_path({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 32, 32, 0}),
             VG_FILL_PATH);
  const Picture p = read_surface(kSide, kSide);
  std::vector<double> m;
  for (uint32_t px : p.px) m.push_back((px >> 24) / 255.0);
  vgSeti(VG_MASKING, VG_FALSE);
  vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
  return m;
}

double mask_op(VGMaskOperation op, double prev, double m) {
  switch (op) {
    case VG_CLEAR_MASK: return 0;
    case VG_FILL_MASK: return 1;
    case VG_SET_MASK: return m;
    case VG_UNION_MASK: return 1 - (1 - m) * (1 - prev);
    case VG_INTERSECT_MASK: return m * prev;
    default: return prev * (1 - m);
  }
}

void expect_mask(const std::string& name, const std::vector<double>& got, const std::function<double(int, int)>& want) {
  int failures = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double g = got[y * kSide + x], w = want(x, y);
      if (std::abs(g - w) > 3.5 / 255 && ++failures <= 3)
        ADD_FAILURE() << name << ": mask at " << x << "," << y << " is " << g * 255 << ", want " << w * 255;
    }
  EXPECT_EQ(failures, 0) << name;
}

}  // namespace

// Table 5 through vgMask, from an image and from a mask layer, on a region
// that the surface clips; and through vgRenderToMask, whose coverage is that
// of vgDrawPath with the same state, zero outside the scissor region.
TEST(VgConformanceCompose, MaskOperations) {
  const std::vector<uint8_t> prev = mask_values();
  std::vector<uint8_t> other(prev.size());
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(255 - (i * 53) % 256);
  for (int op = VG_CLEAR_MASK; op <= VG_SUBTRACT_MASK; ++op) {
    const auto operation = static_cast<VGMaskOperation>(op);
    with_engine(EngineSetup{kSide, kSide, false, true}, [&](Engine&) {
      const std::string name = "mask_op_" + std::to_string(op - VG_CLEAR_MASK);
      // An image at (5, 7), 30 x 30, clipped by the surface.
      vgMask(mask_image(prev), VG_SET_MASK, 0, 0, kSide, kSide);
      vgMask(mask_image(other), operation, 5, 7, 30, 30);
      expect_mask(name + "_image", read_mask(), [&](int x, int y) {
        const double p = prev[y * kSide + x] / 255.0;
        if (x < 5 || y < 7) return p;
        return mask_op(operation, p, other[(y - 7) * kSide + (x - 5)] / 255.0);
      });
      // A layer filled with 0.25 in part, ones elsewhere, at (-3, 4).
      vgMask(mask_image(prev), VG_SET_MASK, 0, 0, kSide, kSide);
      const VGMaskLayer layer = vgCreateMaskLayer(20, 20);
      vgFillMaskLayer(layer, 0, 0, 10, 20, 0.25f);
      vgMask(layer, operation, -3, 4, 20, 20);
      expect_mask(name + "_layer", read_mask(), [&](int x, int y) {
        const double p = prev[y * kSide + x] / 255.0;
        if (x >= 17 || y < 4 || y >= 24) return p;
        return mask_op(operation, p, x + 3 < 10 ? 64 / 255.0 : 1.0);
      });
      // A path's coverage, scissored.
      vgMask(mask_image(prev), VG_SET_MASK, 0, 0, kSide, kSide);
      const VGPath disc = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
      vguEllipse(disc, 15.5f, 16.25f, 21, 17);
      vgSetiv(VG_SCISSOR_RECTS, 8, kScissor);
      vgSeti(VG_SCISSORING, VG_TRUE);
      vgRenderToMask(disc, VG_FILL_PATH, operation);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      const std::vector<double> got = read_mask();
      // The coverage, from the same path drawn opaque onto an empty surface.
      test::vg_clear(kSide, kSide, 0, 0, 0, 0);
      test::vg_color_paint(0x000000FF, VG_FILL_PATH);
      vgDrawPath(disc, VG_FILL_PATH);
      const Picture coverage = read_surface(kSide, kSide);
      expect_mask(name + "_path", got, [&](int x, int y) {
        const double p = prev[y * kSide + x] / 255.0;
        const double m = scissored_in(x, y) ? (coverage.at(x, y) >> 24) / 255.0 : 0;
        if (operation == VG_CLEAR_MASK || operation == VG_FILL_MASK) return mask_op(operation, p, 0);
        return mask_op(operation, p, m);
      });
    });
  }
}

// vgDrawGlyphs places each glyph's origin at VG_GLYPH_ORIGIN and moves it by
// the escapement plus the adjustment; path glyphs fill and stroke as
// vgDrawPath would under the glyph matrix, image glyphs draw as vgDrawImage
// would (in the current image mode).
TEST(VgConformanceCompose, GlyphsByEscapementAndAdjustments) {
  with_engine(EngineSetup{96, 48, false, false}, [&](Engine&) {
    const VGFont font = vgCreateFont(4);
    const VGPath tri = vg_path({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 6, 0, 3, 9});
    const VGPath ring = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    vguEllipse(ring, 4, 4, 7, 8);
    std::vector<uint32_t> px(4 * 5);
    for (int i = 0; i < 20; ++i) px[i] = 0xFF000000u >> (8 * (i % 3)) | 0xC0;
    const VGImage img = vgCreateImage(VG_sRGBA_8888, 4, 5, VG_IMAGE_QUALITY_NONANTIALIASED);
    vgImageSubData(img, px.data(), 16, VG_sRGBA_8888, 0, 0, 4, 5);
    struct Glyph {
      VGuint index;
      VGPath path;  // or the image
      float origin[2], escapement[2];
    };
    const Glyph glyphs[] = {{7, tri, {1, 0.5f}, {8.5f, 0.25f}}, {9, ring, {0, -1}, {10, 0}}, {11, VG_INVALID_HANDLE, {2, 1}, {5.5f, -0.5f}}};
    for (const Glyph& g : glyphs) {
      if (g.path != VG_INVALID_HANDLE) {
        vgSetGlyphToPath(font, g.index, g.path, VG_FALSE, g.origin, g.escapement);
      } else {
        vgSetGlyphToImage(font, g.index, img, g.origin, g.escapement);
      }
    }
    const VGuint text[] = {7, 9, 11, 7, 9};
    const float adjust_x[] = {0.5f, -1.25f, 0, 2, 0}, adjust_y[] = {0, 1.5f, -0.5f, 0, 3};
    const float start[2] = {3.25f, 2.5f};
    test::vg_color_paint(0x2050A0FF, VG_FILL_PATH);
    test::vg_color_paint(0xE0601080, VG_STROKE_PATH);
    vgSetf(VG_STROKE_LINE_WIDTH, 1.5f);
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_STENCIL);
    const std::vector<float> glyph_matrix = {2, 0.3f, 0, -0.2f, 2.5f, 0, 1, 2, 1};
    test::vg_load(VG_MATRIX_GLYPH_USER_TO_SURFACE, glyph_matrix);
    vgSetfv(VG_GLYPH_ORIGIN, 2, start);
    vgDrawGlyphs(font, 5, text, adjust_x, adjust_y, VG_FILL_PATH | VG_STROKE_PATH, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    const Picture got = read_surface(96, 48);

    // The same by hand: each glyph through glyph matrix x translate(origin - glyph origin).
    test::vg_clear(96, 48, 0, 0, 0, 0);
    double ox = start[0], oy = start[1];
    for (int k = 0; k < 5; ++k) {
      const Glyph& g = *std::find_if(std::begin(glyphs), std::end(glyphs), [&](const Glyph& q) { return q.index == text[k]; });
      const VGMatrixMode mode = g.path != VG_INVALID_HANDLE ? VG_MATRIX_PATH_USER_TO_SURFACE : VG_MATRIX_IMAGE_USER_TO_SURFACE;
      test::vg_load(mode, glyph_matrix);
      vgTranslate(static_cast<float>(ox - g.origin[0]), static_cast<float>(oy - g.origin[1]));
      if (g.path != VG_INVALID_HANDLE) {
        vgDrawPath(g.path, VG_FILL_PATH | VG_STROKE_PATH);
      } else {
        vgDrawImage(img);
      }
      ox += g.escapement[0] + adjust_x[k];
      oy += g.escapement[1] + adjust_y[k];
    }
    test::expect_alike("glyphs", got, read_surface(96, 48), 2, 0.05);
    float origin[2];
    vgGetfv(VG_GLYPH_ORIGIN, 2, origin);
    EXPECT_NEAR(origin[0], ox, 1e-4);
    EXPECT_NEAR(origin[1], oy, 1e-4);
    // Paint modes 0 draw nothing and still move the origin; no adjustments
    // count as zeros.
    const Picture before = read_surface(96, 48);
    vgDrawGlyphs(font, 2, text, nullptr, nullptr, 0, VG_FALSE);
    vgDrawGlyph(font, 9, 0, VG_TRUE);
    EXPECT_EQ(read_surface(96, 48).px, before.px);
    vgGetfv(VG_GLYPH_ORIGIN, 2, origin);
    EXPECT_NEAR(origin[0], ox + 8.5 + 10 + 10, 1e-4);
    EXPECT_NEAR(origin[1], oy + 0.25, 1e-4);
  });
}

}  // namespace ndk
