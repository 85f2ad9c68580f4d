// Private to the raster operations: the pixel formulas of the formats, each
// named destination-from-source, and the row loops that narrow 32-bit pixels
// to RGB565 four at a time.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/firmware/graphics/raster_pixels.h"
#include "common/inc_pub/basetype.h"

namespace ndk::raster {

// A 5-bit channel widened by replication: (c << 3) | (c >> 2).
constexpr DWORD widen5(DWORD c5) { return (c5 << 3) | (c5 >> 2); }
// A 6-bit channel widened by replication: (c << 2) | (c >> 4).
constexpr DWORD widen6(DWORD c6) { return (c6 << 2) | (c6 >> 4); }

constexpr DWORD red5(WORD p) { return p >> 11; }
constexpr DWORD green6(WORD p) { return (p >> 5) & 0x3F; }
constexpr DWORD blue5(WORD p) { return p & 0x1F; }

// Where a 32-bit format keeps the top bits that RGB565 truncates to: the
// shifts that bring red's top five bits to 15-11, green's top six to 10-5 and
// blue's top five to 4-0.
struct Narrowing {
  int red, green, blue;
};
inline constexpr Narrowing FROM_ARGB8888{8, 5, 3};   // R 23-19, G 15-10, B 7-3
inline constexpr Narrowing FROM_RGBA8888{16, 13, 11};  // R 31-27, G 23-18, B 15-11

template <Narrowing N>
constexpr WORD rgb565_from(DWORD p) {
  return static_cast<WORD>(((p >> N.red) & 0xF800) | ((p >> N.green) & 0x07E0) |
                           ((p >> N.blue) & 0x001F));
}

// Four pixels narrowed, each in the low half of its lane, sign-extended so
// that a signed pack keeps all sixteen bits. With q the pixel in ARGB8888
// places, one multiply-add of its 16-bit halves by (4, 0x2000) moves blue's
// top bits from 7-3 to 9-5 and red's from 23-19 to 20-16; green's top bits
// stay at 15-10: the RGB565 pixel shifted left by 5.
template <Narrowing N>
inline __m128i rgb565_from4(__m128i p) {
  static_assert(N.red - N.blue == 5 && N.green - N.blue == 2, "a 32-bit order of R, G, B");
  const __m128i q = N.blue == 3 ? p : _mm_srli_epi32(p, N.blue - 3);
  __m128i rb = _mm_madd_epi16(_mm_and_si128(q, _mm_set1_epi32(0x00F800F8)),
                              _mm_set1_epi32(0x20000004));
  __m128i shifted = _mm_or_si128(rb, _mm_and_si128(q, _mm_set1_epi32(0x0000FC00)));
  return _mm_srai_epi32(_mm_slli_epi32(shifted, 11), 16);
}

// Eight pixels from s (32-bit) to d (16-bit): both loads before the store.
template <Narrowing N>
inline void narrow8(uint8_t* d, const uint8_t* s) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_packs_epi32(rgb565_from4<N>(a), rgb565_from4<N>(b)));
}

// One row of width pixels, left to right or, backward, right to left, in
// blocks of eight whose pixels are all read before any is written. Where the
// destination row starts at the source row's first byte, that is the
// pixel-by-pixel result: no pixel is written over one not yet read.
template <Narrowing N>
void narrow_row(uint8_t* d, const uint8_t* s, size_t width, bool backward) {
  if (!backward) {
    size_t i = 0;
    for (; i + 16 <= width; i += 16) {
      narrow8<N>(d + 2 * i, s + 4 * i);
      narrow8<N>(d + 2 * i + 16, s + 4 * i + 32);
    }
    for (; i + 8 <= width; i += 8) narrow8<N>(d + 2 * i, s + 4 * i);
    for (; i < width; ++i) store<WORD>(d + 2 * i, rgb565_from<N>(load<DWORD>(s + 4 * i)));
    return;
  }
  size_t i = width;
  for (; i >= 8; i -= 8) narrow8<N>(d + 2 * (i - 8), s + 4 * (i - 8));
  while (i-- > 0) store<WORD>(d + 2 * i, rgb565_from<N>(load<DWORD>(s + 4 * i)));
}

// Runs row(r) over the rows, the last one first when backward.
template <class Row>
void each_row(DWORD height, bool backward, Row row) {
  if (backward) {
    for (DWORD r = height; r-- > 0;) row(r);
  } else {
    for (DWORD r = 0; r < height; ++r) row(r);
  }
}

// The conversions' direction: backwards when the source's first pixel lies
// below the destination's.
inline bool backward_between(const void* src_first, const void* dst_first) {
  return address(src_first) < address(dst_first);
}

}  // namespace ndk::raster
