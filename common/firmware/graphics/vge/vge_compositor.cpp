// The compositor and the mask side of vgRenderToMask.
#include "common/firmware/graphics/vge/vge_compositor.h"

#include <algorithm>
#include <cstring>

#include "common/firmware/graphics/vge/vge_mask.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

namespace {

// Pixels a draw works on at a time, in buffers on the stack.
constexpr int32_t CHUNK = 64;

// The scissor band holding row y at or after band b, or clip.band_count.
uint32_t band_of(const Clip& clip, uint32_t b, int32_t y) {
  while (b < clip.band_count && clip.bands[b].y1 <= y) ++b;
  return b;
}

// Calls piece(x0, x1) for the parts of [x0, x1) inside row y's part of the clip.
template <typename Piece>
void clip_span(const Clip& clip, uint32_t band, int32_t y, int32_t x0, int32_t x1, Piece&& piece) {
  x0 = std::max(x0, clip.bounds.x0);
  x1 = std::min(x1, clip.bounds.x1);
  if (x0 >= x1 || y < clip.bounds.y0 || y >= clip.bounds.y1) return;
  if (!clip.scissored) {
    piece(x0, x1);
    return;
  }
  if (band >= clip.band_count || clip.bands[band].y0 > y) return;
  const ScissorBand& b = clip.bands[band];
  for (uint32_t k = 0; k < b.count; ++k) {
    const ScissorSpan& s = clip.spans[b.first + k];
    if (s.x0 >= x1) break;
    int32_t a = std::max(x0, s.x0), e = std::min(x1, s.x1);
    if (a < e) piece(a, e);
  }
}

}  // namespace

bool Compositor::begin_common(const Current& cur, const char* call) {
  surface_ = cur.surface;
  band_ = 0;
  image_mode_ = VG_DRAW_IMAGE_NORMAL;
  if (!clip_for_drawing(cur, &clip_, call) || clip_.bounds.empty()) return false;
  const State& s = cur.ctx->state;
  mask_ = s.masking ? cur.surface->alphaMaskPixels : nullptr;
  blend_mode_ = s.blend_mode;
  blender_ = &span_blender(s.blend_mode);
  return true;
}

bool Compositor::begin(const Current& cur, VGPaintMode mode, const Matrix& user_to_surface, const char* call) {
  return begin_common(cur, call) && paint_source_setup(cur, mode, user_to_surface, &paint_, call);
}

// Multiply: image times paint, the paint untransformed and in sRGB, the
// product taken to be in the image's colour space (section 10.8). Stencil: the
// paint as usual, the image's texels as alphas.
bool Compositor::begin_image(const Current& cur, const VGEImage* image, const Matrix& image_to_surface,
                             VGImageMode mode, const char* call) {
  if (!begin_common(cur, call)) return false;
  image_mode_ = mode;
  if (mode == VG_DRAW_IMAGE_NORMAL) return image_source_setup(cur, image, image_to_surface, &paint_, call);
  return image_source_setup(cur, image, image_to_surface, &image_, call) &&
         paint_source_setup(cur, VG_FILL_PATH, image_to_surface, &paint_, call, mode == VG_DRAW_IMAGE_MULTIPLY);
}

void Compositor::row(int32_t y, const CoverageSpan* spans, size_t count) {
  band_ = band_of(clip_, band_, y);
  for (size_t i = 0; i < count; ++i) {
    const CoverageSpan& sp = spans[i];
    clip_span(clip_, band_, y, sp.x, sp.x + sp.length, [&](int32_t x0, int32_t x1) { draw(y, x0, x1, sp.coverage); });
  }
}

// Pixels [x0, x1) of row y under one coverage, in chunks that the stack holds.
void Compositor::draw(int32_t y, int32_t x0, int32_t x1, uint32_t coverage) {
  uint32_t* row = surface_->pixels + static_cast<ptrdiff_t>(y) * surface_->width;
  const uint8_t* mask = mask_ != nullptr ? mask_ + static_cast<ptrdiff_t>(y) * surface_->width : nullptr;
  if (paint_.solid && mask == nullptr && image_mode_ == VG_DRAW_IMAGE_NORMAL) {
    blender_->solid(row + x0, x1 - x0, paint_.word, coverage);
    return;
  }
  uint32_t words[CHUNK];
  uint8_t covs[CHUNK];
  for (int32_t x = x0; x < x1; x += CHUNK) {
    int32_t n = std::min(CHUNK, x1 - x);
    if (mask != nullptr)
      for (int32_t i = 0; i < n; ++i) covs[i] = static_cast<uint8_t>(div255(coverage * mask[x + i]));
    if (image_mode_ == VG_DRAW_IMAGE_STENCIL) {
      draw_stencil(row + x, y, x, n, coverage, mask != nullptr ? covs : nullptr);
      continue;
    }
    if (paint_.solid && image_mode_ == VG_DRAW_IMAGE_NORMAL) {
      blender_->solid_masked(row + x, n, paint_.word, covs);
      continue;
    }
    source_words(y, x, n, words);
    if (mask != nullptr) {
      blender_->varying_masked(row + x, n, words, covs);
    } else {
      blender_->varying(row + x, n, words, coverage);
    }
  }
}

