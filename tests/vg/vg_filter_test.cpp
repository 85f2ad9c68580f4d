// The image filters (OpenVG 1.1, chapter 12), each against a direct
// computation of the standard's formula on small images: convolutions in every
// tiling mode, the Gaussian blur, colour matrices, lookups, the working
// format, the channel mask and every error of the six calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"
#include "egl/egl_test_util.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

// ---- pictures ----------------------------------------------------------------

// Pixels as VG_sRGBA_8888 words (red in the top byte), row 0 at the bottom.
struct Picture {
  // The struct is built by aggregate initialisation, so width, height and px must stay in this
  // order. px has to hold width * height words.
  int width, height;
  std::vector<uint32_t> px;
  // Rows are stored one after another from the bottom up, so in a picture 5 wide pixel (2, 1) is
  // px[7]. Nothing checks the range; callers pass coordinates inside the picture.
  uint32_t at(int x, int y) const { return px[size_t(y) * width + x]; }
  // Red sits in the top byte, so k = 0 shifts by 24 and k = 3 by 0. For 0x10203040, channel 1 is
  // 0x20.
  int channel(int x, int y, int k) const { return (at(x, y) >> (24 - 8 * k)) & 0xFF; }  // 0 R .. 3 A
};

// The generator is taken by reference and moves on by one step per pixel, so what a test draws
// from it afterwards depends on the picture's size. Changing a size changes the later random
// kernels too.
Picture random_picture(int width, int height, std::mt19937& rng) {
  Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
  for (uint32_t& v : p.px) v = static_cast<uint32_t>(rng());
  return p;
}

// The pixels are always handed over as VG_sRGBA_8888, so for another format the binding converts
// them on the way in and the image holds the converted picture. A test that does not destroy the
// image relies on vgDestroyContext to free it, because with_engine expects no live block
// afterwards.
VGImage image_of(const Picture& p, VGImageFormat format = VG_sRGBA_8888) {
  VGImage img = vgCreateImage(format, p.width, p.height, VG_IMAGE_QUALITY_FASTER);
  // The stride is in bytes, four per pixel. A positive stride makes px's row 0 the image's bottom
  // row, which is what lets Picture coordinates equal OpenVG's.
  vgImageSubData(img, p.px.data(), p.width * 4, VG_sRGBA_8888, 0, 0, p.width, p.height);
  return img;
}

// Reads from the image's lower-left corner and converts back to VG_sRGBA_8888, so results in
// different formats can be compared channel by channel. An image with fewer bits per channel gives
// back its rounded values, not the ones once written.
Picture read_picture(VGImage img, int width, int height) {
  Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
  vgGetImageSubData(img, p.px.data(), width * 4, VG_sRGBA_8888, 0, 0, width, height);
  return p;
}

// A random source picture from its own seed, its image and a destination
// image of the same size.
struct Filtered {
  // Members are initialised in the order they are declared: src needs rng, and s needs src. The
  // tests also unpack the struct as [rng, src, s, d], so adding or moving a member breaks them.
  std::mt19937 rng;
  Picture src;
  VGImage s, d;
  // Creates images, so a context must already be current. After construction rng stands just past
  // the picture's pixels, and tests go on drawing their kernels or tables from it.
  Filtered(int width, int height, unsigned seed)
      : rng(seed), src(random_picture(width, height, rng)), s(image_of(src)),
        d(vgCreateImage(VG_sRGBA_8888, width, height, VG_IMAGE_QUALITY_FASTER)) {}
};

// ---- the standard's formulas, in double precision -------------------------------

struct Color {
  // Channels run from 0 to 1. A Color is compared with the destination after it is read back as
  // non-premultiplied sRGB, so each reference has to end in that form whatever format the filter
  // worked in.
  double c[4];  // R, G, B, A
};

// The results are clamped because a destination channel cannot hold anything outside 0 to 1. Both
// comparisons are false for NaN, which therefore passes through and is not hidden as a valid
// value.
double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Section 3.4.2.
double gamma(double x) { return x <= 0.00304 ? 12.92 * x : 1.0556 * std::pow(x, 1 / 2.4) - 0.0556; }
// Undoes gamma(): the straight part ends at 0.03928, which is about 12.92 * 0.00304, where the
// other function changes branch. For example, 0.2 in sRGB is about 0.033 in linear light.
double inverse_gamma(double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.0556) / 1.0556, 2.4); }

// Section 9.4.1: the source column for position v, or -1 for the fill colour.
int tiled(int64_t v, int n, VGTilingMode mode) {
  // Positions inside the source do not depend on the tiling mode. The modes differ from here on,
  // where v is negative or at least n.
  if (v >= 0 && v < n) return static_cast<int>(v);
  // The division has to round down, not towards zero, so that positions left of the source fall in
  // period -1. With n = 5, v = -1 gives period -1 and m = 4, while a plain integer division would
  // give period 0 and a negative m.
  int64_t period = static_cast<int64_t>(std::floor(double(v) / n));
  int m = static_cast<int>(v - period * n);
  switch (mode) {
    // Clamps to the nearest edge: anything left of the source reads column 0, anything right of it
    // column n - 1.
    case VG_TILE_PAD: return v < 0 ? 0 : n - 1;
    // With n = 5, position -1 reads column 4 and position 5 reads column 0.
    case VG_TILE_REPEAT: return m;
    // Odd periods run backwards, so the edge column appears twice in a row. With n = 5, position
    // -1 (period -1, m = 4) reads column 0, and position 5 (period 1, m = 0) reads column 4.
    // Comparing the remainder with 0 also works for negative odd periods, whose remainder is -1.
    case VG_TILE_REFLECT: return period % 2 == 0 ? m : n - 1 - m;
    // VG_TILE_FILL has no source column, so -1 tells source_at to answer the fill colour.
    default: return -1;
  }
}

// The source in the default working format (non-premultiplied sRGBA), tiled.
Color source_at(const Picture& src, int64_t x, int64_t y, VGTilingMode mode, const Color& fill) {
  // The two axes are tiled independently. In VG_TILE_FILL mode it is enough for one of them to lie
  // outside for the whole pixel to be the fill colour.
  int sx = tiled(x, src.width, mode), sy = tiled(y, src.height, mode);
  if (sx < 0 || sy < 0) return fill;
  Color c;
  for (int k = 0; k < 4; ++k) c.c[k] = src.channel(sx, sy, k) / 255.0;
  return c;
}

// Kernel (i, j) of a w x h kernel.
using Kernel = std::function<double(int i, int j)>;

// Section 12.4: s * sum k(w-i-1, h-j-1) p(x+i-shiftX, y+j-shiftY) + b over the
// destination area.
std::vector<Color> convolved(const Picture& src, int dw, int dh, int kw, int kh, const Kernel& k, int shift_x,
                             int shift_y, double scale, double bias, VGTilingMode mode, const Color& fill) {
  // Computes each destination pixel directly from its kw * kh source pixels, with no separation or
  // caching, so that it shares no shortcut with the engine. The source may be larger or smaller
  // than dw x dh; the tiling decides what is read beyond it.
  std::vector<Color> out;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      // The braces zero the sum; without them the additions below would start from indeterminate
      // values.
      Color sum{};
      for (int i = 0; i < kw; ++i)
        for (int j = 0; j < kh; ++j) {
          // The positions are computed in 64 bits because the extreme shifts leave the int range:
          // with y = 0, j = 0 and a shift of INT32_MIN the row is 2147483648.
          Color p = source_at(src, int64_t{x} + i - shift_x, int64_t{y} + j - shift_y, mode, fill);
          // The kernel is read backwards while the source is read forwards. With kw = 3, the
          // leftmost pixel (i = 0) is weighted by column 2, so an implementation that forgets the
          // flip fails with any asymmetric kernel.
          for (int c = 0; c < 4; ++c) sum.c[c] += k(kw - i - 1, kh - j - 1) * p.c[c];
        }
      // Scale and bias apply to the complete sum, and clamping comes last. Partial sums may go
      // below 0 or above 1, and clamping them earlier would change the result.
      for (double& v : sum.c) v = clamp01(scale * v + bias);
      // Pixels are appended row by row, giving index y * dw + x, the order in which expect_rounded
      // reads them.
      out.push_back(sum);
    }
  return out;
}

