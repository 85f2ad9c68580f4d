// The image format description (OpenVG 1.1, section 10.2) and the colour
// space mappings (section 3.4.2).
#include "common/firmware/graphics/vge/vge_pixfmt.h"

#include <array>
#include <cmath>

namespace ndk {

namespace {

using Row = std::array<uint32_t, VGE_PXL_WORDS>;
using Table = std::array<Row, VGE_PXL_FORMAT_ROWS>;

// Channel order of a group (bit 6: alpha first, bit 7: BGR) as the table
// numbers it.
constexpr uint32_t ORDER_OF_GROUP[4] = {0 /* RGBA */, 2 /* ARGB */, 3 /* BGRA */, 1 /* ABGR */};

// Sizes of red, green, blue and alpha for each low code; X formats report 8.
struct Low {
  uint32_t bpp;
  uint32_t size[4];
  uint32_t flags;
  bool orders;  // exists in all four channel orders
  bool bgr;     // exists in the BGR order (565)
};
constexpr uint32_t LIN = VGE_PXL_FLAG_LINEAR, PRE = VGE_PXL_FLAG_PREMULTIPLIED,
                   ALPHA = VGE_PXL_FLAG_HAS_ALPHA;
constexpr Low LOWS[15] = {
    {32, {8, 8, 8, 8}, 0, true, true},                  // RGBX_8888
    {32, {8, 8, 8, 8}, ALPHA, true, true},              // RGBA_8888
    {32, {8, 8, 8, 8}, ALPHA | PRE, true, true},        // RGBA_8888_PRE
    {16, {5, 6, 5, 0}, 0, false, true},                 // RGB_565
    {16, {5, 5, 5, 1}, ALPHA, true, true},              // RGBA_5551
    {16, {4, 4, 4, 4}, ALPHA, true, true},              // RGBA_4444
    {8, {0, 0, 0, 0}, 0, false, false},                 // sL_8
    {32, {8, 8, 8, 8}, LIN, true, true},                // lRGBX_8888
    {32, {8, 8, 8, 8}, LIN | ALPHA, true, true},        // lRGBA_8888
    {32, {8, 8, 8, 8}, LIN | ALPHA | PRE, true, true},  // lRGBA_8888_PRE
    {8, {0, 0, 0, 0}, LIN, false, false},               // lL_8
    {8, {0, 0, 0, 8}, ALPHA, false, false},             // A_8
    {1, {0, 0, 0, 0}, LIN, false, false},               // BW_1
    {1, {0, 0, 0, 1}, ALPHA, false, false},             // A_1
    {4, {0, 0, 0, 4}, ALPHA, false, false},             // A_4
};

constexpr Table make_table() {
  Table t{};
  for (uint32_t group = 0; group < 4; ++group) {
    for (uint32_t low = 0; low < 15; ++low) {
      const Low& l = LOWS[low];
      bool exists = group == 0 || l.orders || (group == 2 && l.bgr);
      if (!exists) continue;
      Row& r = t[low + group * 15];
      // Channels from the most significant end in the name's order.
      const uint32_t* s = l.size;
      bool alpha_first = (group & 1) != 0, bgr = (group & 2) != 0;
      uint32_t order[4];  // channel indices (0 R, 1 G, 2 B, 3 A), most significant first
      if (bgr) {
        order[0] = 2, order[1] = 1, order[2] = 0;
      } else {
        order[0] = 0, order[1] = 1, order[2] = 2;
      }
      uint32_t seq[4];
      if (alpha_first) {
        seq[0] = 3, seq[1] = order[0], seq[2] = order[1], seq[3] = order[2];
      } else {
        seq[0] = order[0], seq[1] = order[1], seq[2] = order[2], seq[3] = 3;
      }
      uint32_t used = s[0] + s[1] + s[2] + s[3];
      uint32_t pos = used;
      for (uint32_t k = 0; k < 4; ++k) {
        pos -= s[seq[k]];
        r[seq[k]] = s[seq[k]] ? pos : 0;
      }
      r[VGE_PXL_BITS_PER_PIXEL] = l.bpp;
      for (uint32_t c = 0; c < 4; ++c) r[VGE_PXL_RED_SIZE + c] = s[c];
      r[VGE_PXL_ORDER_GROUP] = ORDER_OF_GROUP[group];
      r[VGE_PXL_FLAGS] = l.flags;
    }
  }
  return t;
}

constexpr Table TABLE = make_table();

static_assert(TABLE[VG_sRGB_565][VGE_PXL_RED_SHIFT] == 11 && TABLE[VG_sRGB_565][VGE_PXL_GREEN_SHIFT] == 5);
static_assert(TABLE[vge::format_row(VG_sARGB_8888_PRE)][VGE_PXL_ALPHA_SHIFT] == 24);
static_assert(TABLE[vge::format_row(VG_sABGR_1555)][VGE_PXL_ALPHA_SHIFT] == 15 &&
              TABLE[vge::format_row(VG_sABGR_1555)][VGE_PXL_BLUE_SHIFT] == 10);
static_assert(TABLE[vge::format_row(VG_sBGRA_5551)][VGE_PXL_RED_SHIFT] == 1);

}  // namespace

// Copied out of the constexpr table so that the binding reads plain words.
const uint32_t pxlFormatTable[VGE_PXL_FORMAT_ROWS][VGE_PXL_WORDS] = {
#define VGE_ROW(i)                                                                              \
  {TABLE[i][0], TABLE[i][1], TABLE[i][2], TABLE[i][3], TABLE[i][4], TABLE[i][5], TABLE[i][6], \
   TABLE[i][7], TABLE[i][8], TABLE[i][9], TABLE[i][10]}
#define VGE_ROWS10(i)                                                                     \
  VGE_ROW(i), VGE_ROW(i + 1), VGE_ROW(i + 2), VGE_ROW(i + 3), VGE_ROW(i + 4), VGE_ROW(i + 5), \
      VGE_ROW(i + 6), VGE_ROW(i + 7), VGE_ROW(i + 8), VGE_ROW(i + 9)
    VGE_ROWS10(0), VGE_ROWS10(10), VGE_ROWS10(20), VGE_ROWS10(30), VGE_ROWS10(40), VGE_ROWS10(50),
#undef VGE_ROWS10
#undef VGE_ROW
};

}  // namespace ndk

