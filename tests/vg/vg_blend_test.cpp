// Blending (OpenVG 1.1, chapter 13) and the compositor that blends paint
// through coverage into the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/firmware/graphics/vge/vge_blend.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

const VGBlendMode MODES[] = {VG_BLEND_SRC,     VG_BLEND_SRC_OVER, VG_BLEND_DST_OVER, VG_BLEND_SRC_IN,
                             VG_BLEND_DST_IN,  VG_BLEND_MULTIPLY, VG_BLEND_SCREEN,   VG_BLEND_DARKEN,
                             VG_BLEND_LIGHTEN, VG_BLEND_ADDITIVE};

// Channels are kept as fractions; the model divides by alpha where an equation needs plain colour.
struct Px {
  double a, r, g, b;  // premultiplied, 0 to 1
};

Px px_of(uint32_t w) {
  return {(w >> 24) / 255.0, ((w >> 16) & 255) / 255.0, ((w >> 8) & 255) / 255.0, (w & 255) / 255.0};
}

// The standard's equations, written from sections 13.2 to 13.5 on
// non-premultiplied colour: c' is the premultiplied result.
double model_channel(VGBlendMode m, double cs, double cd, double as, double ad) {
  switch (m) {
    case VG_BLEND_SRC: return as * cs;
    case VG_BLEND_SRC_OVER: return as * cs + ad * cd * (1 - as);
    case VG_BLEND_DST_OVER: return as * cs * (1 - ad) + ad * cd;
    case VG_BLEND_SRC_IN: return as * cs * ad;
    case VG_BLEND_DST_IN: return ad * cd * as;
    case VG_BLEND_MULTIPLY: return as * cs * (1 - ad) + ad * cd * (1 - as) + as * cs * ad * cd;
    case VG_BLEND_SCREEN: return as * cs + ad * cd - as * cs * ad * cd;
    // The smaller of source over destination and destination over source; Lighten takes the
    // larger.
    case VG_BLEND_DARKEN: return std::min(as * cs + ad * cd * (1 - as), ad * cd + as * cs * (1 - ad));
    case VG_BLEND_LIGHTEN: return std::max(as * cs + ad * cd * (1 - as), ad * cd + as * cs * (1 - ad));
    default: {
      // The default case is Additive. The sum is turned into plain colour, capped at 1 and
      // premultiplied again, so it never exceeds the capped alpha. Example: opaque 0.75 plus 0.5
      // gives 1, not 1.25. Two transparent inputs give 0 without dividing.
      double a = std::min(as + ad, 1.0);
      return a > 0 ? std::min((as * cs + ad * cd) / a, 1.0) * a : 0;
    }
  }
}

// Src over Dst, Multiply, Screen, Darken and Lighten share the default alpha; the other five modes
// have their own case.
double model_alpha(VGBlendMode m, double as, double ad) {
  switch (m) {
    case VG_BLEND_SRC: return as;
    case VG_BLEND_DST_OVER: return as * (1 - ad) + ad;
    case VG_BLEND_SRC_IN: return as * ad;
    case VG_BLEND_DST_IN: return ad * as;
    case VG_BLEND_ADDITIVE: return std::min(as + ad, 1.0);
    default: return as + ad * (1 - as);
  }
}

// Blend, then interpolate with the old pixel by the coverage (section 2.8).
uint32_t model(VGBlendMode m, uint32_t src, uint32_t dst, double coverage) {
  Px s = px_of(src), d = px_of(dst);
  // A transparent pixel has no plain colour to recover; 0 stands in for it and avoids a division
  // by zero.
  auto np = [](double c, double a) { return a > 0 ? c / a : 0; };
  double a = model_alpha(m, s.a, d.a);
  double r = model_channel(m, np(s.r, s.a), np(d.r, d.a), s.a, d.a);
  double g = model_channel(m, np(s.g, s.a), np(d.g, d.a), s.a, d.a);
  double b = model_channel(m, np(s.b, s.a), np(d.b, d.a), s.a, d.a);
  // Moves from the old value towards the blended one by the coverage, then rounds to a byte.
  // Coverage 0 would return the old pixel and 1 the full blend.
  auto out = [coverage](double v, double old) {
    return static_cast<uint32_t>(std::lround((old + (v - old) * coverage) * 255));
  };
  return out(a, d.a) << 24 | out(r, d.r) << 16 | out(g, d.g) << 8 | out(b, d.b);
}

