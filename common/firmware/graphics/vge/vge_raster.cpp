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

// v >= 0 (clipped).
int32_t to_fixed(double v) { return static_cast<int32_t>(v * kOne + 0.5); }

}  // namespace

void Rasterizer::reset(ClipBox clip) {
  clip.x1 = std::min(clip.x1, clip.x0 + kMaxClipSide);
  clip.y1 = std::min(clip.y1, clip.y0 + kMaxClipSide);
  if (clip.empty()) clip = {0, 0, 0, 0};
  clip_ = clip;
  edges_.clear();
  open_ = false;
  ok_ = true;
}

void Rasterizer::release() {
  edges_.release();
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
}

void Rasterizer::line_to(Point p) {
  if (!open_) move_to(last_);
  add_line(last_, p);
  last_ = p;
}

void Rasterizer::close() {
  if (open_) add_line(last_, start_);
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
  if (y0 == y1 || (y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h)) return;
  if (x0 >= w && x1 >= w) return;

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
  Edge e{to_fixed(x0), to_fixed(y0), to_fixed(x1), to_fixed(y1), 1};
  if (e.y0 == e.y1) return;
  if (e.y0 > e.y1) {
    std::swap(e.x0, e.x1);
    std::swap(e.y0, e.y1);
    e.dir = -1;
  }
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
  auto piece = [&](int32_t cx, int32_t fxa, int32_t fxb, int32_t dy) {
    if (dy == 0) return;
    const int32_t area = dy * (fxa + fxb);
    add_cell(row, cx, dy * 2 * kOne - area);
    if (area != 0) add_cell(row, cx + 1, area);
  };
  int32_t ex0 = x0 >> kShift;
  const int32_t ex1 = x1 >> kShift;
  const int32_t fx0 = x0 & (kOne - 1);
  const int32_t fx1 = x1 & (kOne - 1);
  touch(row, std::min(ex0, ex1), std::max(ex0, ex1) + 1);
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
    if (!antialias) {
      sample_edge(e, band_y0, rows);
      continue;
    }
    const int32_t ya = std::max(e.y0, top);
    const int32_t yb = std::min(e.y1, bottom);
    if (ya >= yb) continue;
    const int32_t xa = ya == e.y0 ? e.x0 : x_at(e, ya);
    const int32_t xb = yb == e.y1 ? e.x1 : x_at(e, yb);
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
    auto emit = [&](int32_t x0, int32_t x1, uint32_t coverage) {
      if (coverage == 0 || x1 <= x0) return;
      if (!spans_.empty()) {
        CoverageSpan& last = spans_.back();
        if (last.x + last.length == x0 && last.coverage == coverage) {
          last.length += x1 - x0;
          return;
        }
      }
      spans_.push({x0, x1 - x0, coverage});  // capacity reserved by render()
    };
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
    if (spans_.empty()) continue;
    for (CoverageSpan& span : spans_) span.x += clip_.x0;
    sink.row(clip_.y0 + band_y0 + r, spans_.data(), spans_.size());
  }
}

bool Rasterizer::render(FillRule rule, bool antialias, CoverageSink& sink) {
  close();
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
      !active_.reserve(count) || !spans_.reserve(row_cells_ + 1)) {
    return false;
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
    render_band(band_y0, rows, antialias);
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
