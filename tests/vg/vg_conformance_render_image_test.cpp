// vgDrawImage at every pixel centre against OpenVG 1.1 section 10.8 worked
// out in the test: backwards mapping through affine and projective
// image-user-to-surface matrices, nearest and bilinear interpolation in
// premultiplied form, the normal, multiply and stencil modes (the last in
// several blend modes), the colour transform in each mode, image formats
// without alpha, of luminance, of alpha only and in linear colour, onto sRGB
// and linear surfaces.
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
using test::with_engine;

namespace {

constexpr int kSide = 48;
constexpr int kW = 7, kH = 5;

using Colour = std::array<double, 4>;  // premultiplied R G B A in [0, 1]

// Distinct non-premultiplied sRGBA texels, some translucent, bottom row first.
uint32_t texel_rgba(int i, int j) {
  static const uint32_t palette[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00A0, 0x00FFFF60, 0xFF00FFFF,
                                     0x808080FF, 0x20406080, 0xFFFFFFFF, 0x000000FF, 0xC0A000FF, 0x00000000,
                                     0x6030F0C0, 0x10E0E0FF, 0xF08000FF, 0x4080C0FF, 0xA0A0FF30};
  return palette[(j * kW + i) % 17];
}

std::vector<uint32_t> texels() {
  std::vector<uint32_t> t;
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) t.push_back(texel_rgba(i, j));
  return t;
}

Colour premultiply(uint32_t rgba) {
  const double a = (rgba & 255) / 255.0;
  return {(rgba >> 24) / 255.0 * a, (rgba >> 16 & 255) / 255.0 * a, (rgba >> 8 & 255) / 255.0 * a, a};
}

// The inverse of the 3 x 3 matrix (vgLoadMatrix order) applied to (x, y, 1),
// divided through.
bool unmap(const std::vector<float>& m, double x, double y, double& u, double& v) {
  const double a = m[0], b = m[3], c = m[6], d = m[1], e = m[4], f = m[7], g = m[2], h = m[5], k = m[8];
  const double A = e * k - f * h, B = c * h - b * k, C = b * f - c * e;
  const double D = f * g - d * k, E = a * k - c * g, F = c * d - a * f;
  const double G = d * h - e * g, H = b * g - a * h, K = a * e - b * d;
  const double w = G * x + H * y + K;
  if (w == 0) return false;
  u = (A * x + B * y + C) / w;
  v = (D * x + E * y + F) / w;
  return true;
}

// A pixel wholly inside the image's footprint (all corners and the centre
// map inside, with a margin), or wholly outside; partly covered pixels are
// left open.
enum class Cover { kInside, kOutside, kEdge };
Cover cover(const std::vector<float>& m, int x, int y) {
  int in = 0, out = 0;
  for (double dx : {0.0, 0.5, 1.0})
    for (double dy : {0.0, 0.5, 1.0}) {
      double u, v;
      if (!unmap(m, x + dx, y + dy, u, v)) return Cover::kEdge;
      const bool inside = u > 0.02 && u < kW - 0.02 && v > 0.02 && v < kH - 0.02;
      const bool outside = u < -0.02 || u > kW + 0.02 || v < -0.02 || v > kH + 0.02;
      in += inside;
      out += outside;
    }
  if (in == 9) return Cover::kInside;
  if (out == 9) return Cover::kOutside;
  return Cover::kEdge;
}

// Every colour the image may give at (u, v): nearest (either texel near an
// edge), or bilinear between premultiplied texels; none where the filter
// reaches outside the image (the standard leaves that open).
std::vector<Colour> image_options(double u, double v, bool bilinear, const std::function<Colour(int, int)>& tex) {
  std::vector<Colour> o;
  if (!bilinear) {
    for (double du : {0.0, -0.01, 0.01})
      for (double dv : {0.0, -0.01, 0.01}) {
        const int i = std::clamp(static_cast<int>(std::floor(u + du)), 0, kW - 1);
        const int j = std::clamp(static_cast<int>(std::floor(v + dv)), 0, kH - 1);
        o.push_back(tex(i, j));
      }
    return o;
  }
  const double uc = u - 0.5, vc = v - 0.5;
  const int i = static_cast<int>(std::floor(uc)), j = static_cast<int>(std::floor(vc));
  if (i < 0 || j < 0 || i + 1 >= kW || j + 1 >= kH) return o;
  const double fx = uc - i, fy = vc - j;
  const Colour c00 = tex(i, j), c10 = tex(i + 1, j), c01 = tex(i, j + 1), c11 = tex(i + 1, j + 1);
  Colour c{};
  for (int q = 0; q < 4; ++q) c[q] = (c00[q] * (1 - fx) + c10[q] * fx) * (1 - fy) + (c01[q] * (1 - fx) + c11[q] * fx) * fy;
  o.push_back(c);
  return o;
}

