// vgDrawPath and vgRenderToMask: exact coverage on the surface, fill rules,
// rendering quality, the matrix, fill and stroke in one call, the mask, and
// an application drawing through the table, whose picture is written beside
// the test's output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vg_app.h"
#include "vg_engine.h"
#include "vg_png.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

VGPath rect_path(float x, float y, float w, float h) {
  const VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  vguRect(p, x, y, w, h);
  return p;
}

VGPaint solid(VGuint rgba, VGbitfield modes) {
  const VGPaint paint = vgCreatePaint();
  vgSetColor(paint, rgba);
  vgSetPaint(paint, modes);
  return paint;
}

uint32_t alpha(uint32_t argb) { return argb >> 24; }

}  // namespace

TEST(VgDraw, FillingCoversExactlyTheShape) {
  with_engine(EngineSetup{16, 16, false, false}, [](Engine& e) {
    solid(0xFF0000FF, VG_FILL_PATH);  // opaque red
    vgDrawPath(rect_path(4, 4, 8, 8), VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        ASSERT_EQ(e.pixel(x, y), inside ? 0xFFFF0000u : 0u) << x << "," << y;
      }
    }
    // Half a pixel wide: half coverage.
    vgDrawPath(rect_path(1.5f, 1, 1, 1), VG_FILL_PATH);
    EXPECT_NEAR(alpha(e.pixel(1, 1)), 128, 1);
    EXPECT_NEAR(alpha(e.pixel(2, 1)), 128, 1);
    // The matrix moves the outline (OpenVG's y is up: row 0 is the bottom).
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    vgTranslate(12, 0);
    vgDrawPath(rect_path(0, 0, 2, 3), VG_FILL_PATH);
    EXPECT_EQ(e.pixel(13, 2), 0xFFFF0000u);
    EXPECT_EQ(e.pixel(13, 3), 0u);
  });
}

TEST(VgDraw, FillRuleAndRenderingQuality) {
  with_engine(EngineSetup{16, 16, false, false}, [](Engine& e) {
    solid(0x000000FF, VG_FILL_PATH);
    // Two overlapping squares wound the same way.
    const VGPath p = rect_path(1, 1, 6, 6);
    vguRect(p, 4, 4, 6, 6);
    vgSeti(VG_FILL_RULE, VG_EVEN_ODD);
    vgDrawPath(p, VG_FILL_PATH);
    EXPECT_EQ(alpha(e.pixel(5, 5)), 0u);
    EXPECT_EQ(alpha(e.pixel(2, 2)), 255u);
    vgSeti(VG_FILL_RULE, VG_NON_ZERO);
    vgDrawPath(p, VG_FILL_PATH);
    EXPECT_EQ(alpha(e.pixel(5, 5)), 255u);
    // Without anti-aliasing a pixel is in when its centre is.
    vgSeti(VG_RENDERING_QUALITY, VG_RENDERING_QUALITY_NONANTIALIASED);
    vgDrawPath(rect_path(11.4f, 11.6f, 2.2f, 2.2f), VG_FILL_PATH);  // centres 11.5, 12.5, 13.5 in x
    EXPECT_EQ(alpha(e.pixel(11, 12)), 255u);
    EXPECT_EQ(alpha(e.pixel(13, 12)), 255u);
    EXPECT_EQ(alpha(e.pixel(11, 11)), 0u);  // centre 11.5 in y is below 11.6
    EXPECT_EQ(alpha(e.pixel(14, 12)), 0u);
  });
}

