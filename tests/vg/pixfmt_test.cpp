// The engine's image format description and its converter, against a small
// model of OpenVG 1.1's conversion rules (sections 3.4.2, 3.4.4 and 10.2)
// written here from the standard's text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace ndk {

namespace {

// ---- the model -----------------------------------------------------------------

// A format as its name spells it: channels from the most significant bit down.
struct ModelFormat {
  VGImageFormat format;
  std::string name;
  int bpp;
  // The widths add up to bpp, so a walk over the channels starts at bit bpp and steps down by each
  // width until it reaches bit 0.
  std::vector<std::pair<char, int>> channels;  // 'R', 'G', 'B', 'A', 'X', 'L'
  bool linear;
  bool premultiplied;
};

// Crosses the base layouts with the channel orders, then adds the one-channel formats by hand.
// Eight bases take all four orders, 565 takes two and six formats are added: 8 * 4 + 2 + 6 = 40,
// the count the table test asserts.
std::vector<ModelFormat> model_formats() {
  using C = std::vector<std::pair<char, int>>;
  std::vector<ModelFormat> m;
  struct Order {
    int bits;
    const char* tag;
    bool alpha_first, bgr;
  };
  // Bit 6 of a format code puts alpha first and bit 7 reverses the colours, so 3 << 6 does both.
  const Order orders[4] = {{0, "RGBA", false, false}, {1 << 6, "ARGB", true, false},
                           {1 << 7, "BGRA", false, true}, {3 << 6, "ABGR", true, true}};
  struct Base {
    int low;
    const char* name;
    int r, g, b, a;
    char alpha;
    bool linear, pre;
    bool all_orders;
  };
  // Low code 6 is VG_sL_8, which has no channel order and is therefore pushed after the loops.
  const Base bases[] = {
      {0, "sRGBX_8888", 8, 8, 8, 8, 'X', false, false, true},
      {1, "sRGBA_8888", 8, 8, 8, 8, 'A', false, false, true},
      {2, "sRGBA_8888_PRE", 8, 8, 8, 8, 'A', false, true, true},
      {3, "sRGB_565", 5, 6, 5, 0, 0, false, false, false},
      {4, "sRGBA_5551", 5, 5, 5, 1, 'A', false, false, true},
      {5, "sRGBA_4444", 4, 4, 4, 4, 'A', false, false, true},
      {7, "lRGBX_8888", 8, 8, 8, 8, 'X', true, false, true},
      {8, "lRGBA_8888", 8, 8, 8, 8, 'A', true, false, true},
      {9, "lRGBA_8888_PRE", 8, 8, 8, 8, 'A', true, true, true},
  };
  for (const Base& base : bases) {
    for (const Order& o : orders) {
      // With no alpha to move, 565 exists only in the plain order and the blue-first one.
      bool exists = o.bits == 0 || base.all_orders || (base.low == 3 && o.bits == (1 << 7));
      if (!exists) continue;
      // Example: the 5551 base in ABGR order becomes A1, B5, G5, R5 from the top bit down, because
      // alpha goes in before the reversed colours.
      C rgb = o.bgr ? C{{'B', base.b}, {'G', base.g}, {'R', base.r}}
                    : C{{'R', base.r}, {'G', base.g}, {'B', base.b}};
      C ch;
      // A zero alpha width must not become a channel: unpack divides by (1 << bits) - 1, which
      // would then be zero.
      if (base.a && o.alpha_first) ch.push_back({base.alpha, base.a});
      ch.insert(ch.end(), rgb.begin(), rgb.end());
      if (base.a && !o.alpha_first) ch.push_back({base.alpha, base.a});
      int bpp = base.r + base.g + base.b + base.a;
      m.push_back({static_cast<VGImageFormat>(base.low | o.bits),
                   std::string(base.name) + "/" + o.tag, bpp, ch, base.linear, base.pre});
    }
  }
  m.push_back({VG_sL_8, "sL_8", 8, {{'L', 8}}, false, false});
  m.push_back({VG_lL_8, "lL_8", 8, {{'L', 8}}, true, false});
  // The linear mark makes no difference on the A formats: model_convert treats an alpha-only
  // source as linear anyway and skips the colour mapping for an alpha-only destination.
  m.push_back({VG_A_8, "A_8", 8, {{'A', 8}}, true, false});
  m.push_back({VG_BW_1, "BW_1", 1, {{'L', 1}}, true, false});
  m.push_back({VG_A_1, "A_1", 1, {{'A', 1}}, true, false});
  m.push_back({VG_A_4, "A_4", 4, {{'A', 4}}, true, false});
  return m;
}

bool has(const ModelFormat& f, char c) {
  for (auto& ch : f.channels)
    if (ch.first == c) return true;
  return false;
}

struct Colour {
  double r, g, b, a;
};

// Unpacks a pixel word into [0, 1] values; absent alpha is 1, A formats are
// white, luminance is replicated.
Colour unpack(const ModelFormat& f, uint32_t w) {
  Colour c{1, 1, 1, 1};
  int pos = f.bpp;
  for (auto [name, bits] : f.channels) {
    // Example: for 0xF800 in red-first 565, pos drops from 16 to 11, the shift leaves 31, and 31 /
    // 31 gives red 1.
    pos -= bits;
    double v = ((w >> pos) & ((1u << bits) - 1)) / double((1u << bits) - 1);
    switch (name) {
      case 'R': c.r = v; break;
      case 'G': c.g = v; break;
      case 'B': c.b = v; break;
      case 'A': c.a = v; break;
      case 'L': c.r = c.g = c.b = v; break;
      // Padding lands here and is dropped, so alpha keeps its starting value of 1.
      default: break;
    }
  }
  return c;
}

// Set when a value to be rounded lay half-way between two steps: the standard
// names no tie rule, so either neighbour is right.
bool tie_seen = false;

// Clamps to [0, 1] and rounds half up to a step of the channel. It only ever sets tie_seen, so a
// caller must clear the flag before each conversion. Example: 0.5 in 8 bits scales to 127.5, which
// marks a tie and gives 128.
uint32_t round_to(double v, int bits) {
  double max = (1u << bits) - 1;
  double scaled = std::min(std::max(v, 0.0), 1.0) * max;
  if (std::abs(scaled - std::floor(scaled) - 0.5) < 1e-6) tie_seen = true;
  // The extra 1e-9 keeps a tie that double arithmetic left a hair too low from falling to the
  // lower step.
  return static_cast<uint32_t>(std::floor(std::min(std::max(v, 0.0), 1.0) * max + 0.5 + 1e-9));
}

double gamma(double x) { return x <= 0.00304 ? 12.92 * x : 1.0556 * std::pow(x, 1 / 2.4) - 0.0556; }
// The inverse of gamma above; the switch point matches because 12.92 * 0.00304 is about 0.03928.
double inverse_gamma(double x) {
  return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.0556) / 1.0556, 2.4);
}

