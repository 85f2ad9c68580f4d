// Test helper: a coverage sink that paints the rasteriser's spans into a grid
// of bytes and checks the spans' promises (rows in increasing order, spans
// sorted, disjoint, inside the clip box, coverage 1 to 255).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/firmware/include/kd_usermode.h"
#include "harness/child.h"

#include "common/firmware/graphics/vge/vge_coverage.h"
#include "common/firmware/graphics/vge/vge_raster.h"

namespace vgtest {

// The engine allocates through the OpenKODE layer, whose default heap is the
// platform's small arena: geometry tests run in a child with the host's heap
// registered, as an application registers its own through GraphicsInit.
inline void with_host_heap(const std::function<void()>& body) {
  harness::expect_returned(harness::run_in_child([&] {
    ndk::kdRegisterMallocNdk([](size_t n) { return std::malloc(n); });
    ndk::kdRegisterReallocNdk([](void* p, size_t n) { return std::realloc(p, n); });
    ndk::kdRegisterFreeNdk([](void* p) { std::free(p); });
    body();
  }));
}

class CoverageImage : public vge::CoverageSink {
 public:
  CoverageImage(int width, int height) : width_(width), height_(height), pixels_(width * height, 0) {}

  void row(int32_t y, const vge::CoverageSpan* spans, size_t count) override {
    EXPECT_GT(y, last_row_) << "rows out of order";
    EXPECT_GE(y, 0);
    EXPECT_LT(y, height_);
    last_row_ = y;
    EXPECT_GT(count, 0u);
    int32_t end = INT32_MIN;
    for (size_t i = 0; i < count; ++i) {
      const vge::CoverageSpan& s = spans[i];
      EXPECT_GE(s.x, end) << "row " << y << ": spans overlap or are unsorted";
      EXPECT_GT(s.length, 0);
      EXPECT_GE(s.coverage, 1u);
      EXPECT_LE(s.coverage, 255u);
      EXPECT_GE(s.x, 0);
      EXPECT_LE(s.x + s.length, width_);
      end = s.x + s.length;
      for (int32_t x = s.x; x < s.x + s.length && x >= 0 && x < width_; ++x) {
        pixels_[y * width_ + x] = static_cast<uint8_t>(s.coverage);
      }
    }
    ++rows_;
  }

  int at(int x, int y) const { return pixels_[y * width_ + x]; }
  int rows() const { return rows_; }
  double total() const {
    double sum = 0;
    for (uint8_t p : pixels_) sum += p / 255.0;
    return sum;
  }
  void reset_order() { last_row_ = -1; }
  std::string dump() const {
    std::string out;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        char buf[8];
        snprintf(buf, sizeof buf, "%4d", at(x, y));
        out += buf;
      }
      out += '\n';
    }
    return out;
  }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  int32_t last_row_ = -1;
  int rows_ = 0;
};

// Area of the intersection of a polygon with the unit pixel square at (px, py),
// by clipping the polygon to the square and taking its signed area.
inline double pixel_area(const std::vector<vge::Point>& poly, int px, int py) {
  std::vector<std::pair<double, double>> pts;
  for (const vge::Point& p : poly) pts.push_back({p.x, p.y});
  auto clip = [&](auto inside, auto cross) {
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto a = pts[i], b = pts[(i + 1) % pts.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    pts = out;
  };
  auto at_x = [](double x) {
    return [x](auto a, auto b) { return std::pair{x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)}; };
  };
  auto at_y = [](double y) {
    return [y](auto a, auto b) { return std::pair{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y}; };
  };
  clip([&](auto p) { return p.first >= px; }, at_x(px));
  clip([&](auto p) { return p.first <= px + 1; }, at_x(px + 1));
  clip([&](auto p) { return p.second >= py; }, at_y(py));
  clip([&](auto p) { return p.second <= py + 1; }, at_y(py + 1));
  double area = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    auto a = pts[i], b = pts[(i + 1) % pts.size()];
    area += a.first * b.second - b.first * a.second;
  }
  return std::fabs(area) / 2;
}

inline CoverageImage render_polygon(int width, int height, const std::vector<vge::Point>& points,
                                    vge::FillRule rule = vge::FillRule::kNonZero,
                                    vge::Coverage coverage = vge::Coverage::kExactArea) {
  vge::Rasterizer r;
  r.reset({0, 0, width, height});
  r.move_to(points[0]);
  for (size_t i = 1; i < points.size(); ++i) r.line_to(points[i]);
  CoverageImage image(width, height);
  r.render(rule, coverage, image);
  return image;
}

}  // namespace vgtest
