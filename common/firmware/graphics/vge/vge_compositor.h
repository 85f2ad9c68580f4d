// Private to the vector graphics engine.
// Where coverage meets paint (OpenVG 1.1, sections 2.5 to 2.8): the rasteriser
// hands rows of coverage spans (vge_coverage.h) to a compositor, which clips
// them to the scissor region, multiplies them by the alpha mask, generates the
// paint (through the colour transform, in the surface's colour space), blends
// and writes the surface. Everything per draw is chosen in begin(); each span
// then runs one routine over its pixels.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_blend.h"
#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_coverage.h"
#include "common/firmware/graphics/vge/vge_paint_source.h"
#include "common/firmware/graphics/vge/vge_scissor.h"

namespace vge {

class Compositor final : public CoverageSink {
 public:
  // Prepares a draw with the current paint of mode (VG_FILL_PATH or
  // VG_STROKE_PATH), whose geometry the user_to_surface matrix (OpenVG surface
  // coordinates, y up: the path- or glyph-user-to-surface matrix) placed.
  // False when nothing is to be drawn: an empty clip, a paint transform that
  // cannot be inverted, or memory that ran out (VG_OUT_OF_MEMORY_ERROR is then
  // recorded).
  bool begin(const Current& cur, VGPaintMode mode, const Matrix& user_to_surface, const char* call);

  // Prepares vgDrawImage of the image placed by image_to_surface, drawn in the
  // image mode (OpenVG 1.1, section 10.8); false as begin().
  bool begin_image(const Current& cur, const VGEImage* image, const Matrix& image_to_surface, VGImageMode mode,
                   const char* call);

  // The surface rows outside which coverage is not used: the rasteriser's clip
  // box (the surface, or the scissor region's bounds).
  const RowRect& clip() const { return clip_.bounds; }

  void row(int32_t y, const CoverageSpan* spans, size_t count) override;

 private:
  bool begin_common(const Current& cur, const char* call);
  void draw(int32_t y, int32_t x0, int32_t x1, uint32_t coverage);
  // The source words of pixels [x, x + n) of row y, for paint that varies.
  void source_words(int32_t y, int32_t x, int32_t n, uint32_t* words);
  void draw_stencil(uint32_t* dst, int32_t y, int32_t x, int32_t n, uint32_t coverage, const uint8_t* covs);

  VGEDrawingSurface* surface_ = nullptr;
  Clip clip_{};
  uint32_t band_ = 0;              // the scissor band of the last row
  const uint8_t* mask_ = nullptr;  // the surface's mask while masking, else null
  const SpanBlender* blender_ = nullptr;
  VGBlendMode blend_mode_ = VG_BLEND_SRC_OVER;
  PaintSource paint_;  // the paint, or the image that vgDrawImage draws normally
  // vgDrawImage's multiply and stencil modes: the image, besides the paint.
  VGImageMode image_mode_ = VG_DRAW_IMAGE_NORMAL;
  PaintSource image_;
  CachesInUse caches_;  // the sources' texels
};

// The mask side of vgRenderToMask (OpenVG 1.1, section 7.2): one pass of
// coverage (filled or stroked geometry, clipped to the scissor region; zero
// where nothing is covered) applied to the surface mask by an operation as
// vgMask applies a mask image. Clear and fill ignore the geometry:
// mask_fill_whole.
class MaskRenderer final : public CoverageSink {
 public:
  // False when the surface has no mask (nothing to do) or memory ran out.
  bool begin(const Current& cur, VGMaskOperation operation, const char* call);
  const RowRect& clip() const { return clip_.bounds; }
  void row(int32_t y, const CoverageSpan* spans, size_t count) override;
  // Applies the operation to the rows that received no coverage.
  void finish();

 private:
  void apply_row(int32_t y, const uint8_t* coverage);

  VGEDrawingSurface* surface_ = nullptr;
  Clip clip_{};
  VGMaskOperation operation_ = VG_SET_MASK;
  uint8_t* coverage_ = nullptr;  // one row of the intermediate image
  int32_t next_row_ = 0;
  CachesInUse caches_;  // coverage_ is the scratch buffer
};

// VG_CLEAR_MASK or VG_FILL_MASK on the whole surface mask (if there is one).
void mask_fill_whole(const Current& cur, VGMaskOperation operation);

// A value of the VGMaskOperation enumeration.
inline bool mask_operation_valid(int32_t op) { return op >= VG_CLEAR_MASK && op <= VG_SUBTRACT_MASK; }

}  // namespace vge
