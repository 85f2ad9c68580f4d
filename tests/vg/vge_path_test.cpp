// Path objects below the entry points: segment commands and their side
// effects, datatypes, appending and modifying, transforming, interpolating,
// length, point along and bounds against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/firmware/graphics/vge/vge_path.h"
#include "common/firmware/graphics/vge/vge_path_ops.h"
#include "vg/coverage_image.h"
#include "vg/path_fixture.h"

namespace {

using namespace ndk;
using vge::Path;
using vge::PathSegment;
using vge::Point;
using vgtest::PathRef;

// Paths are built from lists of commands and coordinates, put through one path operation, and
// compared with values worked out by hand. Each test body runs inside vgtest::with_host_heap and
// keeps its paths in PathRef. Two helpers look at results: segments() decodes a path into absolute
// segments, while trace() samples points along its geometry so that two paths can be compared by
// shape. Where a test clears a capability bit it does so after the calls that need it, because the
// bit stays cleared on that path.
constexpr double kPi = 3.14159265358979323846;

// Decodes the whole path. The reader refills the same s on each step, so every segment is copied
// out before the next call.
std::vector<PathSegment> segments(const Path& path) {
  std::vector<PathSegment> out;
  vge::PathReader reader(path);
  PathSegment s;
  while (reader.next(s)) out.push_back(s);
  return out;
}

// The do-while makes the two checks one statement. The argument p is evaluated twice, so it should
// have no side effects.
#define EXPECT_POINT(p, ex, ey)     \
  do {                              \
    EXPECT_NEAR((p).x, (ex), 1e-4); \
    EXPECT_NEAR((p).y, (ey), 1e-4); \
  } while (0)

TEST(Path, SegmentCommandsAbsoluteAndRelativeWithTheirSideEffects) {
  vgtest::with_host_heap([] {
    PathRef path;
    // Relative coordinates count from (ox, oy); a path may start without a move.
    path.add({VG_LINE_TO_REL, VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_ABS, VG_QUAD_TO_REL, VG_SQUAD_TO_ABS,
              VG_CUBIC_TO_ABS, VG_SCUBIC_TO_REL, VG_CLOSE_PATH | 1, VG_LINE_TO_REL, VG_SCCWARC_TO_REL,
              VG_HLINE_TO_ABS, VG_VLINE_TO_REL},
             {1, 2,                 // line to (1, 2) from (0, 0)
              10, 10,               // move
              5,                    // (15, 10)
              20,                   // (15, 20)
              1, 1, 2, 0,           // control (16, 21), end (17, 20)
              19, 20,               // control = 2 * (17, 20) - (16, 21) = (18, 19)
              20, 30, 25, 30, 30, 20,  // cubic
              1, 1, 2, 2,           // first control (35, 10) reflected, then (31, 21), (32, 22)
              /* close back to (10, 10) */
              1, 1,                 // (11, 11)
              3, 2, 45, 4, 0,       // arc to (15, 11)
              7,                    // (7, 11)
              -1});                 // (7, 10)
    // One decoded segment is expected for each command, in order, with relative coordinates
    // already added to the current point.
    const std::vector<PathSegment> s = segments(*path.p);
    ASSERT_EQ(s.size(), 13u);
    EXPECT_EQ(s[0].kind, PathSegment::kLine);
    EXPECT_POINT(s[0].p[0], 1, 2);
    EXPECT_EQ(s[1].kind, PathSegment::kMove);
    EXPECT_POINT(s[2].p[0], 15, 10);
    EXPECT_POINT(s[3].p[0], 15, 20);
    EXPECT_EQ(s[4].kind, PathSegment::kQuad);
    EXPECT_POINT(s[4].p[0], 16, 21);
    EXPECT_POINT(s[4].p[1], 17, 20);
    // A smooth quadratic is reported as a plain one with its control point filled in, so users of
    // the reader need no reflection of their own. The smooth cubic below is treated alike.
    EXPECT_EQ(s[5].kind, PathSegment::kQuad);
    EXPECT_POINT(s[5].p[0], 18, 19);
    EXPECT_POINT(s[5].p[1], 19, 20);
    EXPECT_POINT(s[6].p[2], 30, 20);
    EXPECT_EQ(s[7].kind, PathSegment::kCubic);
    EXPECT_POINT(s[7].p[0], 35, 10);  // 2 * (30, 20) - (25, 30)
    EXPECT_POINT(s[7].p[1], 31, 21);
    EXPECT_POINT(s[7].p[2], 32, 22);
    EXPECT_EQ(s[8].kind, PathSegment::kClose);
    // A close carries the start of its subpath as its end point, and the next segment starts from
    // there: the relative line (1, 1) ends at (11, 11), not at an offset from (32, 22). The
    // relative bit on the close command changes nothing.
    EXPECT_POINT(s[8].p[0], 10, 10);
    EXPECT_POINT(s[9].from, 10, 10);
    EXPECT_POINT(s[9].p[0], 11, 11);
    EXPECT_EQ(s[10].kind, PathSegment::kArc);
    // The command was given as relative, but type holds it without that bit, since the end point
    // in p[0] is already absolute.
    EXPECT_EQ(s[10].type, VG_SCCWARC_TO);
    EXPECT_FLOAT_EQ(s[10].rh, 3);
    EXPECT_FLOAT_EQ(s[10].rot, 45);
    EXPECT_POINT(s[10].p[0], 15, 11);
    EXPECT_POINT(s[11].p[0], 7, 11);
    EXPECT_POINT(s[12].p[0], 7, 10);
    // One term for each command in order, 31 in all. The close adds 0, and an arc adds 5: two
    // radii, a rotation and an end point.
    EXPECT_EQ(path->coords, 2 + 2 + 1 + 1 + 4 + 2 + 6 + 4 + 0 + 2 + 5 + 1 + 1u);
  });
}

TEST(Path, DatatypesStoreWhatTheyAreGivenAndReadThroughScaleAndBias) {
  vgtest::with_host_heap([] {
    struct Case {
      VGPathDatatype type;
      std::vector<uint8_t> bytes;  // two coordinates: -3 and 100
    };
    // Both arguments must have the same type, as the buffer is sized as twice the first.
    auto bytes_of = [](auto a, auto b) {
      std::vector<uint8_t> out(2 * sizeof a);
      std::memcpy(out.data(), &a, sizeof a);
      std::memcpy(out.data() + sizeof a, &b, sizeof b);
      return out;
    };
    const Case cases[] = {{VG_PATH_DATATYPE_S_8, bytes_of(int8_t{-3}, int8_t{100})},
                          {VG_PATH_DATATYPE_S_16, bytes_of(int16_t{-3}, int16_t{100})},
                          {VG_PATH_DATATYPE_S_32, bytes_of(int32_t{-3}, int32_t{100})},
                          {VG_PATH_DATATYPE_F, bytes_of(-3.0f, 100.0f)}};
    for (const Case& c : cases) {
      PathRef path(c.type, 0.5f, 10);
      // Appending refuses coordinate data that is not aligned for its type, and a byte array alone
      // promises no alignment. Eight bytes hold two coordinates of the widest types.
      alignas(4) uint8_t data[8];
      std::memcpy(data, c.bytes.data(), c.bytes.size());
      const uint8_t move = VG_MOVE_TO_ABS;
      ASSERT_EQ(vge::path_append_data(path.p, 1, &move, data), VG_NO_ERROR);
      // Stored value times scale plus bias: -3 * 0.5 + 10 = 8.5 and 100 * 0.5 + 10 = 60, the same
      // for all four datatypes.
      EXPECT_FLOAT_EQ(vge::path_coord(*path.p, 0), 8.5f) << c.type;
      EXPECT_FLOAT_EQ(vge::path_coord(*path.p, 1), 60) << c.type;
    }
  });
}

TEST(Path, CreateAndAppendErrorsChangeNothing) {
  vgtest::with_host_heap([] {
    VGErrorCode e;
    // A failed create returns null and gives its reason through e. An unknown format has an error
    // code of its own, apart from the one for bad arguments.
    EXPECT_EQ(vge::path_create(1, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0, &e), nullptr);
    EXPECT_EQ(e, VG_UNSUPPORTED_PATH_FORMAT_ERROR);
    EXPECT_EQ(vge::path_create(0, static_cast<VGPathDatatype>(4), 1, 0, 0, 0, 0, &e), nullptr);
    EXPECT_EQ(e, VG_ILLEGAL_ARGUMENT_ERROR);
    // A scale of 0 is refused: every stored value would read back as the bias, and no coordinate
    // could be encoded by dividing by it.
    EXPECT_EQ(vge::path_create(0, VG_PATH_DATATYPE_F, 0, 0, 0, 0, 0, &e), nullptr);
    EXPECT_EQ(e, VG_ILLEGAL_ARGUMENT_ERROR);
    // Capabilities outside the defined bits are dropped; silly hints are fine.
    Path* p = vge::path_create(0, VG_PATH_DATATYPE_S_16, 1, 0, 1 << 30, -5, 0xFFFFFFFF, &e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->capabilities, static_cast<VGbitfield>(VG_PATH_CAPABILITY_ALL));
    // This path is held by a plain pointer, not a PathRef, so its reference has to be given back
    // by hand.
    vge::path_unref(p);

    PathRef path(VG_PATH_DATATYPE_S_16);
    alignas(4) int16_t data[4] = {1, 2, 3, 4};
    const uint8_t good[2] = {VG_MOVE_TO_ABS, VG_LINE_TO_REL};
    // A command uses the low five bits, four for the segment type and one for relative, so 0x20
    // sets a bit above them. The other bad list uses type 13, one past the last defined type, 12.
    // Both put a valid move first, so a check made while appending would leave that move behind.
    const uint8_t reserved[2] = {VG_MOVE_TO_ABS, 0x20 | VG_LINE_TO_ABS};
    const uint8_t undefined[2] = {VG_MOVE_TO_ABS, 13 << 1};
    struct Case {
      const uint8_t* commands;
      const void* data;
      int32_t count;
      VGErrorCode error;
    } cases[] = {
        {nullptr, data, 2, VG_ILLEGAL_ARGUMENT_ERROR},
        {good, nullptr, 2, VG_ILLEGAL_ARGUMENT_ERROR},
        {good, reinterpret_cast<const uint8_t*>(data) + 1, 2, VG_ILLEGAL_ARGUMENT_ERROR},  // misaligned
        {good, data, 0, VG_ILLEGAL_ARGUMENT_ERROR},
        {good, data, -1, VG_ILLEGAL_ARGUMENT_ERROR},
        {reserved, data, 2, VG_ILLEGAL_ARGUMENT_ERROR},
        {undefined, data, 2, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(vge::path_append_data(path.p, c.count, c.commands, c.data), c.error);
      // Checked after every refused call on the same path: neither the segments nor the coordinate
      // count may have grown, even by the valid first command.
      EXPECT_EQ(path->segments.size(), 0u);
      EXPECT_EQ(path->coords, 0u);
    }
    // The arguments are the valid ones now, so the missing capability is the only reason left to
    // refuse.
    path->capabilities &= ~VG_PATH_CAPABILITY_APPEND_TO;
    EXPECT_EQ(vge::path_append_data(path.p, 2, good, data), VG_PATH_CAPABILITY_ERROR);
  });
}

TEST(Path, AppendingCopiesSegmentsAndReencodesCoordinates) {
  vgtest::with_host_heap([] {
    PathRef src;
    src.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {1.4f, -2.6f, 1000, 3});
    // Storing divides by the scale and rounds to an int8_t, and reading multiplies again. For the
    // third coordinate 1000 / 2 = 500 is held to 127, which reads back as 254 instead of wrapping.
    PathRef dst(VG_PATH_DATATYPE_S_8, 2, 0);  // holds -256 .. 254 in steps of 2
    ASSERT_EQ(vge::path_append(dst.p, src.p), VG_NO_ERROR);
    EXPECT_EQ(dst->segments.size(), 3u);
    EXPECT_FLOAT_EQ(vge::path_coord(*dst.p, 0), 2);     // 0.7 rounds to 1
    EXPECT_FLOAT_EQ(vge::path_coord(*dst.p, 1), -2);    // -1.3 rounds to -1
    EXPECT_FLOAT_EQ(vge::path_coord(*dst.p, 2), 254);   // held to the range
    // A path appended to itself doubles.
    ASSERT_EQ(vge::path_append(src.p, src.p), VG_NO_ERROR);
    EXPECT_EQ(src->segments.size(), 6u);
    // The source had 4 coordinates, so the copy starts at index 4 and index 6 is its third, 1000.
    // Appending a path to itself must take the old length as the end of the source and must not
    // read from storage given up while growing.
    EXPECT_FLOAT_EQ(vge::path_coord(*src.p, 6), 1000);
    src->capabilities &= ~VG_PATH_CAPABILITY_APPEND_FROM;
    EXPECT_EQ(vge::path_append(dst.p, src.p), VG_PATH_CAPABILITY_ERROR);
    // The refused append leaves the 3 segments from the first one.
    EXPECT_EQ(dst->segments.size(), 3u);
  });
}

TEST(Path, ModifyingCoordinatesOfASegmentRange) {
  vgtest::with_host_heap([] {
    PathRef path;
    path.add({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_QUAD_TO_ABS, VG_CLOSE_PATH}, {0, 0, 5, 1, 2, 3, 4});
    const float fresh[5] = {7, 8, 9, 10, 11};
    // Segments 1 and 2 are the horizontal line and the quadratic, with 1 + 4 = 5 coordinates. The
    // move before them holds indexes 0 and 1, so the new values land in 2 to 6.
    ASSERT_EQ(vge::path_modify_coords(path.p, 1, 2, fresh), VG_NO_ERROR);
    EXPECT_FLOAT_EQ(vge::path_coord(*path.p, 2), 7);
    EXPECT_FLOAT_EQ(vge::path_coord(*path.p, 6), 11);
    // The path has 4 segments. These ranges start before the first, hold none, run one past the
    // end (3 + 2 = 5), and start at the end.
    for (auto [start, count] : {std::pair{-1, 1}, {0, 0}, {3, 2}, {4, 1}}) {
      EXPECT_EQ(vge::path_modify_coords(path.p, start, count, fresh), VG_ILLEGAL_ARGUMENT_ERROR) << start;
    }
    EXPECT_EQ(vge::path_modify_coords(path.p, 0, 1, nullptr), VG_ILLEGAL_ARGUMENT_ERROR);
    path->capabilities &= ~VG_PATH_CAPABILITY_MODIFY;
    EXPECT_EQ(vge::path_modify_coords(path.p, 0, 1, fresh), VG_PATH_CAPABILITY_ERROR);
  });
}

// Points along each segment of a path's geometry (`per_segment` of them,
// evenly spaced by length), to compare paths by shape.
std::vector<Point> trace(const Path& path, int per_segment) {
  std::vector<Point> out;
  vge::for_each_segment(path, 0, path.segments.size(), [&](const PathSegment& s) {
    VGErrorCode e;
    // Each segment gets a temporary path of its own, whose reference must be dropped on both ways
    // out of this lambda: the early return for a move and the normal end.
    Path* one = vge::path_create(0, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL, &e);
    // Measure each segment on its own by rebuilding it absolutely.
    float c[6];
    int n = 0;
    uint8_t cmd = VG_MOVE_TO_ABS;
    // The leading move puts the segment where it really starts. Without it the rebuilt segment
    // would begin at the origin and have another shape.
    c[n++] = s.from.x, c[n++] = s.from.y;
    vge::path_push(one, cmd, c, n);
    n = 0;
    switch (s.kind) {
      // A move has no length to sample, so it adds just its target point.
      case PathSegment::kMove: out.push_back(s.p[0]); vge::path_unref(one); return;
      // A close is rebuilt as a line to p[0]. A real close in the temporary path would return to
      // that path's own start, which is s.from, and so have no length.
      case PathSegment::kClose:
      case PathSegment::kLine: cmd = VG_LINE_TO_ABS; c[n++] = s.p[0].x, c[n++] = s.p[0].y; break;
      case PathSegment::kQuad: cmd = VG_QUAD_TO_ABS; for (int i = 0; i < 2; ++i) c[n++] = s.p[i].x, c[n++] = s.p[i].y; break;
      case PathSegment::kCubic: cmd = VG_CUBIC_TO_ABS; for (int i = 0; i < 3; ++i) c[n++] = s.p[i].x, c[n++] = s.p[i].y; break;
      case PathSegment::kArc: cmd = s.type; c[n++] = s.rh, c[n++] = s.rv, c[n++] = s.rot, c[n++] = s.p[0].x, c[n++] = s.p[0].y; break;
    }
    vge::path_push(one, cmd, c, n);
    float length = 0;
    vge::path_length(*one, 1, 1, &length);
    // Both ends are included, giving per_segment + 1 points for each segment, so a point where two
    // segments join appears twice.
    for (int i = 0; i <= per_segment; ++i) {
      Point p, t;
      vge::path_point_along(*one, 1, 1, length * i / per_segment, true, true, &p, &t);
      out.push_back(p);
    }
    vge::path_unref(one);
  });
  return out;
}

TEST(Path, TransformingEverySegmentTypeMatchesTheTransformedGeometry) {
  vgtest::with_host_heap([] {
    PathRef src;
    src.add({VG_MOVE_TO_ABS, VG_LINE_TO_REL, VG_HLINE_TO_ABS, VG_VLINE_TO_REL, VG_QUAD_TO_ABS, VG_SQUAD_TO_REL,
             VG_CUBIC_TO_REL, VG_SCUBIC_TO_ABS, VG_SCCWARC_TO_ABS, VG_LCWARC_TO_REL, VG_SCWARC_TO_ABS,
             VG_LCCWARC_TO_ABS, VG_CLOSE_PATH},
            {1, 1, 4, 1, 8, 3, 10, 12, 9, 4, 2, 0, 1, 3, 3, 3, 4, 0, 20, 5, 22, 6,
             4, 2, 30, 25, 5, 3, 2, 10, 0, 30, 10, 6, 0, 40, 12, 2, 2, 0, 44, 20});
    // Mirroring changes the sign of the determinant: 2 * 1.5 + 0.15 = 3.15 becomes -3 + 0.15 =
    // -2.85. Orientation then flips, so arcs have to swap clockwise and counter-clockwise to keep
    // their shape.
    for (bool mirror : {false, true}) {
      vge::Affine m;
      m.sx = 2;
      m.shx = 0.5f;
      m.tx = 7;
      m.shy = -0.3f;
      m.sy = mirror ? -1.5f : 1.5f;
      m.ty = -4;
      PathRef dst;
      ASSERT_EQ(vge::path_transform(dst.p, src.p, m), VG_NO_ERROR);
      EXPECT_EQ(dst->segments.size(), src->segments.size());
      // With shy = -0.3 a horizontal line comes out sloping, and a command with a single
      // coordinate cannot hold that.
      EXPECT_EQ(dst->segments[2], VG_LINE_TO_ABS);  // the horizontal line became a line
      // The vertical line turns into a line for the same reason but stays relative. Its offset
      // must leave out the translation (7, -4), which the current point already contains.
      EXPECT_EQ(dst->segments[3], VG_LINE_TO_REL);
      // Every point of the transformed path lies on the transform of the
      // source's geometry (a transform moves points along a curve, so they
      // are compared by shape, not one to one).
      std::vector<Point> expected = trace(*src.p, 400);
      for (Point& p : expected) p = m.apply(p);
      const std::vector<Point> got = trace(*dst.p, 8);
      // The source is sampled far more densely, 400 steps against 8, so that straight pieces
      // between its samples follow the curves closely. Each point of the result is then measured
      // to the nearest such piece, with t held to 0..1 as the piece has ends.
      for (size_t i = 0; i < got.size(); ++i) {
        double nearest = 1e9;
        for (size_t k = 0; k + 1 < expected.size(); ++k) {
          const Point a = expected[k], b = expected[k + 1];
          const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
          const double t = len2 > 0 ? std::fmax(0, std::fmin(1, ((got[i].x - a.x) * ex + (got[i].y - a.y) * ey) / len2)) : 0;
          nearest = std::fmin(nearest, std::hypot(got[i].x - (a.x + t * ex), got[i].y - (a.y + t * ey)));
        }
        EXPECT_LT(nearest, 0.01) << "mirror " << mirror << " point " << i;
      }
    }
    // The capability is taken from the source, while the destination has what it needs.
    PathRef no_from(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_TRANSFORM_FROM);
    PathRef dst;
    EXPECT_EQ(vge::path_transform(dst.p, no_from.p, vge::Affine{}), VG_PATH_CAPABILITY_ERROR);
  });
}

TEST(Path, InterpolatingNormalisedSegments) {
  vgtest::with_host_heap([] {
    PathRef a, b;
    a.add({VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_QUAD_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH},
          {0, 0, 10, 10, 10, 0, 20, 2, 2, 0, 0, 30});
    b.add({VG_MOVE_TO_REL, VG_LINE_TO_ABS, VG_CUBIC_TO_ABS, VG_LCWARC_TO_REL, VG_CLOSE_PATH},
          {10, 10, 30, 10, 30, 20, 20, 40, 0, 20, 4, 6, 90, -10, 10});
    struct Case {
      float amount;
      uint8_t arc;
      float move_x, line_x, first_control_y, rh, end_x;
    } cases[] = {
        {0, VG_SCCWARC_TO_ABS, 0, 10, 20.0f / 3, 2, 0},
        {1, VG_LCWARC_TO_ABS, 10, 30, 20, 4, -10},
        {0.5f, VG_LCWARC_TO_ABS, 5, 20, (20.0f / 3 + 20) / 2, 3, -5},
        {0.25f, VG_SCCWARC_TO_ABS, 2.5f, 15, 20.0f / 3 + (20 - 20.0f / 3) / 4, 2.5f, -2.5f},
    };
    // Both sources are first brought to absolute lines, cubics and arcs. The quadratic of a starts
    // at (10, 0) with control (10, 10), so as a cubic its first control has y = 2/3 * 10 = 20/3.
    // Numbers then blend linearly: at 0.25 the radius is 2 + (4 - 2) / 4 = 2.5. An arc type cannot
    // blend, so below 0.5 it is that of a, and from 0.5 on that of b.
    for (const Case& c : cases) {
      PathRef dst;
      bool compatible = false;
      ASSERT_EQ(vge::path_interpolate(dst.p, a.p, b.p, c.amount, &compatible), VG_NO_ERROR);
      ASSERT_TRUE(compatible) << c.amount;
      ASSERT_EQ(dst->segments.size(), 5u);
      EXPECT_EQ(dst->segments[0], VG_MOVE_TO_ABS);
      EXPECT_EQ(dst->segments[1], VG_LINE_TO_ABS);
      EXPECT_EQ(dst->segments[2], VG_CUBIC_TO_ABS);
      EXPECT_EQ(dst->segments[3], c.arc) << c.amount;
      const std::vector<PathSegment> s = segments(*dst.p);
      EXPECT_NEAR(s[0].p[0].x, c.move_x, 1e-4) << c.amount;
      EXPECT_NEAR(s[1].p[0].x, c.line_x, 1e-4) << c.amount;
      EXPECT_NEAR(s[2].p[0].y, c.first_control_y, 1e-4) << c.amount;
      EXPECT_NEAR(s[3].rh, c.rh, 1e-4) << c.amount;
      EXPECT_NEAR(s[3].p[0].x, c.end_x, 1e-4) << c.amount;
    }
    // Different segment sequences: nothing appended.
    PathRef c, dst;
    c.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 1, 1});
    // Starts as true so that the call has to write false. Incompatible paths are not an error: the
    // code stays VG_NO_ERROR and only this flag tells.
    bool compatible = true;
    ASSERT_EQ(vge::path_interpolate(dst.p, a.p, c.p, 0.5f, &compatible), VG_NO_ERROR);
    EXPECT_FALSE(compatible);
    EXPECT_EQ(dst->segments.size(), 0u);
    // Into one of its own sources.
    ASSERT_EQ(vge::path_interpolate(a.p, a.p, b.p, 1, &compatible), VG_NO_ERROR);
    // The result is appended, so the 5 segments of a are kept and 5 more follow. The source must
    // be read as it was before the append.
    EXPECT_EQ(a->segments.size(), 10u);
  });
}

