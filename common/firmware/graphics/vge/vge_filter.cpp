// The image filters' common steps, colour combination and lookup tables
// (OpenVG 1.1, sections 12.1 to 12.3 and 12.5).
#include "common/firmware/graphics/vge/vge_filter.h"

#include <algorithm>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_convert.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge {

namespace {

const VGEImage* root_of(const VGEImage* image) {
  while (image->parentImage != nullptr) image = image->parentImage;
  return image;
}

// An image's area within its root image: [x0, x1) x [y0, y1).
struct Area {
  int64_t x0, y0, x1, y1;
};

Area area_in_root(const VGEImage* image) {
  const VGEImage* root = root_of(image);
  int64_t offset = image->pixels - root->pixels;
  int64_t y = offset / image->dataStride;
  int64_t x = ((offset % image->dataStride) * 8 + image->pixelOffset * format_bits(image->format)) /
              format_bits(image->format);
  return {x, y, x + image->width, y + image->height};
}

bool overlap(const VGEImage* a, const VGEImage* b) {
  if (root_of(a) != root_of(b)) return false;
  Area p = area_in_root(a), q = area_in_root(b);
  return p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
}

}  // namespace

bool filter_begin(VGEContext* ctx, VGImage dst, VGImage src, FilterCall* f) {
  auto* d = static_cast<VGEImage*>(handle_object(ctx, dst, VGE_IMAGE_HANDLE_ID));
  auto* s = static_cast<VGEImage*>(handle_object(ctx, src, VGE_IMAGE_HANDLE_ID));
  if (d == nullptr || s == nullptr) {
    set_error(ctx, VG_BAD_HANDLE_ERROR);
    return false;
  }
  if (d->inUseByEgl || s->inUseByEgl) {
    set_error(ctx, VG_IMAGE_IN_USE_ERROR);
    return false;
  }
  if (overlap(d, s)) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return false;
  }
  const State& st = ctx->state;
  *f = FilterCall{ctx, d, s, st.filter_format_linear, st.filter_format_premultiplied, std::min(d->width, s->width),
                  std::min(d->height, s->height)};
  return true;
}

float* normalized_source(const FilterCall& f, const char* call) {
  const VGEImage* s = f.src;
  size_t floats = size_t(s->width) * s->height * 4;
  auto* out = static_cast<float*>(alloc(f.ctx, floats * sizeof(float), call, "vgeFilterNormalize"));
  if (out == nullptr) return nullptr;
  for (int32_t y = 0; y < s->height; ++y)
    load_normalized(s->format, s->pixels + static_cast<ptrdiff_t>(y) * s->dataStride,
                    static_cast<int32_t>(s->pixelOffset), s->width, f.linear, f.premultiplied,
                    out + size_t(y) * s->width * 4);
  return out;
}

void store_result(const FilterCall& f, const float* pixels, bool linear, bool premultiplied) {
  const VGEImage* d = f.dst;
  uint32_t mask = f.ctx->state.filter_channel_mask;
  for (int32_t y = 0; y < f.height; ++y)
    store_filtered(d->format, d->pixels + static_cast<ptrdiff_t>(y) * d->dataStride,
                   static_cast<int32_t>(d->pixelOffset), f.width, pixels + size_t(y) * f.width * 4, linear,
                   premultiplied, mask);
}

void store_result(const FilterCall& f, const float* pixels) { store_result(f, pixels, f.linear, f.premultiplied); }

void fill_colour(const FilterCall& f, float out[4]) {
  const float* c = f.ctx->state.tile_fill_color;
  float a = c[3] > 0 ? (c[3] < 1 ? c[3] : 1) : 0;
  for (int k = 0; k < 3; ++k) {
    float v = c[k] > 0 ? (c[k] < 1 ? c[k] : 1) : 0;
    if (f.linear) v = linear_from_gamma(v);
    out[k] = f.premultiplied ? v * a : v;
  }
  out[3] = a;
}

int32_t tile_index(int64_t i, int32_t n, VGTilingMode mode) {
  if (i >= 0 && i < n) return static_cast<int32_t>(i);
  switch (mode) {
    case VG_TILE_FILL: return -1;
    case VG_TILE_PAD: return i < 0 ? 0 : n - 1;
    case VG_TILE_REPEAT: {
      int64_t m = i % n;
      return static_cast<int32_t>(m < 0 ? m + n : m);
    }
    default: {  // VG_TILE_REFLECT
      int64_t m = i % n;
      if (m < 0) m += n;
      int64_t period = i >= 0 ? i / n : (i - n + 1) / n;
      return static_cast<int32_t>((period & 1) == 0 ? m : n - 1 - m);
    }
  }
}

}  // namespace vge

