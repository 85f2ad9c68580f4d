// The scanline rasteriser (see vge_raster.h).
//
// Units: coordinates are 24.8 fixed point (kOne = 256 per pixel). A piece of an
// edge inside one cell, from x offset fx0 to fx1 with height dy, covers
// dy * (kOne - (fx0 + fx1) / 2) of its own pixel and dy * kOne of every pixel to
// its right. Stored doubled, as dy * 2 * kOne - dy * (fx0 + fx1) in its cell and
// dy * (fx0 + fx1) in the next, the prefix sum of a row's cells is each pixel's
// signed winding area in units of 1 / kFull of a pixel.
#include "common/firmware/graphics/vge/vge_raster.h"

#include <algorithm>
#include <cmath>

namespace vge {
namespace {

constexpr int32_t kShift = 8;
constexpr int32_t kOne = 1 << kShift;
constexpr int32_t kFull = 2 * kOne * kOne;  // one pixel wholly covered once
constexpr int32_t kBandRows = 32;
// The most edges a range of crossing cells is worked out from exactly; beyond
// it (thousands of layers stacked on one outline) the range keeps its mean
// winding, so the work per range stays bounded.
constexpr uint32_t kMaxExactEdges = 256;

// p = q * d + r with 0 <= r < d (d > 0).
inline void floor_divmod(int32_t p, int32_t d, int32_t& q, int32_t& r) {
  q = p / d;
  r = p % d;
  if (r < 0) {
    --q;
    r += d;
  }
}

inline int32_t floor_div(int32_t p, int32_t d) {
  int32_t q, r;
  floor_divmod(p, d, q, r);
  return q;
}

// The edge's x at height y, rounded down. The product stays below 2^53, and
// an exact quotient is at least 1/dy from the next integer, so the double
// division floors exactly.
template <typename Edge>
inline int32_t x_at(const Edge& e, int32_t y) {
  const double num = static_cast<double>(e.x1 - e.x0) * (y - e.y0);
  const double q = num / (e.y1 - e.y0);
  const int32_t whole = static_cast<int32_t>(q);
  return e.x0 + (whole > q ? whole - 1 : whole);
}

// Coverage 0..255 of an accumulated winding area.
inline uint32_t coverage_of(int32_t area) {
  if (area >= kFull) return 255;
  return static_cast<uint32_t>((area * 255 + kFull / 2) >> 17);
}

template <FillRule kRule>
inline uint32_t coverage_for(int32_t acc) {
  if constexpr (kRule == FillRule::kNonZero) {
    return coverage_of(acc < 0 ? (acc == INT32_MIN ? INT32_MAX : -acc) : acc);
  } else {
    int32_t folded = static_cast<int32_t>(static_cast<uint32_t>(acc) & (2 * kFull - 1));
    if (folded > kFull) folded = 2 * kFull - folded;
    return coverage_of(folded);
  }
}

// True when b starts where a ends, or a where b ends, both running one way.
template <typename Edge>
inline bool continues(const Edge& a, const Edge& b) {
  return a.dir == b.dir && ((a.x1 == b.x0 && a.y1 == b.y0) || (b.x1 == a.x0 && b.y1 == a.y0));
}

template <typename Edge>
inline bool shares_end(const Edge& a, const Edge& b) {
  return (a.x0 == b.x0 && a.y0 == b.y0) || (a.x0 == b.x1 && a.y0 == b.y1) || (a.x1 == b.x0 && a.y1 == b.y0) ||
         (a.x1 == b.x1 && a.y1 == b.y1);
}

// Whether edges a and b cross strictly inside both (not at an end, nor along
// one line), and if so the crossing's y.
template <typename Edge>
inline bool crossing_y(const Edge& a, const Edge& b, double& y) {
  auto side = [](const Edge& e, double x, double y) {
    return static_cast<double>(e.x1 - e.x0) * (y - e.y0) - static_cast<double>(e.y1 - e.y0) * (x - e.x0);
  };
  const double d1 = side(b, a.x0, a.y0), d2 = side(b, a.x1, a.y1);
  if (!((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0))) return false;
  const double d3 = side(a, b.x0, b.y0), d4 = side(a, b.x1, b.y1);
  if (!((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
  y = a.y0 + (a.y1 - a.y0) * (d1 / (d1 - d2));
  return true;
}

template <FillRule kRule>
inline bool inside(int32_t winding) {
  if constexpr (kRule == FillRule::kNonZero) return winding != 0;
  return (winding & 1) != 0;
}

void append_span(Array<CoverageSpan>& spans, int32_t x0, int32_t x1, uint32_t coverage) {
  if (coverage == 0 || x1 <= x0) return;
  if (!spans.empty()) {
    CoverageSpan& last = spans.back();
    if (last.x + last.length == x0 && last.coverage == coverage) {
      last.length += x1 - x0;
      return;
    }
  }
  spans.push({x0, x1 - x0, coverage});  // capacity reserved by render()
}

// Calls piece(cell, fx from, fx to, dy) for each cell the piece of an edge
// from (x0, fy0) to (x1, fy1) inside one row crosses; dy carries the winding.
template <typename Piece>
inline void walk_cells(int32_t x0, int32_t fy0, int32_t x1, int32_t fy1, Piece piece) {
  int32_t ex0 = x0 >> kShift;
  const int32_t ex1 = x1 >> kShift;
  const int32_t fx0 = x0 & (kOne - 1);
  const int32_t fx1 = x1 & (kOne - 1);
  if (ex0 == ex1) {
    piece(ex0, fx0, fx1, fy1 - fy0);
    return;
  }
  const int32_t dy = fy1 - fy0;
  int32_t dx = x1 - x0;
  int32_t p, first, incr;
  if (dx > 0) {
    p = (kOne - fx0) * dy;
    first = kOne;
    incr = 1;
  } else {
    p = fx0 * dy;
    first = 0;
    incr = -1;
    dx = -dx;
  }
  int32_t delta, mod;
  floor_divmod(p, dx, delta, mod);
  piece(ex0, fx0, first, delta);
  int32_t y = fy0 + delta;
  ex0 += incr;
  if (ex0 != ex1) {
    int32_t lift, rem;
    floor_divmod(kOne * dy, dx, lift, rem);
    mod -= dx;
    while (ex0 != ex1) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dx;
        ++delta;
      }
      piece(ex0, kOne - first, first, delta);
      y += delta;
      ex0 += incr;
    }
  }
  piece(ex1, kOne - first, fx1, fy1 - y);
}


// v >= 0 (clipped).
int32_t to_fixed(double v) { return static_cast<int32_t>(v * kOne + 0.5); }

}  // namespace

void Rasterizer::reset(ClipBox clip) {
  clip.x1 = std::min(clip.x1, clip.x0 + kMaxClipSide);
  clip.y1 = std::min(clip.y1, clip.y0 + kMaxClipSide);
  if (clip.empty()) clip = {0, 0, 0, 0};
  clip_ = clip;
  edges_.clear();
  subpath_first_ = 0;
  open_ = false;
  ok_ = true;
}

void Rasterizer::release() {
  edges_.release();
  touches_.release();
  sorted_.release();
  near_.release();
  left_ys_.release();
  ranges_.release();
  exact_.release();
  strip_.release();
  cuts_.release();
  merged_.release();
  cells_.release();
  bits_.release();
  word_min_.release();
  word_max_.release();
  starts_.release();
  next_.release();
  order_.release();
  active_.release();
  spans_.release();
  row_cells_ = band_rows_ = 0;
  ok_ = true;
}

void Rasterizer::move_to(Point p) {
  close();
  start_ = last_ = p;
  open_ = true;
  subpath_first_ = edges_.size();
}

void Rasterizer::line_to(Point p) {
  if (!open_) move_to(last_);
  add_line(last_, p);
  last_ = p;
}

void Rasterizer::close() {
  if (open_) {
    add_line(last_, start_);
    // The closing run may continue the first one: then they are one run.
    const uint32_t count = edges_.size();
    if (count > subpath_first_ + 1) {
      const Edge& first = edges_[subpath_first_];
      const uint32_t closing = edges_.back().chain;
      if (closing != first.chain && continues(edges_.back(), first)) {
        for (uint32_t i = count - 1; i > subpath_first_ && edges_[i].chain == closing; --i) {
          edges_[i].chain = first.chain;
        }
      }
    }
  }
  last_ = start_;
  open_ = false;
}

void Rasterizer::add_line(Point a, Point b) {
  if (clip_.empty()) return;
  add_clipped(static_cast<double>(a.x) - clip_.x0, static_cast<double>(a.y) - clip_.y0,
              static_cast<double>(b.x) - clip_.x0, static_cast<double>(b.y) - clip_.y0);
}

// Clips to the box [0, w] x [0, h] relative to the clip box. Parts above and
// below the box add nothing to rows inside it and are dropped; parts to its
// right only change pixels right of it and are dropped; parts to its left
// become vertical edges on x = 0, which keep their winding.
void Rasterizer::add_clipped(double x0, double y0, double x1, double y1) {
  const double w = clip_.x1 - clip_.x0;
  const double h = clip_.y1 - clip_.y0;
  if (x0 >= 0 && x0 <= w && x1 >= 0 && x1 <= w && y0 >= 0 && y0 <= h && y1 >= 0 && y1 <= h) {
    add_fixed(x0, y0, x1, y1);  // wholly inside (false for NaN)
    return;
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  if ((y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h)) return;
  if (x0 >= w && x1 >= w) return;
  if (y0 == y1) {  // kept for finding crossings, clipped like its neighbours
    add_fixed(std::clamp(x0, 0.0, w), y0, std::clamp(x1, 0.0, w), y1);
    return;
  }

  // Clip in y.
  auto x_at_y = [&](double y) { return x0 + (x1 - x0) * ((y - y0) / (y1 - y0)); };
  double ax = x0, ay = y0, bx = x1, by = y1;
  if (ay < 0) { ax = x_at_y(0); ay = 0; }
  else if (ay > h) { ax = x_at_y(h); ay = h; }
  if (by < 0) { bx = x_at_y(0); by = 0; }
  else if (by > h) { bx = x_at_y(h); by = h; }

  // Split where x crosses 0 and w, in order along the edge.
  double ts[4] = {0, 0, 0, 1};
  int count = 1;
  const double dx = bx - ax;
  if (dx != 0) {
    for (double edge : {0.0, w}) {
      const double t = (edge - ax) / dx;
      if (t > 0 && t < 1) ts[count++] = t;
    }
  }
  if (count == 3 && ts[1] > ts[2]) std::swap(ts[1], ts[2]);
  ts[count] = 1;
  double px = ax, py = ay;
  for (int i = 1; i <= count; ++i) {
    const double t = ts[i];
    const double qx = (i == count) ? bx : ax + dx * t;
    const double qy = (i == count) ? by : ay + (by - ay) * t;
    const double mid = (px + qx) / 2;
    if (mid <= 0) add_fixed(0, py, 0, qy);
    else if (mid < w) add_fixed(std::clamp(px, 0.0, w), py, std::clamp(qx, 0.0, w), qy);
    px = qx;
    py = qy;
  }
}

void Rasterizer::add_fixed(double x0, double y0, double x1, double y1) {
  Edge e{to_fixed(x0), to_fixed(y0), to_fixed(x1), to_fixed(y1), 1, edges_.size()};
  if (e.y0 == e.y1) {
    // Level edges add no area, but where one lies inside a row the winding of
    // the cells it spans changes within the row: kept (dir 0) only for that.
    if ((e.y0 & (kOne - 1)) == 0 || e.x0 == e.x1) return;
    e.dir = 0;
  } else if (e.y0 > e.y1) {
    std::swap(e.x0, e.x1);
    std::swap(e.y0, e.y1);
    e.dir = -1;
  }
  if (edges_.size() > subpath_first_ && continues(edges_.back(), e)) e.chain = edges_.back().chain;
  if (ok_ && !edges_.push(e)) ok_ = false;  // after one refusal, no more tries
}

// The caller has widened the row's word range to cover x. Cells add modulo
// 2^32 (a winding beyond 2^14 layers wraps instead of overflowing).
inline void Rasterizer::add_cell(int32_t row, int32_t x, int32_t value) {
  if (x >= row_cells_) return;
  cells_[row * row_cells_ + x] += static_cast<uint32_t>(value);
  bits_[row * row_words_ + (x >> 5)] |= 1u << (x & 31);
}

inline void Rasterizer::touch(int32_t row, int32_t x0, int32_t x1) {
  word_min_[row] = std::min(word_min_[row], std::min(x0, row_cells_ - 1) >> 5);
  word_max_[row] = std::max(word_max_[row], std::min(x1, row_cells_ - 1) >> 5);
}

void Rasterizer::render_scanline(int32_t row, int32_t x0, int32_t fy0, int32_t x1, int32_t fy1) {
  if (fy0 == fy1) return;
  const int32_t ex0 = x0 >> kShift;
  const int32_t ex1 = x1 >> kShift;
  touch(row, std::min(ex0, ex1), std::max(ex0, ex1) + 1);
  if (resolve_crossings_) touches_.push({row, std::min(ex0, ex1), std::max(ex0, ex1), walking_, walking_chain_});  // lost: only the mend
  walk_cells(x0, fy0, x1, fy1, [&](int32_t cx, int32_t fxa, int32_t fxb, int32_t dy) {
    if (dy == 0) return;
    const int32_t area = dy * (fxa + fxb);
    add_cell(row, cx, dy * 2 * kOne - area);
    if (area != 0) add_cell(row, cx + 1, area);
  });
}

// y in band-relative fixed point, inside [0, band rows * kOne].
void Rasterizer::render_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t ey0 = y0 >> kShift;
  const int32_t ey1 = y1 >> kShift;
  const int32_t fy0 = y0 & (kOne - 1);
  const int32_t fy1 = y1 & (kOne - 1);
  if (ey0 == ey1) {
    render_scanline(ey0, x0, fy0, x1, fy1);
    return;
  }
  const int32_t dx = x1 - x0;
  int32_t dy = y1 - y0;
  int32_t p, first, incr;
  if (dy > 0) {
    p = (kOne - fy0) * dx;
    first = kOne;
    incr = 1;
  } else {
    p = fy0 * dx;
    first = 0;
    incr = -1;
    dy = -dy;
  }
  int32_t delta, mod;
  floor_divmod(p, dy, delta, mod);
  int32_t x = x0 + delta;
  render_scanline(ey0, x0, fy0, x, first);
  ey0 += incr;
  if (ey0 != ey1) {
    int32_t lift, rem;
    floor_divmod(kOne * dx, dy, lift, rem);
    mod -= dy;
    while (ey0 != ey1) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dy;
        ++delta;
      }
      const int32_t x2 = x + delta;
      render_scanline(ey0, x, kOne - first, x2, first);
      x = x2;
      ey0 += incr;
    }
  }
  render_scanline(ey1, x, kOne - first, x1, fy1);
}

