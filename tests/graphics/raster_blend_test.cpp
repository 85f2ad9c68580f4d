// The blends through 4-bit planes, component weights, 1-bit masks and one
// alpha, and the premultiplied 32-bit blends, each against a reference model
// over grids of weights and pixels and on random rows that start anywhere in
// their plane words.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using test::Guarded;

// --- models ---------------------------------------------------------------

DWORD r5(WORD p) { return p >> 11; }
DWORD g6(WORD p) { return (p >> 5) & 63; }
DWORD b5(WORD p) { return p & 31; }
WORD rgb(DWORD r, DWORD g, DWORD b) { return static_cast<WORD>(r << 11 | g << 5 | b); }

WORD model_weigh(WORD f, WORD d, DWORD ar, DWORD ag, DWORD ab) {
  auto mix = [](DWORD fc, DWORD dc, DWORD a) { return (fc * a + dc * (16 - a)) >> 4; };
  return rgb(mix(r5(f), r5(d), ar), mix(g6(f), g6(d), ag), mix(b5(f), b5(d), ab));
}

WORD model_global(WORD f, WORD d, DWORD a) {
  if (a == 128) return rgb((r5(f) >> 1) + (r5(d) >> 1), (g6(f) >> 1) + (g6(d) >> 1), (b5(f) >> 1) + (b5(d) >> 1));
  auto mix = [a](DWORD fc, DWORD dc) { return (fc * a + dc * (256 - a)) >> 8; };
  return rgb(mix(r5(f), r5(d)), mix(g6(f), g6(d)), mix(b5(f), b5(d)));
}

// One premultiplied pixel (alpha, red, green, blue) over d with alpha byte
// *da (null: no plane); each channel held at 255.
void model_over(DWORD a, DWORD r, DWORD g, DWORD b, WORD& d, BYTE* da) {
  if (a == 0) return;
  auto narrow = [](DWORD rr, DWORD gg, DWORD bb) { return rgb(rr >> 3, gg >> 2, bb >> 3); };
  auto blend = [&] {
    auto mix = [a](DWORD sc, DWORD dc) { return std::min<DWORD>(255, sc + ((dc * (255 - a)) >> 8)); };
    return narrow(mix(r, r5(d) << 3), mix(g, g6(d) << 2), mix(b, b5(d) << 3));
  };
  if (da == nullptr) {
    d = blend();
  } else if (a == 255 || *da == 0) {
    d = narrow(r, g, b);
    *da = static_cast<BYTE>(a);
  } else {
    d = blend();
    if (*da != 255) *da = static_cast<BYTE>(a + ((*da * (255 - a)) >> 8));
  }
}

// A packed plane row of `bits` per pixel from per-pixel values, starting at
// column first, with its words XORed with invert so that the routine's own
// XOR gives the values back.
std::vector<DWORD> plane_of(const std::vector<DWORD>& values, DWORD bits, DWORD first, DWORD invert) {
  const DWORD per = 32 / bits;
  std::vector<DWORD> words((first + values.size() + per - 1) / per + 1, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    DWORD at = first + static_cast<DWORD>(i);
    words[at / per] |= values[i] << (at % per * bits);
  }
  for (DWORD& w : words) w ^= invert;
  return words;
}

std::vector<WORD> interesting_pixels() {
  std::vector<WORD> p = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x7BEF, 0x0821, 0xF7DE};
  std::mt19937 rng(77);
  for (int i = 0; i < 23; ++i) p.push_back(static_cast<WORD>(rng()));
  return p;
}

// Random source and destination pixels, the destination's twin equal to it,
// and a random foreground colour.
WORD fill_pair(Guarded<WORD>& src, Guarded<WORD>& dst, Guarded<WORD>& twin,
               const std::vector<WORD>& pixels, std::mt19937& rng) {
  for (size_t i = 0; i < src.size(); ++i) {
    src.set(i, pixels[rng() % pixels.size()]);
    dst.set(i, pixels[rng() % pixels.size()]);
    twin.set(i, dst.get(i));
  }
  return pixels[rng() % pixels.size()];
}

}  // namespace

// Every weight, with and without invert, over pairs of pixels, with rows
// starting at every column of their plane word.
TEST(RasterBlend, FourBitPlanesMatchTheModel) {
  const std::vector<WORD> pixels = interesting_pixels();
  std::mt19937 rng(2105);
  for (DWORD invert : {0u, 0xFFFFFFFFu}) {
    for (DWORD alphax = 0; alphax < 16; ++alphax) {
      for (DWORD width : {1u, 7u, 8u, 9u, 16u, 17u, 31u, 64u}) {
        std::vector<DWORD> weights(width);
        for (DWORD& w : weights) w = rng() % 16;
        std::vector<DWORD> plane = plane_of(weights, 4, alphax, invert);
        Guarded<WORD> src(width), dst(width), image(width);
        WORD fg = fill_pair(src, dst, image, pixels, rng);
        std::vector<WORD> want_colour(width), want_image(width);
        for (DWORD i = 0; i < width; ++i) {
          DWORD a = weights[i];  // the plane's words hold it XORed with invert
          want_colour[i] = model_weigh(fg, dst.get(i), a, a, a);
          want_image[i] = model_weigh(src.get(i), dst.get(i), a, a, a);
        }
        RasterAlphaBlendC16(dst.data(), width, 0, plane.data(), 0, alphax, width, 1, fg, invert);
        RasterImageAlphaBlendC16(src.data(), width, 0, image.data(), width, 0, plane.data(), 0,
                                 alphax, width, 1, invert);
        ASSERT_EQ(dst.pixels(), want_colour) << "alphax " << alphax << " width " << width;
        ASSERT_EQ(image.pixels(), want_image) << "alphax " << alphax << " width " << width;
        ASSERT_TRUE(dst.guards_intact() && image.guards_intact());
      }
    }
  }
}