uint32_t word(const Colour& c) {
  auto q = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return q(c[3]) << 24 | q(c[0]) << 16 | q(c[1]) << 8 | q(c[2]);
}

Colour over(const Colour& s, const Colour& d) {
  Colour r;
  for (int q = 0; q < 4; ++q) r[q] = s[q] + d[q] * (1 - s[3]);
  return r;
}

Colour from_word(uint32_t w) {
  return {test::channel(w, 16) / 255.0, test::channel(w, 8) / 255.0, test::channel(w, 0) / 255.0, (w >> 24) / 255.0};
}

// Expects each pixel: outside the image the background, inside one of the
// options (the first most likely; within 2 of it or of the band the others
// span), partly covered pixels open.
void expect_image(const std::string& name, const std::vector<float>& m, uint32_t background,
                  const std::function<std::vector<Colour>(double, double)>& options, VGImageFormat read = VG_sARGB_8888_PRE) {
  const Picture got = read_surface(kSide, kSide, read);
  Picture want(kSide, kSide);
  std::vector<int> tolerance(want.px.size(), -1);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const size_t k = static_cast<size_t>(y) * kSide + x;
      const Cover c = cover(m, x, y);
      if (c == Cover::kOutside) {
        want.px[k] = background;
        tolerance[k] = 0;
      }
      if (c != Cover::kInside) continue;
      double u, v;
      unmap(m, x + 0.5, y + 0.5, u, v);
      const std::vector<Colour> o = options(u, v);
      if (o.empty()) continue;
      want.px[k] = word(o[0]);
      int spread = 0;
      for (const Colour& e : o)
        for (int s = 0; s < 32; s += 8) spread = std::max(spread, std::abs(test::channel(word(e), s) - test::channel(want.px[k], s)));
      tolerance[k] = 2 + spread;
    }
  test::expect_each(name, got, want, tolerance);
}

VGImage make_image(VGImageFormat format, const void* data, int stride, VGbitfield quality) {
  const VGImage image = vgCreateImage(format, kW, kH, quality);
  vgImageSubData(image, data, stride, format, 0, 0, kW, kH);
  return image;
}

const std::vector<float> kAffine = {4.08f, 1.9f, 0, -1.35f, 2.9f, 0, 14, 3, 1};  // turn 25, scale (4.5, 3.2), move
const std::vector<float> kProjective = {4, 0.5f, 0.006f, -0.6f, 3.5f, 0.012f, 8, 4, 1};

}  // namespace

// Normal mode: the image over the background, through affine and projective
// matrices, nearest and bilinear; a projective matrix draws normally whatever
// the mode; no w > 0 at a corner or a singular matrix draws nothing.
TEST(VgConformanceImage, NormalModeMapsPixelCentresBackwards) {
  const std::vector<uint32_t> data = texels();
  const uint32_t grey = 0xFF808080;
  struct Case {
    const char* name;
    std::vector<float> m;
    bool bilinear;
    VGImageMode mode;
  };
  const Case cases[] = {
      {"affine_nearest", kAffine, false, VG_DRAW_IMAGE_NORMAL},
      {"affine_bilinear", kAffine, true, VG_DRAW_IMAGE_NORMAL},
      {"projective_nearest", kProjective, false, VG_DRAW_IMAGE_NORMAL},
      {"projective_bilinear_multiply_ignored", kProjective, true, VG_DRAW_IMAGE_MULTIPLY},
      {"projective_stencil_ignored", kProjective, false, VG_DRAW_IMAGE_STENCIL},
  };
  for (const Case& c : cases) {
    with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
      test::vg_clear(kSide, kSide, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
      const VGImage image = make_image(VG_sRGBA_8888, data.data(), kW * 4, VG_IMAGE_QUALITY_NONANTIALIASED | VG_IMAGE_QUALITY_BETTER);
      vgSeti(VG_IMAGE_QUALITY, c.bilinear ? VG_IMAGE_QUALITY_BETTER : VG_IMAGE_QUALITY_NONANTIALIASED);
      vgSeti(VG_IMAGE_MODE, c.mode);
      test::vg_color_paint(0x00000040, VG_FILL_PATH);  // would show if multiply or stencil were used
      test::vg_load(VG_MATRIX_IMAGE_USER_TO_SURFACE, c.m);
      vgDrawImage(image);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      expect_image(std::string("image_") + c.name, c.m, grey, [&](double u, double v) {
        std::vector<Colour> o = image_options(u, v, c.bilinear, [](int i, int j) { return premultiply(texel_rgba(i, j)); });
        for (Colour& e : o) e = over(e, from_word(grey));
        return o;
      });
    });
  }
  with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
    test::vg_clear(kSide, kSide, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
    const VGImage image = make_image(VG_sRGBA_8888, data.data(), kW * 4, VG_IMAGE_QUALITY_NONANTIALIASED);
    const std::vector<std::vector<float>> nothing = {
        {4, 0, 0.05f, 0, 4, -0.3f, 8, 8, 1},  // w of the corner (w, h) below 0
        {4, 2, 0, 8, 4, 0, 8, 8, 1},          // singular
    };
    for (const std::vector<float>& n : nothing) {
      test::vg_load(VG_MATRIX_IMAGE_USER_TO_SURFACE, n);
      vgDrawImage(image);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }
    const Picture p = read_surface(kSide, kSide);
    for (uint32_t px : p.px) ASSERT_EQ(px, grey);
  });
}

