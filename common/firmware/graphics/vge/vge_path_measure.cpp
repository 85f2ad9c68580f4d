// Length, point along and bounds of a path (OpenVG 1.1, sections 8.6.10 to
// 8.6.12). Lengths are measured on curves cut into chords far finer than any
// drawing uses (a relative tolerance of 1e-5 of the curve's size).
#include <algorithm>
#include <cmath>

#include "common/firmware/graphics/vge/vge_flatten.h"
#include "common/firmware/graphics/vge/vge_path_ops.h"

namespace vge {

using namespace ndk;

namespace {

constexpr float kRelativeTolerance = 1e-5f;

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double norm(Point v) { return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y); }

bool arc_of(const PathSegment& s, Arc& arc) {
  const bool large = s.type == VG_LCCWARC_TO || s.type == VG_LCWARC_TO;
  const bool ccw = s.type == VG_SCCWARC_TO || s.type == VG_LCCWARC_TO;
  return arc_from_endpoints(s.from, s.p[0], s.rh, s.rv, s.rot, large, ccw, arc);
}

// One drawn segment of user space: a line, a quadratic or cubic curve, or an
// arc; closes are lines and arcs that are drawn straight are lines.
struct Piece {
  PathSegment::Kind kind;
  Point p[4];  // start, control points, end
  Arc arc;
  bool starts_subpath;
  int samples;
  double length;

  Point start() const { return p[0]; }
  Point end() const { return kind == PathSegment::kLine ? p[1] : kind == PathSegment::kQuad ? p[2] : kind == PathSegment::kCubic ? p[3] : arc.end; }

  Point at(float t) const {
    switch (kind) {
      case PathSegment::kLine: return {p[0].x + (p[1].x - p[0].x) * t, p[0].y + (p[1].y - p[0].y) * t};
      case PathSegment::kQuad: return quad_at(p[0], p[1], p[2], t);
      case PathSegment::kCubic: return cubic_at(p[0], p[1], p[2], p[3], t);
      default: return t >= 1 ? arc.end : arc.at(arc.theta0 + arc.sweep * t);
    }
  }

  // The derivative's direction at t (not normalised; may be zero).
  Point velocity(float t) const {
    const float u = 1 - t;
    switch (kind) {
      case PathSegment::kLine: return sub(p[1], p[0]);
      case PathSegment::kQuad: {
        const Point a = sub(p[1], p[0]), b = sub(p[2], p[1]);
        return {u * a.x + t * b.x, u * a.y + t * b.y};
      }
      case PathSegment::kCubic: {
        const Point a = sub(p[1], p[0]), b = sub(p[2], p[1]), c = sub(p[3], p[2]);
        return {u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y};
      }
      default: {
        const double theta = arc.theta0 + arc.sweep * t;
        const double dx = -arc.rh * std::sin(theta), dy = arc.rv * std::cos(theta);
        const double sign = arc.sweep < 0 ? -1 : 1;
        return {static_cast<float>(sign * (dx * arc.cos_rot - dy * arc.sin_rot)),
                static_cast<float>(sign * (dx * arc.sin_rot + dy * arc.cos_rot))};
      }
    }
  }