// Converts as section 3.4.4 says; sets *gamma_used when a colour space changed.
uint32_t model_convert(const ModelFormat& s, const ModelFormat& d, uint32_t w, bool* gamma_used) {
  Colour c = unpack(s, w);
  if (s.premultiplied) {
    // A premultiplied colour cannot exceed its alpha, so stray words are clamped before the
    // division, which then stays within 1. With alpha 0 the clamp has already made the colours 0
    // and the division is skipped.
    c.r = std::min(c.r, c.a), c.g = std::min(c.g, c.a), c.b = std::min(c.b, c.a);
    if (c.a > 0) c.r /= c.a, c.g /= c.a, c.b /= c.a;
  }
  bool s_grey = has(s, 'L'), d_grey = has(d, 'L');
  bool d_alpha_only = !d_grey && !has(d, 'R');
  bool s_alpha_only = !s_grey && !has(s, 'R');
  // An alpha-only source unpacks as white, and 1 maps to 1 on both curves, so its colour space
  // cannot alter the result.
  bool s_linear = s.linear || s_alpha_only;
  *gamma_used = false;
  if (d_grey) {
    double l;
    if (s_grey) {
      l = c.r;
      if (s_linear != d.linear) {
        *gamma_used = true;
        l = d.linear ? inverse_gamma(l) : gamma(l);
      }
    } else {
      double r = c.r, g = c.g, b = c.b;
      if (!s_linear) r = inverse_gamma(r), g = inverse_gamma(g), b = inverse_gamma(b);
      // Luminance is summed on linear values, hence the mapping before and, for an sRGB
      // destination, after. The weights add up to 1, so white stays white.
      l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      if (!d.linear) l = gamma(l);
      *gamma_used = true;  // the weighted sum rounds as well
    }
    c.r = c.g = c.b = l;
  } else if (!d_alpha_only && s_linear != d.linear) {
    *gamma_used = true;
    auto map = d.linear ? inverse_gamma : gamma;
    c.r = map(c.r), c.g = map(c.g), c.b = map(c.b);
  }
  // This has to follow the colour mapping, which is defined on plain colour. Example: sRGB 0.5 at
  // alpha 0.5 is about 0.214 linear and stores 0.107; mapping the product 0.25 instead would give
  // about 0.051.
  if (d.premultiplied) c.r *= c.a, c.g *= c.a, c.b *= c.a;
  uint32_t out = 0;
  int pos = d.bpp;
  for (auto [name, bits] : d.channels) {
    pos -= bits;
    double v = name == 'R' || name == 'L' ? c.r : name == 'G' ? c.g : name == 'B' ? c.b : c.a;
    // Padding is filled with ones here, but the pair test masks those bits out of both sides
    // before comparing.
    uint32_t q = name == 'X' ? (1u << bits) - 1 : round_to(v, bits);
    out |= q << pos;
  }
  return out;
}