// Compares byte by byte, so a difference in one channel cannot carry into or hide in another.
bool within(uint32_t got, uint32_t want, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > tolerance) return false;
  return true;
}

// A random premultiplied word (colours at most alpha).
uint32_t random_pixel(std::mt19937& rng) {
  uint32_t a = rng() % 256;
  // About a quarter of the pixels are forced to alpha 0 or 255, the ends where a blender may take
  // a shortcut and which a plain random byte rarely hits.
  if (rng() % 4 == 0) a = rng() % 2 ? 255 : 0;
  // Drawing from 0 to a keeps the word premultiplied, which the blend equations take for granted.
  auto c = [&] { return a ? rng() % (a + 1) : 0; };
  return a << 24 | c() << 16 | c() << 8 | c();
}

}  // namespace

TEST(VgBlend, EveryModeFollowsTheStandardsEquations) {
  const uint32_t chosen[][2] = {
      {0xFFFF0000, 0xFF0000FF}, {0x80800000, 0xFF00FF00}, {0x80404040, 0x80008000}, {0x00000000, 0xFF123456},
      {0xFF808080, 0x00000000}, {0x40102030, 0xC0605040}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x20202020, 0x20202020},
  };
  std::mt19937 rng(5);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (auto& c : chosen) pairs.push_back({c[0], c[1]});
  for (int i = 0; i < 300; ++i) pairs.push_back({random_pixel(rng), random_pixel(rng)});
  for (VGBlendMode m : MODES) {
    // Full coverage, about half, and the smallest step, where rounding matters most.
    for (uint32_t coverage : {255u, 128u, 1u}) {
      int failures = 0;
      for (auto [src, dst] : pairs) {
        uint32_t got = vge::blend_reference(m, src, dst, coverage);
        uint32_t want = model(m, src, dst, coverage / 255.0);
        // The model works in double precision, so one step of rounding is allowed per channel.
        // Only the first three failures of a mode and coverage are printed.
        if (!within(got, want, 1) && ++failures <= 3)
          ADD_FAILURE() << "mode " << std::hex << m << " src " << src << " dst " << dst << " coverage " << std::dec
                        << coverage << ": got " << std::hex << got << " want " << want;
        // The result is a premultiplied colour again.
        EXPECT_LE((got >> 16) & 255, got >> 24);
        EXPECT_LE(got & 255, got >> 24);
      }
    }
  }
}