  // The tangent at an end: where the derivative vanishes there (a control
  // point on the end point), the direction towards the next distinct point.
  Point end_tangent(bool at_start) const {
    const Point v = velocity(at_start ? 0.0f : 1.0f);
    if (v.x != 0 || v.y != 0) return v;
    const int last = kind == PathSegment::kQuad ? 2 : 3;
    if (kind == PathSegment::kArc || kind == PathSegment::kLine) return v;
    if (at_start) {
      for (int i = 1; i <= last; ++i) {
        const Point d = sub(p[i], p[0]);
        if (d.x != 0 || d.y != 0) return d;
      }
    } else {
      for (int i = last - 1; i >= 0; --i) {
        const Point d = sub(p[last], p[i]);
        if (d.x != 0 || d.y != 0) return d;
      }
    }
    return v;
  }
};

Piece piece_of(const PathSegment& s) {
  Piece piece{};
  piece.p[0] = s.from;
  piece.samples = 1;
  switch (s.kind) {
    case PathSegment::kQuad:
      piece.kind = PathSegment::kQuad;
      piece.p[1] = s.p[0];
      piece.p[2] = s.p[1];
      break;
    case PathSegment::kCubic:
      piece.kind = PathSegment::kCubic;
      piece.p[1] = s.p[0];
      piece.p[2] = s.p[1];
      piece.p[3] = s.p[2];
      break;
    case PathSegment::kArc:
      if (arc_of(s, piece.arc)) {
        piece.kind = PathSegment::kArc;
        break;
      }
      [[fallthrough]];
    default:  // lines and closes
      piece.kind = PathSegment::kLine;
      piece.p[1] = s.p[0];
      break;
  }
  auto extent = [&](int n) {
    float lo_x = piece.p[0].x, hi_x = lo_x, lo_y = piece.p[0].y, hi_y = lo_y;
    for (int i = 1; i < n; ++i) {
      lo_x = std::min(lo_x, piece.p[i].x), hi_x = std::max(hi_x, piece.p[i].x);
      lo_y = std::min(lo_y, piece.p[i].y), hi_y = std::max(hi_y, piece.p[i].y);
    }
    return std::max(hi_x - lo_x, hi_y - lo_y);
  };
  if (piece.kind == PathSegment::kQuad) {
    piece.samples = quad_segments(piece.p[0], piece.p[1], piece.p[2], kRelativeTolerance * extent(3));
  } else if (piece.kind == PathSegment::kCubic) {
    piece.samples = cubic_segments(piece.p[0], piece.p[1], piece.p[2], piece.p[3], kRelativeTolerance * extent(4));
  } else if (piece.kind == PathSegment::kArc) {
    piece.samples = arc_segments(piece.arc, 1, kRelativeTolerance * std::max(piece.arc.rh, piece.arc.rv));
  }
  if (piece.kind == PathSegment::kLine) {
    piece.length = norm(sub(piece.p[1], piece.p[0]));
  } else {
    Point prev = piece.p[0];
    for (int i = 1; i <= piece.samples; ++i) {
      const Point q = piece.at(static_cast<float>(i) / piece.samples);
      piece.length += norm(sub(q, prev));
      prev = q;
    }
  }
  if (!std::isfinite(piece.length)) piece.length = 0;
  return piece;
}

// OpenVG 1.1, sections 8.6.10 and 8.6.11: the segment range's errors.
bool range_valid(const Path& path, int32_t first, int32_t count) {
  const int64_t segments = path.segments.size();
  return first >= 0 && first < segments && count > 0 && static_cast<int64_t>(first) + count - 1 < segments;
}

// The drawn pieces of a segment range and the range's first point.
struct Pieces {
  Array<Piece> list;
  Point start{0, 0};
  bool ok = true;
};

void collect(const Path& path, int32_t first, int32_t count, Pieces& out) {
  bool first_segment = true, after_move = true;
  for_each_segment(path, first, count, [&](const PathSegment& s) {
    if (first_segment) out.start = s.kind == PathSegment::kMove ? s.p[0] : s.from;
    first_segment = false;
    if (s.kind == PathSegment::kMove) {
      after_move = true;
      return;
    }
    Piece piece = piece_of(s);
    piece.starts_subpath = after_move;
    after_move = s.kind == PathSegment::kClose;
    if (!out.list.push(piece)) out.ok = false;
  });
}

Point unit(Point v) {
  const double n = norm(v);
  if (!(n > 0) || !std::isfinite(n)) return {1, 0};
  return {static_cast<float>(v.x / n), static_cast<float>(v.y / n)};
}

bool has_tangent(const Piece& p) { return p.length > 0; }

// OpenVG 1.1, section 8.6.11: a point with no tangent of its own takes the
// incoming one (searching back within its subpath), else the outgoing one
// (searching forward), else (1, 0).
Point tangent_near(const Array<Piece>& pieces, uint32_t i, bool at_start) {
  if (has_tangent(pieces[i])) return unit(pieces[i].end_tangent(at_start));
  for (uint32_t k = i; ; --k) {
    if (k != i && has_tangent(pieces[k])) return unit(pieces[k].end_tangent(false));
    if (pieces[k].starts_subpath || k == 0) break;
  }
  for (uint32_t k = i + 1; k < pieces.size() && !pieces[k].starts_subpath; ++k) {
    if (has_tangent(pieces[k])) return unit(pieces[k].end_tangent(true));
  }
  return {1, 0};
}

}  // namespace

