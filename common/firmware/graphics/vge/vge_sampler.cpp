#include "common/firmware/graphics/vge/vge_sampler.h"

#include <cmath>

#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_pixel_ops.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge {

namespace {

// Far-away coordinates are brought into an integer range first; the tiling
// then treats them as the far edge (fill, pad) or wraps them.
constexpr double COORDINATE_LIMIT = 1 << 30;

int32_t floor_int(float v) {
  if (!(v > -COORDINATE_LIMIT)) return static_cast<int32_t>(-COORDINATE_LIMIT);  // NaN too
  if (v > COORDINATE_LIMIT) return static_cast<int32_t>(COORDINATE_LIMIT);
  auto i = static_cast<int32_t>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}

// a + (b - a) w / 256 on each byte, rounded; w from 0 to 256. Red and blue,
// then alpha and green, two bytes at a time in one 32-bit word.
inline uint32_t lerp_bytes(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t v = 256 - w;
  uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
  uint32_t ag = ((((a >> 8) & 0xFF00FF) * v + ((b >> 8) & 0xFF00FF) * w + 0x800080)) & 0xFF00FF00;
  return rb | ag;
}

// Section 9.4.1: the pixel that stands for pixel i of a row of n; -1 for the
// fill colour.
int32_t tile(int32_t i, int32_t n, VGTilingMode mode) {
  if (i >= 0 && i < n) return i;
  switch (mode) {
    case VG_TILE_FILL: return -1;
    case VG_TILE_PAD: return i < 0 ? 0 : n - 1;
    case VG_TILE_REPEAT: {
      int32_t m = i % n;
      return m < 0 ? m + n : m;
    }
    default: {  // VG_TILE_REFLECT
      int32_t m = i % n;
      if (m < 0) m += n;
      int32_t period = i >= 0 ? i / n : (i - n + 1) / n;  // floor(i / n)
      return (period & 1) == 0 ? m : n - 1 - m;
    }
  }
}

}  // namespace

uint32_t Sampler::texel_at(float u, float v) const {
  auto fetch = [this](int32_t i, int32_t j) {
    int32_t ti = tile(i, width, tiling), tj = tile(j, height, tiling);
    return ti < 0 || tj < 0 ? fill : texels[static_cast<ptrdiff_t>(tj) * stride + ti];
  };
  if (!bilinear) return fetch(floor_int(u), floor_int(v));
  float uc = u - 0.5f, vc = v - 0.5f;
  int32_t i = floor_int(uc), j = floor_int(vc);
  // Weights of the right and upper neighbours, 0 to 256.
  auto weight = [](float f, int32_t whole) {
    float w = (f - static_cast<float>(whole)) * 256.0f + 0.5f;
    return w > 0 ? (w < 256 ? static_cast<uint32_t>(w) : 256u) : 0u;
  };
  uint32_t wx = weight(uc, i), wy = weight(vc, j);
  uint32_t c00, c10, c01, c11;
  if (i >= 0 && j >= 0 && i + 1 < width && j + 1 < height) {
    const uint32_t* p = texels + static_cast<ptrdiff_t>(j) * stride + i;
    c00 = p[0], c10 = p[1], c01 = p[stride], c11 = p[stride + 1];
  } else {
    c00 = fetch(i, j), c10 = fetch(i + 1, j), c01 = fetch(i, j + 1), c11 = fetch(i + 1, j + 1);
  }
  return lerp_bytes(lerp_bytes(c00, c10, wx), lerp_bytes(c01, c11, wx), wy);
}

