// The path entry points (OpenVG 1.1, section 8.6): handles and their errors
// over the path objects of vge_path.h and vge_path_ops.h, and the path
// parameters of section 8.6.3.
#include <cstdint>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "common/firmware/graphics/vge/vge_params.h"
#include "common/firmware/graphics/vge/vge_path.h"
#include "common/firmware/graphics/vge/vge_path_ops.h"

namespace vge {

namespace {

// Gives up the reference that path_create made for the handle. A path still used by a glyph
// outlives this call.
void release_handle(VGEContext*, void* object) { path_unref(static_cast<Path*>(object)); }

// All read-only integers but the scale and bias.
ParamShape path_shape(int32_t param) {
  // A range test over consecutive parameter values; no path parameter is a vector.
  return param >= VG_PATH_FORMAT && param <= VG_PATH_NUM_COORDS ? ParamShape::Scalar : ParamShape::Unknown;
}

int32_t path_vector_size(VGEContext*, void*, int32_t) { return 1; }

// OpenVG 1.1, section 5.2: setting a read-only parameter has no effect.
VGErrorCode path_set(VGEContext*, void*, int32_t, const ParamIn&) { return VG_NO_ERROR; }

// The path keeps its scale and bias as floats and the rest as integers; ParamOut converts to what
// the caller asked for. A scale of 0.5 read as an integer is floored to 0.
void path_get(VGEContext*, void* owner, int32_t param, const ParamOut& out) {
  const auto* path = static_cast<const Path*>(owner);
  switch (param) {
    case VG_PATH_FORMAT: out.put_int(0, path->format); break;
    case VG_PATH_DATATYPE: out.put_int(0, path->datatype); break;
    case VG_PATH_SCALE: out.put_float(0, path->scale); break;
    case VG_PATH_BIAS: out.put_float(0, path->bias); break;
    case VG_PATH_NUM_SEGMENTS: out.put_int(0, static_cast<int32_t>(path->segments.size())); break;
    // Reached for VG_PATH_NUM_COORDS, the one parameter path_shape admits that has no case above.
    default: out.put_int(0, static_cast<int32_t>(path->coords)); break;
  }
}

const ParamFamily path_params = {path_shape, path_vector_size, path_set, path_get};
const ObjectKind path_kind = {VGE_PATH_HANDLE_ID, release_handle, &path_params};

}  // namespace

// Records VG_BAD_HANDLE_ERROR itself, so callers simply return on null and must not set a second
// error. The returned pointer carries no new reference.
Path* path_from_handle(VGEContext* ctx, VGPath handle) {
  auto* path = static_cast<Path*>(handle_object(ctx, handle, VGE_PATH_HANDLE_ID));
  if (path == nullptr) set_error(ctx, VG_BAD_HANDLE_ERROR);
  return path;
}

}  // namespace vge