// ---- raw pixel access ------------------------------------------------------------

uint32_t get_pixel(const std::vector<uint8_t>& buf, int bpp, int x) {
  switch (bpp) {
    case 32: { uint32_t v; std::memcpy(&v, &buf[4 * x], 4); return v; }
    case 16: { uint16_t v; std::memcpy(&v, &buf[2 * x], 2); return v; }
    case 8: return buf[x];
    // The first pixel sits in the low bits of its byte: at 4 bits, pixel 3 is the high nibble of
    // byte 1; at 1 bit, pixel 10 is bit 2 of byte 1.
    case 4: return (buf[x / 2] >> (4 * (x % 2))) & 15;
    default: return (buf[x / 8] >> (x % 8)) & 1;
  }
}

// Uses the same addressing as get_pixel. For sub-byte formats it clears and rewrites only the
// pixel's own bits, so neighbours in the byte survive and pixels can be set in any order.
void set_pixel(std::vector<uint8_t>& buf, int bpp, int x, uint32_t v) {
  switch (bpp) {
    case 32: std::memcpy(&buf[4 * x], &v, 4); break;
    case 16: { uint16_t h = v; std::memcpy(&buf[2 * x], &h, 2); break; }
    case 8: buf[x] = v; break;
    case 4: buf[x / 2] = (buf[x / 2] & ~(15 << (4 * (x % 2)))) | ((v & 15) << (4 * (x % 2))); break;
    default: buf[x / 8] = (buf[x / 8] & ~(1 << (x % 8))) | ((v & 1) << (x % 8)); break;
  }
}