void Sampler::sample_run(float u, float v, float du, float dv, int32_t n, uint32_t* out) const {
  // 16.16 fixed point while both ends lie within 2^14 texels of the image.
  constexpr float LIMIT = 16384.0f;
  float u1 = u + du * static_cast<float>(n), v1 = v + dv * static_cast<float>(n);
  bool near_image = u > -LIMIT && u < LIMIT && v > -LIMIT && v < LIMIT && u1 > -LIMIT && u1 < LIMIT && v1 > -LIMIT &&
                    v1 < LIMIT;
  if (!direct || !near_image) {
    for (int32_t i = 0; i < n; ++i) out[i] = sample(u + i * du, v + i * dv);
    return;
  }
  const float half = bilinear ? 0.5f : 0.0f;
  auto fixed = [](float f) { return static_cast<int32_t>(f * 65536.0f + (f < 0 ? -0.5f : 0.5f)); };
  int32_t fu = fixed(u - half), fv = fixed(v - half), fdu = fixed(du), fdv = fixed(dv);
  auto fetch = [this](int32_t i, int32_t j) {
    int32_t ti = tile(i, width, tiling), tj = tile(j, height, tiling);
    return ti < 0 || tj < 0 ? fill : texels[static_cast<ptrdiff_t>(tj) * stride + ti];
  };
  for (int32_t k = 0; k < n; ++k, fu += fdu, fv += fdv) {
    int32_t i = fu >> 16, j = fv >> 16;  // arithmetic shifts: floor
    if (!bilinear) {
      out[k] = static_cast<uint32_t>(i) < static_cast<uint32_t>(width) &&
                       static_cast<uint32_t>(j) < static_cast<uint32_t>(height)
                   ? texels[static_cast<ptrdiff_t>(j) * stride + i]
                   : fetch(i, j);
      continue;
    }
    uint32_t wx = (fu >> 8) & 255, wy = (fv >> 8) & 255;
    uint32_t c00, c10, c01, c11;
    // i and j from 0 to the next to last (a negative one wraps to a large value).
    if (static_cast<uint32_t>(i) < static_cast<uint32_t>(width - 1) &&
        static_cast<uint32_t>(j) < static_cast<uint32_t>(height - 1)) {
      const uint32_t* p = texels + static_cast<ptrdiff_t>(j) * stride + i;
      c00 = p[0], c10 = p[1], c01 = p[stride], c11 = p[stride + 1];
    } else {
      c00 = fetch(i, j), c10 = fetch(i + 1, j), c01 = fetch(i, j + 1), c11 = fetch(i + 1, j + 1);
    }
    out[k] = lerp_bytes(lerp_bytes(c00, c10, wx), lerp_bytes(c01, c11, wx), wy);
  }
}

uint32_t Sampler::to_surface(uint32_t t) const {
  float a = alpha_of(t) / 255.0f;
  auto channel = [a](uint32_t c) { return a > 0 ? (c / 255.0f) / a : 0.0f; };
  Rgba c = apply_transform(transform, {unit(channel(red_of(t))), unit(channel(green_of(t))), unit(channel(blue_of(t))), a});
  if (image_linear != surface_linear) {
    auto map = surface_linear ? linear_from_gamma : gamma_from_linear;
    c = {map(c.r), map(c.g), map(c.b), c.a};
  }
  auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(unit(v) * 255.0f + 0.5f)); };
  return argb(byte(c.a), byte(c.r * c.a), byte(c.g * c.a), byte(c.b * c.a));
}

bool bilinear_quality(VGbitfield allowed, VGImageQuality current) {
  if (current == VG_IMAGE_QUALITY_NONANTIALIASED) return false;
  VGbitfield better_or_faster = VG_IMAGE_QUALITY_FASTER | VG_IMAGE_QUALITY_BETTER;
  if (current == VG_IMAGE_QUALITY_FASTER) better_or_faster = VG_IMAGE_QUALITY_FASTER;
  return (allowed & better_or_faster) != 0;
}

bool sampler_setup(VGEContext* ctx, const VGEImage* image, VGTilingMode tiling, bool bilinear, bool surface_linear,
                   const ColorTransform& transform, const float tile_fill[4], Array<uint32_t>& cache, Sampler* s,
                   const char* call) {
  const uint32_t* row = pxlFormatTable[format_row(image->format)];
  uint32_t low = image->format & 15;
  // VG_A_* read as linear white (section 10.2).
  bool image_linear = (row[VGE_PXL_FLAGS] & VGE_PXL_FLAG_LINEAR) || low == VG_A_8 || low == VG_A_1 || low == VG_A_4;
  VGImageFormat texel_format = image_linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE;
  s->width = image->width;
  s->height = image->height;
  if (image->format == texel_format) {
    s->texels = reinterpret_cast<const uint32_t*>(image->pixels);
    s->stride = image->dataStride / 4;
  } else {
    if (!reserve(ctx, cache, static_cast<uint32_t>(image->width * image->height), call)) return false;
    uint32_t* texels = cache.data();
    vgePxlMapConvert(texels, texel_format, image->width * 4, 0, 0, image->pixels, image->format, image->dataStride,
                     static_cast<int32_t>(image->pixelOffset), 0, image->width, image->height, 0, 1);
    s->texels = texels;
    s->stride = image->width;
  }
  s->tiling = tiling;
  s->bilinear = bilinear;
  s->image_linear = image_linear;
  s->surface_linear = surface_linear;
  s->transform = transform;
  s->direct = !transform.enabled && image_linear == surface_linear;
  // The fill colour is sRGBA: into the texels' colour space, untransformed
  // (the transform comes after sampling).
  s->fill = surface_word({tile_fill[0], tile_fill[1], tile_fill[2], tile_fill[3]}, ColorTransform{}, image_linear);
  return true;
}

}  // namespace vge
