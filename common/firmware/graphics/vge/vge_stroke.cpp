// Stroking (see vge_stroke.h).
//
// Each subpath is flattened in user space (to the surface tolerance divided
// by the transform's largest stretch), its zero-length segments dropped,
// dashed, and each remaining open piece becomes one closed outline: its left
// offset forward, the end cap, its right offset backward (the left offset of
// the reversed piece), the start cap. A closed subpath becomes two loops, its
// left offset forward and its right offset backward. On the inner side of a
// turn the outline passes through the vertex itself; the outer side gets the
// join. Every loop then winds the same way round the stroke's body (clockwise
// in y-up user space), so the non-zero rule paints the union once, however
// the stroke overlaps itself.
#include "common/firmware/graphics/vge/vge_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "common/firmware/graphics/vge/vge_flatten.h"

namespace vge {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The most dash pieces one stroke makes: a pattern far finer than the path
// is long ends there rather than running for ever.
constexpr uint32_t kMaxDashes = 1u << 20;

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point scale(Point a, float s) { return {a.x * s, a.y * s}; }
float cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
float inner(Point a, Point b) { return a.x * b.x + a.y * b.y; }
float length(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }
bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// The left normal of a direction, of length `half`.
Point normal(Point d, float half) {
  const float len = length(d);
  return len > 0 ? Point{-d.y * half / len, d.x * half / len} : Point{0, half};
}

Point unit(Point d) {
  const float len = length(d);
  return len > 0 ? Point{d.x / len, d.y / len} : Point{1, 0};
}

}  // namespace

void Stroker::release() {
  vertices_.release();
  subpaths_.release();
  piece_.release();
  line_.release();
}

void Stroker::emit(Point p) {
  const Point d = m_.apply(p);
  if (!loop_open_) {
    r_->move_to(d);
    loop_open_ = true;
  } else {
    r_->line_to(d);
  }
}

void Stroker::close_loop() {
  if (loop_open_) r_->close();
  loop_open_ = false;
}

// Points of the circle of radius half about centre, from centre + from turning
// by sweep (radians; negative is clockwise), the first and last excluded.
void Stroker::arc(Point centre, Point from, float sweep) {
  const double steps = std::fabs(sweep) / arc_step_;
  // A sweep or step that is not finite (from a huge or NaN width) adds no
  // point; as an integer it would be undefined.
  if (!std::isfinite(steps)) return;
  const int n = static_cast<int>(std::ceil(std::min(steps, double{kMaxCurveSegments})));
  for (int k = 1; k < n; ++k) {
    const double a = sweep * k / n;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    emit(add(centre, {from.x * c - from.y * s, from.x * s + from.y * c}));
  }
}

// Between at + n0 (already emitted) and at + n1 (emitted next), on the left
// side of the direction of travel; len0 and len1 are the lengths of the
// segments before and after.
void Stroker::join(Point at, Point n0, Point n1, bool round_only, float len0, float len1) {
  const float turn = cross(n0, n1);
  const float along = inner(n0, n1);
  const float cos_angle = std::clamp(along / (half_ * half_), -1.0f, 1.0f);
  const float cos_half = std::sqrt((1 + cos_angle) / 2);  // phi / 2, phi between the normals
  if (turn > 0) {
    // A left turn: this side is the inner one. Where the two offset lines
    // cross within both segments the outline takes that point; otherwise it
    // passes through the vertex, which keeps the winding whole.
    const float overshoot = cos_half > 0 ? half_ * std::sqrt(std::max(0.0f, 1 - cos_half * cos_half)) / cos_half : INFINITY;
    if (overshoot <= len0 && overshoot <= len1) {
      emit(add(at, scale(unit(add(n0, n1)), half_ / cos_half)));
    } else {
      emit(add(at, n0));
      emit(at);
      emit(add(at, n1));
    }
    return;
  }
  emit(add(at, n0));
  if (!(turn == 0 && along > 0)) {  // not straight on
    const Join style = round_only ? Join::kRound : style_->join;
    if (style == Join::kRound) {
      // A turn within one step of the arc needs no point between.
      if (cos_angle < cos_arc_step_) arc(at, n0, -std::acos(cos_angle));
    } else if (style == Join::kMiter) {
      // The miter's length over the line width is 1 / cos(phi / 2)
      // (OpenVG 1.1, section 8.7.3).
      const float limit = std::max(1.0f, style_->miter_limit);
      if (cos_half > 0 && 1 / cos_half <= limit) emit(add(at, scale(unit(add(n0, n1)), half_ / cos_half)));
    }
  }
  emit(add(at, n1));
}

