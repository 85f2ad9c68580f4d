// A reference model of the 40 image formats of OpenVG 1.1 (section 10.2,
// tables 11 and 12) and of the conversions between them (section 3.4: the
// colour spaces of 3.4.2 and table 2, premultiplication of 3.4.3, the steps of
// 3.4.4), written from the standard's text in double precision, with the
// pixel layout in memory of section 10.5.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/inc_pub/openvg.h"

namespace ndk::test::model {

enum class Space { lRGB, sRGB, lL, sL };

// Which channel a field of the pixel word holds.
enum Channel { R, G, B, A, L, X };

struct Field {
  Channel channel;
  int bits;
  int shift;  // from the least significant bit of the pixel word
};

struct Format {
  VGImageFormat id;
  std::string name;
  int bits;  // per pixel: 1, 4, 8, 16 or 32
  std::vector<Field> fields;
  Space space;
  bool premultiplied = false;
  bool alpha_only = false;  // A_1, A_4, A_8: lRGBA with R = G = B = 1

  const Field* field(Channel c) const {
    for (const Field& f : fields)
      if (f.channel == c) return &f;
    return nullptr;
  }
  bool has(Channel c) const { return field(c) != nullptr; }
  int max(Channel c) const { return (1 << field(c)->bits) - 1; }
  uint32_t mask() const { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
  // The pixel word without its padding bits.
  uint32_t meaningful(uint32_t word) const {
    uint32_t m = 0;
    for (const Field& f : fields)
      if (f.channel != X) m |= ((1u << f.bits) - 1) << f.shift;
    return word & m;
  }
};

// Channels listed from the most significant bit down, as in the format's name.
inline Format make(VGImageFormat id, std::string name, Space space, std::vector<std::pair<Channel, int>> order,
                   bool pre = false, bool alpha_only = false) {
  Format f{id, std::move(name), 0, {}, space, pre, alpha_only};
  for (auto& [c, b] : order) f.bits += b;
  int shift = f.bits;
  for (auto& [c, b] : order) {
    shift -= b;
    f.fields.push_back({c, b, shift});
  }
  return f;
}

// The 40 formats, built from the enumeration's rules: bit 6 puts alpha (or
// X) first, bit 7 orders the colours B, G, R.
inline const std::vector<Format>& formats() {
  static const std::vector<Format> all = [] {
    std::vector<Format> out;
    struct Base {
      int value;
      const char* name;
      Space space;
      int r, g, b, a;  // bits; a < 0 is an X byte
      bool pre;
    };
    const Base rgb[] = {{0, "RGBX_8888", Space::sRGB, 8, 8, 8, -8, false}, {1, "RGBA_8888", Space::sRGB, 8, 8, 8, 8, false},
                        {2, "RGBA_8888_PRE", Space::sRGB, 8, 8, 8, 8, true},  {3, "RGB_565", Space::sRGB, 5, 6, 5, 0, false},
                        {4, "RGBA_5551", Space::sRGB, 5, 5, 5, 1, false},     {5, "RGBA_4444", Space::sRGB, 4, 4, 4, 4, false},
                        {7, "RGBX_8888", Space::lRGB, 8, 8, 8, -8, false},    {8, "RGBA_8888", Space::lRGB, 8, 8, 8, 8, false},
                        {9, "RGBA_8888_PRE", Space::lRGB, 8, 8, 8, 8, true}};
    for (int order = 0; order < 4; ++order) {
      bool alpha_first = order & 1, bgr = order & 2;
      for (const Base& b : rgb) {
        if (b.value == 3 && alpha_first) continue;
        std::vector<std::pair<Channel, int>> colours = {{R, b.r}, {G, b.g}, {B, b.b}};
        if (bgr) std::swap(colours[0], colours[2]);
        std::vector<std::pair<Channel, int>> seq;
        std::pair<Channel, int> extra = {b.a < 0 ? X : A, b.a < 0 ? -b.a : b.a};
        if (alpha_first && extra.second) seq.push_back(extra);
        seq.insert(seq.end(), colours.begin(), colours.end());
        if (!alpha_first && extra.second) seq.push_back(extra);
        std::string name = std::string(b.space == Space::sRGB ? "s" : "l");
        // The name as the standard spells it: VG_sARGB_8888, VG_lBGRX_8888...
        std::string letters;
        for (auto& [c, n] : seq) letters += "RGBALX"[c];
        std::string suffix = std::string(b.name).substr(std::string(b.name).find('_'));
        if (b.value == 4 && alpha_first) suffix = "_1555";
        out.push_back(make(static_cast<VGImageFormat>(b.value | (alpha_first ? 0x40 : 0) | (bgr ? 0x80 : 0)),
                           "VG_" + name + letters + suffix, b.space, seq, b.pre));
      }
      if (order == 0) {
        out.push_back(make(VG_sL_8, "VG_sL_8", Space::sL, {{L, 8}}));
        out.push_back(make(VG_lL_8, "VG_lL_8", Space::lL, {{L, 8}}));
        out.push_back(make(VG_A_8, "VG_A_8", Space::lRGB, {{A, 8}}, false, true));
        out.push_back(make(VG_BW_1, "VG_BW_1", Space::lL, {{L, 1}}));
        out.push_back(make(VG_A_1, "VG_A_1", Space::lRGB, {{A, 1}}, false, true));
        out.push_back(make(VG_A_4, "VG_A_4", Space::lRGB, {{A, 4}}, false, true));
      }
    }
    return out;
  }();
  return all;
}

inline const Format& format(VGImageFormat id) {
  for (const Format& f : formats())
    if (f.id == id) return f;
  static Format none;
  return none;
}

// Section 3.4.2.
inline double gamma(double x) { return x <= 0.00304 ? 12.92 * x : 1.0556 * std::pow(x, 1 / 2.4) - 0.0556; }
inline double inverse_gamma(double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.0556) / 1.0556, 2.4); }
inline double luminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// A colour, not premultiplied, in one of the four spaces (grey spaces use r).
struct Colour {
  double r, g, b, a;
  Space space;
};

