// What the path calls answer, from the text of OpenVG 1.1, sections 8.6.5 to
// 8.6.12: bounds of empty, single-point and moving paths, lengths over
// segment ranges, points and tangents at the ends, coordinates through scale
// and bias, appends between datatypes, and the segment promotion of
// vgTransformPath and vgInterpolatePath; references held by fonts and paints
// (sections 9.4 and 11.4.4).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vg_conformance.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

VGPath new_path(VGPathDatatype type = VG_PATH_DATATYPE_F, float scale = 1, float bias = 0) {
  return vgCreatePath(VG_PATH_FORMAT_STANDARD, type, scale, bias, 0, 0, VG_PATH_CAPABILITY_ALL);
}

void add(VGPath p, std::vector<VGubyte> segs, std::vector<float> coords) {
  vgAppendPathData(p, static_cast<VGint>(segs.size()), segs.data(), coords.data());
}

std::vector<float> bounds(VGPath p, bool transformed = false) {
  float b[4] = {-99, -99, -99, -99};
  if (transformed) {
    vgPathTransformedBounds(p, &b[0], &b[1], &b[2], &b[3]);
  } else {
    vgPathBounds(p, &b[0], &b[1], &b[2], &b[3]);
  }
  return {b[0], b[1], b[2], b[3]};
}

void expect_bounds(const std::vector<float>& got, const std::vector<float>& want, float slack = 1e-4f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], slack) << "bound " << i;
}

const std::vector<VGubyte> square_segs = {VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_HLINE_TO_REL, VG_CLOSE_PATH};
const std::vector<float> square_coords = {1, 1, 2, 2, -2};

}  // namespace