// The span routines (SSE2 for Src over Dst) give exactly the reference's
// pixels, for every length and alignment.
TEST(VgBlend, SpanRoutinesMatchThePixelReference) {
  std::mt19937 rng(11);
  for (VGBlendMode m : MODES) {
    const vge::SpanBlender& b = vge::span_blender(m);
    // Lengths below, at and above multiples of four reach both a four-pixel SSE2 loop and the
    // pixels left over at its end.
    for (int n : {1, 3, 4, 7, 37, 64}) {
      // One or three pixels shift the start by 4 or 12 bytes, off a 16-byte boundary whenever the
      // buffer itself begins on one.
      for (int offset : {0, 1, 3}) {
        std::vector<uint32_t> dst(n + offset), srcs(n);
        std::vector<uint8_t> covs(n);
        for (auto& p : dst) p = random_pixel(rng);
        for (auto& p : srcs) p = random_pixel(rng);
        for (auto& c : covs) c = static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng() % 256);
        uint32_t src = random_pixel(rng), cov = rng() % 2 ? 255 : rng() % 256;
        // Makes some solid sources opaque. Raising alpha alone keeps the word premultiplied.
        if (rng() % 3 == 0) src |= 0xFF000000;
        // Each routine blends in place, so each gets its own copy and dst keeps the old pixels for
        // the reference.
        std::vector<uint32_t> d1 = dst, d2 = dst, d3 = dst, d4 = dst;
        b.solid(d1.data() + offset, n, src, cov);
        b.solid_masked(d2.data() + offset, n, src, covs.data());
        b.varying(d3.data() + offset, n, srcs.data(), cov);
        b.varying_masked(d4.data() + offset, n, srcs.data(), covs.data());
        for (int i = 0; i < n; ++i) {
          uint32_t old = dst[offset + i];
          ASSERT_EQ(d1[offset + i], vge::blend_reference(m, src, old, cov)) << m << " solid " << i;
          // A masked span must leave a pixel with coverage 0 exactly as it was, so the old value
          // is expected there instead of a reference result.
          ASSERT_EQ(d2[offset + i], covs[i] ? vge::blend_reference(m, src, old, covs[i]) : old) << m << " solid_masked";
          ASSERT_EQ(d3[offset + i], vge::blend_reference(m, srcs[i], old, cov)) << m << " varying " << i;
          ASSERT_EQ(d4[offset + i], covs[i] ? vge::blend_reference(m, srcs[i], old, covs[i]) : old) << m << " varying_masked";
        }
        // Pixels in front of the span must not be touched.
        for (int i = 0; i < offset; ++i) ASSERT_EQ(d1[i], dst[i]);
      }
    }
  }
}

// ---- the compositor ----------------------------------------------------------------

namespace {

void paint_colour(float r, float g, float b, float a, VGbitfield modes = VG_FILL_PATH) {
  VGPaint p = vgCreatePaint();
  const float c[4] = {r, g, b, a};
  vgSetParameterfv(p, VG_PAINT_COLOR, 4, c);
  vgSetPaint(p, modes);
  vgDestroyPaint(p);  // stays in effect
}

// One row of spans through a compositor set up for filling.
void composite(const Engine& e, int32_t row, std::vector<vge::CoverageSpan> spans, VGPaintMode mode = VG_FILL_PATH) {
  vge::Current cur{e.ctx, e.surface};
  vge::Compositor c;
  // If the compositor declines to begin, nothing is drawn and the caller's pixel checks show it.
  if (!c.begin(cur, mode, vge::Matrix{}, "test")) return;
  c.row(row, spans.data(), spans.size());
}

// Rows count from the top of the surface, the opposite of OpenVG's y, and are taken as width
// pixels apart.
uint32_t at(const Engine& e, int x, int row) { return e.surface->pixels[row * e.surface->width + x]; }

}  // namespace