// Multiply: image times paint channel by channel (premultiplied, so the
// products of premultiplied values), then the colour transform, then
// blending. Stencil: each channel blended with its own alpha, the image's
// premultiplied channel times the paint's alpha, the paint transformed
// (section 10.8's equations, here in Src over Dst, Src, Multiply and Darken).
TEST(VgConformanceImage, MultiplyAndStencilModes) {
  const std::vector<uint32_t> data = texels();
  const std::vector<float> m = {4, 0, 0, 0, 4, 0, 9.5f, 13.25f, 1};
  const Colour paint_rgba{0.8, 0.5, 1.0, 0.7};  // not premultiplied
  const Colour dst = premultiply(0x306090C0);   // the background, translucent
  struct Case {
    const char* name;
    VGImageMode mode;
    VGBlendMode blend;
    bool transform;
  };
  const Case cases[] = {
      {"multiply", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, false},
      {"multiply_transformed", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, true},
      {"normal_transformed", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, true},
      {"stencil_src_over", VG_DRAW_IMAGE_STENCIL, VG_BLEND_SRC_OVER, false},
      {"stencil_src", VG_DRAW_IMAGE_STENCIL, VG_BLEND_SRC, false},
      {"stencil_multiply", VG_DRAW_IMAGE_STENCIL, VG_BLEND_MULTIPLY, false},
      {"stencil_darken_transformed", VG_DRAW_IMAGE_STENCIL, VG_BLEND_DARKEN, true},
  };
  const double scale[4] = {0.5, 1.5, 1, 0.8}, bias[4] = {0.2, -0.1, 0, 0.1};
  auto transformed = [&](Colour c /* not premultiplied */, bool on) {
    if (on)
      for (int q = 0; q < 4; ++q) c[q] = std::clamp(c[q] * scale[q] + bias[q], 0.0, 1.0);
    return c;
  };
  auto unpremultiply = [](Colour c) {
    for (int q = 0; q < 3; ++q) c[q] = c[3] > 0 ? c[q] / c[3] : 0;
    return c;
  };
  auto premultiplied = [](Colour c) {
    for (int q = 0; q < 3; ++q) c[q] *= c[3];
    return c;
  };
  for (const Case& c : cases) {
    with_engine(EngineSetup{kSide, kSide, false, false}, [&](Engine&) {
      test::vg_clear(kSide, kSide, 0x30 / 255.0f, 0x60 / 255.0f, 0x90 / 255.0f, 0xC0 / 255.0f);
      const VGImage image = make_image(VG_sRGBA_8888, data.data(), kW * 4, VG_IMAGE_QUALITY_NONANTIALIASED);
      const VGPaint p = vgCreatePaint();
      const float colour[4] = {0.8f, 0.5f, 1.0f, 0.7f};
      vgSetParameterfv(p, VG_PAINT_COLOR, 4, colour);
      vgSetPaint(p, VG_FILL_PATH);
      vgSeti(VG_IMAGE_MODE, c.mode);
      vgSeti(VG_BLEND_MODE, c.blend);
      const float values[8] = {0.5f, 1.5f, 1, 0.8f, 0.2f, -0.1f, 0, 0.1f};
      vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, values);
      vgSeti(VG_COLOR_TRANSFORM, c.transform ? VG_TRUE : VG_FALSE);
      test::vg_load(VG_MATRIX_IMAGE_USER_TO_SURFACE, m);
      vgDrawImage(image);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      expect_image(std::string("mode_") + c.name, m, word(dst), [&](double u, double v) {
        const std::vector<Colour> texels = image_options(u, v, false, [](int i, int j) { return premultiply(texel_rgba(i, j)); });
        std::vector<Colour> out;
        for (const Colour& t : texels) {
          if (c.mode == VG_DRAW_IMAGE_NORMAL) {
            out.push_back(over(premultiplied(transformed(unpremultiply(t), c.transform)), dst));
            continue;
          }
          if (c.mode == VG_DRAW_IMAGE_MULTIPLY) {
            const Colour pp = premultiplied(paint_rgba);
            Colour s;
            for (int q = 0; q < 4; ++q) s[q] = t[q] * pp[q];
            out.push_back(over(premultiplied(transformed(unpremultiply(s), c.transform)), dst));
            continue;
          }
          const Colour pc = transformed(paint_rgba, c.transform);  // the paint's colour and alpha
          const double sa = t[3] * pc[3], da = dst[3];
          Colour r;
          // Alpha: the mode's alpha function of (image alpha x paint alpha).
          r[3] = c.blend == VG_BLEND_SRC ? sa : sa + da * (1 - sa);
          for (int q = 0; q < 3; ++q) {
            const double a = t[q] * pc[3];   // this channel's source alpha
            const double s = pc[q] * a;      // premultiplied source colour
            const double d = dst[q];         // premultiplied destination
            double v2;
            switch (c.blend) {
              case VG_BLEND_SRC: v2 = s; break;
              case VG_BLEND_SRC_OVER: v2 = s + d * (1 - a); break;
              case VG_BLEND_MULTIPLY: v2 = s * (1 - da) + d * (1 - a) + s * d; break;
              default: v2 = std::min(s + d * (1 - a), d + s * (1 - da)); break;  // darken
            }
            r[q] = std::min(v2, r[3]);
          }
          out.push_back(r);
        }
        return out;
      });
    });
  }
}

