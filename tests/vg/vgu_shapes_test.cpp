// The VGU shapes: the segments each appends, through the path's scale and
// bias, and their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The defaults of scale 1 and bias 0 make stored coordinates equal to user coordinates, so the
// expected lists can be written in user units. A context must be current, hence the calls inside
// with_engine.
VGPath make_path(VGPathDatatype type = VG_PATH_DATATYPE_F, float scale = 1, float bias = 0) {
  return vgCreatePath(VG_PATH_FORMAT_STANDARD, type, scale, bias, 0, 0, VG_PATH_CAPABILITY_ALL);
}

// Reads the segment bytes straight from the engine's path object. The handle must name a live path
// of the current context, since the lookup's result is dereferenced directly.
std::vector<uint8_t> commands(VGPath handle) {
  vge::Current cur;
  vge::current(&cur);
  const vge::Path* p = vge::path_from_handle(cur.ctx, handle);
  return std::vector<uint8_t>(p->segments.begin(), p->segments.end());
}

// Here p->coords is a count of coordinates, which differs from the segment count: the closed
// two-point polygon has 3 segments but 4 coordinates.
std::vector<float> coords(VGPath handle) {
  vge::Current cur;
  vge::current(&cur);
  const vge::Path* p = vge::path_from_handle(cur.ctx, handle);
  std::vector<float> out;
  for (uint32_t i = 0; i < p->coords; ++i) out.push_back(vge::path_coord(*p, i));
  return out;
}

// The order is minimum x, minimum y, width, height, not two corners.
std::vector<float> bounds(VGPath p) {
  std::vector<float> b(4);
  vgPathBounds(p, &b[0], &b[1], &b[2], &b[3]);
  return b;
}

// The size check comes first because the loop indexes want by got's size. A failed ASSERT leaves
// only this helper, so the caller goes on to its next case.
void expect_near(const std::vector<float>& got, const std::vector<float>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << name << " " << i;
}

}  // namespace

