// The pixel-map converter (OpenVG 1.1, section 3.4.4): every format to every
// format, one route chosen per call. Rows are converted in chunks through a
// working form: 8-bit ARGB words where that is exact, else floats.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/firmware/graphics/vge/vge_pixel_ops.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge {

namespace {

constexpr int CHUNK = 256;

// What the converter needs of a format.
struct Format {
  uint32_t bpp;
  uint32_t shift[4];  // R, G, B, A
  uint32_t size[4];   // 0: channel absent (for alpha: X, or no alpha at all)
  bool linear;
  bool premultiplied;
  bool grey;        // luminance in the red slot of the working form
  bool alpha_only;  // VG_A_8, VG_A_4, VG_A_1: colour reads as linear white
  bool x_byte;      // alpha bits hold an ignored byte, written as all ones
};

Format describe(VGImageFormat f) {
  const uint32_t* w = pxlFormatTable[format_row(f)];
  Format d{};
  d.bpp = w[VGE_PXL_BITS_PER_PIXEL];
  for (int c = 0; c < 4; ++c) {
    d.shift[c] = w[VGE_PXL_RED_SHIFT + c];
    d.size[c] = w[VGE_PXL_RED_SIZE + c];
  }
  uint32_t flags = w[VGE_PXL_FLAGS];
  d.linear = flags & VGE_PXL_FLAG_LINEAR;
  d.premultiplied = flags & VGE_PXL_FLAG_PREMULTIPLIED;
  d.grey = format_luminance(f);
  d.alpha_only = d.size[0] == 0 && d.size[3] != 0 && !d.grey;
  if (!(flags & VGE_PXL_FLAG_HAS_ALPHA) && d.size[3] != 0) {
    d.x_byte = true;
    d.size[3] = 0;
  }
  if (d.grey) d.size[0] = d.bpp;  // luminance bits, read and written through red
  return d;
}

// ---- raw pixel words ---------------------------------------------------------

uint32_t read_word(const uint8_t* row, uint32_t bpp, int32_t x) {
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

void write_word(uint8_t* row, uint32_t bpp, int32_t x, uint32_t v) {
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

uint32_t field(uint32_t word, uint32_t shift, uint32_t size) {
  return (word >> shift) & ((1u << size) - 1);
}

// ---- 8-bit working form ------------------------------------------------------

// Channel values widened to 8 bits: v * 255 / (2^s - 1), rounded.
uint32_t widen(uint32_t v, uint32_t size) {
  if (size == 8) return v;
  uint32_t max = (1u << size) - 1;
  return (v * 255 * 2 + max) / (2 * max);
}

// 8-bit values narrowed to s bits: v * (2^s - 1) / 255, rounded.
uint32_t narrow(uint32_t v, uint32_t size) {
  if (size == 8) return v;
  uint32_t max = (1u << size) - 1;
  return (v * max * 2 + 255) / 510;
}

void load8(const Format& f, const uint8_t* row, int32_t x, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i) {
    uint32_t w = read_word(row, f.bpp, x + i);
    uint32_t c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = f.size[k] ? widen(field(w, f.shift[k], f.size[k]), f.size[k]) : 255;
    if (f.grey) c[1] = c[2] = c[0];
    out[i] = argb(c[3], c[0], c[1], c[2]);
  }
}

void store8(const Format& f, uint8_t* row, int32_t x, int n, const uint32_t* in) {
  uint32_t x_bits = f.x_byte ? 0xFFu << f.shift[3] : 0;
  for (int i = 0; i < n; ++i) {
    uint32_t p = in[i];
    uint32_t c[4] = {red_of(p), green_of(p), blue_of(p), alpha_of(p)};
    uint32_t w = x_bits;
    for (int k = 0; k < 4; ++k)
      if (f.size[k]) w |= narrow(c[k], f.size[k]) << f.shift[k];
    write_word(row, f.bpp, x + i, w);
  }
}

// ---- float working form ------------------------------------------------------

struct Rgba {
  float r, g, b, a;
};

void loadf(const Format& f, const uint8_t* row, int32_t x, int n, Rgba* out) {
  for (int i = 0; i < n; ++i) {
    uint32_t w = read_word(row, f.bpp, x + i);
    float c[4];
    for (int k = 0; k < 4; ++k) {
      uint32_t s = f.size[k];
      c[k] = s ? static_cast<float>(field(w, f.shift[k], s)) / static_cast<float>((1u << s) - 1) : 1.0f;
    }
    if (f.grey) c[1] = c[2] = c[0];
    out[i] = {c[0], c[1], c[2], c[3]};
  }
}

uint32_t quantise(float v, uint32_t size) {
  float max = static_cast<float>((1u << size) - 1);
  float q = std::clamp(v, 0.0f, 1.0f) * max + 0.5f;
  return std::min(static_cast<uint32_t>(q), (1u << size) - 1);
}

void storef(const Format& f, uint8_t* row, int32_t x, int n, const Rgba* in) {
  uint32_t x_bits = f.x_byte ? 0xFFu << f.shift[3] : 0;
  for (int i = 0; i < n; ++i) {
    float c[4] = {in[i].r, in[i].g, in[i].b, in[i].a};
    uint32_t w = x_bits;
    for (int k = 0; k < 4; ++k)
      if (f.size[k]) w |= quantise(c[k], f.size[k]) << f.shift[k];
    write_word(row, f.bpp, x + i, w);
  }
}

// Section 3.4.4 on one pixel: clamp and divide out premultiplied alpha, change
// colour space (table 2 of section 3.4.2), multiply by alpha again.
Rgba convert_pixel(Rgba p, const Format& s, const Format& d) {
  if (s.premultiplied) {
    p.r = std::min(p.r, p.a), p.g = std::min(p.g, p.a), p.b = std::min(p.b, p.a);
    if (p.a > 0.0f) p.r /= p.a, p.g /= p.a, p.b /= p.a;
  }
  bool s_linear = s.linear || s.alpha_only;
  if (d.grey) {
    float l;
    if (s.grey) {
      l = p.r;
      if (s_linear && !d.linear) l = gamma_from_linear(l);
      if (!s_linear && d.linear) l = linear_from_gamma(l);
    } else {
      float r = p.r, g = p.g, b = p.b;
      if (!s_linear) r = linear_from_gamma(r), g = linear_from_gamma(g), b = linear_from_gamma(b);
      // L = 0.2126 R + 0.7152 G + 0.0722 B
      l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      if (!d.linear) l = gamma_from_linear(l);
    }
    p.r = p.g = p.b = l;
  } else if (!d.alpha_only && s_linear != d.linear) {
    auto map = d.linear ? linear_from_gamma : gamma_from_linear;
    p.r = map(p.r), p.g = map(p.g), p.b = map(p.b);
  }
  if (d.premultiplied) p.r *= p.a, p.g *= p.a, p.b *= p.a;
  return p;
}

// ---- routes ------------------------------------------------------------------

enum class Route { Copy, Integer, Float };

bool all_byte_sizes(const Format& f) {
  for (uint32_t s : f.size)
    if (s != 0 && s != 8) return false;
  return true;
}

Route choose_route(VGImageFormat sf, VGImageFormat df, const Format& s, const Format& d) {
  if (sf == df && s.bpp >= 8) return Route::Copy;
  bool same_space = s.linear == d.linear || s.alpha_only || d.alpha_only;
  if (!same_space) return Route::Float;
  if (d.grey && !s.grey) return Route::Float;  // needs the luminance sum
  bool sizes_equal = std::equal(s.size, s.size + 4, d.size) && s.premultiplied == d.premultiplied;
  if (all_byte_sizes(d) || sizes_equal) return Route::Integer;
  return Route::Float;
}

// Changes the premultiplication of 8-bit working words in place.
void premultiply_words(uint32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = premultiply(p[i]);
}

void unpremultiply_words(uint32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = unpremultiply(p[i]);
}

void clamp_words(uint32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = clamp_to_alpha(p[i]);
}

struct Job {
  Route route;
  Format s, d;
  bool clamp;  // a premultiplied source that may hold colours above alpha
};

// One row, pixels [0, n) of the rectangle. Chunks run right to left when the
// destination lies to the right of the source in the same memory, so that no
// chunk is overwritten before it is read.
void convert_row(const Job& job, uint8_t* drow, int32_t dx, const uint8_t* srow, int32_t sx, int32_t n) {
  if (job.route == Route::Copy) {
    uint32_t bytes = job.s.bpp / 8;
    uint8_t* to = drow + dx * bytes;
    std::memmove(to, srow + sx * bytes, static_cast<size_t>(n) * bytes);
    if (job.clamp) clamp_to_alpha_bytes(to, n, job.d.shift[3]);
    return;
  }
  bool backwards = drow + (static_cast<int64_t>(dx) * job.d.bpp >> 3) >
                   srow + (static_cast<int64_t>(sx) * job.s.bpp >> 3);
  int chunks = (n + CHUNK - 1) / CHUNK;
  for (int k = 0; k < chunks; ++k) {
    int c = backwards ? chunks - 1 - k : k;
    int32_t at = c * CHUNK;
    int m = std::min(CHUNK, n - at);
    if (job.route == Route::Integer) {
      uint32_t words[CHUNK];
      load8(job.s, srow, sx + at, m, words);
      if (job.s.premultiplied && job.clamp) clamp_words(words, m);
      if (job.s.premultiplied && !job.d.premultiplied) unpremultiply_words(words, m);
      if (!job.s.premultiplied && job.d.premultiplied) premultiply_words(words, m);
      store8(job.d, drow, dx + at, m, words);
    } else {
      Rgba px[CHUNK];
      loadf(job.s, srow, sx + at, m, px);
      for (int i = 0; i < m; ++i) px[i] = convert_pixel(px[i], job.s, job.d);
      storef(job.d, drow, dx + at, m, px);
    }
  }
}

}  // namespace

}  // namespace vge