VGErrorCode path_length(const Path& path, int32_t first, int32_t count, float* length) {
  if ((path.capabilities & VG_PATH_CAPABILITY_PATH_LENGTH) == 0) return VG_PATH_CAPABILITY_ERROR;
  if (!range_valid(path, first, count)) return VG_ILLEGAL_ARGUMENT_ERROR;
  double total = 0;
  for_each_segment(path, first, count, [&](const PathSegment& s) {
    if (s.kind != PathSegment::kMove) total += piece_of(s).length;
  });
  *length = static_cast<float>(total);
  return VG_NO_ERROR;
}

VGErrorCode path_point_along(const Path& path, int32_t first, int32_t count, float distance, bool want_point,
                             bool want_tangent, Point* point, Point* tangent) {
  if (want_point && (path.capabilities & VG_PATH_CAPABILITY_POINT_ALONG_PATH) == 0) return VG_PATH_CAPABILITY_ERROR;
  if (want_tangent && (path.capabilities & VG_PATH_CAPABILITY_TANGENT_ALONG_PATH) == 0) {
    return VG_PATH_CAPABILITY_ERROR;
  }
  if (!range_valid(path, first, count)) return VG_ILLEGAL_ARGUMENT_ERROR;
  Pieces pieces;
  collect(path, first, count, pieces);
  if (!pieces.ok) return VG_OUT_OF_MEMORY_ERROR;
  const Array<Piece>& list = pieces.list;
  Point p = pieces.start, t{1, 0};
  double total = 0;
  for (const Piece& piece : list) total += piece.length;
  if (list.empty()) {
    // Only moves: their first point, no tangent.
  } else if (!(distance > 0)) {
    p = list[0].start();
    t = tangent_near(list, 0, true);
  } else if (distance >= total) {
    const uint32_t last = list.size() - 1;
    p = list[last].end();
    t = tangent_near(list, last, false);
  } else {
    double before = 0;
    uint32_t i = 0;
    while (i + 1 < list.size() && before + list[i].length < distance) before += list[i++].length;
    const Piece& piece = list[i];
    const double into = distance - before;
    if (piece.kind == PathSegment::kLine) {
      const float f = piece.length > 0 ? static_cast<float>(into / piece.length) : 1.0f;
      p = piece.at(f);
      t = tangent_near(list, i, false);
    } else {
      // Walk the chords to the one holding the distance, then take the curve's
      // own point and derivative at the parameter found on it.
      double walked = 0;
      Point prev = piece.p[0];
      float param = 1;
      for (int k = 1; k <= piece.samples; ++k) {
        const Point q = piece.at(static_cast<float>(k) / piece.samples);
        const double chord = norm(sub(q, prev));
        if (walked + chord >= into) {
          const double f = chord > 0 ? (into - walked) / chord : 1;
          param = static_cast<float>((k - 1 + f) / piece.samples);
          break;
        }
        walked += chord;
        prev = q;
      }
      p = piece.at(param);
      const Point v = piece.velocity(param);
      t = (v.x != 0 || v.y != 0) ? unit(v) : tangent_near(list, i, param < 0.5f);
    }
  }
  *point = p;
  *tangent = t;
  return VG_NO_ERROR;
}