namespace ndk {

// R' = m00 R + m01 G + m02 B + m03 A + m04, and so on, on the normalised
// source; the matrix comes column by column.
void vgColorMatrix(VGImage dst, VGImage src, const VGfloat* matrix) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::FilterCall f;
  if (!vge::filter_begin(cur.ctx, dst, src, &f)) return;
  if (matrix == nullptr || (reinterpret_cast<uintptr_t>(matrix) & 3) != 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  float* px = vge::normalized_source(f, "vgColorMatrix");
  if (px == nullptr) return;
  float* out = static_cast<float*>(vge::alloc(cur.ctx, size_t(f.width) * f.height * 16, "vgColorMatrix", "vgeFilterResult"));
  if (out != nullptr) {
    for (int32_t y = 0; y < f.height; ++y) {
      for (int32_t x = 0; x < f.width; ++x) {
        const float* p = px + (size_t(y) * f.src->width + x) * 4;
        float* o = out + (size_t(y) * f.width + x) * 4;
        for (int r = 0; r < 4; ++r)
          o[r] = matrix[r] * p[0] + matrix[4 + r] * p[1] + matrix[8 + r] * p[2] + matrix[12 + r] * p[3] + matrix[16 + r];
      }
    }
    vge::store_result(f, out);
  }
  vge::free_block(out);
  vge::free_block(px);
}

// Each normalised channel times 255, rounded, indexes its table; the bytes
// form an RGBA_8888 pixel of the output's colour space and premultiplication.
void vgLookup(VGImage dst, VGImage src, const VGubyte* redLUT, const VGubyte* greenLUT, const VGubyte* blueLUT,
              const VGubyte* alphaLUT, VGboolean outputLinear, VGboolean outputPremultiplied) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::FilterCall f;
  if (!vge::filter_begin(cur.ctx, dst, src, &f)) return;
  if (redLUT == nullptr || greenLUT == nullptr || blueLUT == nullptr || alphaLUT == nullptr) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  float* px = vge::normalized_source(f, "vgLookup");
  if (px == nullptr) return;
  const VGubyte* tables[4] = {redLUT, greenLUT, blueLUT, alphaLUT};
  float* out = static_cast<float*>(vge::alloc(cur.ctx, size_t(f.width) * f.height * 16, "vgLookup", "vgeFilterResult"));
  if (out != nullptr) {
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        for (int c = 0; c < 4; ++c) {
          float v = px[(size_t(y) * f.src->width + x) * 4 + c];
          auto index = static_cast<int32_t>((v > 0 ? (v < 1 ? v : 1) : 0) * 255.0f + 0.5f);
          out[(size_t(y) * f.width + x) * 4 + c] = tables[c][index] / 255.0f;
        }
    vge::store_result(f, out, outputLinear != VG_FALSE, outputPremultiplied != VG_FALSE);
  }
  vge::free_block(out);
  vge::free_block(px);
}

// One channel indexes a table of whole RGBA_8888 pixels; for luminance and
// alpha-only sources their one channel, whatever sourceChannel says.
void vgLookupSingle(VGImage dst, VGImage src, const VGuint* lookupTable, VGImageChannel sourceChannel,
                    VGboolean outputLinear, VGboolean outputPremultiplied) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::FilterCall f;
  if (!vge::filter_begin(cur.ctx, dst, src, &f)) return;
  uint32_t low = f.src->format & 15;
  bool grey = vge::format_luminance(f.src->format);
  bool alpha_only = low == VG_A_8 || low == VG_A_4 || low == VG_A_1;
  bool one_channel = sourceChannel == VG_RED || sourceChannel == VG_GREEN || sourceChannel == VG_BLUE ||
                     sourceChannel == VG_ALPHA;
  if ((!grey && !alpha_only && !one_channel) || lookupTable == nullptr ||
      (reinterpret_cast<uintptr_t>(lookupTable) & 3) != 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  int channel = alpha_only ? 3 : grey ? 0 : sourceChannel == VG_RED ? 0 : sourceChannel == VG_GREEN ? 1
                                                                      : sourceChannel == VG_BLUE ? 2 : 3;
  float* px = vge::normalized_source(f, "vgLookupSingle");
  if (px == nullptr) return;
  float* out =
      static_cast<float*>(vge::alloc(cur.ctx, size_t(f.width) * f.height * 16, "vgLookupSingle", "vgeFilterResult"));
  if (out != nullptr) {
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x) {
        float v = px[(size_t(y) * f.src->width + x) * 4 + channel];
        VGuint rgba = lookupTable[static_cast<int32_t>((v > 0 ? (v < 1 ? v : 1) : 0) * 255.0f + 0.5f)];
        float* o = out + (size_t(y) * f.width + x) * 4;
        for (int c = 0; c < 4; ++c) o[c] = ((rgba >> (24 - 8 * c)) & 255) / 255.0f;
      }
    vge::store_result(f, out, outputLinear != VG_FALSE, outputPremultiplied != VG_FALSE);
  }
  vge::free_block(out);
  vge::free_block(px);
}

}  // namespace ndk
