// Private to the pixel-map converter (vge_convert*.cpp) and the image filters
// (vge_filter*.cpp), which read and write image pixels in its float form.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge::convert {

// Pixels converted at a time through a working buffer on the stack (512
// bytes, so that a call fits a small thread stack): 32-bit words, or
// (FLOAT_CHUNK) pixels of four floats.
constexpr int CHUNK = 128;
constexpr int FLOAT_CHUNK = 32;

// What the converter needs of a format.
struct Format {
  uint32_t bpp;
  uint32_t shift[4];  // R, G, B, A
  uint32_t size[4];   // 0: channel absent (for alpha: X, or no alpha at all)
  bool linear;
  bool premultiplied;
  bool grey;        // luminance, read and written through the red slot
  bool alpha_only;  // VG_A_8, VG_A_4, VG_A_1: colour reads as linear white
  bool x_byte;      // the alpha bits hold an ignored byte, written as all ones
};

Format describe(VGImageFormat f);

inline uint32_t read_word(const uint8_t* row, uint32_t bpp, int32_t x) {
  switch (bpp) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return v;
    }
    case 8:
      return row[x];
    case 4:
      return (row[x >> 1] >> (4 * (x & 1))) & 15;
    default:
      return (row[x >> 3] >> (x & 7)) & 1;
  }
}

inline void write_word(uint8_t* row, uint32_t bpp, int32_t x, uint32_t v) {
  switch (bpp) {
    case 32:
      std::memcpy(row + 4 * x, &v, 4);
      return;
    case 16: {
      uint16_t h = static_cast<uint16_t>(v);
      std::memcpy(row + 2 * x, &h, 2);
      return;
    }
    case 8:
      row[x] = static_cast<uint8_t>(v);
      return;
    case 4: {
      uint32_t s = 4 * (x & 1);
      uint8_t& b = row[x >> 1];
      b = static_cast<uint8_t>((b & ~(15u << s)) | ((v & 15) << s));
      return;
    }
    default: {
      uint32_t s = x & 7;
      uint8_t& b = row[x >> 3];
      b = static_cast<uint8_t>((b & ~(1u << s)) | ((v & 1) << s));
      return;
    }
  }
}

// ---- the float working form (vge_convert.cpp) --------------------------------

// Channel values in [0, 1], in the order R, G, B, A.
struct Rgba {
  float r, g, b, a;
};

// n pixels from column x as floats: each channel v / (2^s - 1); an absent
// channel reads as 1, luminance as R = G = B.
void loadf(const Format& f, const uint8_t* row, int32_t x, int n, Rgba* out);
// One pixel as a word of the format, each channel clamped to [0, 1] and
// rounded to its bits; an X byte is all ones.
uint32_t packf(const Format& f, const Rgba& p);
void storef(const Format& f, uint8_t* row, int32_t x, int n, const Rgba* in);
// OpenVG 1.1, section 3.4.4, on one pixel in [0, 1] from format s to format d
// (only their colour space, premultiplication and grey or alpha-only kind
// count).
Rgba convert_pixel(Rgba p, const Format& s, const Format& d);

// ---- the 8-bit working form (vge_convert_int.cpp) ------------------------------

// n pixels from column x into ARGB working words, each channel widened to 8
// bits (v * 255 / (2^s - 1), rounded); absent colour or alpha reads as 255.
void load8(const Format& f, const uint8_t* row, int32_t x, int n, uint32_t* out);
// n working words narrowed to the format's channels (v * (2^s - 1) / 255,
// rounded) at column x.
void store8(const Format& f, uint8_t* row, int32_t x, int n, const uint32_t* in);

// What happens to alpha between the load and the store: nothing, the clamp of
// colours to alpha, premultiplication, or its undoing (which clamps first).
enum class AlphaStep { None, Clamp, Premultiply, Unpremultiply };

void apply_step(AlphaStep step, uint32_t* words, int n);

// Both formats have 32-bit pixels of 8-bit channels: converted straight, one
// pass, with the alpha step between load and store.
bool both_8888(const Format& s, const Format& d);
void convert_8888(const Format& s, const Format& d, AlphaStep step, uint8_t* dst, const uint8_t* src, int n);

// n 32-bit pixels copied with each colour clamped to its alpha (at alpha_shift).
void copy_clamped(uint8_t* dst, const uint8_t* src, int n, uint32_t alpha_shift);

}  // namespace vge::convert
