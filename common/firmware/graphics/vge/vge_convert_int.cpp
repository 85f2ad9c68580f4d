// The converter's 8-bit kernels: table-driven channel widening and narrowing,
// and straight 32-bit paths with SSE2 for the common premultiplication.
#include <emmintrin.h>

#include <array>

#include "common/firmware/graphics/vge/vge_convert.h"
#include "common/firmware/graphics/vge/vge_pixel_ops.h"

namespace vge::convert {

namespace {

// WIDEN[s][v] = v * 255 / (2^s - 1) and NARROW[s][v] = v * (2^s - 1) / 255,
// both rounded to nearest, for channel sizes s of 1 to 8 bits.
struct Tables {
  // Indexed by channel size 0 to 8, then by value. Entries above a size's maximum stay 0 and are
  // not reached, because the index is masked first.
  std::array<std::array<uint8_t, 256>, 9> widen{};
  std::array<std::array<uint8_t, 256>, 9> narrow{};
};

constexpr Tables make_tables() {
  Tables t;
  t.widen[0].fill(255);  // an absent channel
  for (uint32_t s = 1; s <= 8; ++s) {
    uint32_t max = (1u << s) - 1;
    // Adding half the divisor rounds to nearest, with both sides doubled to stay in integers. For
    // s = 5, v = 16: (16 * 510 + 31) / 62 = 132.
    for (uint32_t v = 0; v <= max; ++v) t.widen[s][v] = static_cast<uint8_t>((v * 255 * 2 + max) / (2 * max));
    // The way back for s = 5, v = 132: (132 * 62 + 255) / 510 = 16, the value it was widened from.
    // Row 0 is never filled, which is why an absent channel narrows to 0.
    for (uint32_t v = 0; v < 256; ++v) t.narrow[s][v] = static_cast<uint8_t>((v * max * 2 + 255) / 510);
  }
  return t;
}

// Computed at compile time, so the kernels need no set-up call and share read-only data.
constexpr Tables TABLES = make_tables();

// The channels of a format as the 8-bit kernels read them: an absent channel
// has mask 0 and widens to 255 (through the size-0 table) or narrows to 0.
struct Channels {
  uint32_t shift[4];
  uint32_t mask[4];
  const uint8_t* widen[4];
  const uint8_t* narrow[4];
  // Ones over the ignored byte of an X format, else 0; OR-ed into each stored pixel.
  uint32_t x_bits;
};

Channels channels_of(const Format& f) {
  Channels c{};
  for (int k = 0; k < 4; ++k) {
    c.shift[k] = f.shift[k];
    // Size 8 gives 255 and size 0 gives 0, so an absent channel looks up entry 0 of its table.
    c.mask[k] = (1u << f.size[k]) - 1;
    c.widen[k] = TABLES.widen[f.size[k]].data();
    c.narrow[k] = TABLES.narrow[f.size[k]].data();
  }
  c.x_bits = f.x_byte ? 0xFFu << f.shift[3] : 0;
  return c;
}

// The depth is a template argument so that read_word's switch can be settled at compile time
// instead of for each pixel. GREY copies the red lookup to green and blue.
template <uint32_t BPP, bool GREY>
void load8_bits(const Channels& c, const uint8_t* row, int32_t x, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i) {
    uint32_t w = read_word(row, BPP, x + i);
    uint32_t r = c.widen[0][(w >> c.shift[0]) & c.mask[0]];
    uint32_t g = GREY ? r : c.widen[1][(w >> c.shift[1]) & c.mask[1]];
    uint32_t b = GREY ? r : c.widen[2][(w >> c.shift[2]) & c.mask[2]];
    uint32_t a = c.widen[3][(w >> c.shift[3]) & c.mask[3]];
    out[i] = argb(a, r, g, b);
  }
}

// There is no grey variant: choose_route sends only grey sources to a grey destination by this
// route, so red already holds the luminance.
template <uint32_t BPP>
void store8_bits(const Channels& c, uint8_t* row, int32_t x, int n, const uint32_t* in) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = in[i];
    uint32_t w = c.x_bits | ((c.narrow[0][red_of(p)] & c.mask[0]) << c.shift[0]) |
                 ((c.narrow[1][green_of(p)] & c.mask[1]) << c.shift[1]) |
                 ((c.narrow[2][blue_of(p)] & c.mask[2]) << c.shift[2]) |
                 ((c.narrow[3][alpha_of(p)] & c.mask[3]) << c.shift[3]);
    write_word(row, BPP, x + i, w);
  }
}