TEST(RasterBlend, FourBitWorkedValues) {
  WORD row[2] = {0x001F, 0x0000};
  DWORD zero = 0;
  RasterAlphaBlendC16(row, 2, 0, &zero, 1, 0, 2, 1, 0xFFFF, 0);
  EXPECT_EQ(row[0], 0x001F);  // weight 0 leaves the destination
  RasterAlphaBlendC16(row + 1, 1, 0, &zero, 1, 0, 1, 1, 0x001F, 0xFFFFFFFFu);
  EXPECT_EQ(row[1], 29);  // inverted 0 is 15: (15 x 31 + 0) >> 4
  // Column 7 takes the top nibble of the first word, column 8 the bottom one of the next.
  DWORD plane[2] = {0xF0000000u, 0x00000008u};
  WORD two[2] = {0, 0};
  RasterAlphaBlendC16(two, 2, 0, plane, 2, 7, 2, 1, 0x001F, 0);
  EXPECT_EQ(two[0], 29);
  EXPECT_EQ(two[1], 15);
}

TEST(RasterBlend, ComponentWeightsAndMasksMatchTheModel) {
  const std::vector<WORD> pixels = interesting_pixels();
  std::mt19937 rng(2106);
  for (DWORD invert : {0u, 0xFFFFFFFFu, 0x0F0F00FFu}) {
    for (DWORD alphax = 0; alphax < 34; alphax += 3) {
      const DWORD width = 1 + rng() % 70;
      std::vector<DWORD> halves(width), bits(width);
      for (DWORD& h : halves) h = rng() & 0xFFFF;
      for (DWORD& b : bits) b = rng() & 1;
      std::vector<DWORD> weights = plane_of(halves, 16, alphax, 0);
      std::vector<DWORD> mask = plane_of(bits, 1, alphax, 0);
      Guarded<WORD> src(width), dst(width), image(width);
      WORD fg = fill_pair(src, dst, image, pixels, rng);
      std::vector<WORD> want_weights(width), want_mask(width);
      for (DWORD i = 0; i < width; ++i) {
        DWORD at = alphax + i;
        DWORD h = halves[i] ^ ((at % 2 == 0 ? invert : invert >> 16) & 0xFFFF);
        want_weights[i] = model_weigh(fg, dst.get(i), (h >> 8) & 15, (h >> 4) & 15, h & 15);
        bool copy = ((bits[i] ^ (invert >> (at % 32))) & 1) != 0;
        want_mask[i] = copy ? src.get(i) : dst.get(i);
      }
      RasterComponentAlphaBlend(dst.data(), width, 0, weights.data(), 0, alphax, width, 1, fg, invert);
      RasterImageTransparentC16(src.data(), width, 0, image.data(), width, 0, mask.data(), 0, alphax,
                                width, 1, invert);
      ASSERT_EQ(dst.pixels(), want_weights) << "alphax " << alphax << " invert " << invert;
      ASSERT_EQ(image.pixels(), want_mask) << "alphax " << alphax << " invert " << invert;
    }
  }
  // A mask of zeros copies nothing; inverted, everything.
  WORD src[40], dst[40] = {};
  for (WORD& p : src) p = 0xABCD;
  DWORD zeros[3] = {};
  RasterImageTransparentC16(src, 40, 0, dst, 40, 0, zeros, 3, 5, 40, 1, 0);
  EXPECT_EQ(std::vector<WORD>(dst, dst + 40), std::vector<WORD>(40, 0));
  RasterImageTransparentC16(src, 40, 0, dst, 40, 0, zeros, 3, 5, 40, 1, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<WORD>(dst, dst + 40), std::vector<WORD>(40, 0xABCD));
}

