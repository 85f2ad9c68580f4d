// Private to the vector graphics engine.
// A path's outline for filling: its segments through the path-user-to-surface
// transform, curves flattened in surface space, into the rasteriser.
#pragma once

#include "common/firmware/graphics/vge/vge_geometry.h"
#include "common/firmware/graphics/vge/vge_path.h"
#include "common/firmware/graphics/vge/vge_raster.h"

namespace vge {

// The flattening tolerance, in surface pixels, of a context's curve quality
// (a tolerance itself; an unusable value gives the default).
float curve_tolerance(float curves_quality);

// Adds every subpath of the path (each closed, as filling closes them;
// OpenVG 1.1, section 8.7.1) to the rasteriser, which has been reset to its
// clip box. A curve whose control points all lie outside the clip box becomes
// its chord, which keeps its winding. False when memory ran out.
bool fill_outline(const Path& path, const Affine& user_to_surface, float tolerance, Rasterizer& r);

}  // namespace vge