// c' = c * a / 255 on every byte but alpha's, four pixels at a time, rounded
// as div255 rounds; alpha (a * 255 / 255) stays.
__m128i premultiply4(__m128i v, uint32_t alpha_shift) {
  const __m128i zero = _mm_setzero_si128();
  // Marks the alpha lane of both pixels in a half, lanes 3 and 7 or lanes 0 and 4 (_mm_set_epi16
  // lists the highest lane first). A non-zero alpha_shift is taken as 24, alpha in the top byte.
  const __m128i alpha_lanes = alpha_shift ? _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0) : _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
  auto half = [&](__m128i px) {
    // Spreads each pixel's alpha over its four lanes: selector 0xFF repeats lane 3, 0x00 repeats
    // lane 0.
    __m128i a = alpha_shift ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF)
                            : _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0x00), 0x00);
    // Alpha's own multiplier is replaced by 255, otherwise alpha would come out squared.
    a = _mm_or_si128(_mm_andnot_si128(alpha_lanes, a), _mm_and_si128(alpha_lanes, k255));
    // ((x + 128) * 257) >> 16 is div255's rounding of x / 255.
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(px, a), k128), _mm_set1_epi16(257));
  };
  // Bytes are widened to 16 bits, two pixels a half. The largest sum, 255 * 255 + 128 = 65153,
  // still fits an unsigned lane. For c = 200, a = 128: (25600 + 128) * 257 >> 16 = 100.
  __m128i lo = half(_mm_unpacklo_epi8(v, zero)), hi = half(_mm_unpackhi_epi8(v, zero));
  return _mm_packus_epi16(lo, hi);
}

uint32_t apply(AlphaStep step, uint32_t p) {
  switch (step) {
    case AlphaStep::Clamp: return clamp_to_alpha(p);
    case AlphaStep::Premultiply: return premultiply(p);
    case AlphaStep::Unpremultiply: return unpremultiply(p);
    default: return p;
  }
}

}  // namespace

// The step is chosen once, outside the loops, as it is the same for the whole run. The words must
// be in ARGB working order, as load8 leaves them.
void apply_step(AlphaStep step, uint32_t* words, int n) {
  switch (step) {
    case AlphaStep::Clamp:
      for (int i = 0; i < n; ++i) words[i] = clamp_to_alpha(words[i]);
      return;
    case AlphaStep::Premultiply:
      for (int i = 0; i < n; ++i) words[i] = premultiply(words[i]);
      return;
    case AlphaStep::Unpremultiply:
      for (int i = 0; i < n; ++i) words[i] = unpremultiply(words[i]);
      return;
    default:
      return;
  }
}

// The working word is the pixel itself: 32-bit ARGB of 8-bit channels.
bool working_layout(const Format& f) {
  // A match lets load8 and store8 copy whole rows. X formats must not match: their fourth byte has
  // to read as 255 and be written as ones, which a plain copy would not do.
  return f.bpp == 32 && !f.grey && !f.alpha_only && !f.x_byte && f.size[0] == 8 && f.size[1] == 8 &&
         f.size[2] == 8 && f.size[3] == 8 && f.shift[0] == 16 && f.shift[1] == 8 && f.shift[2] == 0 &&
         f.shift[3] == 24;
}

void load8(const Format& f, const uint8_t* row, int32_t x, int n, uint32_t* out) {
  if (working_layout(f)) {
    std::memcpy(out, row + 4 * x, 4 * static_cast<size_t>(n));
    return;
  }
  Channels c = channels_of(f);
  if (f.grey) {
    // Grey is read at 8 bits or 1 bit; any other depth would fall to the 1-bit reader.
    if (f.bpp == 8) return load8_bits<8, true>(c, row, x, n, out);
    return load8_bits<1, true>(c, row, x, n, out);
  }
  switch (f.bpp) {
    case 32: return load8_bits<32, false>(c, row, x, n, out);
    case 16: return load8_bits<16, false>(c, row, x, n, out);
    case 8: return load8_bits<8, false>(c, row, x, n, out);
    case 4: return load8_bits<4, false>(c, row, x, n, out);
    default: return load8_bits<1, false>(c, row, x, n, out);
  }
}

void store8(const Format& f, uint8_t* row, int32_t x, int n, const uint32_t* in) {
  if (working_layout(f)) {
    std::memcpy(row + 4 * x, in, 4 * static_cast<size_t>(n));
    return;
  }
  Channels c = channels_of(f);
  // Below 8 bits, write_word merges into the byte it shares with neighbouring pixels, so pixels
  // outside the run keep their values.
  switch (f.bpp) {
    case 32: return store8_bits<32>(c, row, x, n, in);
    case 16: return store8_bits<16>(c, row, x, n, in);
    case 8: return store8_bits<8>(c, row, x, n, in);
    case 4: return store8_bits<4>(c, row, x, n, in);
    default: return store8_bits<1>(c, row, x, n, in);
  }
}

