// Private to the raster operations: the packed planes of the blends (4-bit
// alpha, component weights and 1-bit masks, several pixels a DWORD, strides
// in DWORDs and first columns in pixels) and the RGB565 channels in 16-bit
// lanes.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/firmware/graphics/raster_pixels.h"
#include "common/inc_pub/basetype.h"

namespace ndk::raster {

// Reads one row of a packed plane pixel by pixel from its first column. Each
// DWORD is loaded, and XORed with invert, when the first of its pixels is
// needed, so that nothing past the row's last pixel is read.
template <DWORD Bits>
class PlaneReader {
 public:
  static constexpr DWORD PER_WORD = 32 / Bits;
  static constexpr DWORD MASK = Bits == 32 ? ~0u : (1u << Bits) - 1;

  PlaneReader(const DWORD* plane_row, DWORD first, DWORD invert)
      : bytes_(reinterpret_cast<const uint8_t*>(plane_row)), index_(first), invert_(invert) {}

  DWORD next() {
    const DWORD slot = index_ % PER_WORD;
    if (slot == 0 || !loaded_) {
      word_ = load<DWORD>(bytes_ + size_t{index_ / PER_WORD} * 4) ^ invert_;
      loaded_ = true;
    }
    ++index_;
    return (word_ >> (slot * Bits)) & MASK;
  }
  DWORD index() const { return index_; }

 private:
  const uint8_t* bytes_;
  DWORD index_;
  DWORD invert_;
  DWORD word_ = 0;
  bool loaded_ = false;
};

// The plane DWORD that holds pixels index to index + PER_WORD - 1 when index
// is a multiple of PER_WORD.
inline DWORD plane_word(const DWORD* plane_row, DWORD index, DWORD per_word, DWORD invert) {
  return load<DWORD>(reinterpret_cast<const uint8_t*>(plane_row) + size_t{index / per_word} * 4) ^
         invert;
}

// The eight nibbles of a DWORD, the least significant first, as eight 16-bit
// lanes.
inline __m128i nibbles8(DWORD word) {
  const __m128i v = _mm_cvtsi32_si128(static_cast<int>(word));
  const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x0F));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(low, high), _mm_setzero_si128());
}

// Eight RGB565 pixels as their three channels, one pixel a 16-bit lane.
struct Lanes565 {
  __m128i r, g, b;
};

inline Lanes565 channels8(__m128i p) {
  return {_mm_srli_epi16(p, 11), _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(0x3F)),
          _mm_and_si128(p, _mm_set1_epi16(0x1F))};
}

inline __m128i pixels8(const Lanes565& c) {
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(c.r, 11), _mm_slli_epi16(c.g, 5)), c.b);
}

}  // namespace ndk::raster
