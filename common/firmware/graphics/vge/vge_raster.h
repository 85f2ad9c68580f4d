// Private to the vector graphics engine.
// The scanline rasteriser: closed polygons in surface pixel space in, rows of
// coverage spans out (vge_coverage.h).
//
// Anti-aliased coverage is exact area: every edge adds, in each pixel cell it
// crosses, its signed covered area and height, and one prefix sum per row turns
// the cells into the covered fraction of each pixel under the fill rule. Cells
// live in a dense buffer of a band of rows with one bit per cell marking those
// written, so the work follows the edges and the spans between written cells
// are solid runs.
//
// The prefix sum gives a pixel its mean winding, which is its covered fraction
// only where the winding inside it takes two neighbouring values. At
// Coverage::kExactArea each row also notes the span of cells every edge
// touches; where the spans of two edges of different runs (y-monotone pieces of
// an outline) overlap, and the runs neither continue or turn into one another
// nor both cross the whole row opposite ways without crossing each other, the
// overlapping cells are worked out again exactly: cut into strips at every
// edge end and crossing, the fill rule applied between the sorted edges of
// each strip (OpenVG 1.1, section 2.4: the rule is applied before filtering).
//
// Edges are clipped to the clip box in floating point first (a huge coordinate
// is never walked) and then walked in 24.8 fixed point with integer steps.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_array.h"
#include "common/firmware/graphics/vge/vge_coverage.h"
#include "common/firmware/graphics/vge/vge_geometry.h"

namespace vge {

enum class FillRule { kEvenOdd, kNonZero };

// Integer pixel rectangle [x0, x1) x [y0, y1) of the surface; coverage is
// produced only inside it. Sides longer than kMaxClipSide are cut to it (the
// fixed-point walk's products stay within 32 bits).
constexpr int32_t kMaxClipSide = 8192;
struct ClipBox {
  int32_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// How a pixel's coverage is worked out. kPixelCentres: covered fully when its
// centre is inside (no antialiasing). kMeanWinding: the covered fraction where
// the winding inside the pixel takes two neighbouring values, the mean winding
// where edges cross or stack in it (cheaper). kExactArea: the area of the
// inside in every pixel.
enum class Coverage { kPixelCentres, kMeanWinding, kExactArea };

class Rasterizer {
 public:
  // Forgets all edges; coverage will be produced inside `clip`.
  void reset(ClipBox clip);

  // Subpaths: each is closed implicitly by the next move_to and by render().
  void move_to(Point p);
  void line_to(Point p);
  void close();
  // One edge (no implicit closing); winding is +1 downwards.
  void add_line(Point a, Point b);

  bool has_edges() const { return !edges_.empty(); }
  const ClipBox& clip() const { return clip_; }
  // False once an edge could not be stored for want of memory (until reset).
  bool ok() const { return ok_; }
  // Gives back the working memory (the edges are forgotten).
  void release();

  // Sends the coverage of everything added since reset() to `sink`, row by row.
  // Anti-aliased: area coverage as `coverage` says. Otherwise a pixel is covered fully when
  // its centre lies inside (a centre exactly on a left edge is inside, on a
  // right edge outside) and not at all otherwise. Edges are kept, so the same
  // outline can be rendered again. False, with nothing sent, when memory for
  // the band buffers cannot be had or an edge was lost.
  bool render(FillRule rule, Coverage coverage, CoverageSink& sink);

 private:
  struct Edge {  // 24.8 fixed point relative to the clip box, y0 < y1
    int32_t x0, y0, x1, y1;
    int32_t dir;  // +1 when the original edge ran downwards
    uint32_t chain;  // edges of one y-monotone run of a subpath share it
  };
  struct Touch {  // an edge's cells in one row of the band
    int32_t row, x0, x1;
    uint32_t edge, chain;
  };
  struct NearEdge {  // a touch of a resolved row that reaches its current range
    uint32_t edge;   // index of the touch in the row
  };
  struct CellRange {
    int32_t x0, x1;  // inclusive
  };
  struct StripEdge {  // an edge across one strip of a resolved row
    int32_t xa, xb, dir;
  };

  void add_clipped(double x0, double y0, double x1, double y1);
  void add_fixed(double x0, double y0, double x1, double y1);
  void render_band(int32_t band_y0, int32_t rows, bool antialias);
  void render_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void render_scanline(int32_t row, int32_t x0, int32_t fy0, int32_t x1, int32_t fy1);
  void sample_edge(const Edge& e, int32_t band_y0, int32_t rows);
  void add_cell(int32_t row, int32_t x, int32_t value);
  void touch(int32_t row, int32_t x0, int32_t x1);
  bool simple_pair(const Touch& a, const Touch& b, int32_t band_y0) const;
  void find_crossings(int32_t band_y0, int32_t rows);
  template <FillRule kRule>
  void resolve_row(int32_t band_y0, int32_t r);
  template <FillRule kRule>
  void sweep(int32_t band_y0, int32_t rows, CoverageSink& sink);

  ClipBox clip_{0, 0, 0, 0};
  bool ok_ = true;
  Array<Edge> edges_;
  bool open_ = false;
  Point start_{0, 0};
  Point last_{0, 0};
  uint32_t subpath_first_ = 0;  // its first edge

  // Band state: cells and written-cell bits of `kBandRows` rows.
  int32_t band_rows_ = 0;
  int32_t row_cells_ = 0;  // cells per row: clip width
  int32_t row_words_ = 0;  // bit words per row
  Array<uint32_t> cells_;
  Array<uint32_t> bits_;
  Array<int32_t> word_min_;  // per row: first and last bit word written
  Array<int32_t> word_max_;
  Array<uint32_t> starts_;   // per band: first of its edges in order_
  Array<uint32_t> next_;
  Array<uint32_t> order_;    // edges sorted by first band
  Array<uint32_t> active_;
  Array<CoverageSpan> spans_;

  // Crossing state of the band: the touches, sorted by row then x0 after the
  // walk; per row the cell range worked out exactly (empty when x0 > x1).
  bool resolve_crossings_ = false;  // crossing cells are worked out this render
  uint32_t walking_ = 0;  // the edge being walked
  uint32_t walking_chain_ = 0;
  Array<int32_t> chain_top_;     // per run (indexed by its first edge): its top and bottom
  Array<int32_t> chain_bottom_;
  Array<Touch> touches_;
  Array<Touch> sorted_;
  uint32_t row_touch_[33];
  Array<CellRange> ranges_;  // per row, sorted, apart
  uint32_t row_range_[33];
  Array<NearEdge> near_;
  Array<int32_t> left_ys_;    // heights in the row where change_ is not zero
  int32_t change_[257] = {};  // per height in a row: change of the left winding
  Array<int32_t> exact_;  // per cell of a resolved range: its area
  Array<int32_t> cuts_;
  Array<StripEdge> strip_;
  Array<CoverageSpan> merged_;
};

}  // namespace vge
