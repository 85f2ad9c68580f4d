// Private to the vector graphics engine.
// Drawing a path (OpenVG 1.1, section 8.8): its fill and then its stroke,
// each rasterised into the compositor with the current paint of its mode.
// Shared by vgDrawPath and the glyph calls.
#pragma once

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_path.h"

namespace vge {

// A value for vgDrawPath and vgRenderToMask: VG_FILL_PATH, VG_STROKE_PATH or both.
inline bool paint_modes_valid(VGbitfield modes) {
  return modes != 0 && (modes & ~static_cast<VGbitfield>(VG_FILL_PATH | VG_STROKE_PATH)) == 0;
}

// Fills and/or strokes the path placed by user_to_surface (OpenVG surface
// coordinates, y up); errors are recorded in the context.
void draw_path(const Current& cur, const Path& path, VGbitfield modes, const Matrix& user_to_surface,
               const char* call);

}  // namespace vge
