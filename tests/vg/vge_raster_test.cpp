// The scanline rasteriser: exact-area coverage, fill rules, clipping and the
// pixel-centre rule of non-antialiased rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "common/firmware/graphics/vge/vge_raster.h"
#include "vg/coverage_image.h"

namespace {

using vge::Coverage;
using vge::FillRule;
using vge::Point;
using vgtest::CoverageImage;
using vgtest::pixel_area;
using vgtest::render_polygon;

std::vector<Point> rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(Raster, FractionalEdgesCoverTheirExactArea) {
  vgtest::with_host_heap([] {
    struct Case {
      std::vector<Point> shape;
      int x, y;
      int coverage;
    } cases[] = {
        {rect(0.5f, 0, 3, 3), 0, 1, 128},            // half of a pixel, vertical edge
        {rect(0, 0.5f, 3, 3), 1, 0, 128},            // half, horizontal edge
        {rect(0.25f, 0.25f, 3, 3), 0, 0, 143},       // 0.75 * 0.75
        {rect(1.25f, 1.5f, 1.75f, 2), 1, 1, 64},     // a quarter inside one pixel
        {{{0, 0}, {4, 0}, {0, 4}}, 1, 2, 128},       // a diagonal through the pixel's corners
        {{{0, 0}, {4, 0}, {0, 4}}, 1, 1, 255},
        {{{0, 0}, {4, 0}, {0, 4}}, 2, 2, 0},
    };
    for (const Case& c : cases) {
      CoverageImage image = render_polygon(4, 4, c.shape);
      EXPECT_EQ(image.at(c.x, c.y), c.coverage) << "pixel " << c.x << "," << c.y << "\n" << image.dump();
    }
  });
}

TEST(Raster, RectangleOnPixelEdgesIsExactWithNoBleeding) {
  vgtest::with_host_heap([] {
    CoverageImage image = render_polygon(10, 10, rect(2, 3, 7, 8));
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 7 && y >= 3 && y < 8;
        ASSERT_EQ(image.at(x, y), inside ? 255 : 0) << x << "," << y << "\n" << image.dump();
      }
    }
    EXPECT_EQ(image.rows(), 5);
  });
}

// Seeded random triangles (coordinates on the rasteriser's 1/256 grid, crossing
// the 32-row bands and the surface edges) against the exact area of each pixel.
TEST(Raster, RandomTrianglesMatchTheExactPixelAreas) {
  vgtest::with_host_heap([] {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(-20 * 256, 90 * 256);
    const int size = 70;
    int exact = 0;
    for (int round = 0; round < 60; ++round) {
      std::vector<Point> tri(3);
      for (Point& p : tri) p = {coord(rng) / 256.0f, coord(rng) / 256.0f};
      const FillRule rule = round % 2 ? FillRule::kEvenOdd : FillRule::kNonZero;
      CoverageImage image = render_polygon(size, size, tri, rule);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const int expected = static_cast<int>(std::lround(pixel_area(tri, x, y) * 255));
          ASSERT_NEAR(image.at(x, y), expected, 3) << "round " << round << " pixel " << x << "," << y;
          exact += image.at(x, y) == expected;
        }
      }
    }
    // The 1/256 grid of the cell walk moves a few pixels by a unit or two.
    EXPECT_GT(exact, 0.98 * 60 * size * size);
  });
}

// The area of the inside of each pixel under the fill rule, from 256 sample
// lines a pixel row: on each line the rule picks the inside intervals between
// the crossings, whose lengths add exactly within each pixel.
std::vector<double> inside_areas(const std::vector<Point>& poly, int width, int height, FillRule rule) {
  std::vector<double> area(width * height, 0.0);
  constexpr int kLines = 256;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < kLines; ++k) {
      const double sy = y + (k + 0.5) / kLines;
      std::vector<std::pair<double, int>> crossings;
      for (size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        if ((a.y <= sy) == (b.y <= sy)) continue;
        crossings.push_back({a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
      }
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].second;
        if (rule == FillRule::kNonZero ? winding == 0 : winding % 2 == 0) continue;
        const double x0 = std::max(crossings[i].first, 0.0), x1 = std::min(crossings[i + 1].first, double(width));
        for (int x = std::max(0, int(std::floor(x0))); x < width && x < x1; ++x) {
          area[y * width + x] += (std::min(x1, x + 1.0) - std::max(x0, double(x))) / kLines;
        }
      }
    }
  }
  return area;
}