// Non-antialiased: the edge crosses each row's centre line at most once; the
// first pixel whose centre lies at or right of the crossing gets the whole
// winding step.
void Rasterizer::sample_edge(const Edge& e, int32_t band_y0, int32_t rows) {
  const int32_t half = kOne / 2;
  const int32_t first = std::max(band_y0, floor_div(e.y0 - half + kOne - 1, kOne));
  const int32_t end = std::min(band_y0 + rows, floor_div(e.y1 - half + kOne - 1, kOne));
  for (int32_t r = first; r < end; ++r) {
    const int32_t x = x_at(e, r * kOne + half);
    const int32_t px = (x + half - 1) >> kShift;
    touch(r - band_y0, px, px);
    add_cell(r - band_y0, px, e.dir * kFull);
  }
}

void Rasterizer::render_band(int32_t band_y0, int32_t rows, bool antialias) {
  const int32_t top = band_y0 * kOne;
  const int32_t bottom = (band_y0 + rows) * kOne;
  for (uint32_t index : active_) {
    const Edge& e = edges_[index];
    if (e.dir == 0) {
      const int32_t row = (e.y0 >> kShift) - band_y0;
      if (resolve_crossings_ && row < rows) {
        touches_.push({row, std::min(e.x0, e.x1) >> kShift, std::max(e.x0, e.x1) >> kShift, index, e.chain});
      }
      continue;
    }
    if (!antialias) {
      sample_edge(e, band_y0, rows);
      continue;
    }
    const int32_t ya = std::max(e.y0, top);
    const int32_t yb = std::min(e.y1, bottom);
    if (ya >= yb) continue;
    const int32_t xa = ya == e.y0 ? e.x0 : x_at(e, ya);
    const int32_t xb = yb == e.y1 ? e.x1 : x_at(e, yb);
    walking_ = index;
    walking_chain_ = e.chain;
    if (e.dir > 0) render_line(xa, ya - top, xb, yb - top);
    else render_line(xb, yb - top, xa, ya - top);
  }
}