// Pixel words of a format: the extremes, colours above alpha and random ones.
std::vector<uint32_t> sample_words(const ModelFormat& f, std::mt19937& rng) {
  // Shifting a 32-bit value by 32 is undefined, so the full mask is spelled out for that depth.
  uint32_t mask = f.bpp == 32 ? 0xFFFFFFFFu : (1u << f.bpp) - 1;
  std::vector<uint32_t> w = {0, mask, 0x80808080u & mask, 0x7F7F7F7Fu & mask, 0x01010101u & mask,
                             0xFF000000u & mask, 0x000000FFu & mask, 0x12345678u & mask};
  // Together with the eight fixed words this makes 128 pixels for every format. At low depths many
  // repeat, which does no harm.
  for (int i = 0; i < 120; ++i) w.push_back(rng() & mask);
  return w;
}

// The bits of an ignored padding byte.
uint32_t x_bits(const ModelFormat& f) {
  int pos = f.bpp;
  for (auto [name, bits] : f.channels) {
    pos -= bits;
    if (name == 'X') return ((1u << bits) - 1) << pos;
  }
  return 0;
}

// Returns a pointer into the caller's vector, so the vector must outlive it and not grow
// meanwhile. A code without a model gives null, which the validity check below relies on.
const ModelFormat* model_of(const std::vector<ModelFormat>& all, VGImageFormat f) {
  for (const ModelFormat& m : all)
    if (m.format == f) return &m;
  return nullptr;
}

}  // namespace

TEST(PixelFormatTable, DescribesEveryFormatAsTheBindingReadsIt) {
  struct Case {
    VGImageFormat format;
    // In the order red, green, blue, alpha. Padding counts as an alpha size of 8 and only the
    // missing alpha flag tells it apart; luminance formats have zeros throughout.
    uint32_t sizes[4];
    uint32_t flags;
  };
  constexpr uint32_t L = VGE_PXL_FLAG_LINEAR, P = VGE_PXL_FLAG_PREMULTIPLIED, A = VGE_PXL_FLAG_HAS_ALPHA;
  const Case cases[] = {
      {VG_sRGBX_8888, {8, 8, 8, 8}, 0},      {VG_sXBGR_8888, {8, 8, 8, 8}, 0},
      {VG_sARGB_8888, {8, 8, 8, 8}, A},      {VG_sBGRA_8888_PRE, {8, 8, 8, 8}, A | P},
      {VG_sBGR_565, {5, 6, 5, 0}, 0},        {VG_sABGR_1555, {5, 5, 5, 1}, A},
      {VG_sARGB_4444, {4, 4, 4, 4}, A},      {VG_sL_8, {0, 0, 0, 0}, 0},
      {VG_lXRGB_8888, {8, 8, 8, 8}, L},      {VG_lABGR_8888, {8, 8, 8, 8}, L | A},
      {VG_lARGB_8888_PRE, {8, 8, 8, 8}, L | A | P}, {VG_lL_8, {0, 0, 0, 0}, L},
      {VG_A_8, {0, 0, 0, 8}, A},             {VG_BW_1, {0, 0, 0, 0}, L},
      {VG_A_1, {0, 0, 0, 1}, A},             {VG_A_4, {0, 0, 0, 4}, A},
  };
  for (const Case& c : cases) {
    const uint32_t* row = pxlFormatTable[vge::format_row(c.format)];
    SCOPED_TRACE(c.format);
    // The four size columns must be adjacent and in this order for the index to work.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(row[VGE_PXL_RED_SIZE + k], c.sizes[k]);
    EXPECT_EQ(row[VGE_PXL_FLAGS], c.flags);
  }
  EXPECT_EQ(pxlFormatTable[vge::format_row(VG_sARGB_8888)][VGE_PXL_ORDER_GROUP], 2u);
  EXPECT_EQ(pxlFormatTable[vge::format_row(VG_sABGR_8888)][VGE_PXL_ORDER_GROUP], 1u);
  EXPECT_EQ(pxlFormatTable[vge::format_row(VG_sBGRA_8888)][VGE_PXL_ORDER_GROUP], 3u);

  // Exactly the 40 codes of the enumeration are valid.
  std::vector<ModelFormat> all = model_formats();
  ASSERT_EQ(all.size(), 40u);
  int valid = 0;
  // The range takes in a negative code and codes with bits 8 and 9 set, so stray bits above the
  // order bits must be refused as well.
  for (int32_t f = -1; f < 1024; ++f) {
    bool known = model_of(all, static_cast<VGImageFormat>(f)) != nullptr;
    EXPECT_EQ(vge::format_valid(f), known) << f;
    valid += known;
  }
  EXPECT_EQ(valid, 40);
  EXPECT_FALSE(vge::format_valid(VG_sRGBA_8888 | (1 << 8)));
}

