// Test helper: pictures written as PNGs beside the test's output, for a
// person to look at (premultiplied ARGB shown over white).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vge_surface.h"

namespace ndk::test {

// width x height premultiplied ARGB words, the top row first.
inline void write_png_argb(const std::string& name, int width, int height, const uint32_t* pixels) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int i = 0; i < width * height; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t a = p >> 24;
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<uint8_t>(((p >> (16 - 8 * c)) & 255) + 255 - a);
    rgba[i * 4 + 3] = 255;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, (name + ".png").c_str(), 0, rgba.data(), 0, nullptr);
}

inline void write_png(const std::string& name, const VGEDrawingSurface* s) {
  write_png_argb(name, s->width, s->height, s->pixels);
}

}  // namespace ndk::test
