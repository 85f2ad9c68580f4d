// The compositor and the mask side of vgRenderToMask.
#include "common/firmware/graphics/vge/vge_compositor.h"

#include <algorithm>
#include <cstring>

#include "common/firmware/graphics/vge/vge_mask.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

namespace {

constexpr int32_t CHUNK = 256;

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

bool Compositor::begin(const Current& cur, VGPaintMode mode, const Matrix& user_to_surface, const char* call) {
  surface_ = cur.surface;
  band_ = 0;
  if (!clip_for_drawing(cur, &clip_, call) || clip_.bounds.empty()) return false;
  const State& s = cur.ctx->state;
  mask_ = s.masking ? cur.surface->alphaMaskPixels : nullptr;
  blender_ = &span_blender(s.blend_mode);
  return paint_source_setup(cur, mode, user_to_surface, &paint_, call);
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
  if (paint_.solid && mask == nullptr) {
    blender_->solid(row + x0, x1 - x0, paint_.word, coverage);
    return;
  }
  uint32_t words[CHUNK];
  uint8_t covs[CHUNK];
  for (int32_t x = x0; x < x1; x += CHUNK) {
    int32_t n = std::min(CHUNK, x1 - x);
    if (mask != nullptr)
      for (int32_t i = 0; i < n; ++i) covs[i] = static_cast<uint8_t>(div255(coverage * mask[x + i]));
    if (paint_.solid) {
      blender_->solid_masked(row + x, n, paint_.word, covs);
      continue;
    }
    paint_.generate(y, x, n, words);
    if (mask != nullptr) {
      blender_->varying_masked(row + x, n, words, covs);
    } else {
      blender_->varying(row + x, n, words, coverage);
    }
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