template <FillRule kRule>
void Rasterizer::sweep(int32_t band_y0, int32_t rows, CoverageSink& sink) {
  const int32_t width = row_cells_;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t wmin = word_min_[r];
    const int32_t wmax = word_max_[r];
    if (wmin > wmax) continue;
    word_min_[r] = row_words_;
    word_max_[r] = -1;
    uint32_t* cells = &cells_[r * width];
    uint32_t* bits = &bits_[r * row_words_];
    spans_.clear();
    auto emit = [&](int32_t x0, int32_t x1, uint32_t coverage) { append_span(spans_, x0, x1, coverage); };
    uint32_t acc = 0;
    int32_t run_x = 0;
    for (int32_t w = wmin; w <= wmax; ++w) {
      uint32_t word = bits[w];
      bits[w] = 0;
      while (word != 0) {
        const int32_t x = (w << 5) + __builtin_ctz(word);
        word &= word - 1;
        emit(run_x, x, coverage_for<kRule>(static_cast<int32_t>(acc)));
        acc += cells[x];
        cells[x] = 0;
        run_x = x;
      }
    }
    emit(run_x, width, coverage_for<kRule>(static_cast<int32_t>(acc)));
    if (row_range_[r] != row_range_[r + 1]) resolve_row<kRule>(band_y0, r);
    if (spans_.empty()) continue;
    for (CoverageSpan& span : spans_) span.x += clip_.x0;
    sink.row(clip_.y0 + band_y0 + r, spans_.data(), spans_.size());
  }
}