TEST(VgCompositor, BlendsThePaintThroughCoverage) {
  with_engine([](Engine& e) {
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, grey);
    vgClear(0, 0, 4, 4);
    paint_colour(1, 0, 0, 1);
    composite(e, 1, {{0, 1, 255}, {1, 2, 128}});
    EXPECT_EQ(at(e, 0, 1), 0xFFFF0000u);
    // Red is 128 + 127 * 128 / 255 = 191.7, or 0xC0; green and blue are 128 * 127 / 255 = 63.7, or
    // 0x40.
    EXPECT_EQ(at(e, 1, 1), 0xFFC04040u);  // half red over grey
    EXPECT_EQ(at(e, 3, 1), 0xFF808080u);  // not covered
    EXPECT_EQ(at(e, 0, 0), 0xFF808080u);
    // The stroke paint is the default (opaque black) until one is set.
    composite(e, 2, {{0, 4, 255}}, VG_STROKE_PATH);
    EXPECT_EQ(at(e, 2, 2), 0xFF000000u);
    vgSeti(VG_BLEND_MODE, VG_BLEND_DST_IN);
    paint_colour(0, 0, 0, 0.25f);
    composite(e, 3, {{0, 4, 255}});
    // Dst in ignores the paint's colour and scales the old pixel by its alpha: 255 * 0.25 is 0x40
    // and 128 * 0.25 is 0x20.
    EXPECT_EQ(at(e, 0, 3), 0x40202020u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgCompositor, ClipsToTheScissorAndMultipliesByTheMask) {
  EngineSetup setup;
  setup.width = 8;
  with_engine(setup, [](Engine& e) {
    paint_colour(0, 0, 1, 1);
    // Two rectangles as x, y, width, height: they let through pixels 1 and 2, and 5 and 6.
    const VGint rects[8] = {1, 0, 2, 4, 5, 0, 2, 4};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    vgSeti(VG_SCISSORING, VG_TRUE);
    composite(e, 0, {{0, 8, 255}});
    std::string row;
    for (int x = 0; x < 8; ++x) row += at(e, x, 0) == 0xFF0000FF ? '#' : '.';
    EXPECT_EQ(row, ".##..##.");
    vgSeti(VG_SCISSORING, VG_FALSE);
    // A mask of one half over x 0 to 3 of the surface's top row (OpenVG row 3).
    VGMaskLayer layer = vgCreateMaskLayer(4, 1);
    vgFillMaskLayer(layer, 0, 0, 4, 1, 0.5f);
    vgMask(layer, VG_SET_MASK, 0, 3, 4, 1);
    vgSeti(VG_MASKING, VG_TRUE);
    composite(e, 0, {{0, 8, 255}});
    // The scissor kept this pixel clear before, so half a mask leaves blue and alpha at one half.
    EXPECT_EQ(at(e, 0, 0), 0x80000080u);
    EXPECT_EQ(at(e, 1, 0), 0xFF0000FFu);  // already blue: blue over blue
    EXPECT_EQ(at(e, 4, 0), 0xFF0000FFu);  // mask 1
    composite(e, 1, {{0, 2, 128}});  // mask 1 there: the coverage alone
    EXPECT_EQ(at(e, 0, 1), 0x80000080u);
    vgSeti(VG_MASKING, VG_FALSE);
    composite(e, 2, {{0, 2, 255}});
    EXPECT_EQ(at(e, 0, 2), 0xFF0000FFu);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgCompositor, ConvertsThePaintThroughTheColourTransformIntoTheSurfaceSpace) {
  for (bool linear : {false, true}) {
    EngineSetup setup;
    setup.linear = linear;
    with_engine(setup, [linear](Engine& e) {
      paint_colour(0.5f, 0.5f, 0.5f, 1);
      composite(e, 0, {{0, 1, 255}});
      // Half grey is 0x80 in sRGB; on a linear surface it is about 0.214, and 0.214 * 255 rounds
      // to 0x37.
      EXPECT_EQ(at(e, 0, 0), linear ? 0xFF373737u : 0xFF808080u);
      // Scale red by 2 and green by 0, add a quarter to blue, halve alpha.
      const float ct[8] = {2, 0, 1, 0.5f, 0, 0, 0.25f, 0};
      vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, ct);
      vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
      // Src makes the row show the transformed paint itself, including its halved alpha.
      vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);
      composite(e, 1, {{0, 1, 255}});
      // (1, 0, 0.75, 0.5) premultiplied; linear: 0.75 in sRGB is 0.522 linear.
      EXPECT_EQ(at(e, 0, 1), linear ? 0x80800043u : 0x80800060u);
      const float wild[8] = {500, -500, 1, 1, 5, -5, 0, 0};  // clamped to 127 and 1
      vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, wild);
      composite(e, 2, {{0, 1, 255}});
      // Red and green overshoot and end at 1 and 0, while blue, with scale 1 and bias 0, keeps the
      // paint's half grey in the surface's space.
      EXPECT_EQ(at(e, 0, 2), linear ? 0xFFFF0037u : 0xFFFF0080u);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    });
  }
}

}  // namespace ndk