namespace ndk {

void vgePxlMapConvert(void* dst, VGImageFormat dstFormat, int32_t dstStride, int32_t dstX,
                      int32_t dstY, const void* src, VGImageFormat srcFormat, int32_t srcStride,
                      int32_t srcX, int32_t srcY, int32_t width, int32_t height, uint32_t dither,
                      uint32_t consistentSrc) {
  using namespace vge;
  if (width <= 0 || height <= 0 || !format_valid(dstFormat) || !format_valid(srcFormat)) return;
  Job job;
  job.s = describe(srcFormat);
  job.d = describe(dstFormat);
  job.route = choose_route(srcFormat, dstFormat, job.s, job.d);
  job.clamp = job.s.premultiplied && consistentSrc == 0;
  uint8_t* d0 = static_cast<uint8_t*>(dst) + static_cast<std::ptrdiff_t>(dstY) * dstStride;
  const uint8_t* s0 = static_cast<const uint8_t*>(src) + static_cast<std::ptrdiff_t>(srcY) * srcStride;
  // Overlapping rows of one buffer: walk the rows so that none is written
  // before it is read.
  bool descending = (d0 > s0) == (dstStride > 0);
  for (int32_t k = 0; k < height; ++k) {
    int32_t j = descending ? height - 1 - k : k;
    convert_row(job, d0 + static_cast<std::ptrdiff_t>(j) * dstStride, dstX,
                s0 + static_cast<std::ptrdiff_t>(j) * srcStride, srcX, width);
  }
}

}  // namespace ndk