// Two runs that both cross the whole row and do not cross each other in it
// split its cells into three bands: running opposite ways, the bands' windings
// are neighbours; running one way, they stack. A run that turns inside the row
// (its top or bottom lies in it) may wrap round the other, so it is worked out
// exactly.
bool Rasterizer::simple_pair(const Touch& a, const Touch& b, int32_t band_y0) const {
  const Edge& p = edges_[a.edge];
  const Edge& q = edges_[b.edge];
  if (p.chain == q.chain) return true;
  const int32_t top = (band_y0 + a.row) * kOne;
  const int32_t bottom = top + kOne;
  if (p.dir == 0 && q.dir == 0) {  // level: apart or opposite ways
    return std::max(p.x0, p.x1) <= std::min(q.x0, q.x1) || std::max(q.x0, q.x1) <= std::min(p.x0, p.x1) ||
           (p.x1 > p.x0) != (q.x1 > q.x0);
  }
  if (p.dir == 0 || q.dir == 0) {  // a level edge: simple unless the other crosses it
    const Edge& level = p.dir == 0 ? p : q;
    const Edge& other = p.dir == 0 ? q : p;
    if (level.y0 <= other.y0 || level.y0 >= other.y1) return true;
    const double x = other.x0 + static_cast<double>(other.x1 - other.x0) * (level.y0 - other.y0) / (other.y1 - other.y0);
    return x <= std::min(level.x0, level.x1) || x >= std::max(level.x0, level.x1);
  }
  if (p.dir == q.dir) return continues(p, q);
  if (shares_end(p, q)) return true;  // a run turning into the next: one line through the cells
  auto crosses_row = [&](const Edge& e) { return chain_top_[e.chain] <= top && chain_bottom_[e.chain] >= bottom; };
  if (!crosses_row(p) || !crosses_row(q)) return false;
  double y;
  if (!crossing_y(p, q, y)) return true;
  return y < top - 1 || y > bottom + 1;
}