// Every alpha over a grid of foreground and destination pixels.
TEST(RasterBlend, GlobalAlphaMatchesTheModelForEveryAlpha) {
  const std::vector<WORD> pixels = interesting_pixels();
  const DWORD n = static_cast<DWORD>(pixels.size());
  for (DWORD alpha = 0; alpha < 256; ++alpha) {
    for (WORD fg : pixels) {
      std::vector<WORD> dst = pixels, want(n);
      for (DWORD i = 0; i < n; ++i) want[i] = model_global(fg, pixels[i], alpha);
      RasterGlobalAlphaBlendC16(dst.data(), n, 0, static_cast<BYTE>(alpha), n, 1, fg);
      ASSERT_EQ(dst, want) << "alpha " << alpha << " foreground " << fg;
    }
  }
  WORD white = 0xFFFF, keep = 0x1234;
  RasterGlobalAlphaBlendC16(&white, 1, 0, 128, 1, 1, 0xFFFF);
  EXPECT_EQ(white, 0xF7DE);
  RasterGlobalAlphaBlendC16(&keep, 1, 0, 0, 1, 1, 0xFFFF);
  EXPECT_EQ(keep, 0x1234);
}

// Premultiplied sources (every channel at most its alpha) and others (held
// at 255), with and without a destination plane, over a grid of alphas.
TEST(RasterBlend, PremultipliedBlendsMatchTheModel) {
  const std::vector<WORD> pixels = interesting_pixels();
  const DWORD alphas[] = {0, 1, 2, 100, 127, 128, 129, 200, 254, 255};
  std::mt19937 rng(2107);
  for (bool rgba : {false, true}) {
    for (bool with_plane : {false, true}) {
      for (DWORD a : alphas) {
        const DWORD width = 37, height = 3;
        std::vector<DWORD> src(width * height);
        std::vector<DWORD> channels(width * height * 3);
        for (size_t i = 0; i < src.size(); ++i) {
          bool premultiplied = i % 5 != 0;
          DWORD limit = premultiplied ? a : 255;
          DWORD r = rng() % (limit + 1), g = rng() % (limit + 1), b = rng() % (limit + 1);
          channels[i * 3] = r, channels[i * 3 + 1] = g, channels[i * 3 + 2] = b;
          src[i] = rgba ? r << 24 | g << 16 | b << 8 | a : a << 24 | r << 16 | g << 8 | b;
        }
        Guarded<WORD> dst(width * height);
        Guarded<BYTE> plane(width * height);
        for (DWORD i = 0; i < width * height; ++i) {
          dst.set(i, pixels[rng() % pixels.size()]);
          plane.set(i, static_cast<BYTE>(alphas[rng() % 10]));
        }
        for (BOOL flip : {FALSE, TRUE}) {
          std::vector<WORD> want = dst.pixels();
          std::vector<BYTE> want_plane = plane.pixels();
          for (DWORD row = 0; row < height; ++row) {
            DWORD from = flip ? height - 1 - row : row;
            for (DWORD i = 0; i < width; ++i) {
              size_t s = from * width + i;
              model_over(a, channels[s * 3], channels[s * 3 + 1], channels[s * 3 + 2],
                         want[row * width + i], with_plane ? &want_plane[row * width + i] : nullptr);
            }
          }
          auto blend = rgba ? RasterAlphaBlendRGBA8888toRGB565A8Pre : RasterAlphaBlendARGB8888toRGB565A8Pre;
          blend(src.data(), width, flip, dst.data(), width, with_plane ? plane.data() : nullptr, width,
                width, height);
          ASSERT_EQ(dst.pixels(), want) << "rgba " << rgba << " plane " << with_plane << " alpha " << a;
          ASSERT_EQ(plane.pixels(), want_plane) << "rgba " << rgba << " alpha " << a;
          ASSERT_TRUE(dst.guards_intact() && plane.guards_intact());
        }
      }
    }
  }
}

TEST(RasterBlend, PremultipliedWorkedValues) {
  DWORD src = 0x80400000u;
  WORD dst = 0x001F;
  BYTE alpha = 100;
  RasterAlphaBlendARGB8888toRGB565A8Pre(&src, 1, FALSE, &dst, 1, &alpha, 1, 1, 1);
  EXPECT_EQ(dst, 0x400F);
  EXPECT_EQ(alpha, 177);
  // A transparent source leaves both; an opaque plane stays opaque; a
  // transparent destination takes the source and its alpha.
  DWORD clear = 0x00FFFFFFu, half = 0x80808080u;
  WORD kept = 0x1234;
  BYTE kept_alpha = 9, opaque = 255, empty = 0;
  RasterAlphaBlendARGB8888toRGB565A8Pre(&clear, 1, FALSE, &kept, 1, &kept_alpha, 1, 1, 1);
  EXPECT_EQ(kept, 0x1234);
  EXPECT_EQ(kept_alpha, 9);
  RasterAlphaBlendARGB8888toRGB565A8Pre(&half, 1, FALSE, &kept, 1, &opaque, 1, 1, 1);
  EXPECT_EQ(opaque, 255);
  WORD taken = 0xFFFF;
  RasterAlphaBlendARGB8888toRGB565A8Pre(&half, 1, FALSE, &taken, 1, &empty, 1, 1, 1);
  EXPECT_EQ(taken, 0x8410);
  EXPECT_EQ(empty, 0x80);
}

}  // namespace ndk
