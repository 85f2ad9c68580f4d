/*
 * Limits each colour byte of a pixel row to that pixel's alpha, four pixels at a time with SSE2
 * and the last one to three singly.
 */
#include "common/firmware/graphics/vge/vge_pixel_ops.h"

#include <emmintrin.h>

namespace vge {

void clamp_to_alpha_bytes(uint8_t* pixels, int32_t n, uint32_t alpha_shift) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
    __m128i a = alpha_shift ? _mm_srli_epi32(v, 24) : _mm_and_si128(v, _mm_set1_epi32(0xFF));
    // Two shift-and-or steps spread alpha over all four bytes: 0x80 becomes 0x8080, then
    // 0x80808080. The bytewise minimum then leaves alpha itself unchanged.
    a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * i), _mm_min_epu8(v, a));
  }
  for (; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, pixels + 4 * i, 4);
    uint32_t a = (w >> alpha_shift) & 0xFF;
    uint32_t out = 0;
    for (uint32_t s = 0; s < 32; s += 8) {
      uint32_t c = (w >> s) & 0xFF;
      out |= (c < a ? c : a) << s;
    }
    std::memcpy(pixels + 4 * i, &out, 4);
  }
}

}  // namespace vge
