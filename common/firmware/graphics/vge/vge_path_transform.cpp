// Transforming and interpolating paths (OpenVG 1.1, sections 8.6.8 and
// 8.6.9). Both build the new segments in a scratch path and append that, so
// that a failure changes nothing and a source may be the destination.
#include <cmath>
#include <new>

#include "common/firmware/graphics/vge/vge_path_ops.h"

namespace vge {

using namespace ndk;

namespace {

constexpr double kDegrees = 180 / 3.14159265358979323846;

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// The ellipse of radii (rh, rv) turned by rot degrees, through the linear
// part of m: the singular values of L R(rot) diag(rh, rv) are its radii, the
// direction of the larger its rotation.
void transform_ellipse(const Affine& m, float rh, float rv, float rot, float out[3]) {
  const double r = rot / kDegrees;
  const double c = std::cos(r), s = std::sin(r);
  // T = L * R * S, columns (t00, t10) and (t01, t11).
  const double t00 = (m.sx * c + m.shx * s) * rh, t10 = (m.shy * c + m.sy * s) * rh;
  const double t01 = (-m.sx * s + m.shx * c) * rv, t11 = (-m.shy * s + m.sy * c) * rv;
  // T T^T = [[a, b], [b, d]].
  const double a = t00 * t00 + t01 * t01, b = t00 * t10 + t01 * t11, d = t10 * t10 + t11 * t11;
  const double mean = (a + d) / 2, spread = std::sqrt((a - d) * (a - d) / 4 + b * b);
  out[0] = static_cast<float>(std::sqrt(mean + spread));
  out[1] = static_cast<float>(std::sqrt(std::fmax(0.0, mean - spread)));
  out[2] = static_cast<float>(0.5 * std::atan2(2 * b, a - d) * kDegrees);
}

}  // namespace

// Relative segments stay relative (their offsets go through the linear part
// only); horizontal and vertical lines become lines; arcs get the radii and
// rotation of the transformed ellipse and change direction when m mirrors.
VGErrorCode path_transform(Path* dst, const Path* src, const Affine& m) {
  if ((src->capabilities & VG_PATH_CAPABILITY_TRANSFORM_FROM) == 0 ||
      (dst->capabilities & VG_PATH_CAPABILITY_TRANSFORM_TO) == 0) {
    return VG_PATH_CAPABILITY_ERROR;
  }
  ScratchPath out;
  const bool mirrors = m.sx * m.sy - m.shx * m.shy < 0;
  PathReader reader(*src);
  PathSegment s;
  bool ok = true;
  while (ok && reader.next(s)) {
    const uint8_t command = src->segments[s.index];
    const bool relative = (command & 1) != 0;
    auto put = [&](Point p) { return relative ? m.apply_vector(sub(p, s.from)) : m.apply(p); };
    float c[6];
    uint8_t type = s.type;
    int n = 0;
    switch (s.type) {
      case VG_CLOSE_PATH:
        break;
      case VG_MOVE_TO:
      case VG_LINE_TO:
      case VG_HLINE_TO:
      case VG_VLINE_TO: {
        if (type != VG_MOVE_TO) type = VG_LINE_TO;
        const Point p = put(s.p[0]);
        c[n++] = p.x, c[n++] = p.y;
        break;
      }
      case VG_QUAD_TO:
      case VG_CUBIC_TO:
      case VG_SQUAD_TO:
      case VG_SCUBIC_TO: {
        // The smooth forms keep their implicit first control point, which
        // the transform maps onto the reflection of the transformed one.
        const int points = s.type == VG_QUAD_TO ? 2 : s.type == VG_CUBIC_TO ? 3 : s.type == VG_SQUAD_TO ? 1 : 2;
        const int skip = (s.type == VG_SQUAD_TO || s.type == VG_SCUBIC_TO) ? 1 : 0;
        for (int i = 0; i < points; ++i) {
          const Point p = put(s.p[skip + i]);
          c[n++] = p.x, c[n++] = p.y;
        }
        break;
      }
      default: {
        transform_ellipse(m, std::fabs(s.rh), std::fabs(s.rv), s.rot, c);
        n = 3;
        const Point p = put(s.p[0]);
        c[n++] = p.x, c[n++] = p.y;
        if (mirrors) {
          // counter-clockwise and clockwise swap: SCCW <-> SCW, LCCW <-> LCW
          type = (type == VG_SCCWARC_TO) ? VG_SCWARC_TO : (type == VG_SCWARC_TO) ? VG_SCCWARC_TO
               : (type == VG_LCCWARC_TO) ? VG_LCWARC_TO : VG_LCCWARC_TO;
        }
        break;
      }
    }
    ok = path_push(&out.path, static_cast<uint8_t>(type | (relative ? 1 : 0)), c, n);
  }
  return ok && path_copy_into(dst, &out.path) ? VG_NO_ERROR : VG_OUT_OF_MEMORY_ERROR;
}

namespace {

// A path normalised for interpolation: absolute moves, lines, cubics, arcs
// (of their own type) and closes, each with its parameters.
struct Normal {
  Array<uint8_t> types;  // VG_MOVE_TO, VG_LINE_TO, VG_CUBIC_TO, an arc type or VG_CLOSE_PATH
  Array<float> values;
  bool ok = true;
};

void normalise(const Path& path, Normal& out) {
  PathReader reader(path);
  PathSegment s;
  while (reader.next(s)) {
    float c[6];
    int n = 0;
    uint8_t type = s.type;
    auto add = [&](Point p) { c[n++] = p.x, c[n++] = p.y; };
    switch (s.kind) {
      case PathSegment::kClose:
        type = VG_CLOSE_PATH;
        break;
      case PathSegment::kMove:
        type = VG_MOVE_TO;
        add(s.p[0]);
        break;
      case PathSegment::kLine:
        type = VG_LINE_TO;
        add(s.p[0]);
        break;
      case PathSegment::kQuad:  // raised to a cubic (section 8.3.6)
        type = VG_CUBIC_TO;
        add({(s.from.x + 2 * s.p[0].x) / 3, (s.from.y + 2 * s.p[0].y) / 3});
        add({(s.p[1].x + 2 * s.p[0].x) / 3, (s.p[1].y + 2 * s.p[0].y) / 3});
        add(s.p[1]);
        break;
      case PathSegment::kCubic:
        type = VG_CUBIC_TO;
        add(s.p[0]), add(s.p[1]), add(s.p[2]);
        break;
      case PathSegment::kArc:
        c[n++] = s.rh, c[n++] = s.rv, c[n++] = s.rot;
        add(s.p[0]);
        break;
    }
    if (!out.types.push(type) || !out.values.append(c, n)) out.ok = false;
  }
}

bool is_arc(uint8_t type) { return type >= VG_SCCWARC_TO; }

}  // namespace

VGErrorCode path_interpolate(Path* dst, const Path* start, const Path* end, float amount, bool* compatible) {
  *compatible = false;
  if ((dst->capabilities & VG_PATH_CAPABILITY_INTERPOLATE_TO) == 0 ||
      (start->capabilities & VG_PATH_CAPABILITY_INTERPOLATE_FROM) == 0 ||
      (end->capabilities & VG_PATH_CAPABILITY_INTERPOLATE_FROM) == 0) {
    return VG_PATH_CAPABILITY_ERROR;
  }
  Normal a, b;
  normalise(*start, a);
  normalise(*end, b);
  if (!a.ok || !b.ok) return VG_OUT_OF_MEMORY_ERROR;
  if (a.types.size() != b.types.size()) return VG_NO_ERROR;
  for (uint32_t i = 0; i < a.types.size(); ++i) {
    const bool same = a.types[i] == b.types[i] || (is_arc(a.types[i]) && is_arc(b.types[i]));
    if (!same) return VG_NO_ERROR;
  }
  ScratchPath out;
  uint32_t v = 0;
  for (uint32_t i = 0; i < a.types.size(); ++i) {
    uint8_t type = a.types[i];
    if (is_arc(type) && amount >= 0.5f) type = b.types[i];
    const int n = segment_coords(type);
    float c[6];
    for (int k = 0; k < n; ++k, ++v) c[k] = a.values[v] + (b.values[v] - a.values[v]) * amount;
    if (!path_push(&out.path, type, c, n)) return VG_OUT_OF_MEMORY_ERROR;
  }
  if (!path_copy_into(dst, &out.path)) return VG_OUT_OF_MEMORY_ERROR;
  *compatible = true;
  return VG_NO_ERROR;
}

}  // namespace vge