inline uint32_t field_value(const Format& f, uint32_t word, Channel c) {
  const Field* fd = f.field(c);
  return (word >> fd->shift) & ((1u << fd->bits) - 1);
}

// Section 3.4.4's first step: channels scaled to [0, 1], premultiplied colours
// clamped to [0, alpha] and alpha divided out; a missing alpha is 1.
inline Colour decode(const Format& f, uint32_t word) {
  auto unit = [&](Channel c) { return static_cast<double>(field_value(f, word, c)) / f.max(c); };
  Colour c{1, 1, 1, f.has(A) ? unit(A) : 1.0, f.space};
  if (f.alpha_only) return c;
  if (f.has(L)) {
    c.r = c.g = c.b = unit(L);
  } else {
    c.r = unit(R);
    c.g = unit(G);
    c.b = unit(B);
  }
  if (f.premultiplied) {
    for (double* v : {&c.r, &c.g, &c.b}) {
      *v = std::fmin(*v, c.a);
      *v = c.a > 0 ? *v / c.a : 0;
    }
  }
  return c;
}

// Table 2, step by step; grey values are replicated into r, g and b.
inline Colour convert(Colour c, Space to) {
  if (c.space == to) return c;
  auto all = [&](double (*fn)(double)) {
    c.r = fn(c.r);
    c.g = fn(c.g);
    c.b = fn(c.b);
  };
  auto grey = [&](double v) { c.r = c.g = c.b = v; };
  switch (c.space) {
    case Space::lRGB:
      if (to == Space::sRGB) all(gamma);
      if (to == Space::lL) grey(luminance(c.r, c.g, c.b));
      if (to == Space::sL) grey(gamma(luminance(c.r, c.g, c.b)));
      break;
    case Space::sRGB:
      all(inverse_gamma);
      if (to == Space::lL) grey(luminance(c.r, c.g, c.b));
      if (to == Space::sL) grey(gamma(luminance(c.r, c.g, c.b)));
      break;
    case Space::lL:
      if (to == Space::sRGB || to == Space::sL) all(gamma);
      break;
    case Space::sL:
      if (to == Space::lRGB || to == Space::lL) all(inverse_gamma);
      break;
  }
  c.space = to;
  return c;
}