// Sorts the band's touches by row and x0 and marks, per row, the cells
// between the first and last overlap of two touches that are not simple.
void Rasterizer::find_crossings(int32_t band_y0, int32_t rows) {
  for (int32_t r = 0; r <= rows; ++r) row_touch_[r] = 0;
  for (const Touch& t : touches_) ++row_touch_[t.row + 1];
  for (int32_t r = 0; r < rows; ++r) row_touch_[r + 1] += row_touch_[r];
  uint32_t fill[kBandRows];
  for (int32_t r = 0; r < rows; ++r) fill[r] = row_touch_[r];
  sorted_.resize(touches_.size());  // reserved with the touches
  for (const Touch& t : touches_) sorted_[fill[t.row]++] = t;
  ranges_.clear();
  row_range_[0] = 0;
  for (int32_t r = 0; r < rows; ++r) {
    const uint32_t start = ranges_.size();
    row_range_[r + 1] = start;
    Touch* first = sorted_.data() + row_touch_[r];
    Touch* last = sorted_.data() + row_touch_[r + 1];
    if (last - first < 2) continue;
    auto before = [](const Touch& a, const Touch& b) { return a.x0 != b.x0 ? a.x0 < b.x0 : a.edge < b.edge; };
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
    // A touch inside the range last marked adds nothing: each of its pairs
    // lies within its own cells (touches after it start no further left), so
    // many layers stacked on one outline cost one pass, not one per pair.
    for (Touch* i = first; i != last; ++i) {
      if (ranges_.size() > start && ranges_.back().x0 <= i->x0 && i->x1 <= ranges_.back().x1) continue;
      for (Touch* j = i + 1; j != last && j->x0 <= i->x1; ++j) {
        if (i->chain == j->chain || simple_pair(*i, *j, band_y0)) continue;
        const CellRange found{j->x0, std::min(i->x1, j->x1)};
        if (ranges_.size() > start && found.x0 <= ranges_.back().x1 + 1 && ranges_.back().x0 <= found.x1 + 1) {
          CellRange& back = ranges_.back();
          back = {std::min(back.x0, found.x0), std::max(back.x1, found.x1)};
        } else if (!ranges_.push(found)) {
          return;  // lost: the rows keep their mean
        }
      }
    }
    // Overlapping and abutting ranges become one.
    CellRange* row = ranges_.data() + start;
    const uint32_t count = ranges_.size() - start;
    if (count == 0) continue;
    std::sort(row, row + count, [](const CellRange& a, const CellRange& b) { return a.x0 < b.x0; });
    uint32_t kept = 0;
    for (uint32_t k = 1; k < count; ++k) {
      if (row[k].x0 <= row[kept].x1 + 1) row[kept].x1 = std::max(row[kept].x1, row[k].x1);
      else row[++kept] = row[k];
    }
    ranges_.resize(start + kept + 1);
    row_range_[r + 1] = ranges_.size();
  }
}