// After at + n, before at - n: the end of a piece travelling along dir.
void Stroker::cap(Point at, Point dir, Point n) {
  if (style_->cap == Cap::kSquare) {
    const Point ahead = scale(unit(dir), half_);
    emit(add(add(at, n), ahead));
    emit(add(sub(at, n), ahead));
  } else if (style_->cap == Cap::kRound) {
    arc(at, n, static_cast<float>(-kPi));
  }
}

// A lone point: a disc or a square facing the tangent, wound clockwise like
// every other loop of the stroke.
void Stroker::dot(Point p, Point tangent) {
  if (style_->cap == Cap::kButt) return;
  const Point n = normal(tangent, half_);
  emit(add(p, n));
  if (style_->cap == Cap::kRound) {
    arc(p, n, static_cast<float>(-kPi));
    emit(sub(p, n));
    arc(p, scale(n, -1), static_cast<float>(-kPi));
  } else {
    const Point ahead = scale(unit(tangent), half_);
    emit(add(add(p, n), ahead));
    emit(add(sub(p, n), ahead));
    emit(sub(sub(p, n), ahead));
    emit(sub(add(p, n), ahead));
  }
  close_loop();
}

// The left offset of v[0 .. count) (taken backwards when `reverse`), with
// joins at its inner vertices, and round the closing vertex when closed.
void Stroker::side(const Vertex* v, uint32_t count, bool closed, bool reverse) {
  auto at = [&](uint32_t i) -> const Vertex& { return v[reverse ? count - 1 - i : i]; };
  const uint32_t segments = closed ? count : count - 1;
  auto seg_normal = [&](uint32_t i) { return normal(sub(at((i + 1) % count).p, at(i).p), half_); };
  Point prev = seg_normal(closed ? segments - 1 : 0);
  if (!closed) emit(add(at(0).p, prev));
  auto seg_length = [&](uint32_t i) { return length(sub(at((i + 1) % count).p, at(i).p)); };
  for (uint32_t i = closed ? 0 : 1; i < (closed ? count : count - 1); ++i) {
    const Point next = seg_normal(i);
    const uint32_t before = i == 0 ? segments - 1 : i - 1;
    join(at(i).p, prev, next, at(i).smooth, seg_length(before), seg_length(i));
    prev = next;
  }
  if (!closed) emit(add(at(count - 1).p, prev));
}

// One piece of distinct consecutive points (closed: the last joins the first).
void Stroker::widen(const Vertex* v, uint32_t count, bool closed) {
  if (count == 1) {
    dot(v[0].p, {1, 0});
    return;
  }
  if (closed && count >= 2) {
    side(v, count, true, false);
    close_loop();
    side(v, count, true, true);
    close_loop();
    return;
  }
  side(v, count, false, false);
  const Point end_dir = sub(v[count - 1].p, v[count - 2].p);
  cap(v[count - 1].p, end_dir, normal(end_dir, half_));
  side(v, count, false, true);
  const Point start_dir = sub(v[0].p, v[1].p);
  cap(v[0].p, start_dir, normal(start_dir, half_));
  close_loop();
}

