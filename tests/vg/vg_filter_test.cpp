// The image filters (OpenVG 1.1, chapter 12) against direct computation on
// small images.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

struct Pixels {
  int w, h;
  std::vector<uint32_t> rgba;  // sRGBA_8888, row 0 (the bottom) first
  uint32_t at(int x, int y) const { return rgba[y * w + x]; }
};

Pixels random_pixels(int w, int h, std::mt19937& rng) {
  Pixels p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (auto& v : p.rgba) v = rng() | 0xFF;  // opaque: no premultiplication in play
  return p;
}

VGImage upload(const Pixels& p, VGImageFormat f = VG_sRGBA_8888) {
  VGImage img = vgCreateImage(f, p.w, p.h, 0);
  vgImageSubData(img, p.rgba.data(), p.w * 4, VG_sRGBA_8888, 0, 0, p.w, p.h);
  return img;
}

Pixels download(VGImage img, int w, int h) {
  Pixels p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  vgGetImageSubData(img, p.rgba.data(), w * 4, VG_sRGBA_8888, 0, 0, w, h);
  return p;
}

double channel(uint32_t v, int c) { return ((v >> (24 - 8 * c)) & 255) / 255.0; }

// The tiling of section 9.4.1, written here: -1 for the fill colour.
int tiled(int i, int n, VGTilingMode m) {
  if (i >= 0 && i < n) return i;
  if (m == VG_TILE_FILL) return -1;
  if (m == VG_TILE_PAD) return i < 0 ? 0 : n - 1;
  int r = ((i % n) + n) % n;
  if (m == VG_TILE_REPEAT) return r;
  int period = static_cast<int>(std::floor(double(i) / n));
  return period % 2 == 0 ? r : n - 1 - r;
}

void expect_close(const Pixels& got, const std::vector<double>& want, double tolerance, const char* what) {
  int failures = 0;
  for (int i = 0; i < got.w * got.h && failures < 4; ++i)
    for (int c = 0; c < 4; ++c) {
      double v = std::min(std::max(want[4 * i + c], 0.0), 1.0) * 255;
      if (std::abs(channel(got.rgba[i], c) * 255 - v) > tolerance) {
        ++failures;
        ADD_FAILURE() << what << ": pixel " << i << " channel " << c << " got " << channel(got.rgba[i], c) * 255
                      << " want " << v;
      }
    }
}

}  // namespace

TEST(VgFilter, ColorMatrixCombinesTheChannels) {
  with_engine([](Engine&) {
    std::mt19937 rng(1);
    Pixels src = random_pixels(5, 3, rng);
    VGImage s = upload(src), d = vgCreateImage(VG_sRGBA_8888, 5, 3, 0);
    // R' = G, G' = 0.5 R + 0.5 B, B' = 1 - B, A' = A (column by column).
    const float m[20] = {0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 0.5f, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    vgColorMatrix(d, s, m);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    std::vector<double> want;
    for (uint32_t p : src.rgba) {
      double r = channel(p, 0), g = channel(p, 1), b = channel(p, 2), a = channel(p, 3);
      want.insert(want.end(), {g, 0.5 * r + 0.5 * b, 1 - b, a});
    }
    expect_close(download(d, 5, 3), want, 1, "colour matrix");
  });
}

// vgConvolve on a 4 x 3 image with a 3 x 2 kernel (turned by 180 degrees),
// shifted, scaled and biased, in every tiling mode.
TEST(VgFilter, ConvolveFollowsTheDefinitionInEveryTilingMode) {
  with_engine([](Engine&) {
    std::mt19937 rng(2);
    Pixels src = random_pixels(4, 3, rng);
    VGImage s = upload(src), d = vgCreateImage(VG_sRGBA_8888, 4, 3, 0);
    const int kw = 3, kh = 2, shift_x = 2, shift_y = 0;
    const VGshort k[kw * kh] = {1, -2, 3, 4, 0, 2};  // entry (i, j) at i * kh + j
    const float scale = 0.1f, bias = 0.05f;
    const float fill[4] = {0.25f, 0.5f, 0.75f, 1};
    vgSetfv(VG_TILE_FILL_COLOR, 4, fill);
    for (VGTilingMode mode : {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
      vgConvolve(d, s, kw, kh, shift_x, shift_y, k, scale, bias, mode);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      std::vector<double> want;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
          for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int i = 0; i < kw; ++i)
              for (int j = 0; j < kh; ++j) {
                int px = tiled(x + i - shift_x, 4, mode), py = tiled(y + j - shift_y, 3, mode);
                double v = px < 0 || py < 0 ? fill[c] : channel(src.at(px, py), c);
                sum += k[(kw - i - 1) * kh + (kh - j - 1)] * v;
              }
            want.push_back(scale * sum + bias);
          }
      expect_close(download(d, 4, 3), want, 1, "convolve");
    }
  });
}