TEST(Path, LengthOfLinesArcsAndACubic) {
  vgtest::with_host_heap([] {
    PathRef path;
    // Segments 0-2: a 3-4-5 polyline. 3-7: a circle of radius 5 from two
    // half-turn arcs. 8-9: a cubic.
    path.add({VG_MOVE_TO_ABS, VG_LINE_TO_REL, VG_LINE_TO_REL, VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS,
              VG_CLOSE_PATH, VG_MOVE_TO_ABS, VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS},
             {0, 0, 3, 0, 0, 4, 10, 0, 5, 5, 0, 0, 0, 5, 5, 0, 10, 0, 9, 9, 0, 0, 1, 2, 3, 2, 4, 0});
    // Starts at -1, a length no path can have, so a call that writes nothing is noticed.
    auto length = [&](int first, int count) {
      float l = -1;
      EXPECT_EQ(vge::path_length(*path.p, first, count, &l), VG_NO_ERROR);
      return l;
    };
    EXPECT_NEAR(length(0, 3), 7, 1e-5);
    // Segments 3 to 6 are the move, the two half turns and the close. The close adds nothing
    // because the second arc already ends at the start.
    EXPECT_NEAR(length(3, 4), 2 * kPi * 5, 1e-3);
    // The cubic's length by Simpson's rule on |B'(t)| written out here.
    auto speed = [](double t) {
      // The control points (0, 0), (1, 2), (3, 2), (4, 0) differ by (1, 2), (2, 0) and (1, -2).
      // The derivative is three times the quadratic blend of these differences, and its length is
      // the speed.
      const double u = 1 - t;
      const double dx = 3 * (u * u * 1 + 2 * u * t * 2 + t * t * 1);
      const double dy = 3 * (u * u * 2 + 2 * u * t * 0 + t * t * -2);
      return std::hypot(dx, dy);
    };
    double simpson = 0;
    const int n = 10000;
    // The weights run 1, 4, 2, 4, ..., 4, 1, which needs an even n. The step is 1 / n, so the sum
    // is divided by 3 * n afterwards.
    for (int i = 0; i <= n; ++i) simpson += speed(double(i) / n) * (i == 0 || i == n ? 1 : i % 2 ? 4 : 2);
    simpson /= 3 * n;
    EXPECT_NEAR(length(8, 2), simpson, 1e-4);
    // Moves add no length, so the jumps between the three shapes leave the total as their plain
    // sum.
    EXPECT_NEAR(length(0, 10), 7 + 10 * kPi + simpson, 2e-3);
    float l = 0;
    // With 10 segments, 5 + 6 = 11 runs one past the end and 10 is already outside.
    for (auto [first, count] : {std::pair{-1, 1}, {10, 1}, {0, 0}, {5, 6}}) {
      EXPECT_EQ(vge::path_length(*path.p, first, count, &l), VG_ILLEGAL_ARGUMENT_ERROR) << first << "," << count;
    }
    path->capabilities &= ~VG_PATH_CAPABILITY_PATH_LENGTH;
    EXPECT_EQ(vge::path_length(*path.p, 0, 1, &l), VG_PATH_CAPABILITY_ERROR);
  });
}

