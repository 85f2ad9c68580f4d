// Paint generation for a draw.
#include "common/firmware/graphics/vge/vge_paint_source.h"

#include "common/firmware/graphics/vge/vge_color.h"
#include "common/firmware/graphics/vge/vge_paint.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

void PaintSource::generate(int32_t, int32_t, int32_t n, uint32_t* out) const {
  for (int32_t i = 0; i < n; ++i) out[i] = word;
}

bool paint_source_setup(const Current& cur, VGPaintMode mode, const Matrix&, PaintSource* source, const char*) {
  const State& s = cur.ctx->state;
  const Paint& p = current_paint(s, mode);
  source->solid = true;
  source->word = surface_word({p.color[0], p.color[1], p.color[2], p.color[3]}, color_transform_of(s),
                              surface_linear(cur.surface));
  return true;
}

}  // namespace vge