// Replaces the coverage of the row's marked cells by the area of the inside.
// Each range is cut into strips at every end and every crossing of the edges
// that reach it, so in each strip those edges keep their order: sorted by x,
// with the fill rule applied to the winding between them, the edges where the
// inside begins or ends add their exact area (as in the band's cells) with +1
// or -1. Edges wholly left of a range count only by their winding, which
// changes in the row only where such an edge ends without its run going on.
template <FillRule kRule>
void Rasterizer::resolve_row(int32_t band_y0, int32_t r) {
  const Touch* touches = sorted_.data() + row_touch_[r];
  const uint32_t touch_count = row_touch_[r + 1] - row_touch_[r];
  const int32_t top = (band_y0 + r) * kOne;
  const int32_t bottom = top + kOne;
  int32_t left_winding = 0;  // of the edges left of the range, at the row's top
  near_.clear();             // touches reaching the current range; reserved by render()
  left_ys_.clear();
  uint32_t next_touch = 0;
  auto add_left_change = [&](int32_t y, int32_t dir) {
    if (change_[y - top] == 0) left_ys_.push(y);  // reserved by render()
    change_[y - top] += dir;
  };
  merged_.clear();
  uint32_t next_span = 0;
  auto spans_between = [&](int32_t a, int32_t b) {
    while (next_span < spans_.size() && spans_[next_span].x + spans_[next_span].length <= a) ++next_span;
    for (uint32_t j = next_span; j < spans_.size() && spans_[j].x < b; ++j) {
      const CoverageSpan& span = spans_[j];
      append_span(merged_, std::max(span.x, a), std::min(span.x + span.length, b), span.coverage);
    }
  };
  int32_t done = 0;  // cells left of it are in merged_

  for (uint32_t k = row_range_[r]; k < row_range_[r + 1]; ++k) {
    const int32_t c0 = ranges_[k].x0;
    const int32_t c1 = std::min(ranges_[k].x1, row_cells_ - 1);
    if (c1 < c0) continue;
    // Bring in the touches reaching the range, and move those now wholly
    // left of it to the left winding.
    for (; next_touch < touch_count && touches[next_touch].x0 <= c1; ++next_touch) {
      if (edges_[touches[next_touch].edge].dir != 0) near_.push({next_touch});
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < near_.size(); ++i) {
      const Touch& t = touches[near_[i].edge];
      if (t.x1 >= c0) {
        near_[kept++] = near_[i];
        continue;
      }
      const Edge& e = edges_[t.edge];
      if (e.y0 > top) add_left_change(e.y0, e.dir);
      else left_winding += e.dir;
      if (e.y1 < bottom) add_left_change(e.y1, -e.dir);
    }
    near_.resize(kept);
    if (near_.size() > kMaxExactEdges) continue;

    cuts_.clear();  // reserved by render()
    cuts_.push(top);
    cuts_.push(bottom);
    uint32_t kept_ys = 0;
    for (int32_t y : left_ys_) {
      if (change_[y - top] == 0) continue;
      left_ys_[kept_ys++] = y;
      cuts_.push(y);
    }
    left_ys_.resize(kept_ys);
    const uint32_t count = near_.size();
    for (uint32_t i = 0; i < count; ++i) {
      const Touch& ti = touches[near_[i].edge];
      const Edge& p = edges_[ti.edge];
      if (p.y0 > top) cuts_.push(p.y0);
      if (p.y1 < bottom) cuts_.push(p.y1);
      // near_ keeps the touches' order by first cell: those after one that
      // starts right of ti's cells cannot cross it inside this row.
      for (uint32_t j = i + 1; j < count && touches[near_[j].edge].x0 <= ti.x1; ++j) {
        const Edge& q = edges_[touches[near_[j].edge].edge];
        double crossing;
        if (!crossing_y(p, q, crossing)) continue;
        const int32_t y = static_cast<int32_t>(std::lround(crossing));
        if (y > top && y < bottom) cuts_.push(y);  // lost: that strip is less exact
      }
    }
    std::sort(cuts_.begin(), cuts_.end());

    const int32_t n = c1 - c0 + 1;
    exact_.assign(n + 1, 0);  // reserved by render()
    auto add = [&](int32_t cx, int32_t value) {
      if (cx > c1) return;
      exact_[std::max(cx, c0) - c0] += value;
    };
    int32_t winding_above = left_winding;
    for (uint32_t c = 0; c + 1 < cuts_.size(); ++c) {
      const int32_t ya = cuts_[c];
      const int32_t yb = cuts_[c + 1];
      if (c == 0 || ya != cuts_[c - 1]) winding_above += change_[ya - top];
      if (ya == yb) continue;
      int32_t winding = winding_above;
      strip_.clear();  // reserved by render()
      for (uint32_t i = 0; i < count; ++i) {
        const Edge& e = edges_[touches[near_[i].edge].edge];
        if (e.y0 > ya || e.y1 < yb) continue;
        const int32_t xa = ya == e.y0 ? e.x0 : x_at(e, ya);
        const int32_t xb = yb == e.y1 ? e.x1 : x_at(e, yb);
        strip_.push({xa, xb, e.dir});
      }
      StripEdge* se = strip_.data();
      const uint32_t m = strip_.size();
      std::sort(se, se + m, [](const StripEdge& a, const StripEdge& b) {  // by the x of the strip's centre line
        return a.xa + a.xb < b.xa + b.xb;
      });
      bool in = inside<kRule>(winding);
      if (in) add(c0, (yb - ya) * 2 * kOne);
      const int32_t fa = ya - top, fb = yb - top;
      auto piece = [&](int32_t cx, int32_t fxa, int32_t fxb, int32_t dy) {
        if (dy == 0) return;
        const int32_t area = dy * (fxa + fxb);
        add(cx, dy * 2 * kOne - area);
        if (area != 0) add(cx + 1, area);
      };
      for (uint32_t i = 0; i < m; ++i) {
        winding += se[i].dir;
        const bool now = inside<kRule>(winding);
        if (now == in) continue;
        in = now;
        if (now) walk_cells(se[i].xa, fa, se[i].xb, fb, piece);
        else walk_cells(se[i].xb, fb, se[i].xa, fa, piece);
      }
    }

    spans_between(done, c0);
    int32_t acc = 0;
    for (int32_t x = 0; x < n; ++x) {
      acc += exact_[x];
      append_span(merged_, c0 + x, c0 + x + 1, coverage_of(std::max(acc, 0)));
    }
    done = c1 + 1;
  }
  spans_between(done, row_cells_);
  spans_.swap(merged_);
  for (int32_t y : left_ys_) change_[y - top] = 0;
}