// Every pair of formats, on sample pixels: exact where no colour space changes,
// within one step where the gamma mapping or the luminance sum is evaluated
// (the engine in single precision, the model in double) or a value lies half-way
// between two steps.
TEST(PixelConvert, EveryPairOfFormatsFollowsTheStandardsRules) {
  std::vector<ModelFormat> all = model_formats();
  std::mt19937 rng(1234);
  for (const ModelFormat& s : all) {
    std::vector<uint32_t> words = sample_words(s, rng);
    int n = static_cast<int>(words.size());
    // The bit count is rounded up to whole bytes, with 8 spare bytes behind the row.
    std::vector<uint8_t> src((n * s.bpp + 7) / 8 + 8);
    for (int i = 0; i < n; ++i) set_pixel(src, s.bpp, i, words[i]);
    for (const ModelFormat& d : all) {
      // The fill is not zero, so a pixel the converter leaves unwritten does not pass for black.
      std::vector<uint8_t> dst((n * d.bpp + 7) / 8 + 8, 0xA5);
      // Just one row is converted, so both strides can be 0.
      vgePxlMapConvert(dst.data(), d.format, 0, 0, 0, src.data(), s.format, 0, 0, 0, n, 1, 0, 0);
      int mismatches = 0;
      for (int i = 0; i < n && mismatches < 3; ++i) {
        bool gamma_used;
        // round_to never clears the flag, so without this one tie would loosen the check for all
        // later pixels.
        tie_seen = false;
        uint32_t want = model_convert(s, d, words[i], &gamma_used);
        gamma_used |= tie_seen;
        uint32_t got = get_pixel(dst, d.bpp, i) & ~x_bits(d);
        want &= ~x_bits(d);
        bool ok = got == want;
        if (!ok && gamma_used) {
          // Each channel within one step.
          ok = true;
          int pos = d.bpp;
          for (auto [name, bits] : d.channels) {
            pos -= bits;
            // Comparing whole words would be wrong: 0x0800 and 0x07FF differ by 1, yet in 565
            // their green values are 0 and 63. Masked padding compares as 0 with 0.
            int g = (got >> pos) & ((1u << bits) - 1), w = (want >> pos) & ((1u << bits) - 1);
            if (std::abs(g - w) > 1) ok = false;
          }
        }
        if (!ok) {
          ++mismatches;
          ADD_FAILURE() << s.name << " -> " << d.name << ": 0x" << std::hex << words[i] << " gave 0x"
                        << got << ", want 0x" << want;
        }
      }
    }
  }
}