// Each channel of the result is the exact value rounded either way at most
// slack beyond half a step.
void expect_rounded(const Picture& got, int width, int height, const std::vector<Color>& exact, double slack,
                    const std::string& what) {
  // Counts the wrong channels of the whole picture, so that a badly broken filter reports its
  // first five and not thousands.
  int bad = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k) {
        // exact is indexed with the width argument but got with its own width, so the two must
        // describe the same area.
        double e = exact[size_t(y) * width + x].c[k] * 255;
        int g = got.channel(x, y, k);
        // A result may be off by half a step, plus slack for the engine's arithmetic. For an exact
        // 127.4, 127 passes and 128 (0.6 away) fails; for 127.5 both 127 and 128 pass. The counter
        // is tested second, so it grows on mismatches alone.
        if (std::fabs(g - e) > 0.5 + slack && bad++ < 5)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") channel " << k << " is " << g << ", exactly "
                        << e;
      }
}

const VGTilingMode TILING_MODES[] = {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT};
// The same colour as FILL_COLOR, here in the float form that vgSetfv takes. Change both together,
// or the expected values at the borders no longer match what the engine was given.
const float FILL[4] = {0.2f, 0.4f, 0.6f, 0.8f};
const Color FILL_COLOR = {{0.2, 0.4, 0.6, 0.8}};

const VGbitfield ALL_CHANNELS = VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA;

// ---- shifts that reach well outside the source -----------------------------------

struct Shift {
  // How far the kernel is moved. It is subtracted from the source position, so a positive x reads
  // further to the left.
  int x, y;
};
// The third shift puts the whole kernel outside the 5 x 4 and 6 x 5 sources, so tiling alone
// decides the result. The last one is there for arithmetic: subtracting INT32_MIN from a row does
// not fit in 32 bits, so an engine working in int would read the wrong pixels.
const Shift SHIFTS[] = {{1, 0}, {-2, 3}, {9, -7}, {INT32_MAX, INT32_MIN}};

}  // namespace

// Runs a random general kernel through each tiling mode and each shift and compares the picture
// with convolved(). The image (5 x 4) and kernel (3 x 2) are not square, so swapped axes show up
// as wrong pixels.
TEST(VgFilter, ConvolveSumsTheFlippedKernelInEveryTilingMode) {
  with_engine([](Engine&) {
    Filtered f(5, 4, 1);
    auto& [rng, src, s, d] = f;
    const int kw = 3, kh = 2;
    std::vector<VGshort> kernel(kw * kh);
    // The remainder is turned into int before 4 is subtracted, since the unsigned subtraction
    // would wrap. The entries run from -4 to 4, so the sums can leave the 0 to 1 range on both
    // sides and reach the clamping.
    for (VGshort& v : kernel) v = static_cast<VGshort>(int(rng() % 9) - 4);
    // The fill colour is state of the context, and with_engine makes a new context for each test,
    // so each test that uses it has to set it again.
    vgSetfv(VG_TILE_FILL_COLOR, 4, FILL);
    // The API stores a kernel column by column, so the height is the stride: with kh = 2, entry
    // (2, 1) is kernel[5].
    Kernel k = [&](int i, int j) { return kernel[i * kh + j]; };  // column-major
    for (VGTilingMode mode : TILING_MODES)
      for (Shift sh : SHIFTS) {
        // 0.125 and 0.25 are exact in float and double alike, so the engine and the reference
        // start from identical numbers.
        vgConvolve(d, s, kw, kh, sh.x, sh.y, kernel.data(), 0.125f, 0.25f, mode);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        expect_rounded(read_picture(d, 5, 4), 5, 4, convolved(src, 5, 4, kw, kh, k, sh.x, sh.y, 0.125, 0.25, mode, FILL_COLOR),
                       1e-3, "mode " + std::to_string(mode) + " shift " + std::to_string(sh.x) + "," + std::to_string(sh.y));
      }
  });
}

// Checks the two one-dimensional kernels against a single two-dimensional reference whose entries
// are their products. The same reference code serves both convolutions, so a difference between
// them in flipping, shifting or tiling would show.
TEST(VgFilter, SeparableConvolveIsTheProductKernel) {
  with_engine([](Engine&) {
    Filtered f(6, 5, 2);
    auto& [rng, src, s, d] = f;
    const int kw = 4, kh = 3;
    // Neither kernel is symmetric and their lengths differ, so a missing flip or exchanged x and y
    // kernels change the result.
    const VGshort kx[kw] = {1, -2, 5, 3}, ky[kh] = {2, 1, -1};
    vgSetfv(VG_TILE_FILL_COLOR, 4, FILL);
    // For example, k(2, 0) is 5 * 2 = 10.
    Kernel k = [&](int i, int j) { return kx[i] * ky[j]; };
    for (VGTilingMode mode : TILING_MODES)
      for (Shift sh : SHIFTS) {
        // The negative bias pushes dark results below 0, where they must clamp to 0 and not wrap
        // to a bright value.
        vgSeparableConvolve(d, s, kw, kh, sh.x, sh.y, kx, ky, 0.05f, -0.1f, mode);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        expect_rounded(read_picture(d, 6, 5), 6, 5, convolved(src, 6, 5, kw, kh, k, sh.x, sh.y, 0.05, -0.1, mode, FILL_COLOR),
                       1e-3, "mode " + std::to_string(mode) + " shift " + std::to_string(sh.x) + "," + std::to_string(sh.y));
      }
  });
}