TEST(Path, PointAndTangentAlongAPath) {
  vgtest::with_host_heap([] {
    PathRef path;
    // OpenVG 1.1's example (section 8.6.11), a zero-length line, then a
    // quarter circle of radius 10 about (10, 20) counter-clockwise.
    path.add({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_REL, VG_SCCWARC_TO_ABS},
             {0, 0, 10, 0, 10, 10, 10, 20, 0, 0, 10, 10, 0, 0, 30});
    float length = 0;
    ASSERT_EQ(vge::path_length(*path.p, 0, 6, &length), VG_NO_ERROR);
    // Two lines of 10, nothing for the move between them or the zero-length line, and a quarter of
    // 2 * pi * 10.
    EXPECT_NEAR(length, 20 + kPi * 10 / 2, 1e-3);
    Point p, t;
    // Every call overwrites the shared p and t, so the checks after it belong to the latest
    // distance.
    auto at = [&](float d) {
      EXPECT_EQ(vge::path_point_along(*path.p, 0, 6, d, true, true, &p, &t), VG_NO_ERROR);
    };
    // A negative distance is held to the start of the path, with the tangent of its first line.
    at(-5);
    EXPECT_POINT(p, 0, 0);
    EXPECT_POINT(t, 1, 0);
    at(4);
    EXPECT_POINT(p, 4, 0);
    // At the joint the end of the first line wins: the point is (10, 0), not (10, 10) where the
    // next line starts, and the tangent is still that of the first.
    at(10);
    EXPECT_POINT(p, 10, 0);
    EXPECT_POINT(t, 1, 0);
    // The first line uses up 10, leaving 5 along the second from (10, 10), so the jump between
    // them costs no distance.
    at(15);
    EXPECT_POINT(p, 10, 15);
    EXPECT_POINT(t, 0, 1);
    // Counter-clockwise in y-up space from (10, 20) to (0, 30) the short way
    // goes round the centre (0, 20): up, then left.
    at(20 + static_cast<float>(kPi * 10 / 4));
    EXPECT_NEAR(p.x, 10 * std::cos(kPi / 4), 1e-3);
    EXPECT_NEAR(p.y, 20 + 10 * std::sin(kPi / 4), 1e-3);
    EXPECT_NEAR(t.x, -std::sin(kPi / 4), 1e-3);
    EXPECT_NEAR(t.y, std::cos(kPi / 4), 1e-3);
    // A distance past the total is held to the end of the path.
    at(1000);
    EXPECT_POINT(p, 0, 30);
    EXPECT_POINT(t, -1, 0);
    // The zero-length line alone takes no tangent from anywhere: (1, 0).
    ASSERT_EQ(vge::path_point_along(*path.p, 4, 1, 0, true, true, &p, &t), VG_NO_ERROR);
    EXPECT_POINT(p, 10, 20);
    EXPECT_POINT(t, 1, 0);
    // Capabilities are asked only for what is wanted.
    path->capabilities &= ~VG_PATH_CAPABILITY_TANGENT_ALONG_PATH;
    EXPECT_EQ(vge::path_point_along(*path.p, 0, 6, 1, true, true, &p, &t), VG_PATH_CAPABILITY_ERROR);
    // The same call passes once the tangent is not asked for, although its pointer is still given:
    // the flags decide, not the pointers.
    EXPECT_EQ(vge::path_point_along(*path.p, 0, 6, 1, true, false, &p, &t), VG_NO_ERROR);
    EXPECT_EQ(vge::path_point_along(*path.p, 6, 1, 1, true, false, &p, &t), VG_ILLEGAL_ARGUMENT_ERROR);
  });
}

