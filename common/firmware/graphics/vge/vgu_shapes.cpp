// The VGU shapes (OpenVG 1.1, section 17.1): each appends the segments its
// pseudo-code gives, through the path's scale and bias, all or nothing.
#include <cmath>
#include <cstdint>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"

namespace ndk {

namespace {

// Builds each shape as segments in a scratch path and copies them to the caller's path once all
// are in. The vgu calls work out whether their arguments are valid and pass that to append_shape
// with a lambda that pushes the segments. append_shape checks context, handle and capability first
// and runs the lambda only if everything holds, so the lambdas rely on checked arguments. Angles
// come in degrees and are multiplied by kRadians.
constexpr double kRadians = 3.14159265358979323846 / 180;
// The most half-turns vguArc appends: an extent of millions of turns (or one
// too large for 180 more degrees to change it) ends there.
constexpr int kMaxHalfTurns = 1 << 16;

// Appends what build() puts into a scratch path: VGU_BAD_HANDLE_ERROR,
// VGU_PATH_CAPABILITY_ERROR, then the arguments' check (`valid`).
template <typename Build>
VGUErrorCode append_shape(VGPath handle, bool valid, const char* call, Build&& build) {
  vge::Current cur;
  if (!vge::current(&cur)) return VGU_BAD_HANDLE_ERROR;
  auto* path = static_cast<vge::Path*>(vge::handle_object(cur.ctx, handle, VGE_PATH_HANDLE_ID));
  if (path == nullptr) return VGU_BAD_HANDLE_ERROR;
  if ((path->capabilities & VG_PATH_CAPABILITY_APPEND_TO) == 0) return VGU_PATH_CAPABILITY_ERROR;
  if (!valid) return VGU_ILLEGAL_ARGUMENT_ERROR;
  const VGErrorCode e = vge::with_memory_retry(cur.ctx, call, "vgePathAppend", [&] {
    // Made inside the lambda, so a repeated run starts from a new scratch path and not from
    // half-pushed segments.
    vge::ScratchPath shape;
    return build(&shape.path) && vge::path_copy_into(path, &shape.path) ? VG_NO_ERROR : VG_OUT_OF_MEMORY_ERROR;
  });
  return e == VG_NO_ERROR ? VGU_NO_ERROR : VGU_OUT_OF_MEMORY_ERROR;
}

bool push(vge::Path* p, uint8_t command, std::initializer_list<float> coords) {
  return vge::path_push(p, command, coords.begin(), static_cast<int>(coords.size()));
}

}  // namespace

VGUErrorCode vguLine(VGPath path, VGfloat x0, VGfloat y0, VGfloat x1, VGfloat y1) {
  return append_shape(path, true, "vguLine", [&](vge::Path* p) {
    return push(p, VG_MOVE_TO_ABS, {x0, y0}) && push(p, VG_LINE_TO_ABS, {x1, y1});
  });
}

VGUErrorCode vguPolygon(VGPath path, const VGfloat* points, VGint count, VGboolean closed) {
  // points is dereferenced only inside the lambda, which is skipped when this is false; count > 0
  // guarantees the first pair.
  const bool valid = points != nullptr && reinterpret_cast<uintptr_t>(points) % 4 == 0 && count > 0;
  return append_shape(path, valid, "vguPolygon", [&](vge::Path* p) {
    bool ok = push(p, VG_MOVE_TO_ABS, {points[0], points[1]});
    for (VGint i = 1; i < count && ok; ++i) ok = push(p, VG_LINE_TO_ABS, {points[2 * i], points[2 * i + 1]});
    return ok && (!closed || push(p, VG_CLOSE_PATH, {}));
  });
}

VGUErrorCode vguRect(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height) {
  return append_shape(path, width > 0 && height > 0, "vguRect", [&](vge::Path* p) {
    // At (1, 2) with size 3 x 4 the corners are (1, 2), (4, 2), (4, 6) and (1, 6); the close draws
    // the last side.
    return push(p, VG_MOVE_TO_ABS, {x, y}) && push(p, VG_HLINE_TO_REL, {width}) &&
           push(p, VG_VLINE_TO_REL, {height}) && push(p, VG_HLINE_TO_REL, {-width}) && push(p, VG_CLOSE_PATH, {});
  });
}

VGUErrorCode vguRoundRect(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height, VGfloat arcWidth,
                          VGfloat arcHeight) {
  // Arc sizes are held between 0 and the side: with width 10, arcWidth 14 becomes 10, so rx is 5
  // and the horizontal edges have length 0.
  const float aw = std::fmin(std::fmax(arcWidth, 0.0f), width), ah = std::fmin(std::fmax(arcHeight, 0.0f), height);
  const float rx = aw / 2, ry = ah / 2;
  return append_shape(path, width > 0 && height > 0, "vguRoundRect", [&](vge::Path* p) {
    return push(p, VG_MOVE_TO_ABS, {x + rx, y}) && push(p, VG_HLINE_TO_REL, {width - aw}) &&
           push(p, VG_SCCWARC_TO_REL, {rx, ry, 0, rx, ry}) && push(p, VG_VLINE_TO_REL, {height - ah}) &&
           push(p, VG_SCCWARC_TO_REL, {rx, ry, 0, -rx, ry}) && push(p, VG_HLINE_TO_REL, {-(width - aw)}) &&
           push(p, VG_SCCWARC_TO_REL, {rx, ry, 0, -rx, -ry}) && push(p, VG_VLINE_TO_REL, {-(height - ah)}) &&
           push(p, VG_SCCWARC_TO_REL, {rx, ry, 0, rx, -ry}) && push(p, VG_CLOSE_PATH, {});
  });
}

VGUErrorCode vguEllipse(VGPath path, VGfloat cx, VGfloat cy, VGfloat width, VGfloat height) {
  return append_shape(path, width > 0 && height > 0, "vguEllipse", [&](vge::Path* p) {
    // Two half arcs, since an arc that ends where it starts draws nothing: cx 10 and width 6 go
    // from x 13 to 7 and back.
    return push(p, VG_MOVE_TO_ABS, {cx + width / 2, cy}) &&
           push(p, VG_SCCWARC_TO_REL, {width / 2, height / 2, 0, -width, 0}) &&
           push(p, VG_SCCWARC_TO_REL, {width / 2, height / 2, 0, width, 0}) && push(p, VG_CLOSE_PATH, {});
  });
}

VGUErrorCode vguArc(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height, VGfloat startAngle,
                    VGfloat angleExtent, VGUArcType arcType) {
  const bool valid = width > 0 && height > 0 &&
                     (arcType == VGU_ARC_OPEN || arcType == VGU_ARC_CHORD || arcType == VGU_ARC_PIE);
  const float rx = width / 2, ry = height / 2;
  auto at = [&](float degrees) {
    return std::pair{static_cast<float>(x + std::cos(degrees * kRadians) * rx),
                     static_cast<float>(y + std::sin(degrees * kRadians) * ry)};
  };
  return append_shape(path, valid, "vguArc", [&](vge::Path* p) {
    const float last = startAngle + angleExtent;
    auto [sx, sy] = at(startAngle);
    bool ok = push(p, VG_MOVE_TO_ABS, {sx, sy});
    const bool ccw = angleExtent > 0;
    // An extent of 0 counts as clockwise; the loop is then skipped and one arc ends at the
    // starting point.
    const uint8_t arc = ccw ? VG_SCCWARC_TO_ABS : VG_SCWARC_TO_ABS;
    float angle = ccw ? startAngle + 180 : startAngle - 180;
    // Each arc pushed here spans a half-turn, so the small-arc commands fit. Start 0 and extent
    // 450 give arcs to 180 and 360, then the final one to 450; the strict comparison leaves an end
    // at exactly 180 to the final arc.
    for (int turns = 0; ok && (ccw ? angle < last : angle > last) && turns < kMaxHalfTurns; ++turns) {
      auto [ax, ay] = at(angle);
      ok = push(p, arc, {rx, ry, 0, ax, ay});
      angle += ccw ? 180 : -180;
    }
    auto [ex, ey] = at(last);
    ok = ok && push(p, arc, {rx, ry, 0, ex, ey});
    // A pie goes to the centre and the close draws the second radius; a chord closes straight to
    // the start.
    if (arcType == VGU_ARC_PIE) ok = ok && push(p, VG_LINE_TO_ABS, {x, y});
    if (arcType == VGU_ARC_PIE || arcType == VGU_ARC_CHORD) ok = ok && push(p, VG_CLOSE_PATH, {});
    return ok;
  });
}

}  // namespace ndk
