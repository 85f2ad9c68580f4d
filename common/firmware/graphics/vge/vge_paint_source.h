// Private to the vector graphics engine.
// Paint generation (OpenVG 1.1, section 2.6): the colour of each pixel of a
// draw, as premultiplied working words in the surface's colour space, after
// the colour transform.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_matrix.h"

namespace vge {

struct PaintSource {
  bool solid = true;
  uint32_t word = 0;  // the colour of solid paint

  // n words for pixels [x, x + n) of surface row y (row 0 at the top); only
  // for paint that is not solid.
  void generate(int32_t y, int32_t x, int32_t n, uint32_t* out) const;
};

// The current paint of mode (VG_FILL_PATH or VG_STROKE_PATH), its paint-to-user
// matrix composed with user_to_surface. False when the composition cannot be
// inverted (nothing is drawn, no error) or memory ran out.
bool paint_source_setup(const Current& cur, VGPaintMode mode, const Matrix& user_to_surface, PaintSource* source,
                        const char* call);

}  // namespace vge