void Compositor::source_words(int32_t y, int32_t x, int32_t n, uint32_t* words) {
  if (image_mode_ != VG_DRAW_IMAGE_MULTIPLY) {
    paint_.generate(y, x, n, words);
    return;
  }
  // c' = image' paint', channel by channel, then finished as the image's colour.
  uint32_t paint[CHUNK];
  image_.generate_texels(y, x, n, words);
  paint_.generate(y, x, n, paint);
  const Sampler& s = image_.pattern;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t t = words[i], p = paint[i];
    uint32_t m = argb(div255(alpha_of(t) * alpha_of(p)), div255(red_of(t) * red_of(p)),
                      div255(green_of(t) * green_of(p)), div255(blue_of(t) * blue_of(p)));
    words[i] = s.direct ? m : s.to_surface(m);
  }
}

// Section 10.8's stencil equations in premultiplied form: each colour channel
// blends the paint's premultiplied channel times the image's (s = P' I') with
// its own alpha (sa = I' Pa); alpha blends I'a Pa. The coverage interpolates.
void Compositor::draw_stencil(uint32_t* dst, int32_t y, int32_t x, int32_t n, uint32_t coverage,
                              const uint8_t* covs) {
  uint32_t paint[CHUNK], image[CHUNK];
  paint_.generate(y, x, n, paint);
  image_.generate_texels(y, x, n, image);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t c = covs != nullptr ? covs[i] : coverage;
    if (c == 0) continue;
    uint32_t p = paint[i], t = image[i], d = dst[i];
    uint32_t pa = alpha_of(p), da = alpha_of(d);
    uint32_t sa = div255(alpha_of(t) * pa);
    uint32_t out_a = blend_channel_of(blend_mode_, sa, da, sa, da);
    auto channel = [&](uint32_t pc, uint32_t tc, uint32_t dc) {
      uint32_t v = blend_channel_of(blend_mode_, div255(pc * tc), dc, div255(tc * pa), da);
      return v < out_a ? v : out_a;
    };
    uint32_t r = argb(out_a, channel(red_of(p), red_of(t), red_of(d)), channel(green_of(p), green_of(t), green_of(d)),
                      channel(blue_of(p), blue_of(t), blue_of(d)));
    dst[i] = lerp_pixel(d, r, c);
  }
}

// ---- vgRenderToMask --------------------------------------------------------------

bool MaskRenderer::begin(const Current& cur, VGMaskOperation operation, const char* call) {
  surface_ = cur.surface;
  operation_ = operation;
  next_row_ = 0;
  if (surface_->alphaMaskPixels == nullptr) return false;
  if (!clip_for_drawing(cur, &clip_, call)) return false;
  coverage_ = static_cast<uint8_t*>(scratch(cur.ctx, surface_->width, call));
  return coverage_ != nullptr;
}

void MaskRenderer::row(int32_t y, const CoverageSpan* spans, size_t count) {
  while (next_row_ < y) apply_row(next_row_++, nullptr);
  std::memset(coverage_, 0, surface_->width);
  uint32_t band = band_of(clip_, 0, y);
  for (size_t i = 0; i < count; ++i) {
    const CoverageSpan& sp = spans[i];
    clip_span(clip_, band, y, sp.x, sp.x + sp.length,
              [&](int32_t x0, int32_t x1) { std::memset(coverage_ + x0, static_cast<int>(sp.coverage), x1 - x0); });
  }
  apply_row(y, coverage_);
  next_row_ = y + 1;
}

void MaskRenderer::finish() {
  while (next_row_ < surface_->height) apply_row(next_row_++, nullptr);
}

// A row without coverage changes the mask only where μmask = 0 changes it.
void MaskRenderer::apply_row(int32_t y, const uint8_t* coverage) {
  uint8_t* mask = surface_->alphaMaskPixels + static_cast<ptrdiff_t>(y) * surface_->width;
  if (coverage == nullptr) {
    if (operation_ == VG_SET_MASK || operation_ == VG_INTERSECT_MASK) std::memset(mask, 0, surface_->width);
    return;
  }
  mask_apply(operation_, mask, coverage, surface_->width);
}

void mask_fill_whole(const Current& cur, VGMaskOperation operation) {
  VGEDrawingSurface* s = cur.surface;
  if (s->alphaMaskPixels == nullptr) return;
  std::memset(s->alphaMaskPixels, operation == VG_FILL_MASK ? 0xFF : 0, size_t(s->width) * s->height);
}

}  // namespace vge