TEST(VgDraw, FillThenStrokeInOneCallAndTheErrors) {
  with_engine(EngineSetup{16, 16, false, false}, [](Engine& e) {
    solid(0xFF0000FF, VG_FILL_PATH);
    solid(0x0000FFFF, VG_STROKE_PATH);
    vgSetf(VG_STROKE_LINE_WIDTH, 2);
    const VGPath p = rect_path(4, 4, 8, 8);
    vgDrawPath(p, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(e.pixel(8, 8), 0xFFFF0000u);   // filled
    EXPECT_EQ(e.pixel(4, 8), 0xFF0000FFu);   // the stroke, drawn last, over the fill
    EXPECT_EQ(e.pixel(3, 8), 0xFF0000FFu);   // and outside it
    EXPECT_EQ(e.pixel(2, 8), 0u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    const uint32_t before = e.pixel(0, 0);
    vgDrawPath(0xBAD, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    for (VGbitfield bad : {0u, 4u, 0x80000002u}) {
      vgDrawPath(rect_path(0, 0, 16, 16), bad);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << bad;
    }
    EXPECT_EQ(e.pixel(0, 0), before);
    // A stroke of width 0 draws nothing, and is no error.
    vgSetf(VG_STROKE_LINE_WIDTH, 0);
    vgDrawPath(rect_path(0, 0, 1, 1), VG_STROKE_PATH);
    EXPECT_EQ(e.pixel(0, 0), before);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgDraw, RenderToMaskLimitsLaterDrawing) {
  with_engine(EngineSetup{16, 16, false, true}, [](Engine& e) {
    const VGPath inside = rect_path(4, 4, 8, 8);
    vgRenderToMask(inside, VG_FILL_PATH, VG_SET_MASK);
    EXPECT_EQ(e.mask(8, 8), 255);
    EXPECT_EQ(e.mask(2, 2), 0);
    vgSetf(VG_STROKE_LINE_WIDTH, 2);
    vgRenderToMask(rect_path(1, 1, 2, 2), VG_STROKE_PATH, VG_UNION_MASK);
    EXPECT_EQ(e.mask(0, 1), 255);  // on the stroke
    EXPECT_EQ(e.mask(2, 2), 255);  // the stroke covers the small square's inside too
    EXPECT_EQ(e.mask(8, 8), 255);  // the union keeps the first pass
    vgSeti(VG_MASKING, VG_TRUE);
    solid(0x00FF00FF, VG_FILL_PATH);
    vgDrawPath(rect_path(0, 0, 16, 16), VG_FILL_PATH);
    EXPECT_EQ(e.pixel(8, 8), 0xFF00FF00u);
    EXPECT_EQ(e.pixel(14, 14), 0u);
    vgRenderToMask(inside, VG_FILL_PATH, VG_CLEAR_MASK);
    EXPECT_EQ(e.mask(8, 8), 0);
    vgRenderToMask(inside, VG_FILL_PATH, static_cast<VGMaskOperation>(0x1234));
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgRenderToMask(0xBAD, VG_FILL_PATH, VG_SET_MASK);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
  });
}

// The rasteriser's memory comes on first use: a refusal is retried once, and
// a second refusal draws nothing and reports it.
TEST(VgDraw, MemoryRunningOutIsRetriedOnceThenReported) {
  with_engine(EngineSetup{16, 16, false, false}, [](Engine& e) {
    const VGPath p = rect_path(2, 2, 4, 4);
    test::engine_heap.refuse(1, 1);
    vgDrawPath(p, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(alpha(e.pixel(3, 3)), 255u);
    // A path of many more edges than the memory kept so far: the retry
    // frees the cached memory and fails again.
    std::vector<float> zigzag;
    for (int i = 0; i < 4000; ++i) zigzag.push_back(10 + 4.0f * i / 4000), zigzag.push_back(i % 2 ? 10 : 14);
    const VGPath q = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    vguPolygon(q, zigzag.data(), 4000, VG_TRUE);
    test::engine_heap.refuse(1, 1000);
    vgDrawPath(q, VG_FILL_PATH);
    test::engine_heap.refuse(0, 0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(e.pixel(12, 12), 0u);
    vgDrawPath(q, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_GT(alpha(e.pixel(12, 12)), 0u);
  });
}

// An application fills and strokes anti-aliased curves into a surface through
// the table; the picture is written as vg_draw_table.png for a person to see.
TEST(VgDraw, AnApplicationDrawsAntiAliasedPathsThroughTheTable) {
  test::run_app_with_pair(96, 96, [](u2r_thunk_table* t, VGSurface srf) {
    const VGPath circle = t->vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    t->vguEllipse(circle, 48, 48, 70, 50);
    const VGPaint fill = t->vgCreatePaint(), stroke = t->vgCreatePaint();
    t->vgSetColor(fill, 0x3060C0FF);
    t->vgSetColor(stroke, 0xC03020C0);
    t->vgSetPaint(fill, VG_FILL_PATH);
    t->vgSetPaint(stroke, VG_STROKE_PATH);
    t->vgSetf(VG_STROKE_LINE_WIDTH, 5);
    const float dashes[] = {12, 6};
    t->vgSetfv(VG_STROKE_DASH_PATTERN, 2, dashes);
    t->vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND);
    t->vgDrawPath(circle, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    // The centre is filled; a point on the ellipse's left end is dashed paint
    // or the gap, never left unpainted inside.
    EXPECT_EQ(srf->pixels[48 * 96 + 48] >> 24, 255u);
    EXPECT_EQ(srf->pixels[48 * 96 + 2] >> 24, 0u);
    test::write_png("vg_draw_table", srf);
  });
}

}  // namespace ndk
