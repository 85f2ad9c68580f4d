// A path's outline for filling (see vge_path_fill.h).
#include "common/firmware/graphics/vge/vge_path_fill.h"

#include <algorithm>
#include <cmath>

#include "common/firmware/graphics/vge/vge_flatten.h"

namespace vge {
namespace {

// Used by curve_tolerance() when the quality it is given is out of range.
constexpr float kDefaultTolerance = 0.0249f;

struct Box {
  float x0, y0, x1, y1;
  bool misses(float ax, float ay, float bx, float by) const { return bx < x0 || ax > x1 || by < y0 || ay > y1; }
};

// Tests the bounding box of the points. A quadratic or cubic Bézier curve stays within the hull of
// its control points, so when that box misses, the curve does too.
bool misses(const Box& box, std::initializer_list<Point> points) {
  float ax = INFINITY, ay = INFINITY, bx = -INFINITY, by = -INFINITY;
  for (Point p : points) {
    ax = std::min(ax, p.x);
    ay = std::min(ay, p.y);
    bx = std::max(bx, p.x);
    by = std::max(by, p.y);
  }
  return box.misses(ax, ay, bx, by);
}

}  // namespace

float curve_tolerance(float curves_quality) {
  // Written as a negated range test so that NaN, which fails both comparisons, also takes the
  // default.
  if (!(curves_quality >= 0.001f && curves_quality <= 10.0f)) return kDefaultTolerance;
  return curves_quality;
}

bool fill_outline(const Path& path, const Affine& m, float tolerance, Rasterizer& r) {
  const ClipBox& clip = r.clip();
  const Box box{clip.x0 - 1.0f, clip.y0 - 1.0f, clip.x1 + 1.0f, clip.y1 + 1.0f};
  auto line_to = [&r](Point p) { r.line_to(p); };
  // A path may begin without a move: its first segment starts at (0, 0).
  r.move_to(m.apply({0, 0}));
  PathReader reader(path);
  PathSegment s;
  while (reader.next(s)) {
    const Point from = m.apply(s.from);
    switch (s.kind) {
      case PathSegment::kMove:
        r.move_to(m.apply(s.p[0]));
        break;
      case PathSegment::kClose:
        r.close();
        break;
      case PathSegment::kLine:
        r.line_to(m.apply(s.p[0]));
        break;
      case PathSegment::kQuad: {
        const Point c = m.apply(s.p[0]), end = m.apply(s.p[1]);
        // On a miss all three points lie beyond the same side of the box, and so do the curve and
        // its chord. Both end at the same point, so the next segment joins on as usual.
        if (misses(box, {from, c, end})) r.line_to(end);
        else flatten_quad(from, c, end, tolerance, line_to);
        break;
      }
      case PathSegment::kCubic: {
        const Point c1 = m.apply(s.p[0]), c2 = m.apply(s.p[1]), end = m.apply(s.p[2]);
        if (misses(box, {from, c1, c2, end})) r.line_to(end);
        else flatten_cubic(from, c1, c2, end, tolerance, line_to);
        break;
      }
      case PathSegment::kArc: {
        Arc arc;
        const bool large = s.type == ndk::VG_LCCWARC_TO || s.type == ndk::VG_LCWARC_TO;
        const bool ccw = s.type == ndk::VG_SCCWARC_TO || s.type == ndk::VG_LCCWARC_TO;
        // The arc is solved in user space, hence s.from and not the transformed from. If that
        // fails, a straight line to the end point keeps the outline connected.
        if (!arc_from_endpoints(s.from, s.p[0], s.rh, s.rv, s.rot, large, ccw, arc)) {
          r.line_to(m.apply(s.p[0]));
          break;
        }
        const Point c = m.apply(arc.centre);
        // Bounds the whole ellipse, not just the swept part: radii 10 and 4 with a max_scale() of
        // 2 test a square reaching 20 each way from the centre.
        const float radius = m.max_scale() * std::max(arc.rh, arc.rv);
        if (box.misses(c.x - radius, c.y - radius, c.x + radius, c.y + radius)) r.line_to(m.apply(s.p[0]));
        else flatten_arc(arc, m, tolerance, line_to);
        break;
      }
    }
  }
  // Closes the last subpath. The loop does not stop on a failure, so r.ok() answers for the whole
  // outline here.
  r.close();
  return r.ok();
}

}  // namespace vge