// Seeded random self-crossing polygons: where edges cross inside a pixel the
// winding there takes three or more values, and the pixel gets the area of
// the inside under each fill rule, not its mean winding (which the faster
// quality keeps, so that is seen to differ).
TEST(Raster, SelfCrossingPolygonsCoverTheAreaOfTheirInside) {
  vgtest::with_host_heap([] {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(2 * 256, 30 * 256);
    const int size = 32;
    int worst_mean_winding = 0;
    for (int round = 0; round < 60; ++round) {
      std::vector<Point> poly(7 + round % 5);
      for (Point& p : poly) p = {coord(rng) / 256.0f, coord(rng) / 256.0f};
      for (FillRule rule : {FillRule::kNonZero, FillRule::kEvenOdd}) {
        const std::vector<double> want = inside_areas(poly, size, size, rule);
        const CoverageImage exact = render_polygon(size, size, poly, rule);
        const CoverageImage mean = render_polygon(size, size, poly, rule, Coverage::kMeanWinding);
        for (int y = 0; y < size; ++y) {
          for (int x = 0; x < size; ++x) {
            const int expected = static_cast<int>(std::lround(want[y * size + x] * 255));
            ASSERT_NEAR(exact.at(x, y), expected, 4) << "round " << round << " pixel " << x << "," << y;
            worst_mean_winding = std::max(worst_mean_winding, std::abs(mean.at(x, y) - expected));
          }
        }
      }
    }
    EXPECT_GT(worst_mean_winding, 40);
  });
}

TEST(Raster, ThinSliverCoverageSumsToItsArea) {
  vgtest::with_host_heap([] {
    // A 0.05-pixel-wide needle at a shallow angle across 60 pixels.
    const std::vector<Point> sliver = {{2, 10}, {62, 13}, {62, 13.05f}, {2, 10.05f}};
    CoverageImage image = render_polygon(64, 20, sliver);
    EXPECT_NEAR(image.total(), 60 * 0.05, 0.05);
  });
}

TEST(Raster, FillRulesOnSelfIntersectingAndOverlappingShapes) {
  vgtest::with_host_heap([] {
    // A pentagram: its centre has winding 2.
    std::vector<Point> star;
    for (int i = 0; i < 5; ++i) {
      const double a = -M_PI / 2 + i * 4 * M_PI / 5;
      star.push_back({static_cast<float>(20 + 18 * std::cos(a)), static_cast<float>(20 + 18 * std::sin(a))});
    }
    // Two overlapping rectangles in one outline, wound the same way or opposite.
    auto two_rects = [](bool opposite) {
      vge::Rasterizer r;
      r.reset({0, 0, 40, 40});
      auto add = [&](std::vector<Point> pts, bool reverse) {
        if (reverse) std::reverse(pts.begin(), pts.end());
        r.move_to(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) r.line_to(pts[i]);
      };
      add(rect(5, 5, 25, 25), false);
      add(rect(15, 15, 35, 35), opposite);
      return r;
    };
    struct Case {
      const char* name;
      FillRule rule;
      int shape;  // 0 star, 1 same winding, 2 opposite winding
      int centre;  // coverage where the parts overlap
      int single;  // coverage where only one part covers
    } cases[] = {
        {"star non-zero", FillRule::kNonZero, 0, 255, 255}, {"star even-odd", FillRule::kEvenOdd, 0, 0, 255},
        {"same non-zero", FillRule::kNonZero, 1, 255, 255}, {"same even-odd", FillRule::kEvenOdd, 1, 0, 255},
        {"opposite non-zero", FillRule::kNonZero, 2, 0, 255}, {"opposite even-odd", FillRule::kEvenOdd, 2, 0, 255},
    };
    for (const Case& c : cases) {
      CoverageImage image(40, 40);
      if (c.shape == 0) {
        image = render_polygon(40, 40, star, c.rule);
        EXPECT_EQ(image.at(20, 20), c.centre) << c.name;
        EXPECT_EQ(image.at(20, 10), c.single) << c.name;  // inside the top point
      } else {
        vge::Rasterizer r = two_rects(c.shape == 2);
        r.render(c.rule, vge::Coverage::kExactArea, image);
        EXPECT_EQ(image.at(20, 20), c.centre) << c.name;
        EXPECT_EQ(image.at(10, 10), c.single) << c.name;
        EXPECT_EQ(image.at(30, 30), c.single) << c.name;
      }
    }
  });
}

TEST(Raster, FarAwayAndHugeCoordinatesDrawNothingOrClipWithoutHanging) {
  vgtest::with_host_heap([] {
    const auto start = std::chrono::steady_clock::now();
    // Far outside on every side, and not finite.
    for (const auto& shape : std::vector<std::vector<Point>>{
             rect(1e30f, 1e30f, 2e30f, 2e30f), rect(-1e9f, 10, -1e8f, 20), rect(10, -3e9f, 20, -2e9f),
             rect(5e6f, 0, 6e6f, 10), {{NAN, 0}, {10, 10}, {0, 10}}, {{INFINITY, 0}, {10, 10}, {0, 10}}}) {
      CoverageImage image = render_polygon(16, 16, shape);
      EXPECT_EQ(image.rows(), 0);
    }
    // Covering the whole surface from huge coordinates: everything full.
    CoverageImage all = render_polygon(16, 16, {{-1e20f, -1e20f}, {1e20f, -1e20f}, {0, 1e20f}});
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) ASSERT_EQ(all.at(x, y), 255) << x << "," << y;
    }
    // One vertex far to the left: the visible part is the exact clipped shape.
    CoverageImage left = render_polygon(16, 16, {{-1e9f, 8}, {12, 0}, {12, 16}});
    EXPECT_EQ(left.at(0, 8), 255);
    EXPECT_EQ(left.at(11, 0), 255);
    EXPECT_EQ(left.at(12, 8), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  });
}