// A subpath of one vertex has no segment (a lone move) and is dropped.
void Stroker::end_subpath(bool closed) {
  const uint32_t count = vertices_.size() - subpath_start_;
  if (count < 2) vertices_.resize(subpath_start_);
  else if (!subpaths_.push({subpath_start_, count, closed})) ok_ = false;
  subpath_start_ = vertices_.size();
}

namespace {

// The first nonzero of the differences, or (0, 0).
Point first_direction(std::initializer_list<Point> differences) {
  for (Point d : differences)
    if (d.x != 0 || d.y != 0) return d;
  return {0, 0};
}

}  // namespace

// The points of a curve flattened from `from` start at `first` in vertices_;
// t0 and t1 are its tangents at the ends. Caps and joins take the direction
// of the first and last chords, which differ from the tangents by half a
// chord's turn, a visible tilt on a wide stroke: a point on each end's
// tangent, half-way along its chord (within the flattening tolerance of the
// curve), makes the end chords run along the tangents (section 8.7.4).
void Stroker::align_ends(uint32_t first, Point from, Point t0, Point t1) {
  const uint32_t n = vertices_.size() - first;
  if (!ok_ || n == 0 || (t0.x == 0 && t0.y == 0) || (t1.x == 0 && t1.y == 0)) return;
  const Vertex end = vertices_.back();
  const Point before_end = n == 1 ? from : vertices_[vertices_.size() - 2].p;
  const float share = n == 1 ? 1.0f / 3 : 0.5f;
  const float first_chord = length(sub(vertices_[first].p, from)), last_chord = length(sub(end.p, before_end));
  if (!vertices_.push(end) || !vertices_.push(end)) {
    ok_ = false;
    return;
  }
  // Room for the two points: [first, end) moves up by one.
  Vertex* v = &vertices_[first];
  std::memmove(v + 1, v, (n - 1) * sizeof(Vertex));
  v[0] = {add(from, scale(unit(t0), first_chord * share)), true};
  v[n] = {sub(end.p, scale(unit(t1), last_chord * share)), true};
  v[n + 1] = end;
}

// OpenVG 1.1, section 8.7.4: absolute segments, an initial move to (0, 0),
// a subpath ending at each move and close; curves flattened with their inner
// vertices marked smooth.
void Stroker::flatten(const Path& path, float tolerance) {
  vertices_.clear();
  subpaths_.clear();
  subpath_start_ = 0;
  auto push = [&](Point p, bool smooth) {
    if (ok_ && !vertices_.push({p, smooth})) ok_ = false;
  };
  auto smooth = [&](Point p) { push(p, true); };
  const Affine identity;
  push({0, 0}, false);
  Point start{0, 0};
  PathReader reader(path);
  PathSegment s;
  while (reader.next(s)) {
    const uint32_t first = vertices_.size();
    switch (s.kind) {
      case PathSegment::kMove:
        end_subpath(false);
        start = s.p[0];
        push(start, false);
        break;
      case PathSegment::kLine:
        push(s.p[0], false);
        break;
      case PathSegment::kQuad:
        flatten_quad(s.from, s.p[0], s.p[1], tolerance, smooth);
        vertices_.back().smooth = false;
        align_ends(first, s.from, first_direction({sub(s.p[0], s.from), sub(s.p[1], s.from)}),
                   first_direction({sub(s.p[1], s.p[0]), sub(s.p[1], s.from)}));
        break;
      case PathSegment::kCubic:
        flatten_cubic(s.from, s.p[0], s.p[1], s.p[2], tolerance, smooth);
        vertices_.back().smooth = false;
        align_ends(first, s.from, first_direction({sub(s.p[0], s.from), sub(s.p[1], s.from), sub(s.p[2], s.from)}),
                   first_direction({sub(s.p[2], s.p[1]), sub(s.p[2], s.p[0]), sub(s.p[2], s.from)}));
        break;
      case PathSegment::kArc: {
        Arc a;
        const bool large = s.type == ndk::VG_LCCWARC_TO || s.type == ndk::VG_LCWARC_TO;
        const bool ccw = s.type == ndk::VG_SCCWARC_TO || s.type == ndk::VG_LCCWARC_TO;
        if (arc_from_endpoints(s.from, s.p[0], s.rh, s.rv, s.rot, large, ccw, a)) {
          flatten_arc(a, identity, tolerance, smooth);
          vertices_.back().smooth = false;
          // d/dtheta of centre + R(rot) (rh cos t, rv sin t), the way the arc runs.
          auto tangent = [&a](double t) {
            const double dx = -a.rh * std::sin(t) * (a.sweep < 0 ? -1 : 1), dy = a.rv * std::cos(t) * (a.sweep < 0 ? -1 : 1);
            return Point{static_cast<float>(dx * a.cos_rot - dy * a.sin_rot), static_cast<float>(dx * a.sin_rot + dy * a.cos_rot)};
          };
          align_ends(first, s.from, tangent(a.theta0), tangent(a.theta0 + a.sweep));
        } else {
          push(s.p[0], false);
        }
        break;
      }
      case PathSegment::kClose:
        push(start, false);
        end_subpath(true);
        push(start, false);  // what follows starts from the subpath's start
        break;
    }
    if (!ok_) return;
  }
  end_subpath(false);
}

