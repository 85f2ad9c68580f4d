// Private to the vector graphics engine.
// The 32-bit fills of solid runs and rectangles.
#pragma once

#include <cstdint>

namespace vge {

// count words from dst.
void fill_words(uint32_t* dst, uint32_t value, uint32_t count);
// width x height words from the rectangle's first pixel, rows stride words
// apart.
void fill_rect(uint32_t* first, uint32_t stride, uint32_t width, uint32_t height, uint32_t value);

}  // namespace vge