bool Rasterizer::render(FillRule rule, Coverage coverage, CoverageSink& sink) {
  close();
  const bool antialias = coverage != Coverage::kPixelCentres;
  resolve_crossings_ = coverage == Coverage::kExactArea;
  if (!ok_) return false;
  if (edges_.empty() || clip_.empty()) return true;
  const int32_t height = clip_.y1 - clip_.y0;
  // Between renders every cell and bit is zero and every row's word range
  // empty (the sweep clears what it reads), so the band buffers are only
  // remade when the clip box changes size.
  const int32_t width = clip_.x1 - clip_.x0;
  const int32_t band_rows = std::min(kBandRows, height);
  if (width != row_cells_ || band_rows != band_rows_) {
    const uint32_t words = (width + 31) >> 5;
    row_cells_ = band_rows_ = 0;
    if (!cells_.assign(band_rows * width, 0) || !bits_.assign(band_rows * words, 0) ||
        !word_min_.assign(band_rows, words) || !word_max_.assign(band_rows, -1)) {
      return false;
    }
    row_cells_ = width;
    row_words_ = words;
    band_rows_ = band_rows;
  }

  // Counting sort of the edges by the band of their top row.
  const int32_t bands = (height + band_rows_ - 1) / band_rows_;
  const uint32_t count = edges_.size();
  if (!starts_.assign(bands + 1, 0) || !next_.resize(bands) || !order_.resize(count) ||
      !active_.reserve(count) || !spans_.reserve(row_cells_ + 1) || !merged_.reserve(row_cells_ + 1) ||
      !exact_.reserve(row_cells_ + 1) || !near_.reserve(count) || !left_ys_.reserve(2 * count) || !strip_.reserve(count) ||
      !cuts_.reserve(2 * count + 2)) {
    return false;
  }
  if (resolve_crossings_) {  // each run's top and bottom, under its first edge's index
    if (!chain_top_.assign(count, INT32_MAX) || !chain_bottom_.assign(count, INT32_MIN)) return false;
    for (const Edge& e : edges_) {
      chain_top_[e.chain] = std::min(chain_top_[e.chain], e.y0);
      chain_bottom_[e.chain] = std::max(chain_bottom_[e.chain], e.y1);
    }
  }
  auto band_of = [&](const Edge& e) { return std::min(bands - 1, (e.y0 >> kShift) / band_rows_); };
  for (const Edge& e : edges_) ++starts_[band_of(e) + 1];
  for (int32_t b = 0; b < bands; ++b) starts_[b + 1] += starts_[b];
  for (int32_t b = 0; b < bands; ++b) next_[b] = starts_[b];
  for (uint32_t i = 0; i < count; ++i) order_[next_[band_of(edges_[i])]++] = i;

  active_.clear();
  for (int32_t b = 0; b < bands; ++b) {
    for (uint32_t k = starts_[b]; k < starts_[b + 1]; ++k) active_.push(order_[k]);
    if (active_.empty()) continue;
    const int32_t band_y0 = b * band_rows_;
    const int32_t rows = std::min(band_rows_, height - band_y0);
    touches_.clear();
    render_band(band_y0, rows, antialias);
    if (resolve_crossings_ && sorted_.reserve(touches_.size())) {
      find_crossings(band_y0, rows);
    } else {
      for (int32_t r = 0; r <= rows; ++r) row_range_[r] = 0;
    }
    if (rule == FillRule::kNonZero) sweep<FillRule::kNonZero>(band_y0, rows, sink);
    else sweep<FillRule::kEvenOdd>(band_y0, rows, sink);
    const int32_t bottom = (band_y0 + rows) * kOne;
    uint32_t kept = 0;
    for (uint32_t index : active_) {
      if (edges_[index].y1 > bottom) active_[kept++] = index;
    }
    active_.resize(kept);
  }
  return true;
}

}  // namespace vge
