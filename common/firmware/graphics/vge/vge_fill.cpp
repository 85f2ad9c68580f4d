/*
 * Solid fills: words are stored singly until dst reaches the 16-byte boundary that the aligned
 * vector store needs, then four at a time, then the rest.
 */
#include "common/firmware/graphics/vge/vge_fill.h"

#include <emmintrin.h>

#include <cstdint>

namespace vge {

void fill_words(uint32_t* dst, uint32_t value, uint32_t count) {
  uint32_t i = 0;
  while (i < count && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0) dst[i++] = value;
  __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= count; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
  for (; i < count; ++i) dst[i] = value;
}

void fill_rect(uint32_t* first, uint32_t stride, uint32_t width, uint32_t height, uint32_t value) {
  // Rows without a gap between them are one run, so alignment is worked out once.
  if (stride == width) {
    fill_words(first, value, width * height);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) fill_words(first + y * stride, value, width);
}

}  // namespace vge