TEST(VgConformancePaths, BoundsCoverEveryPointIncludingLoneMoves) {
  with_engine([](Engine&) {
    VGPath p = new_path();
    EXPECT_EQ(bounds(p), (std::vector<float>{0, 0, -1, -1}));
    EXPECT_EQ(bounds(p, true), (std::vector<float>{0, 0, -1, -1}));
    add(p, {VG_MOVE_TO_ABS}, {3, 4});
    EXPECT_EQ(bounds(p), (std::vector<float>{3, 4, 0, 0}));
    vgTranslate(1, 2);
    vgScale(2, 2);
    expect_bounds(bounds(p, true), {7, 10, 0, 0});
    add(p, {VG_LINE_TO_REL, VG_MOVE_TO_ABS}, {1, 1, 5, -3});
    expect_bounds(bounds(p), {3, -3, 2, 8});
    // The transformed bounds contain the transformed path, not necessarily
    // tightly.
    std::vector<float> t = bounds(p, true);
    for (auto [x, y] : {std::pair{3.0f, 4.0f}, {4.0f, 5.0f}, {5.0f, -3.0f}}) {
      float sx = 1 + 2 * x, sy = 2 + 2 * y;
      EXPECT_LE(t[0], sx + 1e-4f);
      EXPECT_LE(t[1], sy + 1e-4f);
      EXPECT_GE(t[0] + t[2], sx - 1e-4f);
      EXPECT_GE(t[1] + t[3], sy - 1e-4f);
    }
    // A quarter circle arc: its bounds are those of the curve, not of the
    // radii.
    VGPath arc = new_path();
    add(arc, {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS}, {10, 0, 10, 10, 0, 0, 10});
    expect_bounds(bounds(arc), {0, 0, 10, 10}, 1e-2f);
    vgDestroyPath(arc);
    vgDestroyPath(p);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 8.6.10: moves add nothing, a close counts as the line it draws,
// lengths are in the path's own coordinates whatever the matrix. (Where a
// range starts after the path's first segment, only ranges whose length does
// not depend on where they start are asked: the standard leaves that open.)
TEST(VgConformancePaths, LengthsCountSegmentsInTheirRange) {
  with_engine([](Engine&) {
    VGPath p = new_path();
    add(p, square_segs, square_coords);
    add(p, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 13, 14});
    vgScale(5, 5);
    struct Case {
      VGint start, count;
      float length;
    };
    const Case cases[] = {{0, 5, 8}, {0, 1, 0}, {1, 1, 2}, {1, 3, 6}, {0, 7, 13}, {5, 2, 5}, {0, 6, 8}};
    for (const Case& c : cases) EXPECT_NEAR(vgPathLength(p, c.start, c.count), c.length, 1e-3f) << c.start << " +" << c.count;
    VGPath circle = new_path();
    add(circle, {VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS}, {3, 0, 3, 3, 0, -3, 0, 3, 3, 0, 3, 0});
    EXPECT_NEAR(vgPathLength(circle, 0, 3), 6 * std::acos(-1.0), 1e-2);
    vgDestroyPath(circle);
    vgDestroyPath(p);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 8.6.11: at or before 0 the start, at or past the length the visual
// end; unit tangents; a path with no tangent anywhere answers (1, 0).
TEST(VgConformancePaths, PointsAlongThePathClampToItsEnds) {
  with_engine([](Engine&) {
    VGPath p = new_path();
    add(p, square_segs, square_coords);
    struct Case {
      float distance, x, y, tx, ty;
    };
    const Case cases[] = {{-5, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {1, 2, 1, 1, 0}, {3, 3, 2, 0, 1},
                          {5.5f, 1.5f, 3, -1, 0}, {7, 1, 2, 0, -1}, {8, 1, 1, 0, -1}, {100, 1, 1, 0, -1}};
    for (const Case& c : cases) {
      float x, y, tx, ty;
      vgPointAlongPath(p, 0, 5, c.distance, &x, &y, &tx, &ty);
      EXPECT_NEAR(x, c.x, 1e-3f) << c.distance;
      EXPECT_NEAR(y, c.y, 1e-3f) << c.distance;
      EXPECT_NEAR(tx, c.tx, 1e-3f) << c.distance;
      EXPECT_NEAR(ty, c.ty, 1e-3f) << c.distance;
    }
    float x, y, tx, ty;
    // A tangent is normalised whatever the segment's length.
    VGPath slope = new_path();
    add(slope, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 30, 40});
    vgPointAlongPath(slope, 0, 2, 10, &x, &y, &tx, &ty);
    EXPECT_NEAR(x, 6, 1e-3f);
    EXPECT_NEAR(y, 8, 1e-3f);
    EXPECT_NEAR(tx, 0.6f, 1e-4f);
    EXPECT_NEAR(ty, 0.8f, 1e-4f);
    VGPath point = new_path();
    add(point, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {4, 5, 4, 5});
    vgPointAlongPath(point, 0, 2, 0, &x, &y, &tx, &ty);
    EXPECT_NEAR(x, 4, 1e-4f);
    EXPECT_NEAR(y, 5, 1e-4f);
    EXPECT_NEAR(tx, 1, 1e-4f);
    EXPECT_NEAR(ty, 0, 1e-4f);
    vgDestroyPath(point);
    vgDestroyPath(slope);
    vgDestroyPath(p);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Sections 8.6.5 to 8.6.7: data goes through the path's scale and bias (v *
// scale + bias); an append keeps the values whatever the two datatypes; a
// path appended to itself is doubled; modifying replaces the coordinates of
// the segments named.
TEST(VgConformancePaths, CoordinatesGoThroughScaleAndBiasAndSurviveAppends) {
  with_engine([](Engine&) {
    VGPath s16 = new_path(VG_PATH_DATATYPE_S_16, 0.5f, 1);
    const VGubyte segs[3] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_REL};
    const VGshort coords[6] = {2, 4, 10, -6, 2, 2};  // (2, 3), (6, -2), then by (2, 2) to (8, 0)
    vgAppendPathData(s16, 3, segs, coords);
    expect_bounds(bounds(s16), {2, -2, 6, 5});
    const VGshort moved[2] = {-4, 12};  // the line to (-1, 7), the last point (1, 9)
    vgModifyPathCoords(s16, 1, 1, moved);
    expect_bounds(bounds(s16), {-1, 3, 3, 6});
    EXPECT_EQ(vgGetParameteri(s16, VG_PATH_NUM_SEGMENTS), 3);

    VGPath s8 = new_path(VG_PATH_DATATYPE_S_8, 2, -1);
    const VGbyte small[4] = {1, 1, 3, -2};  // (1, 1), (5, -5)
    const VGubyte ml[2] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    vgAppendPathData(s8, 2, ml, small);
    VGPath f = new_path();
    vgAppendPath(f, s8);
    vgAppendPath(f, s16);
    EXPECT_EQ(vgGetParameteri(f, VG_PATH_NUM_SEGMENTS), 5);
    EXPECT_EQ(vgGetParameteri(f, VG_PATH_NUM_COORDS), 4 + 6);
    expect_bounds(bounds(f), {-1, -5, 6, 14});
    vgAppendPath(f, f);
    EXPECT_EQ(vgGetParameteri(f, VG_PATH_NUM_SEGMENTS), 10);
    expect_bounds(bounds(f), {-1, -5, 6, 14});
    EXPECT_NEAR(vgPathLength(f, 5, 5), vgPathLength(f, 0, 5), 1e-4f);
    vgDestroyPath(f);
    vgDestroyPath(s8);
    vgDestroyPath(s16);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Sections 8.6.8 and 8.6.9: vgTransformPath applies the path-user-to-surface
// matrix and turns horizontal and vertical lines into lines;
// vgInterpolatePath appends the normalised blend of two compatible paths,
// extrapolating outside [0, 1].
TEST(VgConformancePaths, TransformAndInterpolateAppendPromotedSegments) {
  with_engine([](Engine&) {
    VGPath square = new_path();
    add(square, square_segs, square_coords);
    VGPath out = new_path();
    vgTranslate(10, 0);
    vgRotate(90);
    vgTransformPath(out, square);
    EXPECT_EQ(vgGetParameteri(out, VG_PATH_NUM_SEGMENTS), 5);
    EXPECT_EQ(vgGetParameteri(out, VG_PATH_NUM_COORDS), 8);  // move, three lines, close
    expect_bounds(bounds(out), {7, 1, 2, 2});  // (x, y) -> (10 - y, x)
    EXPECT_EQ(vgGetParameteri(square, VG_PATH_NUM_COORDS), 5);  // the source is unchanged
    vgLoadIdentity();

    VGPath big = new_path();
    add(big, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {3, 3, 9, 3, 9, 9, 3, 9});
    struct Case {
      float amount;
      std::vector<float> bounds;
    };
    const Case cases[] = {{0, {1, 1, 2, 2}}, {1, {3, 3, 6, 6}}, {0.5f, {2, 2, 4, 4}}, {2, {5, 5, 10, 10}}, {-1, {-3, -3, 2, 2}}};
    for (const Case& c : cases) {
      VGPath mix = new_path();
      EXPECT_EQ(vgInterpolatePath(mix, square, big, c.amount), VG_TRUE);
      EXPECT_EQ(vgGetParameteri(mix, VG_PATH_NUM_SEGMENTS), 5);
      EXPECT_EQ(vgGetParameteri(mix, VG_PATH_NUM_COORDS), 8);
      expect_bounds(bounds(mix), c.bounds);
      vgDestroyPath(mix);
    }
    vgDestroyPath(big);
    vgDestroyPath(out);
    vgDestroyPath(square);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// A path or image given to a font, or an image given to a paint, lives on
// for it after the application destroys its handle.
TEST(VgConformancePaths, FontsAndPaintsKeepWhatTheApplicationDestroyed) {
  with_engine(test::EngineSetup{8, 8, false, false}, [](Engine& e) {
    VGPath glyph = new_path();
    add(glyph, {VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_HLINE_TO_REL, VG_CLOSE_PATH}, {0, 0, 8, 8, -8});
    VGFont font = vgCreateFont(1);
    const float zero[2] = {0, 0};
    vgSetGlyphToPath(font, 65, glyph, VG_FALSE, zero, zero);
    vgDestroyPath(glyph);
    vgGetParameteri(glyph, VG_PATH_NUM_SEGMENTS);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 1);
    VGPaint paint = vgCreatePaint();
    vgSetColor(paint, 0x00FF00FF);
    vgSetPaint(paint, VG_FILL_PATH);
    vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);
    vgDrawGlyph(font, 65, VG_FILL_PATH, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(e.pixel(4, 4), 0xFF00FF00u);  // opaque green, premultiplied ARGB

    VGImage img = vgCreateImage(VG_sRGBA_8888, 1, 1, VG_IMAGE_QUALITY_NONANTIALIASED);
    const uint32_t blue = 0x0000FFFF;
    vgImageSubData(img, &blue, 4, VG_sRGBA_8888, 0, 0, 1, 1);
    vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
    vgSetParameteri(paint, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
    vgPaintPattern(paint, img);
    vgDestroyImage(img);
    vgDestroyPaint(paint);  // still the fill paint
    vgDrawGlyph(font, 65, VG_FILL_PATH, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(e.pixel(4, 4), 0xFF0000FFu);
    vgDestroyFont(font);
  });
}

}  // namespace ndk