// A separable kernel gives what the full kernel of its outer product gives.
TEST(VgFilter, SeparableConvolveEqualsItsFullKernel) {
  with_engine([](Engine&) {
    std::mt19937 rng(3);
    Pixels src = random_pixels(6, 5, rng);
    VGImage s = upload(src), a = vgCreateImage(VG_sRGBA_8888, 6, 5, 0), b = vgCreateImage(VG_sRGBA_8888, 6, 5, 0);
    const VGshort kx[3] = {1, 2, 1}, ky[4] = {1, -1, 3, 1};
    VGshort full[3 * 4];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) full[i * 4 + j] = kx[i] * ky[j];
    vgSeparableConvolve(a, s, 3, 4, 1, 2, kx, ky, 1 / 16.0f, 0, VG_TILE_REFLECT);
    vgConvolve(b, s, 3, 4, 1, 2, full, 1 / 16.0f, 0, VG_TILE_REFLECT);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    Pixels pa = download(a, 6, 5), pb = download(b, 6, 5);
    for (int i = 0; i < 30; ++i)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(channel(pa.rgba[i], c), channel(pb.rgba[i], c), 1.01 / 255) << i;
  });
}

TEST(VgFilter, GaussianBlurIsNormalisedSeparableAndLimited) {
  with_engine([](Engine&) {
    // A constant picture stays as it is.
    Pixels grey{9, 9, std::vector<uint32_t>(81, 0x808080FF)};
    VGImage s = upload(grey), d = vgCreateImage(VG_sRGBA_8888, 9, 9, 0);
    vgGaussianBlur(d, s, 1.5f, 0.7f, VG_TILE_PAD);
    Pixels out = download(d, 9, 9);
    for (uint32_t p : out.rgba) EXPECT_EQ(p, 0x808080FFu);
    // One white pixel on black: the product of two one-dimensional Gaussians.
    Pixels dot{9, 9, std::vector<uint32_t>(81, 0x000000FF)};
    dot.rgba[4 * 9 + 4] = 0xFFFFFFFF;
    VGImage sd = upload(dot);
    const double sx = 1.2, sy = 0.8;
    vgGaussianBlur(d, sd, static_cast<float>(sx), static_cast<float>(sy), VG_TILE_FILL);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    out = download(d, 9, 9);
    auto g1 = [](int d, double s) {
      double sum = 0;
      for (int i = -static_cast<int>(std::ceil(3 * s)); i <= static_cast<int>(std::ceil(3 * s)); ++i)
        sum += std::exp(-0.5 * i * i / (s * s));
      return std::exp(-0.5 * d * d / (s * s)) / sum;
    };
    for (int y = 2; y <= 6; ++y)
      for (int x = 2; x <= 6; ++x)
        EXPECT_NEAR(channel(out.at(x, y), 0), g1(x - 4, sx) * g1(y - 4, sy), 1.0 / 255) << x << "," << y;
    // The limits.
    float max = static_cast<float>(vgGeti(VG_MAX_GAUSSIAN_STD_DEVIATION));
    vgGaussianBlur(d, s, max, max, VG_TILE_PAD);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    for (float bad : {0.0f, -1.0f, std::nextafter(max, 100.0f), std::nanf("")}) {
      vgGaussianBlur(d, s, bad, 1, VG_TILE_PAD);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << bad;
      vgGaussianBlur(d, s, 1, bad, VG_TILE_PAD);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << bad;
    }
  });
}

