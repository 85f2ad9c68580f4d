// Private to the vector graphics engine.
// Sampling an image at a point of its own coordinates, for pattern paint
// (OpenVG 1.1, section 9.4) and vgDrawImage (section 10.8): the image's pixels
// as premultiplied 8-bit words in the image's colour space, a tiling mode for
// points outside it, nearest or bilinear interpolation in premultiplied form,
// then the colour transform and the surface's colour space.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_color.h"
#include "common/firmware/graphics/vge/vge_context.h"

namespace ndk {
struct VGEImage;
}

namespace vge {

struct Sampler {
  const uint32_t* texels = nullptr;  // row 0 (the image's bottom row) first
  int32_t stride = 0;                // in words
  int32_t width = 0, height = 0;
  VGTilingMode tiling = VG_TILE_PAD;
  uint32_t fill = 0;  // VG_TILE_FILL's colour as a texel
  bool bilinear = false;
  // A texel is the surface's word as it stands when no colour transform and
  // no change of colour space lie between them.
  bool direct = true;
  bool image_linear = false;
  bool surface_linear = false;
  ColorTransform transform{};

  // The premultiplied texel value at (u, v): pixel (i, j) has its centre at
  // (i + 0.5, j + 0.5).
  uint32_t texel_at(float u, float v) const;
  // A texel value as the surface's working word.
  uint32_t to_surface(uint32_t texel) const;
  uint32_t sample(float u, float v) const { return direct ? texel_at(u, v) : to_surface(texel_at(u, v)); }
  // n samples from (u, v) in steps of (du, dv), as sample() gives them; in
  // fixed point when the whole run stays near the image.
  void sample_run(float u, float v, float du, float dv, int32_t n, uint32_t* out) const;
};

// Makes the image's texels (in cache when its format needs converting) and the
// sampler. False with VG_OUT_OF_MEMORY_ERROR recorded when memory ran out.
bool sampler_setup(VGEContext* ctx, const VGEImage* image, VGTilingMode tiling, bool bilinear, bool surface_linear,
                   const ColorTransform& transform, const float tile_fill[4], Array<uint32_t>& cache, Sampler* s,
                   const char* call);

// Whether an image draws with bilinear interpolation: the best quality that
// the image allows (nearest is always allowed) at most the context's setting.
bool bilinear_quality(VGbitfield allowed, VGImageQuality current);

}  // namespace vge