namespace vge {

bool format_valid(int32_t format) {
  if (format < 0 || (format & ~0xCF) != 0) return false;
  if ((format & 15) == 15) return false;
  return pxlFormatTable[format_row(static_cast<uint32_t>(format))][VGE_PXL_BITS_PER_PIXEL] != 0;
}

namespace {

// γ(x) = 12.92 x for x <= 0.00304, else 1.0556 x^(1/2.4) - 0.0556
double gamma_exact(double x) { return x <= 0.00304 ? 12.92 * x : 1.0556 * std::pow(x, 1 / 2.4) - 0.0556; }

// γ⁻¹(x) = x / 12.92 for x <= 0.03928, else ((x + 0.0556) / 1.0556)^2.4
double linear_exact(double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.0556) / 1.0556, 2.4); }

// Both mappings sampled at 4097 points of [0, 1] and interpolated: within
// 2e-5 of the exact values, far below an 8-bit step, and without a power
// function per colour.
constexpr int GAMMA_STEPS = 4096;

struct GammaTables {
  float to_srgb[GAMMA_STEPS + 1];
  float to_linear[GAMMA_STEPS + 1];
};

const GammaTables& gamma_tables() {
  static const GammaTables t = [] {
    GammaTables g;
    for (int i = 0; i <= GAMMA_STEPS; ++i) {
      double x = static_cast<double>(i) / GAMMA_STEPS;
      g.to_srgb[i] = static_cast<float>(gamma_exact(x));
      g.to_linear[i] = static_cast<float>(linear_exact(x));
    }
    return g;
  }();
  return t;
}

float interpolate(const float* table, float x) {
  if (!(x > 0.0f)) return table[0];
  if (x >= 1.0f) return table[GAMMA_STEPS];
  float f = x * GAMMA_STEPS;
  auto i = static_cast<int32_t>(f);
  return table[i] + (table[i + 1] - table[i]) * (f - static_cast<float>(i));
}

}  // namespace

float gamma_from_linear(float x) { return interpolate(gamma_tables().to_srgb, x); }

float linear_from_gamma(float x) { return interpolate(gamma_tables().to_linear, x); }

namespace {

// Per space, the tables of sizes 0 to 8 end to end: size s starts at 2^s - 1.
struct ChannelTables {
  float values[3][(1u << 9) - 1];
  ChannelTables() {
    for (int space = 0; space < 3; ++space) {
      for (uint32_t size = 0; size <= 8; ++size) {
        uint32_t max = (1u << size) - 1;
        float* table = values[space] + max;
        for (uint32_t v = 0; v <= max; ++v) {
          float x = size != 0 ? static_cast<float>(v) / static_cast<float>(max) : 1.0f;
          if (space == static_cast<int>(ChannelSpace::ToLinear)) x = linear_from_gamma(x);
          if (space == static_cast<int>(ChannelSpace::ToGamma)) x = gamma_from_linear(x);
          table[v] = x;
        }
      }
    }
  }
};

}  // namespace

const float* channel_values(uint32_t size, ChannelSpace space) {
  static const ChannelTables tables;
  return tables.values[static_cast<int>(space)] + ((1u << size) - 1);
}

}  // namespace vge