// Drops zero-length segments into line_, then dashes or widens.
void Stroker::stroke_subpath(uint32_t first, uint32_t count, bool closed) {
  line_.clear();
  for (uint32_t i = first; i < first + count; ++i) {
    const Vertex& v = vertices_[i];
    if (!line_.empty() && same(line_.back().p, v.p)) {
      line_.back().smooth = line_.back().smooth && v.smooth;
      continue;
    }
    if (!line_.push(v)) {
      ok_ = false;
      return;
    }
  }
  uint32_t n = line_.size();
  if (closed && n > 1 && same(line_[n - 1].p, line_[0].p)) {
    line_[0].smooth = line_[0].smooth && line_[n - 1].smooth;
    line_.resize(--n);
  }
  if (style_->dashes != nullptr && dash_total_ > 0) {
    dash_subpath(n, closed && n > 1);
  } else {
    widen(line_.data(), n, closed && n > 1);
  }
}

// OpenVG 1.1, section 8.7.3: the "on" parts of the pattern become open
// pieces of their own with end caps.
void Stroker::dash_subpath(uint32_t n, bool closed) {
  const int32_t pattern = style_->dash_count & ~1;
  auto dash_length = [&](int32_t i) { return std::max(0.0f, style_->dashes[i]); };
  bool on = (dash_index_ & 1) == 0;
  piece_.clear();
  if (n == 1) {
    if (on) dot(line_[0].p, {1, 0});
    return;
  }
  uint32_t dashes = 0;
  // `incoming`: for a dash of length 0 on a vertex, the direction before it
  // ((0, 0) otherwise). Such a dash gets a cap for each tangent and a join
  // between them (section 8.7.3): the limit of a piece reaching a hair's
  // breadth along both.
  auto finish_piece = [&](Point tangent, Point incoming) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < piece_.size(); ++i) {
      if (k == 0 || !same(piece_[k - 1].p, piece_[i].p)) piece_[k++] = piece_[i];
    }
    piece_.resize(k);
    if (k == 1 && (incoming.x != 0 || incoming.y != 0) && style_->cap != Cap::kButt) {
      const Point p = piece_[0].p;
      const float hair = half_ * 1e-3f;
      const Vertex v[3] = {{sub(p, scale(unit(incoming), hair)), false}, {p, false}, {add(p, scale(unit(tangent), hair)), false}};
      widen(v, 3, false);
    } else if (k == 1) {
      dot(piece_[0].p, tangent);
    } else if (k > 1) {
      widen(piece_.data(), k, false);
    }
    piece_.clear();
    ++dashes;
  };
  auto push = [&](Point p, bool smooth) {
    if (ok_ && !piece_.push({p, smooth})) ok_ = false;
  };
  if (on) push(line_[0].p, false);
  const uint32_t segments = closed ? n : n - 1;
  for (uint32_t i = 0; i < segments && ok_ && dashes < kMaxDashes; ++i) {
    const Point a = line_[i].p, b = line_[(i + 1) % n].p;
    const Point d = sub(b, a);
    const float len = length(d);
    const bool has_before = i > 0 || closed;
    const Point before = has_before ? sub(a, line_[(i + n - 1) % n].p) : Point{0, 0};
    float pos = 0;
    while (len - pos > dash_left_ && dashes < kMaxDashes) {
      pos += dash_left_;
      const Point q = add(a, scale(d, pos / len));
      if (on) {
        push(q, false);
        finish_piece(d, pos == 0 ? before : Point{0, 0});
      } else {
        piece_.clear();
        push(q, false);
      }
      dash_index_ = (dash_index_ + 1) % pattern;
      dash_left_ = dash_length(dash_index_);
      on = !on;
    }
    dash_left_ -= len - pos;
    if (on) push(b, line_[(i + 1) % n].smooth);
  }
  if (on && !piece_.empty()) {
    const Point a = line_[segments - 1].p, b = line_[segments % n].p;
    piece_.back().smooth = false;
    finish_piece(sub(b, a), Point{0, 0});
  }
}