// Formats without alpha are opaque, luminance is grey, alpha-only images are
// white with their alpha (section 10.2), linear images are converted to the
// surface's colour space, and an sRGB image onto a linear surface too.
TEST(VgConformanceImage, FormatsAndColourSpaces) {
  const std::vector<float> m = {3, 0, 0, 0, 3, 0, 10.25f, 12.5f, 1};
  struct Case {
    const char* name;
    VGImageFormat format;
    bool linear_surface;
    std::function<Colour(uint8_t, uint8_t, uint8_t, uint8_t)> texel;  // from the bytes written
  };
  auto to_srgb = [](double v) { return test::gamma_forward(v); };
  const Case cases[] = {
      {"rgbx", VG_sRGBX_8888, false, [](uint8_t r, uint8_t g, uint8_t b, uint8_t) { return Colour{r / 255.0, g / 255.0, b / 255.0, 1}; }},
      {"luminance", VG_sL_8, false, [](uint8_t l, uint8_t, uint8_t, uint8_t) { return Colour{l / 255.0, l / 255.0, l / 255.0, 1}; }},
      {"alpha_only", VG_A_8, false, [](uint8_t a, uint8_t, uint8_t, uint8_t) { return Colour{a / 255.0, a / 255.0, a / 255.0, a / 255.0}; }},
      {"linear_image", VG_lRGBA_8888, false, [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
         return Colour{to_srgb(r / 255.0) * a / 255.0, to_srgb(g / 255.0) * a / 255.0, to_srgb(b / 255.0) * a / 255.0,
                       a / 255.0};
       }},
      {"onto_linear_surface", VG_sRGBA_8888, true, [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
         return Colour{test::gamma_inverse(r / 255.0) * a / 255.0, test::gamma_inverse(g / 255.0) * a / 255.0,
                       test::gamma_inverse(b / 255.0) * a / 255.0, a / 255.0};
       }},
  };
  for (const Case& c : cases) {
    with_engine(EngineSetup{kSide, kSide, c.linear_surface, false}, [&](Engine&) {
      // Bytes in the format's own layout: 4 a pixel, or 1 for the 8-bit ones.
      const bool single = c.format == VG_sL_8 || c.format == VG_A_8;
      std::vector<uint8_t> bytes;
      std::vector<std::array<uint8_t, 4>> written;
      for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i) {
          const uint32_t t = texel_rgba(i, j);
          const std::array<uint8_t, 4> b = {static_cast<uint8_t>(t >> 24), static_cast<uint8_t>(t >> 16),
                                            static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
          written.push_back(b);
          if (single) {
            bytes.push_back(b[0]);
          } else {  // RGBA in memory order of the 32-bit word 0xRRGGBBAA
            const uint32_t w = t;
            const auto* p = reinterpret_cast<const uint8_t*>(&w);
            bytes.insert(bytes.end(), p, p + 4);
          }
        }
      const VGImage image = make_image(c.format, bytes.data(), single ? kW : kW * 4, VG_IMAGE_QUALITY_NONANTIALIASED);
      test::vg_load(VG_MATRIX_IMAGE_USER_TO_SURFACE, m);
      vgDrawImage(image);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      expect_image(std::string("format_") + c.name, m, 0, [&](double u, double v) {
        std::vector<Colour> o;
        for (const Colour& e : image_options(u, v, false, [&](int i, int j) {
               const auto& b = written[static_cast<size_t>(j) * kW + i];
               return c.texel(b[0], b[1], b[2], b[3]);
             }))
          o.push_back(e);
        return o;
      }, c.linear_surface ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE);
    });
  }
}

}  // namespace ndk