bool both_8888(const Format& s, const Format& d) {
  auto bytes = [](const Format& f) {
    // The alpha size is left out of the test, so X formats, whose alpha size is 0, qualify too.
    return f.bpp == 32 && !f.grey && !f.alpha_only && f.size[0] == 8 && f.size[1] == 8 && f.size[2] == 8;
  };
  return bytes(s) && bytes(d);
}

// Runs forward only, and convert_row comes here only when the two runs do not overlap.
void convert_8888(const Format& s, const Format& d, AlphaStep step, uint8_t* dst, const uint8_t* src, int n) {
  bool same_layout = s.shift[0] == d.shift[0] && s.shift[1] == d.shift[1] && s.shift[2] == d.shift[2] &&
                     s.shift[3] == d.shift[3] && !s.x_byte && !d.x_byte;
  int i = 0;
  // Vectors handle only premultiplication between equal layouts, where no byte has to move. The
  // loop below continues from i: of 10 pixels, 8 go through here and 2 through it.
  if (same_layout && step == AlphaStep::Premultiply) {
    for (; i + 4 <= n; i += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), premultiply4(v, s.shift[3]));
    }
  }
  const uint32_t sr = s.shift[0], sg = s.shift[1], sb = s.shift[2], sa = s.shift[3];
  const uint32_t dr = d.shift[0], dg = d.shift[1], db = d.shift[2], da = d.shift[3];
  const bool s_alpha = !s.x_byte;
  for (; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, src + 4 * i, 4);
    // The ignored byte of an X source may hold anything, so it counts as opaque.
    uint32_t a = s_alpha ? (w >> sa) & 0xFF : 255;
    // The step works on ARGB order, whatever the two layouts are; the shifts of d then place the
    // result.
    uint32_t p = apply(step, argb(a, (w >> sr) & 0xFF, (w >> sg) & 0xFF, (w >> sb) & 0xFF));
    uint32_t out = (red_of(p) << dr) | (green_of(p) << dg) | (blue_of(p) << db) |
                   ((d.x_byte ? 0xFFu : alpha_of(p)) << da);
    std::memcpy(dst + 4 * i, &out, 4);
  }
}

namespace {

// Eight pixels copied with each colour byte clamped to the alpha byte of its
// pixel; when all eight are opaque nothing can exceed alpha and the clamp is
// skipped (the common case of an opaque picture).
template <bool ALPHA_HIGH>
int copy_clamped_vectors(uint8_t* __restrict dst, const uint8_t* __restrict src, int n) {
  const __m128i ones = _mm_set1_epi8(-1);
  // The bits _mm_movemask_epi8 gives for the alpha bytes: bytes 3, 7, 11 and 15, or bytes 0, 4, 8
  // and 12.
  const int alpha_bytes = ALPHA_HIGH ? 0x8888 : 0x1111;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16));
    // A byte of v0 & v1 is 0xFF only if it is in both, so one compare tests eight alphas.
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v0, v1), ones)) & alpha_bytes) != alpha_bytes) {
      __m128i a0 = ALPHA_HIGH ? _mm_srli_epi32(v0, 24) : _mm_and_si128(v0, _mm_set1_epi32(0xFF));
      __m128i a1 = ALPHA_HIGH ? _mm_srli_epi32(v1, 24) : _mm_and_si128(v1, _mm_set1_epi32(0xFF));
      __m128i packed = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_setzero_si128());  // a0 .. a7
      // Doubling bytes here and 16-bit pairs below turns a0 a1 into four copies of a0, then four
      // of a1, one for each byte of a pixel. The minimum leaves alpha itself unchanged.
      __m128i pairs = _mm_unpacklo_epi8(packed, packed);
      v0 = _mm_min_epu8(v0, _mm_unpacklo_epi16(pairs, pairs));
      v1 = _mm_min_epu8(v1, _mm_unpackhi_epi16(pairs, pairs));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), v1);
  }
  // The count done, a multiple of 8; the caller finishes the rest.
  return i;
}

}  // namespace

// The vector loop relies on __restrict, so dst and src must not overlap; convert_row uses memmove
// and an in-place clamp when they do.
void copy_clamped(uint8_t* dst, const uint8_t* src, int n, uint32_t alpha_shift) {
  int i = alpha_shift ? copy_clamped_vectors<true>(dst, src, n) : copy_clamped_vectors<false>(dst, src, n);
  // The last 0 to 7 pixels are copied, then clamped in place. With n = 13, 8 go through the
  // vectors and 5 through here.
  if (i < n) {
    std::memcpy(dst + 4 * i, src + 4 * i, 4 * static_cast<size_t>(n - i));
    clamp_to_alpha_bytes(dst + 4 * i, n - i, alpha_shift);
  }
}

}  // namespace vge::convert
