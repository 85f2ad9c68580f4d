// Private to the vector graphics engine.
// Operations on whole paths: transforming and interpolating them, their
// length, the point and tangent at a distance, and their bounds (OpenVG 1.1,
// sections 8.6.8 to 8.6.12). Each checks the paths' capabilities and its
// arguments (the handles are the caller's) and returns the error to record;
// on an error nothing is written.
#pragma once

#include "common/firmware/graphics/vge/vge_geometry.h"
#include "common/firmware/graphics/vge/vge_path.h"

namespace vge {

// Appends src put through m (affine); src may be dst.
VGErrorCode path_transform(Path* dst, const Path* src, const Affine& m);

// Appends the interpolation between start and end by amount; *compatible is
// false (and dst unchanged) when their normalised segments differ.
VGErrorCode path_interpolate(Path* dst, const Path* start, const Path* end, float amount, bool* compatible);

VGErrorCode path_length(const Path& path, int32_t first, int32_t count, float* length);

// want_point / want_tangent: the caller's x and y, tangentX and tangentY are
// both non-null.
VGErrorCode path_point_along(const Path& path, int32_t first, int32_t count, float distance, bool want_point,
                             bool want_tangent, Point* point, Point* tangent);

// minX, minY, width, height; m null: in user space (vgPathBounds), else
// through m (vgPathTransformedBounds). An empty path gives 0, 0, -1, -1.
VGErrorCode path_bounds(const Path& path, const Affine* m, float bounds[4]);

}  // namespace vge
