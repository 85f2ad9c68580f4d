// Private to the vector graphics engine.
// Stroking (OpenVG 1.1, sections 8.7.2 to 8.7.4): the path is flattened,
// dashed and widened in its user space, with end caps and line joins, and
// the outline of the stroke is put through the path-user-to-surface
// transform into the rasteriser, to be filled with the non-zero rule.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_array.h"
#include "common/firmware/graphics/vge/vge_geometry.h"
#include "common/firmware/graphics/vge/vge_path.h"
#include "common/firmware/graphics/vge/vge_raster.h"

namespace vge {

enum class Cap : uint8_t { kButt, kRound, kSquare };
enum class Join : uint8_t { kMiter, kRound, kBevel };

struct StrokeStyle {
  float width;         // <= 0: nothing is stroked
  Cap cap;
  Join join;
  float miter_limit;   // values below 1 count as 1
  const float* dashes; // on, off, on, off... (an odd last value is ignored); null: solid
  int32_t dash_count;
  float dash_phase;
  bool dash_phase_reset;
};

// Working memory of the stroker, kept between strokes.
class Stroker {
 public:
  // Adds the stroke's outline to the rasteriser (reset to its clip box).
  // `tolerance` is in surface pixels. False when memory ran out.
  bool stroke(const Path& path, const Affine& user_to_surface, float tolerance, const StrokeStyle& style,
              Rasterizer& r);
  void release();

 private:
  struct Vertex {
    Point p;
    bool smooth;  // inside a curve: the pen turns round it whatever the join style
  };

  void flatten(const Path& path, float tolerance);
  void align_ends(uint32_t first, Point from, Point t0, Point t1);
  void end_subpath(bool closed);
  void stroke_subpath(uint32_t first, uint32_t count, bool closed);
  void dash_subpath(uint32_t count, bool closed);
  void widen(const Vertex* v, uint32_t count, bool closed);
  void dot(Point p, Point tangent);
  void side(const Vertex* v, uint32_t count, bool closed, bool right);
  void join(Point at, Point n0, Point n1, bool round_only, float len0, float len1);
  void arc(Point centre, Point from, float sweep);
  void cap(Point at, Point dir, Point normal);
  void emit(Point p);
  void close_loop();

  struct Subpath {
    uint32_t first, count;
    bool closed;
  };

  Array<Vertex> vertices_;
  Array<Subpath> subpaths_;
  Array<Vertex> line_;   // the subpath being stroked, without zero-length segments
  Array<Vertex> piece_;  // a dash being built
  uint32_t subpath_start_ = 0;
  bool ok_ = true;

  // Set for one stroke.
  const StrokeStyle* style_ = nullptr;
  Affine m_;
  Rasterizer* r_ = nullptr;
  float half_ = 0;           // half the line width
  float tolerance_ = 0;      // in user space
  double arc_step_ = 0;      // radians between the points of round joins and caps
  float cos_arc_step_ = 1;
  float dash_total_ = 0;
  int32_t dash_index_ = 0;   // where the dash pattern stands
  float dash_left_ = 0;      // of the current dash or gap
  bool loop_open_ = false;
};

}  // namespace vge