// The exact value of each field of the destination, in its own units (before
// rounding), for the source pixel; padding fields are absent.
struct Expected {
  Channel channel;
  double value;
  int max;
};

inline std::vector<Expected> expected(const Format& from, uint32_t word, const Format& to) {
  Colour c = convert(decode(from, word), to.space);
  std::vector<Expected> out;
  for (const Field& fd : to.fields) {
    double v = 0;
    switch (fd.channel) {
      case R: v = c.r; break;
      case G: v = c.g; break;
      case B: v = c.b; break;
      case L: v = c.r; break;
      case A: v = c.a; break;
      case X: continue;
    }
    if (to.premultiplied && fd.channel != A) v *= c.a;
    out.push_back({fd.channel, v * ((1 << fd.bits) - 1), (1 << fd.bits) - 1});
  }
  return out;
}

// The largest distance allowed from the exact value, in destination units:
// rounding, the bit-replication and truncation shortcuts that section 3.4.4
// allows, and a conversion in single precision; a one-bit field must round
// to the nearest unless the value lies within a hair of one half.
inline double tolerance(int max) { return max == 1 ? 0.5 + 1e-3 : 1.0; }

// Empty when the destination word holds the expected value, else what differs.
inline std::string mismatch(const Format& from, uint32_t word, const Format& to, uint32_t got) {
  std::string why;
  for (const Expected& e : expected(from, word, to)) {
    double v = static_cast<double>(field_value(to, got, e.channel));
    if (std::fabs(v - e.value) > tolerance(e.max)) {
      why += std::string(1, "RGBALX"[e.channel]) + " is " + std::to_string(static_cast<int>(v)) + ", expected " +
             std::to_string(e.value) + "; ";
    }
  }
  return why;
}

// Section 10.5's layout in memory: whole-byte pixels as native words; BW_1
// and A_1 one bit each from the least significant bit of each byte; A_4 two
// to a byte, the first in the low nibble.
inline uint32_t load(const Format& f, const uint8_t* row, int i) {
  switch (f.bits) {
    case 32: { uint32_t v; std::memcpy(&v, row + 4 * i, 4); return v; }
    case 16: { uint16_t v; std::memcpy(&v, row + 2 * i, 2); return v; }
    case 8: return row[i];
    case 4: return (row[i / 2] >> (4 * (i % 2))) & 0xF;
    default: return (row[i / 8] >> (i % 8)) & 1;
  }
}

inline void store(const Format& f, uint8_t* row, int i, uint32_t v) {
  switch (f.bits) {
    case 32: { uint32_t w = v; std::memcpy(row + 4 * i, &w, 4); break; }
    case 16: { uint16_t w = static_cast<uint16_t>(v); std::memcpy(row + 2 * i, &w, 2); break; }
    case 8: row[i] = static_cast<uint8_t>(v); break;
    case 4: row[i / 2] = static_cast<uint8_t>((row[i / 2] & ~(0xF << (4 * (i % 2)))) | ((v & 0xF) << (4 * (i % 2)))); break;
    default: row[i / 8] = static_cast<uint8_t>((row[i / 8] & ~(1 << (i % 8))) | ((v & 1) << (i % 8))); break;
  }
}

// Bytes of a row of width pixels, padded to whole bytes.
inline int row_bytes(const Format& f, int width) { return (width * f.bits + 7) / 8; }

// Makes a word consistent: premultiplied colours no larger than alpha.
inline uint32_t consistent(const Format& f, uint32_t word) {
  if (!f.premultiplied) return word;
  uint32_t a = field_value(f, word, A);
  for (Channel c : {R, G, B}) {
    const Field* fd = f.field(c);
    uint32_t v = field_value(f, word, c);
    if (v > a) word = (word & ~(0xFFu << fd->shift)) | (a << fd->shift);
  }
  return word;
}

}  // namespace ndk::test::model