namespace {

// Grows a box to hold a point.
struct Bounds {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(Point p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
};

// Parameters in (0, 1) where a t^2 + b t + c = 0.
int roots_in_unit(double a, double b, double c, double out[2]) {
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out[n++] = t;
  };
  if (std::fabs(a) < 1e-12) {
    if (b != 0) keep(-c / b);
    return n;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  const double root = std::sqrt(disc);
  keep((-b + root) / (2 * a));
  keep((-b - root) / (2 * a));
  return n;
}

// The extremes of a curve in x and y: where a coordinate's derivative is 0.
void add_curve(Bounds& b, const Point* p, int degree) {
  for (int axis = 0; axis < 2; ++axis) {
    auto v = [&](int i) { return static_cast<double>(axis == 0 ? p[i].x : p[i].y); };
    double ts[2];
    int n;
    if (degree == 2) {
      n = roots_in_unit(0, 2 * (v(0) - 2 * v(1) + v(2)), 2 * (v(1) - v(0)), ts);
    } else {
      n = roots_in_unit(-v(0) + 3 * v(1) - 3 * v(2) + v(3), 2 * (v(0) - 2 * v(1) + v(2)), v(1) - v(0), ts);
    }
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(ts[i]);
      b.add(degree == 2 ? quad_at(p[0], p[1], p[2], t) : cubic_at(p[0], p[1], p[2], p[3], t));
    }
  }
}

// The arc through m is centre' + A cos t + B sin t; each coordinate is
// extreme where its derivative vanishes, at atan2(B, A) and half a turn on,
// which count when they fall inside the sweep.
void add_arc(Bounds& b, const Arc& arc, const Affine& m) {
  const Point a = m.apply_vector({arc.rh * arc.cos_rot, arc.rh * arc.sin_rot});
  const Point bb = m.apply_vector({-arc.rv * arc.sin_rot, arc.rv * arc.cos_rot});
  const double two_pi = 2 * 3.14159265358979323846;
  for (int axis = 0; axis < 2; ++axis) {
    const double base = axis == 0 ? std::atan2(bb.x, a.x) : std::atan2(bb.y, a.y);
    for (double theta : {base, base + two_pi / 2}) {
      double along = arc.sweep >= 0 ? theta - arc.theta0 : arc.theta0 - theta;
      along = std::fmod(along, two_pi);
      if (along < 0) along += two_pi;
      if (along <= std::fabs(arc.sweep)) b.add(m.apply(arc.at(theta)));
    }
  }
}

}  // namespace

VGErrorCode path_bounds(const Path& path, const Affine* transform, float out[4]) {
  const VGbitfield needed = transform ? VG_PATH_CAPABILITY_PATH_TRANSFORMED_BOUNDS : VG_PATH_CAPABILITY_PATH_BOUNDS;
  if ((path.capabilities & needed) == 0) return VG_PATH_CAPABILITY_ERROR;
  const Affine m = transform ? *transform : Affine{};
  Bounds b;
  PathReader reader(path);
  PathSegment s;
  while (reader.next(s)) {
    if (s.kind != PathSegment::kMove) b.add(m.apply(s.from));
    b.add(m.apply(s.end()));
    Point p[4] = {m.apply(s.from), m.apply(s.p[0]), m.apply(s.p[1]), m.apply(s.p[2])};
    if (s.kind == PathSegment::kQuad) add_curve(b, p, 2);
    if (s.kind == PathSegment::kCubic) add_curve(b, p, 3);
    if (s.kind == PathSegment::kArc) {
      Arc arc;
      if (arc_of(s, arc)) add_arc(b, arc, m);
    }
  }
  if (b.x0 > b.x1) {
    out[0] = out[1] = 0;
    out[2] = out[3] = -1;
  } else {
    out[0] = b.x0;
    out[1] = b.y0;
    out[2] = b.x1 - b.x0;
    out[3] = b.y1 - b.y0;
  }
  return VG_NO_ERROR;
}

}  // namespace vge