TEST(Path, BoundsHoldCurveExtremesAndFollowTheTransform) {
  vgtest::with_host_heap([] {
    // The four floats are the minimum x and y, then width and height. A null m asks for the bounds
    // in the path's own space.
    auto bounds = [](Path* p, const vge::Affine* m) {
      std::vector<float> b(4);
      EXPECT_EQ(vge::path_bounds(*p, m, b.data()), VG_NO_ERROR);
      return b;
    };
    auto expect = [](std::vector<float> got, std::vector<float> want, const char* name) {
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << name << " " << i;
    };
    PathRef empty, point, quad, circle;
    // An empty path is told from a single point by its size of -1, as a point has bounds of size
    // 0.
    expect(bounds(empty.p, nullptr), {0, 0, -1, -1}, "empty");
    point.add({VG_MOVE_TO_ABS}, {3, 4});
    expect(bounds(point.p, nullptr), {3, 4, 0, 0}, "point");
    quad.add({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_CUBIC_TO_ABS}, {0, 0, 5, 10, 10, 0, 10, -10, 20, -10, 20, 0});
    // The quadratic peaks at y = 5; the cubic dips to y = -7.5.
    expect(bounds(quad.p, nullptr), {0, -7.5f, 20, 12.5f}, "curves");
    circle.add({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS}, {5, 0, 5, 5, 0, -5, 0, 5, 5, 0, 5, 0});
    expect(bounds(circle.p, nullptr), {-5, -5, 10, 10}, "circle");
    vge::Affine rotate;  // 45 degrees and a translation
    const float c = std::sqrt(0.5f);
    rotate.sx = c, rotate.shx = -c, rotate.shy = c, rotate.sy = c, rotate.tx = 100;
    // The centre moves to (100, 0) and a turned circle keeps its size. Turning the corners of the
    // untransformed box instead would give a width of 10 * sqrt(2), about 14.1, so the bounds have
    // to come from the transformed curve.
    expect(bounds(circle.p, &rotate), {95, -5, 10, 10}, "circle turned");
    PathRef square;
    square.add({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 2, 2, 0});
    // Corner (0, 2) goes to x = 100 - 2c and (2, 0) to 100 + 2c, while (0, 0) and (2, 2) give y =
    // 0 and 4c.
    expect(bounds(square.p, &rotate), {100 - 2 * c, 0, 4 * c, 4 * c}, "square turned");
    float b[4];
    // Plain bounds stay allowed, but passing a transform needs a capability of its own, which this
    // assignment leaves out.
    square->capabilities = VG_PATH_CAPABILITY_PATH_BOUNDS;
    EXPECT_EQ(vge::path_bounds(*square.p, &rotate, b), VG_PATH_CAPABILITY_ERROR);
  });
}

}  // namespace