// Rows at x offsets, sub-byte positions and negative strides land where the
// addressing rule puts them, and nothing else is written.
TEST(PixelConvert, AddressesRowsByStrideAndPixelsByOffset) {
  struct Case {
    VGImageFormat src, dst;
  };
  const Case cases[] = {{VG_sARGB_8888, VG_sRGBA_8888}, {VG_BW_1, VG_A_1},   {VG_A_4, VG_A_8},
                        {VG_sRGB_565, VG_sARGB_4444},   {VG_A_1, VG_A_4},    {VG_sL_8, VG_BW_1},
                        {VG_lRGBA_8888_PRE, VG_sRGBA_8888_PRE}};
  std::vector<ModelFormat> all = model_formats();
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    const ModelFormat& s = *model_of(all, c.src);
    const ModelFormat& d = *model_of(all, c.dst);
    // The odd x offsets make 4-bit and 1-bit rows start inside a byte. The source rectangle ends
    // at pixel 16, exactly the 64-byte stride for 32-bit formats; the destination ends at 18 of
    // 20.
    const int w = 13, h = 5, sx = 3, sy = 2, dx = 5, dy = 1;
    const int sstride = 16 * 4, dstride = 20 * 4;
    std::vector<uint8_t> src(sstride * 8);
    for (auto& b : src) b = rng();
    // Starting from the same fill makes bytes outside the rectangle part of the final comparison.
    std::vector<uint8_t> dst(dstride * 8, 0x5A), expect = dst;
    // Destination rows go upwards from its last row: a negative stride.
    uint8_t* dlast = dst.data() + 7 * dstride;
    vgePxlMapConvert(dlast, d.format, -dstride, dx, dy, src.data(), s.format, sstride, sx, sy, w, h, 0, 0);
    for (int j = 0; j < h; ++j) {
      std::vector<uint8_t> srow(src.begin() + (sy + j) * sstride, src.begin() + (sy + j + 1) * sstride);
      // With dy 1 and the base at row 7, j from 0 to 4 lands in rows 6 down to 2.
      std::vector<uint8_t> drow(expect.begin() + (7 - dy - j) * dstride,
                                expect.begin() + (7 - dy - j + 1) * dstride);
      for (int i = 0; i < w; ++i) {
        bool g;
        set_pixel(drow, d.bpp, dx + i, model_convert(s, d, get_pixel(srow, s.bpp, sx + i), &g));
      }
      std::copy(drow.begin(), drow.end(), expect.begin() + (7 - dy - j) * dstride);
    }
    for (size_t i = 0; i < dst.size(); ++i) {
      // The leeway is one per byte, so it covers rounding in the lowest channel of a packed byte;
      // a high nibble one step off differs by 16 and fails.
      if (dst[i] != expect[i] && std::abs(int(dst[i]) - int(expect[i])) > 1) {
        ADD_FAILURE() << s.name << " -> " << d.name << " byte " << i;
        break;
      }
    }
  }
}

// Overlapping rectangles of one buffer convert as through a scratch copy, in
// every direction.
TEST(PixelConvert, OverlappingRectanglesCopyAsThroughAScratchBuffer) {
  const int W = 16, H = 16, stride = W * 4;
  for (int ox = -3; ox <= 3; ox += 3) {
    for (int oy = -2; oy <= 2; oy += 2) {
      for (VGImageFormat f : {VG_sARGB_8888, VG_sRGBA_8888_PRE, VG_A_4, VG_BW_1}) {
        std::vector<uint8_t> buf(stride * H);
        // The pattern repeats after 256 bytes, which is four rows, so rows two apart still differ
        // and a wrong copy order shows.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7 + 3);
        if (f == VG_sRGBA_8888_PRE)
          for (int i = 0; i < W * H; ++i) buf[4 * i] = 0xFF;  // alpha at bits 0-7: no clamp
        std::vector<uint8_t> scratch = buf, want = buf;
        // With offsets up to 3 across and 2 down, the destination stays within pixels 1 to 14 and
        // rows 2 to 13 of the 16 by 16 buffer.
        const int x = 4, y = 4, w = 8, h = 8;
        vgePxlMapConvert(want.data(), f, stride, x + ox, y + oy, scratch.data(), f, stride, x, y, w, h, 0, 1);
        vgePxlMapConvert(buf.data(), f, stride, x + ox, y + oy, buf.data(), f, stride, x, y, w, h, 0, 1);
        EXPECT_EQ(buf, want) << "format " << f << " offset " << ox << "," << oy;
      }
    }
  }
}

}  // namespace ndk
