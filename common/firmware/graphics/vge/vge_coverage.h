// Private to the vector graphics engine.
// The meeting point of geometry and pixels: the rasteriser turns outlines into
// rows of coverage spans, and the compositor blends paint through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vge {

// Coordinates the rasteriser works in ("surface pixel space"): x grows to the
// right, y grows downwards, and pixel (x, row) is the unit square
// [x, x + 1) x [row, row + 1) of the drawing surface, row 0 being the top row
// in memory. The engine's path-user-to-surface matrix includes the flip from
// OpenVG's y-up coordinates (y_surface = surface height - y_openvg).

// A run of `length` pixels of one row, starting at column `x`, all with the
// same coverage (1 to 255; 255 is full). Spans of a row are sorted by x and do
// not overlap; pixels between spans have coverage 0.
struct CoverageSpan {
  int32_t x;
  int32_t length;
  uint32_t coverage;
};

// Receives coverage one row at a time, rows in increasing order; a row with no
// coverage is not sent.
class CoverageSink {
 public:
  virtual void row(int32_t y, const CoverageSpan* spans, size_t count) = 0;

 protected:
  ~CoverageSink() = default;
};

}  // namespace vge