// Only the intersection of the two images, lower-left corners aligned, is
// written; the whole source is the input.
TEST(VgFilter, OnlyTheIntersectionOfTheImagesIsWritten) {
  with_engine([](Engine&) {
    std::mt19937 rng(3);
    // The source is wider and the destination taller (6 x 3 against 4 x 5), so each image limits
    // the common area in one direction, leaving 4 x 3.
    Picture src = random_picture(6, 3, rng);
    VGImage s = image_of(src);
    Picture before = random_picture(4, 5, rng);
    VGImage d = image_of(before);
    const VGshort kernel[3] = {1, 1, 1};  // a row: reaches columns beyond the area
    // With shift 1, pixel x averages columns x - 1 to x + 1. At x = 3 that includes source column
    // 4, which is outside the written area but inside the source, so it must be read and not
    // padded. At x = 0 column -1 is padded from column 0.
    vgConvolve(d, s, 3, 1, 1, 0, kernel, 1.0f / 3, 0, VG_TILE_PAD);
    Picture got = read_picture(d, 4, 5);
    // The kernel has one row, so j is 0 and i + j is just the column.
    Kernel k = [&](int i, int j) { return kernel[i + j]; };
    std::vector<Color> exact = convolved(src, 4, 3, 3, 1, k, 1, 0, 1.0 / 3, 0, VG_TILE_PAD, FILL_COLOR);
    // The first 12 words are the three bottom rows of four pixels, because the picture starts at
    // the bottom and the destination is 4 wide.
    Picture area{4, 3, std::vector<uint32_t>(got.px.begin(), got.px.begin() + 12)};
    expect_rounded(area, 4, 3, exact, 1e-3, "area");
    // The two rows above the source must keep their earlier pixels. They compare exactly because
    // the picture was written and read in the image's own format.
    for (int y = 3; y < 5; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(got.at(x, y), before.at(x, y)) << x << "," << y;
  });
}

// Images wider than the engine's strips of work, with kernels of every size
// up to the limits, match the formula as small ones do.
TEST(VgFilter, WideImagesAndLargeKernelsMatchTheFormula) {
  with_engine([](Engine&) {
    const int w = 150, h = 5;
    Filtered f(w, h, 12);
    auto& [rng, src, s, d] = f;
    vgSetfv(VG_TILE_FILL_COLOR, 4, FILL);
    // The sizes come from the engine, so raising a limit automatically raises what is tested,
    // along with the cost of the direct reference, which grows with the square of n.
    const int n = vgGeti(VG_MAX_KERNEL_SIZE), ns = vgGeti(VG_MAX_SEPARABLE_KERNEL_SIZE);
    // The y kernel is a fixed 17 taps, so the separable limit must be at least 17. With a smaller
    // one the call would be refused and the error check at the end would show it.
    std::vector<VGshort> kernel(size_t(n) * n), kx(ns), ky(17);
    for (VGshort& v : kernel) v = static_cast<VGshort>(int(rng() % 7) - 2);
    for (VGshort& v : kx) v = static_cast<VGshort>(rng() % 5);
    for (VGshort& v : ky) v = static_cast<VGshort>(rng() % 5);
    Kernel general = [&](int i, int j) { return kernel[i * n + j]; };
    Kernel product = [&](int i, int j) { return kx[i] * ky[j]; };
    for (VGTilingMode mode : {VG_TILE_FILL, VG_TILE_REFLECT}) {
      // Shifting by n / 2 and n / 3 puts the kernel's origin inside it but at a different place on
      // each axis, so borders on all four sides are read.
      vgConvolve(d, s, n, n, n / 2, n / 3, kernel.data(), 1.0f / 64, 0.5f, mode);
      expect_rounded(read_picture(d, w, h), w, h, convolved(src, w, h, n, n, general, n / 2, n / 3, 1.0 / 64, 0.5, mode, FILL_COLOR),
                     1e-3, "general, mode " + std::to_string(mode));
      // 1 / 4096 is a power of two and therefore exact in float; it keeps the sum of up to ns * 17
      // products, each as large as 16, near the displayable range.
      vgSeparableConvolve(d, s, ns, 17, ns / 2, 10, kx.data(), ky.data(), 1.0f / 4096, 0, mode);
      expect_rounded(read_picture(d, w, h), w, h, convolved(src, w, h, ns, 17, product, ns / 2, 10, 1.0 / 4096, 0, mode, FILL_COLOR),
                     1e-3, "separable, mode " + std::to_string(mode));
    }
    // One check is enough for all the calls above, because vgGetError returns the oldest error
    // since it was last asked and later successes do not erase it.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// The blur is the convolution with G(x, sx) G(y, sy) sampled at whole pixels
// and normalised; the reference keeps eight deviations of it.
TEST(VgFilter, GaussianBlurIsTheNormalisedGaussianKernel) {
  with_engine([](Engine&) {
    Filtered f(9, 7, 4);
    auto& [rng, src, s, d] = f;
    vgSetfv(VG_TILE_FILL_COLOR, 4, FILL);
    struct Case {
      float sx, sy;
    };
    // Each case is wide on one axis and narrow on the other, in opposite directions, so exchanging
    // the two deviations cannot go unnoticed.
    for (Case c : {Case{1.5f, 0.7f}, Case{0.3f, 2.5f}})
      for (VGTilingMode mode : TILING_MODES) {
        // Builds the one-dimensional reference kernel for a deviation. Its parameter s hides the
        // source image s of the enclosing test.
        auto weights = [](double s) {
          // The radius is eight deviations rounded up: 1.5 gives 12 and so 25 taps, 0.3 gives 3
          // and so 7 taps. What is cut off is far below one 8-bit step.
          int r = static_cast<int>(std::ceil(8 * s));
          std::vector<double> w(2 * r + 1);
          double sum = 0;
          // Stores each weight and adds it to the sum in one step. -i * i is an integer product
          // that is negative or 0, and it becomes a double only in the division.
          for (int i = -r; i <= r; ++i) sum += w[i + r] = std::exp(-i * i / (2 * s * s));
          // Dividing by the sampled sum, not by the analytic Gaussian factor, makes the weights
          // add up to 1 even for small deviations, where whole-pixel samples approximate the
          // integral poorly.
          for (double& v : w) v /= sum;
          return w;
        };
        std::vector<double> wx = weights(c.sx), wy = weights(c.sy);
        // The tap count is odd, so half of it rounded down is the centre: 25 taps give 12. Passed
        // as the shift, it makes the middle tap read the pixel itself.
        int rx = int(wx.size() / 2), ry = int(wy.size() / 2);
        Kernel k = [&](int i, int j) { return wx[i] * wy[j]; };
        vgGaussianBlur(d, s, c.sx, c.sy, mode);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        // The slack is 0.05 of a step, wider than for the convolutions, which leaves room for an
        // engine kernel shorter than the reference's eight deviations.
        expect_rounded(read_picture(d, 9, 7), 9, 7,
                       convolved(src, 9, 7, int(wx.size()), int(wy.size()), k, rx, ry, 1, 0, mode, FILL_COLOR), 0.05,
                       "deviation " + std::to_string(c.sx) + " mode " + std::to_string(mode));
      }
  });
}

// Blurring along x and then along y (the other deviation so small that its
// kernel is one tap) gives the two-dimensional blur.
TEST(VgFilter, GaussianBlurSeparatesIntoTwoOneDimensionalBlurs) {
  with_engine([](Engine&) {
    std::mt19937 rng(5);
    Picture src = random_picture(16, 12, rng);
    VGImage s = image_of(src);
    VGImage both = vgCreateImage(VG_sRGBA_8888, 16, 12, 0);
    VGImage along_x = vgCreateImage(VG_sRGBA_8888, 16, 12, 0);
    VGImage then_y = vgCreateImage(VG_sRGBA_8888, 16, 12, 0);
    vgGaussianBlur(both, s, 2.0f, 3.0f, VG_TILE_REFLECT);
    // At deviation 0.01 a neighbour's weight is exp(-5000), which is 0 in floating point, so this
    // pass leaves the y direction alone. A deviation of exactly 0 would be refused.
    vgGaussianBlur(along_x, s, 2.0f, 0.01f, VG_TILE_REFLECT);
    vgGaussianBlur(then_y, along_x, 0.01f, 3.0f, VG_TILE_REFLECT);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The two-pass result went through an 8-bit image in between and was rounded twice, so the
    // comparison below allows a difference of 1 per channel.
    Picture a = read_picture(both, 16, 12), b = read_picture(then_y, 16, 12);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.channel(x, y, k), b.channel(x, y, k), 1) << x << "," << y;
  });
}

// A flat image stays flat for every accepted deviation, up to the limit that
// vgGet answers; beyond it, at 0 and for NaN the call is refused.
TEST(VgFilter, GaussianBlurKeepsAFlatImageFlatUpToItsLimit) {
  with_engine([](Engine&) {
    VGint max = vgGeti(VG_MAX_GAUSSIAN_STD_DEVIATION);
    // 16 is the smallest limit the standard lets an implementation have.
    EXPECT_GE(max, 16);
    Picture flat{40, 3, std::vector<uint32_t>(120, 0x336699C0u)};
    VGImage s = image_of(flat);
    VGImage d = vgCreateImage(VG_sRGBA_8888, 40, 3, 0);
    for (float dev : {0.05f, 0.5f, 7.0f, float(max)}) {
      // Wipes the result of the previous deviation. Otherwise a blur that wrote nothing would
      // leave the right flat colour behind and pass.
      vgClearImage(d, 0, 0, 40, 3);
      // The y deviation runs opposite to x: 0.05 is paired with about max, and max with 0.05. Each
      // axis therefore meets both its smallest and its largest kernel.
      vgGaussianBlur(d, s, dev, float(max) - dev + 0.05f, VG_TILE_PAD);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR) << dev;
      Picture got = read_picture(d, 40, 3);
      // Equality is exact, which holds only if the weights add up to 1. A kernel cut at the limit
      // without being normalised again would darken the picture. Padding makes the pixels outside
      // flat as well.
      for (uint32_t v : got.px) ASSERT_EQ(v, 0x336699C0u) << dev;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a range check written as "too small or too large"
    // would let it through. Each bad value is tried on one axis with a valid 1.0 on the other.
    for (float bad : {0.0f, -1.0f, float(max) + 0.01f, nan, std::numeric_limits<float>::infinity()}) {
      vgGaussianBlur(d, s, bad, 1.0f, VG_TILE_PAD);
      // Asking for the error also clears it, so the next check sees just the second call's error.
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << bad;
      vgGaussianBlur(d, s, 1.0f, bad, VG_TILE_PAD);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << bad;
    }
  });
}

// R' = m00 R + m01 G + m02 B + m03 A + m04 ..., the entries column by column.
TEST(VgFilter, ColorMatrixCombinesTheChannels) {
  with_engine([](Engine&) {
    Filtered f(7, 3, 6);
    auto& [rng, src, s, d] = f;
    double m[4][5];  // m[row][column]
    // A channel adds four products and a constant, each up to 0.8 in size, so results can fall on
    // both sides of 0 to 1 and be clamped.
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    for (auto& row : m)
      for (double& v : row) v = u(rng);
    float given[20];
    // Transposes the matrix into the order the API takes, four rows per column: m[0][4], the
    // constant added to red, lands in given[16].
    for (int c = 0; c < 5; ++c)
      for (int r = 0; r < 4; ++r) given[c * 4 + r] = static_cast<float>(m[r][c]);
    vgColorMatrix(d, s, given);
    std::vector<Color> exact;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        // x and y lie inside the source here, so the tiling mode and the fill colour passed have
        // no effect.
        Color p = source_at(src, x, y, VG_TILE_PAD, FILL_COLOR), q;
        for (int r = 0; r < 4; ++r)
          q.c[r] = clamp01(m[r][0] * p.c[0] + m[r][1] * p.c[1] + m[r][2] * p.c[2] + m[r][3] * p.c[3] + m[r][4]);
        exact.push_back(q);
      }
    expect_rounded(read_picture(d, 7, 3), 7, 3, exact, 1e-3, "matrix");
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 12.1: the filter sees the source in the format that
// VG_FILTER_FORMAT_LINEAR and VG_FILTER_FORMAT_PREMULTIPLIED choose. Halving
// the colours differs between sRGB and linear light; forcing alpha to 1
// keeps either the colour or the colour times alpha.
TEST(VgFilter, TheWorkingFormatIsWhatTheFilterSees) {
  with_engine([](Engine&) {
    Filtered f(8, 4, 7);
    auto& [rng, src, s, d] = f;
    // Stored column by column, so the diagonal is at indices 0, 5, 10 and 15. The colours are
    // halved and alpha is kept.
    const float halve[20] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // Index 15, alpha's own factor, is 0 and index 19, the constant for alpha, is 1, so alpha
    // becomes 1 whatever it was.
    const float opaque[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // exact maps a non-premultiplied sRGB source pixel to the non-premultiplied sRGB result, going
    // through the working format itself where that matters.
    struct Case {
      bool linear, premultiplied;
      const float* matrix;
      std::function<Color(const Color&)> exact;
    };
    const Case cases[] = {
        {false, false, halve, [](const Color& p) { return Color{{p.c[0] / 2, p.c[1] / 2, p.c[2] / 2, p.c[3]}}; }},
        {true, false, halve,
         [](const Color& p) {
           Color q = p;
           // Halving linear light is much milder in sRGB: white becomes about 0.735, not 0.5, so
           // the two cases cannot be mistaken for each other.
           for (int k = 0; k < 3; ++k) q.c[k] = gamma(inverse_gamma(p.c[k]) / 2);
           return q;
         }},
        {false, false, opaque, [](const Color& p) { return Color{{p.c[0], p.c[1], p.c[2], 1}}; }},
        {false, true, opaque,
         [](const Color& p) { return Color{{p.c[0] * p.c[3], p.c[1] * p.c[3], p.c[2] * p.c[3], 1}}; }},
        {true, true, opaque,
         [](const Color& p) {
           // The filter sees colour times alpha. Since the matrix sets alpha to 1, converting back
           // divides by 1 and the factor stays in the colour. The multiplication happens in linear
           // light, before gamma().
           Color q{{0, 0, 0, 1}};
           for (int k = 0; k < 3; ++k) q.c[k] = gamma(inverse_gamma(p.c[k]) * p.c[3]);
           return q;
         }},
    };
    for (const Case& c : cases) {
      // Both settings are read when the filter runs, and they stay until changed, so each case
      // sets both and none inherits them from the case before.
      vgSeti(VG_FILTER_FORMAT_LINEAR, c.linear);
      vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, c.premultiplied);
      vgColorMatrix(d, s, c.matrix);
      std::vector<Color> exact;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) exact.push_back(c.exact(source_at(src, x, y, VG_TILE_PAD, FILL_COLOR)));
      // The slack is twice that of the plain convolutions, because the transfer curves are applied
      // in addition to the filter's own arithmetic.
      expect_rounded(read_picture(d, 8, 4), 8, 4, exact, 2e-3,
                     std::string(c.linear ? "linear" : "sRGB") + (c.premultiplied ? " premultiplied" : ""));
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// The fill colour is non-premultiplied sRGBA, converted to the working format
// like the source.
TEST(VgFilter, TheFillColourIsConvertedToTheWorkingFormat) {
  with_engine([](Engine&) {
    Picture src{1, 1, {0xFFFFFFFFu}};
    VGImage s = image_of(src);
    VGImage d = vgCreateImage(VG_sRGBA_8888, 1, 1, 0);
    const float fill[4] = {0.6f, 0.3f, 1.5f, 0.5f};  // blue beyond 1 counts as 1
    vgSetfv(VG_TILE_FILL_COLOR, 4, fill);
    vgSeti(VG_FILTER_FORMAT_LINEAR, VG_TRUE);
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    // With shift 1 the two taps read columns -1 and 0. The image is one pixel wide, so column -1
    // is the fill colour, and the equal weights make the order of the taps irrelevant.
    const VGshort half[2] = {1, 1};  // the pixel and its fill-coloured left neighbour
    vgConvolve(d, s, 2, 1, 1, 0, half, 0.5f, 0, VG_TILE_FILL);
    // Premultiplied linear: (white + fill) / 2, back to sRGB unpremultiplied.
    double a = (1 + 0.5) / 2;
    // The result's alpha is the average of 1 and 0.5, which is 0.75.
    Color exact{{0, 0, 0, a}};
    const double f[3] = {0.6, 0.3, 1.0};
    // White contributes 1 and the fill contributes its linear colour times its alpha 0.5; dividing
    // by the alpha of 0.75 undoes the premultiplication. For blue, clamped to 1, that is (1 + 0.5)
    // / 2 / 0.75 = 1. Clamping after the conversion, or not at all, would give a different sum.
    for (int k = 0; k < 3; ++k) exact.c[k] = gamma((1 + inverse_gamma(f[k]) * 0.5) / 2 / a);
    expect_rounded(read_picture(d, 1, 1), 1, 1, {exact}, 2e-3, "fill");
  });
}

// Section 12.2: only the channels of the mask are written; a premultiplied
// destination merges unpremultiplied; luminance ignores the mask and a format
// without alpha ignores its bit.
TEST(VgFilter, TheChannelMaskChoosesTheChannelsWritten) {
  with_engine([](Engine&) {
    // The colours do not matter, because the matrix below has no factors, just constants. Two rows
    // make sure the mask is applied beyond the first one.
    Picture src{1, 2, {0x10203040u, 0x50607080u}};
    VGImage s = image_of(src);
    // Every filtered pixel becomes (0.2, 0.4, 0.6, 0.9).
    const float constant[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 0.9f};
    // before and after are raw pixels in the destination's own format, so they are not comparable
    // between cases.
    struct Case {
      VGImageFormat format;
      uint32_t before;  // in the format
      VGbitfield mask;
      uint32_t after;
    };
    // Rounds to the nearest 8-bit step: 0.2, 0.4, 0.6 and 0.9 become 51, 102, 153 and 230.
    auto byte = [](double v) { return uint32_t(v * 255 + 0.5); };
    // A premultiplied destination (0x40, 0x20, 0x10 at alpha 0x80): unpremultiplied,
    // red replaced, premultiplied again.
    uint32_t pre_red = (byte(0.2 * 128 / 255.0) << 24) | 0x00201080u;
    // Writing alpha alone still changes the stored colours, because they are premultiplied. Red
    // 0x40 at alpha 0x80 is 0.5 unpremultiplied, and 0.5 * 0.9 is stored as 115; green and blue
    // become 57 and 29, and alpha 230.
    uint32_t pre_alpha = (byte(0x40 / 128.0 * 0.9) << 24) | (byte(0x20 / 128.0 * 0.9) << 16) |
                         (byte(0x10 / 128.0 * 0.9) << 8) | byte(0.9);
    // Beyond plain merging, the cases include an empty mask that changes nothing, and 0xF0, bits
    // outside the four channels that must be ignored. In the 565 case green is 0.4 * 63 rounded to
    // 25, and the alpha bit has no channel to act on. VG_A_8 keeps its byte unless the alpha bit
    // is set.
    const Case cases[] = {
        {VG_sRGBA_8888, 0x11223344u, VG_RED | VG_BLUE, (byte(0.2) << 24) | 0x00220000u | (byte(0.6) << 8) | 0x44u},
        {VG_sRGBA_8888, 0x11223344u, VG_ALPHA, 0x11223300u | byte(0.9)},
        {VG_sRGBA_8888, 0x11223344u, 0, 0x11223344u},
        {VG_sRGBA_8888, 0x11223344u, ALL_CHANNELS | 0xF0, (byte(0.2) << 24) | (byte(0.4) << 16) | (byte(0.6) << 8) | byte(0.9)},
        {VG_sARGB_8888, 0x44112233u, VG_GREEN, 0x44110000u | (byte(0.4) << 8) | 0x33u},
        {VG_sRGBA_8888_PRE, 0x40201080u, VG_RED, pre_red},
        {VG_sRGBA_8888_PRE, 0x40201080u, VG_ALPHA, pre_alpha},
        {VG_sRGB_565, 0xFFFFu, VG_GREEN | VG_ALPHA, 0xF81Fu | (uint32_t(0.4 * 63 + 0.5) << 5)},
        {VG_A_8, 0x99u, VG_RED | VG_GREEN | VG_BLUE, 0x99u},
        {VG_A_8, 0x99u, VG_ALPHA, byte(0.9)},
    };
    for (const Case& c : cases) {
      // Two rows of one pixel, each in a word of its own.
      VGImage d = vgCreateImage(c.format, 1, 2, 0);
      // The stride of 4 gives each one-pixel row a word of its own. Formats narrower than 32 bits
      // use the word's first bytes, which are the low ones on a little-endian host.
      uint32_t words[2] = {c.before, c.before};
      vgImageSubData(d, words, 4, c.format, 0, 0, 1, 2);
      vgSeti(VG_FILTER_CHANNEL_MASK, static_cast<VGint>(c.mask));
      vgColorMatrix(d, s, constant);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      // Zeroed because reading back a narrow format fills just part of each word.
      uint32_t got[2] = {};
      vgGetImageSubData(d, got, 4, c.format, 0, 0, 1, 2);
      // Keeps the bits that belong to the pixel, 0xFFFF for a 16-bit format. 32 bits are handled
      // apart because shifting a 32-bit value by 32 is undefined.
      uint32_t bits = vge::format_bits(c.format) == 32 ? ~0u : (1u << vge::format_bits(c.format)) - 1;
      EXPECT_EQ(got[0] & bits, c.after) << "format " << c.format << " mask " << c.mask;
      EXPECT_EQ(got[1] & bits, c.after) << "format " << c.format << " mask " << c.mask;
      vgDestroyImage(d);
    }
    // Luminance: the mask is ignored.
    VGImage grey = vgCreateImage(VG_lL_8, 1, 2, 0);
    // With the red bit alone, an engine that applied the mask to luminance would write either
    // nothing or red's share.
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_RED);
    vgColorMatrix(grey, s, constant);
    uint8_t l[2];
    vgGetImageSubData(grey, l, 1, VG_lL_8, 0, 0, 1, 2);
    // Luminance is weighted in linear light, and VG_lL_8 stores it linearly, so no gamma()
    // follows. The sum is about 0.125, stored as 32.
    double lum = 0.2126 * inverse_gamma(0.2) + 0.7152 * inverse_gamma(0.4) + 0.0722 * inverse_gamma(0.6);
    EXPECT_EQ(l[0], byte(lum));
    EXPECT_EQ(l[1], byte(lum));
  });
}

// In any working format a colour matrix of identity converts as vgCopyImage
// does, between every pair of formats, also for child images that start
// inside a byte. (A premultiplied working format loses the colour of a
// transparent pixel, so it is tried only on sources whose colours it keeps:
// premultiplied ones and those without alpha.)
TEST(VgFilter, AnIdentityMatrixConvertsAsCopyImage) {
  with_engine([](Engine&) {
    std::vector<VGImageFormat> formats;
    // Tries each code the engine itself accepts, so a newly supported format is tested without
    // changing this list.
    for (int32_t code = 0; code < 256; ++code)
      if (vge::format_valid(code)) formats.push_back(static_cast<VGImageFormat>(code));
    std::mt19937 rng(8);
    Picture data = random_picture(6, 3, rng);
    const float identity[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // Counts through the four working formats: bit 0 chooses linear light and bit 1 premultiplied
    // colour, so 2 is premultiplied sRGB.
    for (int working = 0; working < 4; ++working) {
      bool linear = working & 1, premultiplied = working & 2;
      vgSeti(VG_FILTER_FORMAT_LINEAR, linear);
      vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, premultiplied);
      for (VGImageFormat sf : formats)
        for (VGImageFormat df : formats) {
          uint32_t flags = pxlFormatTable[vge::format_row(sf)][VGE_PXL_FLAGS];
          if (premultiplied && (flags & VGE_PXL_FLAG_HAS_ALPHA) && !(flags & VGE_PXL_FLAG_PREMULTIPLIED)) continue;
          VGImage sp = image_of(data, sf);
          // Starts at column 1, which in formats of less than a byte per pixel lies within a byte.
          VGImage s = vgChildImage(sp, 1, 0, 5, 3);
          // Five pixels a row are written: four at a time and one.
          VGImage filtered_parent = vgCreateImage(df, 9, 3, 0);
          VGImage copied_parent = vgCreateImage(df, 9, 3, 0);
          // The child is six columns wide but the source has five, so the filter must stop one
          // short. In the parent, columns 0 to 2 and column 8 have to stay untouched.
          VGImage filtered = vgChildImage(filtered_parent, 3, 0, 6, 3);
          VGImage copied = vgChildImage(copied_parent, 3, 0, 6, 3);
          vgColorMatrix(filtered, s, identity);
          vgCopyImage(copied, 0, 0, s, 0, 0, 5, 3, VG_FALSE);
          ASSERT_EQ(vgGetError(), VG_NO_ERROR) << sf << " to " << df;
          // Reads the whole parents, not the children, so a write that spills over into
          // neighbouring pixels or bits is caught too.
          Picture a = read_picture(filtered_parent, 9, 3), b = read_picture(copied_parent, 9, 3);
          for (size_t i = 0; i < a.px.size(); ++i)
            for (int k = 0; k < 4; ++k) {
              int ca = (a.px[i] >> (8 * k)) & 0xFF, cb = (b.px[i] >> (8 * k)) & 0xFF;
              // Float and integer conversions may round a tie apart.
              if (std::abs(ca - cb) > 1) {
                ADD_FAILURE() << sf << " to " << df << " working " << working << ": pixel " << i << " "
                              << std::hex << a.px[i] << " vs " << b.px[i];
                // Ends both loops after the first differing channel, so a broken pair of formats
                // reports once while the remaining pairs are still tried.
                k = 4, i = a.px.size();
              }
            }
          // Images are released for each pair, since the loops go through all pairs of formats
          // four times over. The handles include children and parents; OpenVG lets them be
          // destroyed in any order.
          for (VGImage img : {s, sp, filtered, copied, filtered_parent, copied_parent}) vgDestroyImage(img);
        }
    }
  });
}

// Section 12.5: each channel indexes its own table by value x 255, rounded;
// the tables' bytes are a pixel in the output format.
TEST(VgFilter, LookupPassesEachChannelThroughItsTable) {
  with_engine([](Engine&) {
    Filtered f(8, 4, 9);
    auto& [rng, src, s, d] = f;
    std::vector<VGubyte> lut[4];
    // Each channel gets its own random table, so using the wrong channel's table gives wrong
    // values.
    for (auto& t : lut) {
      t.resize(256);
      for (VGubyte& v : t) v = static_cast<VGubyte>(rng());
    }
    struct Case {
      bool working_linear, out_linear, out_premultiplied;
    };
    for (Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                   Case{false, false, true}}) {
      vgSeti(VG_FILTER_FORMAT_LINEAR, c.working_linear);
      vgLookup(d, s, lut[0].data(), lut[1].data(), lut[2].data(), lut[3].data(), c.out_linear ? VG_TRUE : VG_FALSE,
               c.out_premultiplied ? VG_TRUE : VG_FALSE);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      std::vector<Color> exact;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          Color q;
          for (int k = 0; k < 4; ++k) {
            double v = src.channel(x, y, k) / 255.0;
            // Alpha has no transfer curve, so it indexes its table with the same value in each
            // working format.
            if (c.working_linear && k < 3) v = inverse_gamma(v);
            // In the sRGB working format this index is the source byte itself. In linear light it
            // is the converted value rounded to the nearest entry, and a neighbouring entry would
            // be an unrelated random byte.
            q.c[k] = lut[k][int(v * 255 + 0.5)] / 255.0;
          }
          for (int k = 0; k < 3; ++k) {
            // Table bytes taken as premultiplied can have a colour above alpha, which is cut to
            // alpha first: colour 200 at alpha 100 gives 1, colour 50 gives 0.5. Alpha 0 gives
            // black and avoids dividing by zero. The loop above has to finish first, because alpha
            // is looked up last.
            if (c.out_premultiplied) q.c[k] = q.c[3] > 0 ? std::min(q.c[k], q.c[3]) / q.c[3] : 0;
            if (c.out_linear) q.c[k] = gamma(q.c[k]);
          }
          exact.push_back(q);
        }
      expect_rounded(read_picture(d, 8, 4), 8, 4, exact, 2e-3, "lookup");
    }
  });
}

// One channel indexes a table of whole RGBA_8888 pixels; a grey source is
// looked up by its luminance and an alpha-only one by its alpha, whatever the
// channel named.
TEST(VgFilter, LookupSingleIndexesByTheChosenChannel) {
  with_engine([](Engine&) {
    std::vector<VGuint> table(256);
    // Each entry differs from the others, so the result tells which index was used: entry 0x40 is
    // 0x40BF20FF.
    for (uint32_t i = 0; i < 256; ++i) table[i] = (i << 24) | ((255 - i) << 16) | ((i / 2) << 8) | 0xFF;
    const uint32_t pixel = 0x104080C0u;  // R 0x10, G 0x40, B 0x80, A 0xC0
    Picture src{1, 1, {pixel}};
    VGImage rgb = image_of(src);
    VGImage d = vgCreateImage(VG_sRGBA_8888, 1, 1, 0);
    const std::pair<VGImageChannel, uint32_t> channels[] = {
        {VG_RED, 0x10}, {VG_GREEN, 0x40}, {VG_BLUE, 0x80}, {VG_ALPHA, 0xC0}};
    for (auto [channel, index] : channels) {
      vgLookupSingle(d, rgb, table.data(), channel, VG_FALSE, VG_FALSE);
      EXPECT_EQ(read_picture(d, 1, 1).px[0], table[index]) << channel;
    }
    // A source with colour needs exactly one channel. Two bits together are refused, and the check
    // on the next line also clears the error for the calls that follow.
    vgLookupSingle(d, rgb, table.data(), static_cast<VGImageChannel>(VG_RED | VG_GREEN), VG_FALSE, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    VGImage grey = vgCreateImage(VG_sL_8, 1, 1, 0);
    const uint8_t l = 0x5A;
    vgImageSubData(grey, &l, 1, VG_sL_8, 0, 0, 1, 1);
    VGImage alpha = vgCreateImage(VG_A_8, 1, 1, 0);
    const uint8_t a = 0x3C;
    vgImageSubData(alpha, &a, 1, VG_A_8, 0, 0, 1, 1);
    // 0 names no channel and would be refused for a source with colour, but these sources have a
    // single value to look up, so the argument must not even be validated.
    for (VGImageChannel channel : {VG_ALPHA, static_cast<VGImageChannel>(0)}) {
      vgLookupSingle(d, grey, table.data(), channel, VG_FALSE, VG_FALSE);
      EXPECT_EQ(read_picture(d, 1, 1).px[0], table[l]);
      vgLookupSingle(d, alpha, table.data(), channel, VG_FALSE, VG_FALSE);
      EXPECT_EQ(read_picture(d, 1, 1).px[0], table[a]);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// ---- errors ----------------------------------------------------------------------

namespace {

// One call of each filter with valid arguments but the images.
const VGshort KERNEL[4] = {1, 2, 3, 4};
const float MATRIX[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
// LUT and WORDS have static storage and stay all zero. The tests that use them look at errors or
// at an unchanged destination, so the contents have no influence.
VGubyte LUT[256];
VGuint WORDS[256];

using FilterCall = std::function<void(VGImage dst, VGImage src)>;
// The order of the arguments is destination first, as in the API. The scalar arguments are valid,
// so any error comes from the images or from memory; a new filter added here is picked up by the
// tests that loop over the table.
const std::pair<const char*, FilterCall> FILTERS[] = {
    {"vgColorMatrix", [](VGImage d, VGImage s) { vgColorMatrix(d, s, MATRIX); }},
    {"vgConvolve", [](VGImage d, VGImage s) { vgConvolve(d, s, 2, 2, 0, 0, KERNEL, 1, 0, VG_TILE_PAD); }},
    {"vgSeparableConvolve",
     [](VGImage d, VGImage s) { vgSeparableConvolve(d, s, 2, 2, 0, 0, KERNEL, KERNEL, 1, 0, VG_TILE_PAD); }},
    {"vgGaussianBlur", [](VGImage d, VGImage s) { vgGaussianBlur(d, s, 1, 1, VG_TILE_PAD); }},
    {"vgLookup", [](VGImage d, VGImage s) { vgLookup(d, s, LUT, LUT, LUT, LUT, VG_FALSE, VG_FALSE); }},
    {"vgLookupSingle", [](VGImage d, VGImage s) { vgLookupSingle(d, s, WORDS, VG_RED, VG_FALSE, VG_FALSE); }},
};

}  // namespace

// Bad handles first, then images in use, then overlapping images: for every
// filter, in that order.
TEST(VgFilter, EveryFilterChecksItsImagesInTheStandardsOrder) {
  with_engine([](Engine& e) {
    VGImage parent = vgCreateImage(VG_sRGBA_8888, 8, 8, 0);
    // Left covers columns 0 to 3 and right columns 4 to 7. Middle takes columns 3 and 4 and so
    // overlaps both, while left and right share storage but no pixel.
    VGImage left = vgChildImage(parent, 0, 0, 4, 8);
    VGImage right = vgChildImage(parent, 4, 0, 4, 8);
    VGImage middle = vgChildImage(parent, 3, 2, 2, 2);
    VGImage other = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    VGImage locked = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    VGImage gone = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    // The handle is kept after the image is destroyed, to show that a stale handle is reported
    // just like VG_INVALID_HANDLE.
    vgDestroyImage(gone);
    VGSurface pbuffer = vgCreateSurfaceFromClient(locked, 4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    // Marks the image as in use by a surface, as EGL does for a pbuffer made from an image. It has
    // to be unlocked with the same surface before that surface is destroyed.
    vgPrivImageLock(e.ctx, locked, pbuffer);
    struct Case {
      VGImage dst, src;
      VGErrorCode error;
    };
    // Two cases break two rules at once to pin the order: locked with gone must report the bad
    // handle, and locked with itself must report the use, not the overlap.
    const Case cases[] = {
        {VG_INVALID_HANDLE, other, VG_BAD_HANDLE_ERROR},
        {other, gone, VG_BAD_HANDLE_ERROR},
        {locked, gone, VG_BAD_HANDLE_ERROR},
        {other, locked, VG_IMAGE_IN_USE_ERROR},
        {locked, locked, VG_IMAGE_IN_USE_ERROR},
        {other, other, VG_ILLEGAL_ARGUMENT_ERROR},
        {parent, middle, VG_ILLEGAL_ARGUMENT_ERROR},
        {left, middle, VG_ILLEGAL_ARGUMENT_ERROR},
        {middle, right, VG_ILLEGAL_ARGUMENT_ERROR},
        {left, right, VG_NO_ERROR},  // one parent, no pixel in common
        {other, middle, VG_NO_ERROR},
    };
    for (const auto& [name, call] : FILTERS)
      for (const Case& c : cases) {
        call(c.dst, c.src);
        EXPECT_EQ(vgGetError(), c.error) << name << " dst " << c.dst << " src " << c.src;
      }
    vgPrivImageUnlock(e.ctx, locked, pbuffer);
    vgDestroySurface(pbuffer);
  });
}

// Takes a valid call and spoils one argument at a time, so each error has a single possible cause.
// The calls at the size limits must succeed, which fixes the boundary from both sides.
TEST(VgFilter, EveryFilterRefusesItsIllegalArguments) {
  with_engine([](Engine& e) {
    VGImage d = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    VGImage s = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    VGint max = vgGeti(VG_MAX_KERNEL_SIZE), max_separable = vgGeti(VG_MAX_SEPARABLE_KERNEL_SIZE);
    // 7 and 15 are the smallest limits the standard allows for the two kinds of convolution.
    EXPECT_GE(max, 7);
    EXPECT_GE(max_separable, 15);
    // The kernel at the limit reads max * max entries, which fit as long as max_separable is no
    // smaller than max. The extra entry keeps the address shifted by one byte within the buffer.
    std::vector<VGshort> kernel(size_t(max_separable) * max_separable + 1, 1);
    const VGshort* odd = reinterpret_cast<const VGshort*>(reinterpret_cast<const uint8_t*>(kernel.data()) + 1);
    std::vector<float> matrix(21, 0);
    // Two bytes off: aligned for a 16-bit value but not for a float, so a check for odd addresses
    // alone would miss it.
    const float* misaligned_matrix = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(matrix.data()) + 2);
    std::vector<VGuint> words(257, 0);
    const VGuint* misaligned_words = reinterpret_cast<const VGuint*>(reinterpret_cast<const uint8_t*>(words.data()) + 1);
    const VGshort* k = kernel.data();
    // One past the last mode. The blur case uses one before the first, so both ends of the range
    // are tried.
    const auto bad_mode = static_cast<VGTilingMode>(VG_TILE_REFLECT + 1);
    struct Case {
      const char* what;
      std::function<void()> call;
      VGErrorCode error;
    };
    const Case cases[] = {
        {"matrix null", [&] { vgColorMatrix(d, s, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"matrix misaligned", [&] { vgColorMatrix(d, s, misaligned_matrix); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel at the limit", [&] { vgConvolve(d, s, max, max, 0, 0, k, 1, 0, VG_TILE_FILL); }, VG_NO_ERROR},
        {"kernel too wide", [&] { vgConvolve(d, s, max + 1, 1, 0, 0, k, 1, 0, VG_TILE_FILL); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel too high", [&] { vgConvolve(d, s, 1, max + 1, 0, 0, k, 1, 0, VG_TILE_FILL); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel empty", [&] { vgConvolve(d, s, 0, 1, 0, 0, k, 1, 0, VG_TILE_FILL); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel negative", [&] { vgConvolve(d, s, 1, -1, 0, 0, k, 1, 0, VG_TILE_FILL); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel null", [&] { vgConvolve(d, s, 1, 1, 0, 0, nullptr, 1, 0, VG_TILE_FILL); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"kernel misaligned", [&] { vgConvolve(d, s, 1, 1, 0, 0, odd, 1, 0, VG_TILE_FILL); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"convolve tiling", [&] { vgConvolve(d, s, 1, 1, 0, 0, k, 1, 0, bad_mode); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable at the limit",
         [&] { vgSeparableConvolve(d, s, max_separable, max_separable, 0, 0, k, k, 1, 0, VG_TILE_REPEAT); },
         VG_NO_ERROR},
        {"separable too wide",
         [&] { vgSeparableConvolve(d, s, max_separable + 1, 1, 0, 0, k, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable too high",
         [&] { vgSeparableConvolve(d, s, 1, max_separable + 1, 0, 0, k, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable empty", [&] { vgSeparableConvolve(d, s, 1, 0, 0, 0, k, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable x null", [&] { vgSeparableConvolve(d, s, 1, 1, 0, 0, nullptr, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable y null", [&] { vgSeparableConvolve(d, s, 1, 1, 0, 0, k, nullptr, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable x misaligned", [&] { vgSeparableConvolve(d, s, 1, 1, 0, 0, odd, k, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable y misaligned", [&] { vgSeparableConvolve(d, s, 1, 1, 0, 0, k, odd, 1, 0, VG_TILE_PAD); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"separable tiling", [&] { vgSeparableConvolve(d, s, 1, 1, 0, 0, k, k, 1, 0, bad_mode); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"blur tiling", [&] { vgGaussianBlur(d, s, 1, 1, static_cast<VGTilingMode>(VG_TILE_FILL - 1)); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"lookup red null", [&] { vgLookup(d, s, nullptr, LUT, LUT, LUT, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"lookup green null", [&] { vgLookup(d, s, LUT, nullptr, LUT, LUT, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"lookup blue null", [&] { vgLookup(d, s, LUT, LUT, nullptr, LUT, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"lookup alpha null", [&] { vgLookup(d, s, LUT, LUT, LUT, nullptr, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"single null", [&] { vgLookupSingle(d, s, nullptr, VG_RED, VG_FALSE, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"single misaligned", [&] { vgLookupSingle(d, s, misaligned_words, VG_RED, VG_FALSE, VG_FALSE); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"single no channel", [&] { vgLookupSingle(d, s, WORDS, static_cast<VGImageChannel>(0), VG_FALSE, VG_FALSE); },
         VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
      c.call();
      EXPECT_EQ(vgGetError(), c.error) << c.what;
    }
    // An image in use is reported before any argument.
    VGImage locked = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    VGSurface pbuffer = vgCreateSurfaceFromClient(locked, 4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, locked, pbuffer);
    // The size, the kernel pointer and the tiling mode are all illegal as well, so the answer
    // shows that images are checked before the other arguments.
    vgConvolve(locked, s, 0, 0, 0, 0, nullptr, 1, 0, bad_mode);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    vgPrivImageUnlock(e.ctx, locked, pbuffer);
    vgDestroySurface(pbuffer);
  });
}

// Without working memory a filter records VG_OUT_OF_MEMORY_ERROR and leaves
// the destination as it was.
TEST(VgFilter, AFilterWithoutMemoryLeavesTheDestination) {
  with_engine([](Engine&) {
    std::mt19937 rng(10);
    Picture src = random_picture(16, 16, rng), before = random_picture(16, 16, rng);
    VGImage s = image_of(src), d = image_of(before);
    vge::Current cur;
    ASSERT_TRUE(vge::current(&cur));
    // All filters share one destination, which works because each failed call must leave it as it
    // was.
    for (const auto& [name, call] : FILTERS) {
      vge::recover_memory(cur.ctx);  // no working buffer left from an earlier call
      test::engine_heap.refuse(1, 2);  // the allocation and its retry
      call(d, s);
      // An empty range turns refusal off. It has to come before the picture is read back, so that
      // the reading can allocate if it needs to.
      test::engine_heap.refuse(0, 0);
      EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR) << name;
      EXPECT_EQ(read_picture(d, 16, 16).px, before.px) << name;
    }
  });
}

// Each filter is a real entry of the u2r thunk table: on one opaque grey
// pixel every call below gives the pixel back.
TEST(VgFilter, AnApplicationReachesEveryFilterThroughTheTable) {
  harness::ChildResult r = test::run_app([](u2r_thunk_table* t) {
    // run_app replaces with_engine here, so the test starts the binding and makes the context and
    // surface current itself. These set-up calls are made directly; the image and filter calls go
    // through the table.
    vgInitOvg();
    VGContext ctx = vgCreateContext();
    VGSurface srf = vgCreateSurface(4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    ASSERT_TRUE(ctx != nullptr && srf != nullptr);
    vgMakeCurrent(ctx, srf);
    // Opaque and with equal channels, so the pixel stays the same under an identity matrix, a
    // kernel of 1, a blur with padding and the tables below.
    const uint32_t grey = 0x808080FFu;
    VGImage s = t->vgCreateImage(VG_sRGBA_8888, 1, 1, 0), d = t->vgCreateImage(VG_sRGBA_8888, 1, 1, 0);
    t->vgImageSubData(s, &grey, 4, VG_sRGBA_8888, 0, 0, 1, 1);
    std::vector<VGubyte> same(256);
    std::vector<VGuint> grey_of(256);
    // same maps a value to itself. grey_of spreads the index over the three colours: 0x80 *
    // 0x01010100 with alpha 0xFF is 0x808080FF, the source pixel, so looking up any of its colour
    // channels gives it back.
    for (uint32_t i = 0; i < 256; ++i) same[i] = static_cast<VGubyte>(i), grey_of[i] = i * 0x01010100u | 0xFF;
    const VGshort one = 1;
    const std::function<void()> calls[] = {
        [&] { t->vgColorMatrix(d, s, MATRIX); },
        [&] { t->vgConvolve(d, s, 1, 1, 0, 0, &one, 1, 0, VG_TILE_PAD); },
        [&] { t->vgSeparableConvolve(d, s, 1, 1, 0, 0, &one, &one, 1, 0, VG_TILE_PAD); },
        [&] { t->vgGaussianBlur(d, s, 2, 2, VG_TILE_PAD); },
        [&] { t->vgLookup(d, s, same.data(), same.data(), same.data(), same.data(), VG_FALSE, VG_FALSE); },
        [&] { t->vgLookupSingle(d, s, grey_of.data(), VG_GREEN, VG_FALSE, VG_FALSE); },
    };
    for (const auto& call : calls) {
      // Removes the previous filter's result, which is the same grey, so an entry that does
      // nothing cannot pass.
      t->vgClearImage(d, 0, 0, 1, 1);
      call();
      uint32_t got = 0;
      t->vgGetImageSubData(d, &got, 4, VG_sRGBA_8888, 0, 0, 1, 1);
      EXPECT_EQ(got, grey);
      EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    }
    // The pair is released from the thread before either object is destroyed, so neither is still
    // current when it goes.
    vgMakeCurrent(nullptr, nullptr);
    vgDestroySurface(srf);
    vgDestroyContext(ctx);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::app_lines(r), std::vector<std::string>{});  // no placeholder answered
}

}  // namespace ndk