namespace ndk {

namespace {

// Null counts as aligned. vgPointAlongPath needs that, as its output pointers may be left out;
// bounds tests for null separately.
bool aligned4(const void* p) { return reinterpret_cast<uintptr_t>(p) % 4 == 0; }

}  // namespace

using vge::Current;
using vge::Path;

// OpenVG 1.1, section 8.6.2.
VGPath vgCreatePath(VGint pathFormat, VGPathDatatype datatype, VGfloat scale, VGfloat bias, VGint segmentCapacityHint,
                    VGint coordCapacityHint, VGbitfield capabilities) {
  Current cur;
  // Each entry point begins this way and, when current fails, returns its own failure value
  // without looking at its arguments.
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  Path* path = nullptr;
  // The lambda may be run again after memory ran out. That is harmless because a failed
  // path_create returns null and leaves no object behind, so path holds the result of the last
  // attempt.
  const VGErrorCode e = vge::with_memory_retry(cur.ctx, "vgCreatePath", "vgePathInit", [&] {
    VGErrorCode error;
    path = vge::path_create(pathFormat, datatype, scale, bias, segmentCapacityHint, coordCapacityHint, capabilities,
                            &error);
    return error;
  });
  if (e != VG_NO_ERROR) {
    vge::set_error(cur.ctx, e);
    return VG_INVALID_HANDLE;
  }
  const VGPath handle = vge::handle_add(cur.ctx, &vge::path_kind, path, "vgCreatePath");
  // The new path has a single reference, meant for the handle. With no handle to own it, dropping
  // that reference frees the path at once.
  if (handle == VG_INVALID_HANDLE) vge::path_unref(path);
  return handle;
}

void vgClearPath(VGPath path, VGbitfield capabilities) {
  Current cur;
  if (!vge::current(&cur)) return;
  // The handle stays valid and keeps naming the same object, so whatever else holds a reference to
  // the path sees it emptied too.
  if (Path* p = vge::path_from_handle(cur.ctx, path)) vge::path_clear(p, capabilities);
}

void vgDestroyPath(VGPath path) {
  Current cur;
  if (!vge::current(&cur)) return;
  Path* p = vge::path_from_handle(cur.ctx, path);
  if (p == nullptr) return;
  // The handle goes first, so that it never names a freed path. The path itself is freed by
  // path_unref only if nothing else, such as a glyph, still holds a reference.
  vge::handle_remove(cur.ctx, path);
  vge::path_unref(p);
}

// OpenVG 1.1, section 8.6.4: capabilities can be removed, never added back.
void vgRemovePathCapabilities(VGPath path, VGbitfield capabilities) {
  Current cur;
  if (!vge::current(&cur)) return;
  // Only clears bits: capabilities 0xF with 0x5 removed leave 0xA. Removing one the path does not
  // have changes nothing.
  if (Path* p = vge::path_from_handle(cur.ctx, path)) p->capabilities &= ~(capabilities & VG_PATH_CAPABILITY_ALL);
}

VGbitfield vgGetPathCapabilities(VGPath path) {
  Current cur;
  if (!vge::current(&cur)) return 0;
  Path* p = vge::path_from_handle(cur.ctx, path);
  // 0 stands both for a bad handle, which also records an error, and for a path whose capabilities
  // have all been removed.
  return p != nullptr ? p->capabilities : 0;
}

void vgAppendPath(VGPath dstPath, VGPath srcPath) {
  Current cur;
  if (!vge::current(&cur)) return;
  Path* dst = vge::path_from_handle(cur.ctx, dstPath);
  // The source is looked up only if the destination was found, so a call with two bad handles
  // records one error and the single null test below covers both. The two handles may name the
  // same path.
  Path* src = dst != nullptr ? vge::path_from_handle(cur.ctx, srcPath) : nullptr;
  if (src == nullptr) return;
  // Repeating the append is sound only because path_append leaves the contents alone when it
  // fails; a half-finished first attempt would otherwise be added twice.
  vge::record(cur.ctx, vge::with_memory_retry(cur.ctx, "vgAppendPath", "vgePathAppend",
                                              [&] { return vge::path_append(dst, src); }));
}

void vgAppendPathData(VGPath dstPath, VGint numSegments, const VGubyte* pathSegments, const void* pathData) {
  Current cur;
  if (!vge::current(&cur)) return;
  Path* dst = vge::path_from_handle(cur.ctx, dstPath);
  if (dst == nullptr) return;
  // The lambda reads the application's arrays anew on each attempt, and path_append_data checks
  // them again each time. A failed attempt has stored neither commands nor coordinates.
  vge::record(cur.ctx, vge::with_memory_retry(cur.ctx, "vgAppendPathData", "vgePathAppendData", [&] {
                return vge::path_append_data(dst, numSegments, pathSegments, pathData);
              }));
}

void vgModifyPathCoords(VGPath dstPath, VGint startIndex, VGint numSegments, const void* pathData) {
  Current cur;
  if (!vge::current(&cur)) return;
  Path* dst = vge::path_from_handle(cur.ctx, dstPath);
  if (dst == nullptr) return;
  // Called without a memory retry, since path_modify_coords overwrites existing coordinates in
  // place and allocates nothing.
  vge::record(cur.ctx, vge::path_modify_coords(dst, startIndex, numSegments, pathData));
}

// OpenVG 1.1, section 8.6.8: through the path-user-to-surface matrix.
void vgTransformPath(VGPath dstPath, VGPath srcPath) {
  Current cur;
  if (!vge::current(&cur)) return;
  Path* dst = vge::path_from_handle(cur.ctx, dstPath);
  Path* src = dst != nullptr ? vge::path_from_handle(cur.ctx, srcPath) : nullptr;
  if (src == nullptr) return;
  // Taken by value before the work starts, so every attempt uses the same matrix.
  const vge::Affine m = vge::affine_of(cur.ctx->state.matrices[vge::matrix_index(VG_MATRIX_PATH_USER_TO_SURFACE)]);
  vge::record(cur.ctx, vge::with_memory_retry(cur.ctx, "vgTransformPath", "vgePathTransform",
                                              [&] { return vge::path_transform(dst, src, m); }));
}

VGboolean vgInterpolatePath(VGPath dstPath, VGPath startPath, VGPath endPath, VGfloat amount) {
  Current cur;
  if (!vge::current(&cur)) return VG_FALSE;
  Path* dst = vge::path_from_handle(cur.ctx, dstPath);
  // The handles are resolved in argument order and the chain stops at the first bad one. Null in
  // end therefore means that any of the three was bad, with its error already recorded.
  Path* start = dst != nullptr ? vge::path_from_handle(cur.ctx, startPath) : nullptr;
  Path* end = start != nullptr ? vge::path_from_handle(cur.ctx, endPath) : nullptr;
  if (end == nullptr) return VG_FALSE;
  // Starts as false so that an error which stops path_interpolate before it has compared the paths
  // answers VG_FALSE.
  bool compatible = false;
  vge::record(cur.ctx, vge::with_memory_retry(cur.ctx, "vgInterpolatePath", "vgePathInterpolate", [&] {
                return vge::path_interpolate(dst, start, end, amount, &compatible);
              }));
  return compatible ? VG_TRUE : VG_FALSE;
}

// OpenVG 1.1, section 8.6.10: -1 on any error.
VGfloat vgPathLength(VGPath path, VGint startSegment, VGint numSegments) {
  Current cur;
  if (!vge::current(&cur)) return -1.0f;
  Path* p = vge::path_from_handle(cur.ctx, path);
  if (p == nullptr) return -1.0f;
  float length = -1.0f;
  const VGErrorCode e = vge::path_length(*p, startSegment, numSegments, &length);
  vge::record(cur.ctx, e);
  // The answer depends on the error code and not on length alone, so a value written before a
  // failure does not reach the caller.
  return e == VG_NO_ERROR ? length : -1.0f;
}

// OpenVG 1.1, section 8.6.11: x and y are written only as a pair, and so are
// the tangent's.
void vgPointAlongPath(VGPath path, VGint startSegment, VGint numSegments, VGfloat distance, VGfloat* x, VGfloat* y,
                      VGfloat* tangentX, VGfloat* tangentY) {
  Current cur;
  if (!vge::current(&cur)) return;
  Path* p = vge::path_from_handle(cur.ctx, path);
  if (p == nullptr) return;
  // A pair with one null pointer counts as not wanted: with x given and y null, neither is written
  // and path_point_along is told to leave the point out.
  const bool want_point = x != nullptr && y != nullptr;
  const bool want_tangent = tangentX != nullptr && tangentY != nullptr;
  vge::Point point, tangent;
  VGErrorCode e = vge::with_memory_retry(cur.ctx, "vgPointAlongPath", "vgePathPointAlong", [&] {
    return vge::path_point_along(*p, startSegment, numSegments, distance, want_point, want_tangent, &point, &tangent);
  });
  // Tested after path_point_along so that its errors take precedence over a misaligned pointer.
  // All four pointers are tested, even one whose partner is null: x at 0x1002 fails although no
  // point would be written.
  if (e == VG_NO_ERROR && !(aligned4(x) && aligned4(y) && aligned4(tangentX) && aligned4(tangentY))) {
    e = VG_ILLEGAL_ARGUMENT_ERROR;
  }
  if (e != VG_NO_ERROR) {
    vge::set_error(cur.ctx, e);
    return;
  }
  // point and tangent have no initial values, so each may be read only under the flag that asked
  // for it.
  if (want_point) *x = point.x, *y = point.y;
  if (want_tangent) *tangentX = tangent.x, *tangentY = tangent.y;
}

namespace {

// OpenVG 1.1, section 8.6.12, for both bounds calls.
void bounds(VGPath path, bool transformed, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height) {
  // Serves both calls; transformed only decides whether path_bounds is given the matrix. Unlike
  // vgPointAlongPath, all four outputs are required, so null is an error here.
  Current cur;
  if (!vge::current(&cur)) return;
  Path* p = vge::path_from_handle(cur.ctx, path);
  if (p == nullptr) return;
  if (minX == nullptr || minY == nullptr || width == nullptr || height == nullptr || !aligned4(minX) ||
      !aligned4(minY) || !aligned4(width) || !aligned4(height)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  const vge::Affine m = vge::affine_of(cur.ctx->state.matrices[vge::matrix_index(VG_MATRIX_PATH_USER_TO_SURFACE)]);
  // The result is gathered locally and copied out only on success, so an error leaves the caller's
  // four values as they were. The order is minimum x, minimum y, width, height.
  float out[4];
  const VGErrorCode e = vge::path_bounds(*p, transformed ? &m : nullptr, out);
  if (e != VG_NO_ERROR) {
    vge::set_error(cur.ctx, e);
    return;
  }
  *minX = out[0], *minY = out[1], *width = out[2], *height = out[3];
}

}  // namespace

// The box in the path's own coordinates; the current matrix has no influence on it.
void vgPathBounds(VGPath path, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height) {
  bounds(path, false, minX, minY, width, height);
}

// The box of the path as placed by the path-user-to-surface matrix at the time of the call, so it
// changes with the matrix even if the path does not.
void vgPathTransformedBounds(VGPath path, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height) {
  bounds(path, true, minX, minY, width, height);
}

}  // namespace ndk
