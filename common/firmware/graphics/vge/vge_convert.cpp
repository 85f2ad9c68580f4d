// The pixel-map converter (OpenVG 1.1, section 3.4.4): every format to every
// format, one route chosen per call. Rows are converted in chunks through a
// working form: 8-bit ARGB words where that is exact, else floats.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/firmware/graphics/vge/vge_convert.h"
#include "common/firmware/graphics/vge/vge_pixel_ops.h"

namespace vge {

using namespace convert;

namespace convert {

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
  if (d.grey) d.size[0] = d.bpp;
  return d;
}

// ---- float working form ------------------------------------------------------

namespace {

uint32_t field(uint32_t word, uint32_t shift, uint32_t size) { return (word >> shift) & ((1u << size) - 1); }

// v clamped to [0, 1] (NaN to 0) and rounded to size bits.
uint32_t quantise(float v, uint32_t size) {
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  float max = static_cast<float>((1u << size) - 1);
  // Through int32_t: the SSE conversion (float to uint32_t is slow on this target).
  return std::min(static_cast<uint32_t>(static_cast<int32_t>(v * max + 0.5f)), (1u << size) - 1);
}

}  // namespace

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

uint32_t packf(const Format& f, const Rgba& p) {
  float c[4] = {p.r, p.g, p.b, p.a};
  uint32_t w = f.x_byte ? 0xFFu << f.shift[3] : 0;
  for (int k = 0; k < 4; ++k)
    if (f.size[k]) w |= quantise(c[k], f.size[k]) << f.shift[k];
  return w;
}

void storef(const Format& f, uint8_t* row, int32_t x, int n, const Rgba* in) {
  for (int i = 0; i < n; ++i) write_word(row, f.bpp, x + i, packf(f, in[i]));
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

}  // namespace convert

namespace {

// ---- routes ------------------------------------------------------------------

enum class Route { Copy, Straight8888, Integer, Gamma, Float };

bool all_byte_sizes(const Format& f) {
  for (uint32_t s : f.size)
    if (s != 0 && s != 8) return false;
  return true;
}

Route choose_route(VGImageFormat sf, VGImageFormat df, const Format& s, const Format& d) {
  if (sf == df && s.bpp >= 8) return Route::Copy;
  bool same_space = s.linear == d.linear || s.alpha_only || d.alpha_only;
  // A change of colour space on colours that are not premultiplied: each
  // channel's value maps through a table.
  if (!same_space) return !s.premultiplied && !d.grey ? Route::Gamma : Route::Float;
  if (d.grey && !s.grey) return Route::Float;  // needs the luminance sum
  if (both_8888(s, d)) return Route::Straight8888;
  bool sizes_equal = std::equal(s.size, s.size + 4, d.size) && s.premultiplied == d.premultiplied;
  if (all_byte_sizes(d) || sizes_equal) return Route::Integer;
  return Route::Float;
}

struct Job {
  Route route;
  Format s, d;
  bool clamp;      // a premultiplied source that may hold colours above alpha
  AlphaStep step;  // between the 8-bit load and store
  // Route::Gamma: each colour channel's value in the destination's colour space.
  const float* mapped[3];
};

// The float path's values for every value of each source colour channel.
void build_gamma_tables(Job& job) {
  ChannelSpace space = job.d.linear ? ChannelSpace::ToLinear : ChannelSpace::ToGamma;
  for (int k = 0; k < 3; ++k) job.mapped[k] = channel_values(job.s.size[job.s.grey ? 0 : k], space);
}

// Route::Gamma on n pixels: c = table[c] (times alpha for a premultiplied
// destination), as the float path computes it, without its divisions and
// calls.
void gamma_pixels(const Job& job, uint8_t* drow, int32_t dx, const uint8_t* srow, int32_t sx, int32_t n) {
  const Format &s = job.s, &d = job.d;
  const uint32_t channel[3] = {0, s.grey ? 0u : 1u, s.grey ? 0u : 2u};
  const float alpha_max = s.size[3] ? static_cast<float>((1u << s.size[3]) - 1) : 1.0f;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t w = read_word(srow, s.bpp, sx + i);
    float a = s.size[3] ? static_cast<float>(field(w, s.shift[3], s.size[3])) / alpha_max : 1.0f;
    Rgba c;
    float* out[3] = {&c.r, &c.g, &c.b};
    for (int k = 0; k < 3; ++k) {
      uint32_t ch = channel[k];
      float v = job.mapped[k][field(w, s.shift[ch], s.size[ch])];
      *out[k] = d.premultiplied ? v * a : v;
    }
    c.a = a;
    write_word(drow, d.bpp, dx + i, packf(d, c));
  }
}

AlphaStep alpha_step(const Format& s, const Format& d, bool clamp) {
  if (s.premultiplied && !d.premultiplied) return AlphaStep::Unpremultiply;
  bool opaque = s.size[3] == 0;  // alpha reads as 1: premultiplying changes nothing
  if (!s.premultiplied && d.premultiplied && !opaque) return AlphaStep::Premultiply;
  return s.premultiplied && clamp ? AlphaStep::Clamp : AlphaStep::None;
}

bool overlap(const uint8_t* a, const uint8_t* b, size_t bytes) { return a < b + bytes && b < a + bytes; }

// One row, pixels [0, n) of the rectangle. Chunks run right to left when the
// destination lies to the right of the source in the same memory, so that no
// chunk is overwritten before it is read.
void convert_row(const Job& job, uint8_t* drow, int32_t dx, const uint8_t* srow, int32_t sx, int32_t n) {
  if (job.route == Route::Copy) {
    uint32_t bytes = job.s.bpp / 8;
    uint8_t* to = drow + dx * bytes;
    const uint8_t* from = srow + sx * bytes;
    size_t length = static_cast<size_t>(n) * bytes;
    if (!job.clamp) {
      std::memmove(to, from, length);
    } else if (!overlap(to, from, length)) {
      copy_clamped(to, from, n, job.d.shift[3]);
    } else {
      std::memmove(to, from, length);
      clamp_to_alpha_bytes(to, n, job.d.shift[3]);
    }
    return;
  }
  if (job.route == Route::Straight8888 && !overlap(drow + 4 * dx, srow + 4 * sx, 4 * size_t(n))) {
    convert_8888(job.s, job.d, job.step, drow + 4 * dx, srow + 4 * sx, n);
    return;
  }
  if (job.route == Route::Gamma) {  // two formats of different colour spaces never share memory
    gamma_pixels(job, drow, dx, srow, sx, n);
    return;
  }
  bool backwards = drow + (static_cast<int64_t>(dx) * job.d.bpp >> 3) >
                   srow + (static_cast<int64_t>(sx) * job.s.bpp >> 3);
  const int chunk = job.route != Route::Float ? CHUNK : FLOAT_CHUNK;
  int chunks = (n + chunk - 1) / chunk;
  for (int k = 0; k < chunks; ++k) {
    int c = backwards ? chunks - 1 - k : k;
    int32_t at = c * chunk;
    int m = std::min(chunk, n - at);
    if (job.route != Route::Float) {
      uint32_t words[CHUNK];
      load8(job.s, srow, sx + at, m, words);
      apply_step(job.step, words, m);
      store8(job.d, drow, dx + at, m, words);
    } else {
      Rgba px[FLOAT_CHUNK];
      loadf(job.s, srow, sx + at, m, px);
      for (int i = 0; i < m; ++i) px[i] = convert_pixel(px[i], job.s, job.d);
      storef(job.d, drow, dx + at, m, px);
    }
  }
}

}  // namespace

uint32_t pixel_from_color(VGImageFormat format, const float rgba[4]) {
  Format colour{};  // non-premultiplied sRGBA
  Format d = describe(format);
  auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
  Rgba p{unit(rgba[0]), unit(rgba[1]), unit(rgba[2]), unit(rgba[3])};
  return packf(d, convert_pixel(p, colour, d));
}

void fill_pixels(void* dst, VGImageFormat format, int32_t stride, int32_t x, int32_t y, int32_t width,
                 int32_t height, uint32_t word) {
  uint32_t bpp = describe(format).bpp;
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = static_cast<uint8_t*>(dst) + static_cast<std::ptrdiff_t>(y + j) * stride;
    for (int32_t i = 0; i < width; ++i) write_word(row, bpp, x + i, word);
  }
}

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
  job.step = alpha_step(job.s, job.d, job.clamp);
  if (job.route == Route::Gamma) build_gamma_tables(job);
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