bool Stroker::stroke(const Path& path, const Affine& m, float tolerance, const StrokeStyle& style, Rasterizer& r) {
  ok_ = true;
  if (!(style.width > 0) || !std::isfinite(style.width)) return true;
  const float stretch = m.max_scale();
  if (!(stretch > 0) || !std::isfinite(stretch)) return true;
  style_ = &style;
  m_ = m;
  r_ = &r;
  half_ = style.width / 2;
  tolerance_ = tolerance / stretch;
  // The angle of one chord of a round join or cap: its sagitta is the tolerance.
  arc_step_ = std::min(kPi / 4, tolerance_ < half_ ? 2 * std::acos(1 - tolerance_ / half_) : kPi / 2);
  cos_arc_step_ = static_cast<float>(std::cos(arc_step_));
  loop_open_ = false;

  dash_total_ = 0;
  const int32_t pattern = style.dash_count & ~1;
  if (style.dashes != nullptr) {
    for (int32_t i = 0; i < pattern; ++i) dash_total_ += std::max(0.0f, style.dashes[i]);
  }
  // Where the pattern starts: the phase taken modulo the pattern's length.
  auto reset_dash = [&] {
    if (!(dash_total_ > 0) || !std::isfinite(dash_total_)) return;
    float phase = std::fmod(style.dash_phase, dash_total_);
    if (!std::isfinite(phase)) phase = 0;
    if (phase < 0) phase += dash_total_;
    dash_index_ = 0;
    dash_left_ = std::max(0.0f, style.dashes[0]);
    // An element ending exactly at the phase is passed, unless it has length 0:
    // a dash of length 0 at the phase is drawn.
    while ((phase > dash_left_ || (phase == dash_left_ && dash_left_ > 0)) && dash_index_ < pattern) {
      phase -= dash_left_;
      dash_index_ = (dash_index_ + 1) % pattern;
      dash_left_ = std::max(0.0f, style.dashes[dash_index_]);
      if (dash_index_ == 0) break;
    }
    dash_left_ = std::max(0.0f, dash_left_ - phase);
  };
  reset_dash();

  flatten(path, tolerance_);
  for (uint32_t i = 0; i < subpaths_.size() && ok_; ++i) {
    if (i > 0 && style.dash_phase_reset) reset_dash();
    stroke_subpath(subpaths_[i].first, subpaths_[i].count, subpaths_[i].closed);
  }
  return ok_ && r.ok();
}

}  // namespace vge