TEST(Raster, ClipBoxLimitsCoverageToItself) {
  vgtest::with_host_heap([] {
    const std::vector<Point> tri = {{-3, 2}, {30, 9.5f}, {4, 28}};
    CoverageImage full = render_polygon(32, 32, tri);
    vge::Rasterizer r;
    r.reset({7, 5, 20, 23});
    r.move_to(tri[0]);
    r.line_to(tri[1]);
    r.line_to(tri[2]);
    CoverageImage clipped(32, 32);
    r.render(FillRule::kNonZero, vge::Coverage::kExactArea, clipped);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const bool inside = x >= 7 && x < 20 && y >= 5 && y < 23;
        // Clipping moves the edge's end points on the 1/256 grid by a unit.
        if (inside) ASSERT_NEAR(clipped.at(x, y), full.at(x, y), 1) << x << "," << y;
        else ASSERT_EQ(clipped.at(x, y), 0) << x << "," << y;
      }
    }
  });
}

// Non-antialiased: a pixel is in when its centre is (x + 0.5, y + 0.5) inside;
// a centre on a left or top edge is in, on a right or bottom edge out.
TEST(Raster, NonAntialiasedCoversPixelsByTheirCentres) {
  vgtest::with_host_heap([] {
    CoverageImage image = render_polygon(8, 8, rect(0.5f, 1.5f, 2.5f, 3.6f), FillRule::kNonZero, Coverage::kPixelCentres);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = (x == 0 || x == 1) && (y >= 1 && y <= 3);
        ASSERT_EQ(image.at(x, y), inside ? 255 : 0) << x << "," << y << "\n" << image.dump();
      }
    }
    // Random triangles against a point-in-triangle test at every centre far
    // enough (1/64 pixel) from an edge for the fixed-point grid not to matter.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-10, 50);
    for (int round = 0; round < 40; ++round) {
      std::vector<Point> tri(3);
      for (Point& p : tri) p = {coord(rng), coord(rng)};
      CoverageImage aliased = render_polygon(40, 40, tri, FillRule::kEvenOdd, Coverage::kPixelCentres);
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          const double cx = x + 0.5, cy = y + 0.5;
          int winding = 0;
          double nearest = 1e9;
          for (int i = 0; i < 3; ++i) {
            const Point a = tri[i], b = tri[(i + 1) % 3];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double side = ex * (cy - a.y) - ey * (cx - a.x);
            nearest = std::min(nearest, std::fabs(side) / std::hypot(ex, ey));
            if ((a.y <= cy) != (b.y <= cy) && (side > 0) == (ey > 0)) winding += 1;
          }
          if (nearest < 1.0 / 64) continue;
          ASSERT_EQ(aliased.at(x, y), winding % 2 ? 255 : 0) << "round " << round << " " << x << "," << y;
        }
      }
    }
  });
}

// Tens of thousands of layers of one square: the cells wrap instead of
// overflowing, and both rules still answer.
TEST(Raster, ManyOverlappingLayersStayDefined) {
  vgtest::with_host_heap([] {
    for (int layers : {20000, 20001}) {
      vge::Rasterizer r;
      r.reset({0, 0, 8, 8});
      for (int i = 0; i < layers; ++i) {
        r.move_to({1, 1});
        r.line_to({7, 1});
        r.line_to({7, 7});
        r.line_to({1, 7});
      }
      CoverageImage nonzero(8, 8), evenodd(8, 8);
      r.render(FillRule::kNonZero, vge::Coverage::kExactArea, nonzero);
      r.render(FillRule::kEvenOdd, vge::Coverage::kExactArea, evenodd);
      EXPECT_EQ(nonzero.at(4, 4), 255) << layers;
      EXPECT_EQ(evenodd.at(4, 4), layers % 2 ? 255 : 0) << layers;
    }
  });
}

TEST(Raster, SameOutlineRendersAgainIdentically) {
  vgtest::with_host_heap([] {
    vge::Rasterizer r;
    r.reset({0, 0, 50, 50});
    r.move_to({3.3f, 4.1f});
    r.line_to({47.2f, 20.7f});
    r.line_to({12.9f, 45.5f});
    CoverageImage first(50, 50), second(50, 50);
    r.render(FillRule::kNonZero, vge::Coverage::kExactArea, first);
    r.render(FillRule::kNonZero, vge::Coverage::kExactArea, second);
    EXPECT_EQ(first.dump(), second.dump());
    EXPECT_GT(first.total(), 100);
  });
}

}  // namespace