TEST(VguShapes, EachShapeAppendsItsSegments) {
  with_engine([](Engine&) {
    // In the round rect the clamped arc size of 20 by 0 gives radii 10 and 0. The horizontal lines
    // shrink to 20 - 20 = 0 but are still appended, while the vertical ones keep 10 and -10.
    struct Case {
      const char* name;
      std::function<VGUErrorCode(VGPath)> make;
      std::vector<uint8_t> commands;
      // Flat, in segment order: a move or line takes two values, a horizontal or vertical line
      // one, an arc five (two radii, rotation, end point) and a close none. The ellipse centred on
      // (5, 6) and 8 wide thus starts at x = 5 + 4 = 9, and its half-turns move by -8 and 8.
      std::vector<float> coords;
    } cases[] = {
        {"line", [](VGPath p) { return vguLine(p, 1, 2, 3, 4); }, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {1, 2, 3, 4}},
        {"polyline",
         [](VGPath p) {
           // Left open, n points give one move and n - 1 lines.
           const float pts[] = {0, 0, 5, 0, 5, 5};
           return vguPolygon(p, pts, 3, VG_FALSE);
         },
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS},
         {0, 0, 5, 0, 5, 5}},
        {"polygon",
         [](VGPath p) {
           // Closing adds a segment but does not repeat the first point's coordinates.
           const float pts[] = {0, 0, 5, 0};
           return vguPolygon(p, pts, 2, VG_TRUE);
         },
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
         {0, 0, 5, 0}},
        {"rect", [](VGPath p) { return vguRect(p, 1, 2, 10, 20); },
         {VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_HLINE_TO_REL, VG_CLOSE_PATH},
         {1, 2, 10, 20, -10}},
        // The arc size is clamped to the rectangle's: 30 to 20 wide, -4 to 0 high.
        {"round rect", [](VGPath p) { return vguRoundRect(p, 0, 0, 20, 10, 30, -4); },
         {VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_SCCWARC_TO_REL, VG_VLINE_TO_REL, VG_SCCWARC_TO_REL, VG_HLINE_TO_REL,
          VG_SCCWARC_TO_REL, VG_VLINE_TO_REL, VG_SCCWARC_TO_REL, VG_CLOSE_PATH},
         {10, 0, 0, 10, 0, 0, 10, 0, 10, 10, 0, 0, -10, 0, 0, 10, 0, 0, -10, 0, -10, 10, 0, 0, 10, 0}},
        {"ellipse", [](VGPath p) { return vguEllipse(p, 5, 6, 8, 4); },
         {VG_MOVE_TO_ABS, VG_SCCWARC_TO_REL, VG_SCCWARC_TO_REL, VG_CLOSE_PATH},
         {9, 6, 4, 2, 0, -8, 0, 4, 2, 0, 8, 0}},
        // 270 degrees counter-clockwise from 0: a half-turn arc, then the rest.
        {"arc open", [](VGPath p) { return vguArc(p, 0, 0, 2, 2, 0, 270, VGU_ARC_OPEN); },
         {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS},
         {1, 0, 1, 1, 0, -1, 0, 1, 1, 0, 0, -1}},
        // -450 degrees from 90: clockwise half-turns at -90 and -270, then the end at -360.
        {"arc pie", [](VGPath p) { return vguArc(p, 10, 10, 4, 2, 90, -450, VGU_ARC_PIE); },
         {VG_MOVE_TO_ABS, VG_SCWARC_TO_ABS, VG_SCWARC_TO_ABS, VG_SCWARC_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
         {10, 11, 2, 1, 0, 10, 9, 2, 1, 0, 10, 11, 2, 1, 0, 12, 10, 10, 10}},
        {"arc chord", [](VGPath p) { return vguArc(p, 0, 0, 2, 2, 0, 90, VGU_ARC_CHORD); },
         {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH},
         {1, 0, 1, 1, 0, 0, 1}},
    };
    // Each case gets a fresh path, so the lists compared hold that shape's segments alone.
    for (const Case& c : cases) {
      const VGPath p = make_path();
      ASSERT_EQ(c.make(p), VGU_NO_ERROR) << c.name;
      EXPECT_EQ(commands(p), c.commands) << c.name;
      expect_near(coords(p), c.coords, c.name);
      vgDestroyPath(p);
    }
    // Shape errors come back as return values, so this checks separately that no call left an
    // error in the context.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VguShapes, CoordinatesGoThroughScaleAndBiasAndShapesHaveTheirGeometry) {
  with_engine([](Engine&) {
    // An absolute value v is stored as (v - 10) / 0.5: 20 stays 20 and 30 becomes 40, whole
    // numbers that 16-bit storage holds exactly.
    const VGPath p = make_path(VG_PATH_DATATYPE_S_16, 0.5f, 10);
    ASSERT_EQ(vguRect(p, 20, 30, 40, 50), VGU_NO_ERROR);
    expect_near(bounds(p), {20, 30, 40, 50}, "scaled rect");
    const VGPath circle = make_path();
    ASSERT_EQ(vguEllipse(circle, 3, 4, 10, 10), VGU_NO_ERROR);
    // The four segments are the move, two half-turns and the close. The arcs end where they began,
    // so the close adds no length.
    EXPECT_NEAR(vgPathLength(circle, 0, 4), 10 * kPi, 1e-3);
    expect_near(bounds(circle), {-2, -1, 10, 10}, "circle");
    // A huge extent stops after its cap of half-turns instead of running for ever.
    const VGPath spiral = make_path();
    EXPECT_EQ(vguArc(spiral, 0, 0, 2, 2, 0, 1e30f, VGU_ARC_OPEN), VGU_NO_ERROR);
    // The cap is 65536 half-turns; the move and the final arc to the end angle bring the count to
    // 65538.
    EXPECT_EQ(vgGetParameteri(spiral, VG_PATH_NUM_SEGMENTS), (1 << 16) + 2);
  });
}

TEST(VguShapes, Errors) {
  with_engine([](Engine&) {
    // The argument cases share this path, so one segment count after the loop covers them
    // together.
    const VGPath p = make_path();
    const float pts[4] = {0, 0, 1, 1};
    // Aligning the buffer to 4 guarantees that bytes + 2 is misaligned for a float. Two points
    // from there end at byte 18, within the 20.
    alignas(4) char bytes[20];
    struct Case {
      const char* name;
      VGUErrorCode error;
      std::function<VGUErrorCode()> call;
    } cases[] = {
        {"bad handle", VGU_BAD_HANDLE_ERROR, [] { return vguLine(0xBAD, 0, 0, 1, 1); }},
        {"rect width", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguRect(p, 0, 0, 0, 1); }},
        {"rect height", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguRect(p, 0, 0, 1, -1); }},
        {"round rect", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguRoundRect(p, 0, 0, -1, 1, 1, 1); }},
        {"ellipse", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguEllipse(p, 0, 0, 1, 0); }},
        {"arc size", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguArc(p, 0, 0, 0, 1, 0, 90, VGU_ARC_OPEN); }},
        {"arc type", VGU_ILLEGAL_ARGUMENT_ERROR,
         [&] { return vguArc(p, 0, 0, 1, 1, 0, 90, static_cast<VGUArcType>(0xF103)); }},
        {"polygon null", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguPolygon(p, nullptr, 2, VG_FALSE); }},
        {"polygon count", VGU_ILLEGAL_ARGUMENT_ERROR, [&] { return vguPolygon(p, pts, 0, VG_FALSE); }},
        {"polygon aligned", VGU_ILLEGAL_ARGUMENT_ERROR,
         [&] { return vguPolygon(p, reinterpret_cast<const float*>(bytes + 2), 2, VG_FALSE); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.name;
    // A refused shape must append nothing, not even its opening move.
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 0);
    vgRemovePathCapabilities(p, VG_PATH_CAPABILITY_APPEND_TO);
    // The zero sizes are illegal as well, so the code returned shows which check runs first.
    EXPECT_EQ(vguRect(p, 0, 0, 0, 0), VGU_PATH_CAPABILITY_ERROR);  // before the arguments
    vgDestroyPath(p);
    // The arguments are valid and the handle is stale, so only the handle can cause this error.
    EXPECT_EQ(vguEllipse(p, 0, 0, 1, 1), VGU_BAD_HANDLE_ERROR);
  });
}

}  // namespace ndk