TEST(VgFilter, LookupTablesMapEachChannel) {
  with_engine([](Engine&) {
    Pixels src{2, 1, {0x10203040, 0xFF000080}};
    VGImage s = upload(src), d = vgCreateImage(VG_sRGBA_8888, 2, 1, 0);
    VGubyte inv[256], id[256], half[256];
    for (int i = 0; i < 256; ++i) inv[i] = 255 - i, id[i] = i, half[i] = i / 2;
    vgLookup(d, s, inv, id, half, id, VG_FALSE, VG_FALSE);
    Pixels out = download(d, 2, 1);
    EXPECT_EQ(out.at(0, 0), 0xEF201840u);
    EXPECT_EQ(out.at(1, 0), 0x00000080u);
    // Output read as premultiplied: (0.5, 0, 0, 0.5) is red at alpha one half.
    VGubyte all_half[256];
    for (int i = 0; i < 256; ++i) all_half[i] = 128;
    VGubyte zero[256] = {};
    vgLookup(d, s, all_half, zero, zero, all_half, VG_FALSE, VG_TRUE);
    EXPECT_EQ(download(d, 2, 1).at(0, 0), 0xFF000080u);
    // One channel through a table of whole pixels; a luminance source has one.
    VGuint table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<VGuint>(i) << 24 | 0xFF;
    vgLookupSingle(d, s, table, VG_BLUE, VG_FALSE, VG_FALSE);
    EXPECT_EQ(download(d, 2, 1).at(0, 0), 0x300000FFu);
    VGImage lum = vgCreateImage(VG_sL_8, 1, 1, 0);
    const uint8_t l = 0x66;
    vgImageSubData(lum, &l, 1, VG_sL_8, 0, 0, 1, 1);
    vgLookupSingle(d, lum, table, static_cast<VGImageChannel>(0), VG_FALSE, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(download(d, 1, 1).at(0, 0), 0x660000FFu);
    vgLookupSingle(d, s, table, static_cast<VGImageChannel>(VG_RED | VG_GREEN), VG_FALSE, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
  });
}

// The working format (section 12.1) and the channel mask (section 12.2).
TEST(VgFilter, WorkingFormatAndChannelMask) {
  with_engine([](Engine&) {
    Pixels src{1, 1, {0x80808080}};  // mid grey at alpha one half
    VGImage s = upload(src), d = vgCreateImage(VG_sRGBA_8888, 1, 1, 0);
    const float halve[20] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    vgColorMatrix(d, s, halve);
    EXPECT_EQ(download(d, 1, 1).at(0, 0), 0x40404080u);  // in sRGB: 0.5 x 0.5
    vgSeti(VG_FILTER_FORMAT_LINEAR, VG_TRUE);
    vgColorMatrix(d, s, halve);
    // In linear light: γ⁻¹(0.5) = 0.214, halved 0.107, back to sRGB 0.361.
    EXPECT_EQ(download(d, 1, 1).at(0, 0), 0x5C5C5C80u);
    vgSeti(VG_FILTER_FORMAT_LINEAR, VG_FALSE);
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    const float alpha_only[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0};
    vgColorMatrix(d, s, alpha_only);
    // Premultiplied (0.25, 0.25, 0.25, 0.5) with alpha halved: colours clamped to it.
    EXPECT_EQ(download(d, 1, 1).at(0, 0), 0xFFFFFF40u);
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_FALSE);
    // Only red and alpha written.
    const uint32_t blue = 0x0000FFFF;
    vgImageSubData(d, &blue, 4, VG_sRGBA_8888, 0, 0, 1, 1);
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_RED | VG_ALPHA);
    const float white[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    vgColorMatrix(d, s, white);
    EXPECT_EQ(download(d, 1, 1).at(0, 0), 0xFF00FFFFu);
    // A premultiplied destination: the other channels keep their colour.
    VGImage pre = vgCreateImage(VG_sRGBA_8888_PRE, 1, 1, 0);
    const uint32_t half_blue = 0x00008080;
    vgImageSubData(pre, &half_blue, 4, VG_sRGBA_8888_PRE, 0, 0, 1, 1);
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_ALPHA);
    vgColorMatrix(pre, s, white);
    uint32_t got;
    vgGetImageSubData(pre, &got, 4, VG_sRGBA_8888_PRE, 0, 0, 1, 1);
    EXPECT_EQ(got, 0x0000FFFFu);  // blue at alpha 1
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgFilter, RefusesBadHandlesOverlapAndArguments) {
  with_engine([](Engine& e) {
    VGImage big = vgCreateImage(VG_sRGBA_8888, 8, 8, 0);
    VGImage left = vgChildImage(big, 0, 0, 4, 8), right = vgChildImage(big, 4, 0, 4, 8);
    VGImage inner = vgChildImage(big, 2, 2, 4, 4);
    VGImage other = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    const float m[20] = {};
    const VGshort k[4] = {1, 1, 1, 1};
    const VGubyte lut[256] = {};
    const VGuint table[256] = {};
    alignas(4) char bytes[64] = {};
    struct Case {
      const char* what;
      std::function<void()> call;
      VGErrorCode want;
    };
    const Case cases[] = {
        {"disjoint children", [&] { vgColorMatrix(left, right, m); }, VG_NO_ERROR},
        {"overlapping children", [&] { vgColorMatrix(left, inner, m); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"child and parent", [&] { vgGaussianBlur(big, inner, 1, 1, VG_TILE_PAD); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"same image", [&] { vgLookup(other, other, lut, lut, lut, lut, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"bad source", [&] { vgColorMatrix(other, 0x77, m); }, VG_BAD_HANDLE_ERROR},
        {"bad destination before a bad matrix", [&] { vgColorMatrix(0x77, other, nullptr); }, VG_BAD_HANDLE_ERROR},
        {"null matrix", [&] { vgColorMatrix(other, big, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"misaligned matrix", [&] { vgColorMatrix(other, big, reinterpret_cast<const float*>(bytes + 1)); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel too wide", [&] { vgConvolve(other, big, vgGeti(VG_MAX_KERNEL_SIZE) + 1, 1, 0, 0, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel of height 0", [&] { vgConvolve(other, big, 1, 0, 0, 0, k, 1, 0, VG_TILE_PAD); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"null kernel", [&] { vgConvolve(other, big, 1, 1, 0, 0, nullptr, 1, 0, VG_TILE_PAD); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"misaligned kernel", [&] { vgConvolve(other, big, 1, 1, 0, 0, reinterpret_cast<const VGshort*>(bytes + 1), 1, 0,
                                               VG_TILE_PAD); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"tiling mode", [&] { vgConvolve(other, big, 1, 1, 0, 0, k, 1, 0, static_cast<VGTilingMode>(0x1D04)); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable too long",
         [&] { vgSeparableConvolve(other, big, vgGeti(VG_MAX_SEPARABLE_KERNEL_SIZE) + 1, 1, 0, 0, k, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable null", [&] { vgSeparableConvolve(other, big, 1, 1, 0, 0, k, nullptr, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"lookup null", [&] { vgLookup(other, big, lut, nullptr, lut, lut, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"single null", [&] { vgLookupSingle(other, big, nullptr, VG_RED, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"single misaligned", [&] { vgLookupSingle(other, big, reinterpret_cast<const VGuint*>(bytes + 2), VG_RED, VG_FALSE, VG_FALSE); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"single channel", [&] { vgLookupSingle(other, big, table, static_cast<VGImageChannel>(16), VG_FALSE, VG_FALSE); },
         VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
      c.call();
      EXPECT_EQ(vgGetError(), c.want) << c.what;
    }
    VGSurface pbuffer = vgCreateSurfaceFromClient(other, 4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, other, pbuffer);
    vgColorMatrix(big, other, m);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    vgPrivImageUnlock(e.ctx, other, pbuffer);
    vgDestroySurface(pbuffer);
  });
}

}  // namespace ndk
