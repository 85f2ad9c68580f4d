// OpenVG 1.1, section 3.3: "Passing any arbitrary value as input to any
// floating-point argument must not lead to OpenVG interruption or
// termination." Every float that reaches the engine, as a parameter, a
// matrix, path data, a paint value or an argument, is given NaN, the
// infinities, the largest floats and a denormal, and each is then used by
// drawing, filtering, masking and querying; the results are left open, the
// process must carry on and the errors be the calls' own.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vg_conformance.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

// Each value takes one full turn of the test. FLT_MAX overflows to infinity when squared, 1e-45f
// becomes the smallest denormal, and 3e9f is finite but above the largest VGint, 2147483647, so it
// does not fit a plain conversion to an integer.
const float specials[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, 1e-45f, 3e9f};

// Judges a whole batch of calls at once, since vgGetError gives the oldest error since it was last
// read. A bad handle is not on the list, because the objects stay live through all the steps.
bool is_listed_error(VGErrorCode e) {
  return e == VG_NO_ERROR || e == VG_ILLEGAL_ARGUMENT_ERROR || e == VG_OUT_OF_MEMORY_ERROR;
}

// Draws with everything the context holds: a filled and stroked path, an
// image in each mode, glyphs, a clear, masks and filters.
void use_everything(VGPath path, VGPaint paint, VGImage image, VGImage other, VGFont font, VGMaskLayer layer) {
  // Leaves its errors for the caller to read in one go. It draws with whatever matrices,
  // parameters and paint values the last step left, and it expects glyphs 1 and 2 to be in the
  // font.
  vgSetPaint(paint, VG_FILL_PATH | VG_STROKE_PATH);
  vgDrawPath(path, VG_FILL_PATH | VG_STROKE_PATH);
  // The loop ends in stencil mode and nothing here resets it, so glyph 2, an image, is drawn after
  // it in that mode.
  for (VGint mode : {VG_DRAW_IMAGE_NORMAL, VG_DRAW_IMAGE_MULTIPLY, VG_DRAW_IMAGE_STENCIL}) {
    vgSeti(VG_IMAGE_MODE, mode);
    vgDrawImage(image);
  }
  vgDrawGlyph(font, 1, VG_FILL_PATH | VG_STROKE_PATH, VG_TRUE);
  vgDrawGlyph(font, 2, VG_FILL_PATH, VG_FALSE);
  vgClear(0, 0, 8, 8);
  vgClearImage(other, 0, 0, 4, 4);
  // The mask is built first, from the path and then cut by the layer, and only then switched on
  // for a single fill. Masking is off again on return, so the next round starts unmasked unless a
  // step turns it on.
  vgRenderToMask(path, VG_FILL_PATH | VG_STROKE_PATH, VG_UNION_MASK);
  vgMask(layer, VG_INTERSECT_MASK, 0, 0, 8, 8);
  vgSeti(VG_MASKING, VG_TRUE);
  vgDrawPath(path, VG_FILL_PATH);
  vgSeti(VG_MASKING, VG_FALSE);
  // The filters write to other and read from image, so repeated rounds do not feed on their own
  // output. VG_TILE_FILL takes pixels beyond the edge from the tile fill colour, which a parameter
  // step may have set.
  vgGaussianBlur(other, image, 1, 1, VG_TILE_FILL);
  float b[4];
  vgPathTransformedBounds(path, &b[0], &b[1], &b[2], &b[3]);
  // An 8-bit path makes the engine fit coordinates transformed by an extreme matrix into -128 to
  // 127. The copy is made and destroyed in each call, so the source path does not grow here.
  VGPath copy = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_8, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  vgTransformPath(copy, path);
  vgDrawPath(copy, VG_STROKE_PATH);
  vgDestroyPath(copy);
}

}  // namespace

TEST(VgConformanceFloats, ArbitraryFloatsNeverStopTheEngine) {
  with_engine(test::EngineSetup{8, 8, false, true}, [](Engine&) {
    for (float v : specials) {
      SCOPED_TRACE(testing::Message() << "value " << v);
      VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
      const VGubyte segs[] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_QUAD_TO_ABS, VG_CUBIC_TO_REL, VG_SCCWARC_TO_ABS,
                              VG_LCWARC_TO_REL, VG_CLOSE_PATH};
      const float coords[] = {1, 1, 6, 1, 7, 7, 1, 6, 1, 2, 3, 4, 5, 6, 3, 2, 30, 4, 4, 2, 2, 45, 1, 1};
      vgAppendPathData(path, 7, segs, coords);
      VGPaint paint = vgCreatePaint();
      VGImage image = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_BETTER | VG_IMAGE_QUALITY_FASTER);
      VGImage other = vgCreateImage(VG_lRGBA_8888_PRE, 4, 4, VG_IMAGE_QUALITY_BETTER);
      vgClearImage(image, 0, 0, 4, 4);
      VGFont font = vgCreateFont(2);
      const float zero[2] = {0, 0}, unit[2] = {1, 0};
      vgSetGlyphToPath(font, 1, path, VG_FALSE, zero, unit);
      vgSetGlyphToImage(font, 2, image, zero, unit);
      VGMaskLayer layer = vgCreateMaskLayer(8, 8);
      vgFillMaskLayer(layer, 0, 0, 8, 8, 0.5f);
      // Before any special value is used, both the setup and a first drawing must succeed without
      // error, so a later error comes from the steps.
      ASSERT_EQ(vgGetError(), VG_NO_ERROR);
      use_everything(path, paint, image, other, font, layer);
      ASSERT_EQ(vgGetError(), VG_NO_ERROR);

      struct Step {
        std::string what;
        std::function<void()> call;
      };
      // The steps hold these arrays by reference, so they must outlive the run loop below. The 64
      // copies cover the longest read made of them, the 20 values of vgColorMatrix.
      const float v4[4] = {v, v, v, v}, v9[9] = {v, v, v, v, v, v, v, v, v};
      std::vector<float> v64(64, v);
      std::vector<Step> steps;
      // Dashes of a denormal length make every stroke run to the stroker's
      // limit of pieces (about a second a stroke): left out, as slow, not
      // stopping.
      const bool tiny = std::fabs(v) < 1e-30f;
      // Parameters differ in how many values they take, so each one is tried as a scalar and with
      // counts of 8, 4, 2 and 1. A count that does not fit may be refused; one that fits can bring
      // the value into the context. NaN is not tiny, as its comparison is false.
      for (VGParamType p : test::all_context_params()) {
        if (tiny && p == VG_STROKE_DASH_PATTERN) continue;
        steps.push_back({"vgSetf " + std::to_string(p), [p, v] { vgSetf(p, v); }});
        steps.push_back({"vgSetfv " + std::to_string(p), [p, &v64] { vgSetfv(p, 8, v64.data()); }});
        steps.push_back({"vgSetfv of 4 " + std::to_string(p), [p, &v4] { vgSetfv(p, 4, v4); }});
        steps.push_back({"vgSetfv of 2 " + std::to_string(p), [p, &v4] { vgSetfv(p, 2, v4); }});
        steps.push_back({"vgSetfv of 1 " + std::to_string(p), [p, &v4] { vgSetfv(p, 1, v4); }});
      }
      if (!tiny) {
        steps.push_back({"dashes", [&] { vgSetfv(VG_STROKE_DASH_PATTERN, 6, v64.data()); }});
        steps.push_back({"dashes with one special", [&] { const float d[4] = {1, v, 2, 1}; vgSetfv(VG_STROKE_DASH_PATTERN, 4, d); }});
      }
      // The parameter steps may have left a special value as the line width. A width of 3 with
      // round joins and caps gives the strokes of the later steps real outlines again.
      steps.push_back({"a wide stroke", [] { vgSetf(VG_STROKE_LINE_WIDTH, 3); vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND); vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND); }});
      // Steps add up: this one and the next switch on colour transform values and scissor
      // rectangles that the parameter loop may have filled with the special value.
      steps.push_back({"colour transform on", [] { vgSeti(VG_COLOR_TRANSFORM, VG_TRUE); }});
      steps.push_back({"scissoring on", [] { vgSeti(VG_SCISSORING, VG_TRUE); }});
      for (VGint m = VG_MATRIX_PATH_USER_TO_SURFACE; m <= VG_MATRIX_GLYPH_USER_TO_SURFACE; ++m) {
        steps.push_back({"matrix " + std::to_string(m), [m, &v9] { vgSeti(VG_MATRIX_MODE, m); vgLoadMatrix(v9); }});
        steps.push_back({"one element " + std::to_string(m), [m, v] {
                           vgSeti(VG_MATRIX_MODE, m);
                           vgLoadIdentity();
                           // Only the first factor meets a clean identity matrix. Each later one
                           // multiplies a product that already holds the value, so infinities and
                           // NaN can meet in the sums.
                           for (int i = 0; i < 9; ++i) {
                             float e[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                             e[i] = v;
                             vgMultMatrix(e);
                           }
                         }});
        steps.push_back({"helpers " + std::to_string(m), [m, v] {
                           vgSeti(VG_MATRIX_MODE, m);
                           // There is no vgLoadIdentity here, so the helpers start from the matrix
                           // that the step before left behind.
                           vgTranslate(v, 1);
                           vgScale(v, v);
                           vgShear(v, 0);
                           vgRotate(v);
                         }});
      }
      for (VGint type : {VG_PAINT_TYPE_COLOR, VG_PAINT_TYPE_LINEAR_GRADIENT, VG_PAINT_TYPE_RADIAL_GRADIENT, VG_PAINT_TYPE_PATTERN}) {
        steps.push_back({"paint " + std::to_string(type), [=, &v4, &v64] {
                           vgSetParameteri(paint, VG_PAINT_TYPE, type);
                           vgPaintPattern(paint, image);
                           vgSetParameterfv(paint, VG_PAINT_COLOR, 4, v4);
                           vgSetParameterfv(paint, VG_PAINT_LINEAR_GRADIENT, 4, v4);
                           vgSetParameterfv(paint, VG_PAINT_RADIAL_GRADIENT, 5, v64.data());
                           vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 10, v64.data());
                           vgSetParameterf(paint, VG_PAINT_COLOR_RAMP_SPREAD_MODE, v);
                           vgSetParameterf(paint, VG_PAINT_PATTERN_TILING_MODE, v);
                         }});
        steps.push_back({"one special gradient value " + std::to_string(type), [=] {
                           vgSetParameteri(paint, VG_PAINT_TYPE, type);
                           // Every round overwrites the last, so the drawing that follows sees i =
                           // 4 only: an ordinary linear gradient {1, 2, 3, 3}, a radial one whose
                           // radius is the special value, and a second ramp stop with that value
                           // as its offset. The earlier rounds exercise just the setters.
                           for (int i = 0; i < 5; ++i) {
                             float g[5] = {1, 2, 3, 3, 4};
                             g[i] = v;
                             vgSetParameterfv(paint, VG_PAINT_LINEAR_GRADIENT, 4, g);
                             vgSetParameterfv(paint, VG_PAINT_RADIAL_GRADIENT, 5, g);
                             const float stops[10] = {0, 1, 0, 0, 1, g[i], 0, 1, 0, 1};
                             vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
                           }
                         }});
      }
      steps.push_back({"path data", [=] {
                         float c[24];
                         for (int i = 0; i < 24; ++i) c[i] = coords[i];
                         // Indices 0, 5, 10, 15 and 20 become special: the x of the move, a
                         // control point's y in the quad, one of the cubic's x values, and a
                         // radius of each arc.
                         for (int i = 0; i < 24; i += 5) c[i] = v;
                         vgAppendPathData(path, 7, segs, c);
                         // Segments 1 and 2, the line and the quad, take six coordinates from c[8]
                         // on. That range includes c[10], so the quad gets the special value in
                         // its first x.
                         vgModifyPathCoords(path, 1, 2, c + 8);
                       }});
      steps.push_back({"path queries", [=] {
                         float x, y, tx, ty, b[4];
                         // The count is asked for when the step runs, because the step before may
                         // have appended seven more segments.
                         vgPathLength(path, 0, vgGetParameteri(path, VG_PATH_NUM_SEGMENTS));
                         vgPointAlongPath(path, 0, 7, v, &x, &y, &tx, &ty);
                         vgPointAlongPath(path, 0, 7, 3, &x, &y, &tx, &ty);
                         vgPathBounds(path, &b[0], &b[1], &b[2], &b[3]);
                         vgInterpolatePath(path, path, path, v);
                       }});
      steps.push_back({"scaled paths", [=] {
                         for (VGPathDatatype t : {VG_PATH_DATATYPE_S_8, VG_PATH_DATATYPE_S_16, VG_PATH_DATATYPE_S_32, VG_PATH_DATATYPE_F}) {
                           VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, t, v, v, 0, 0, VG_PATH_CAPABILITY_ALL);
                           VGPath q = vgCreatePath(VG_PATH_FORMAT_STANDARD, t, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
                           // The same 96 bytes serve every datatype: S_32 reads the numbers as
                           // listed, S_8 reads just the first 24 bytes, and F reads the bits of
                           // small integers, which are denormal floats.
                           const int32_t data[24] = {1, 1, 3, 1, 3, 3, 1, 3, 1, 2, 3, 4, 5, 6, 3, 2, 30, 4, 4, 2, 2, 45, 1, 1};
                           // A special scale or bias may be refused, which leaves no path to
                           // append from. q is still drawn, and then it is empty.
                           if (p != VG_INVALID_HANDLE) {
                             vgAppendPathData(p, 7, segs, data);
                             vgAppendPath(q, p);
                             vgAppendPath(q, path);
                             vgDrawPath(p, VG_FILL_PATH | VG_STROKE_PATH);
                             vgPathLength(q, 0, vgGetParameteri(q, VG_PATH_NUM_SEGMENTS));
                             vgDestroyPath(p);
                           }
                           vgDrawPath(q, VG_FILL_PATH | VG_STROKE_PATH);
                           vgDestroyPath(q);
                         }
                       }});
      steps.push_back({"glyphs", [=] {
                         const float at[2] = {v, 1};
                         vgSetGlyphToPath(font, 3, path, VG_TRUE, at, at);
                         vgSetGlyphToImage(font, 4, image, at, at);
                         const VGuint idx[4] = {1, 2, 3, 4};
                         const float adj[4] = {v, v, 0, 1};
                         vgDrawGlyphs(font, 4, idx, adj, adj, VG_FILL_PATH | VG_STROKE_PATH, VG_FALSE);
                       }});
      steps.push_back({"masks", [=] {
                         // Of the specials only 1e-45f lies between 0 and 1, the legal range of a
                         // fill value.
                         vgFillMaskLayer(layer, 0, 0, 8, 8, v);
                         vgMask(layer, VG_SET_MASK, 0, 0, 8, 8);
                       }});
      steps.push_back({"filters", [=, &v64] {
                         alignas(4) const VGshort k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
                         vgColorMatrix(other, image, v64.data());
                         vgConvolve(other, image, 3, 3, 1, 1, k, v, v, VG_TILE_REFLECT);
                         vgSeparableConvolve(other, image, 3, 3, 0, 0, k, k, v, 1, VG_TILE_REPEAT);
                         vgGaussianBlur(other, image, v, 1, VG_TILE_PAD);
                         vgGaussianBlur(other, image, 1, v, VG_TILE_PAD);
                       }});
      steps.push_back({"vgu", [=] {
                         // A 16-bit path makes the vgu calls fit their results into -32768 to
                         // 32767. The VGU error codes they return are not looked at; the run loop
                         // reads vgGetError.
                         VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_16, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
                         vguLine(p, v, 0, 1, v);
                         const float pts[6] = {v, 1, 2, v, 3, 3};
                         vguPolygon(p, pts, 3, VG_TRUE);
                         vguRect(p, v, 0, v, 1);
                         vguRoundRect(p, 0, 0, 4, 4, v, v);
                         vguRoundRect(p, v, v, 4, v, 1, 1);
                         vguEllipse(p, 0, v, v, 2);
                         vguArc(p, 0, 0, 4, 4, v, 90, VGU_ARC_PIE);
                         vguArc(p, 0, 0, 4, 4, 0, v, VGU_ARC_CHORD);
                         vguArc(p, 0, 0, v, 4, v, v, VGU_ARC_OPEN);
                         float m[9];
                         vguComputeWarpQuadToSquare(v, 0, 1, 0, 0, 1, 1, 1, m);
                         vguComputeWarpSquareToQuad(0, 0, 1, v, 0, 1, 1, 1, m);
                         vguComputeWarpQuadToQuad(0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, v, 1, 1, m);
                         vgDrawPath(p, VG_FILL_PATH | VG_STROKE_PATH);
                         vgDestroyPath(p);
                       }});
      // The error is read once after the step and again after the drawing, so a failure tells
      // which of the two caused it. The steps run in the order they were added, each on the state
      // left by the others.
      for (const Step& s : steps) {
        s.call();
        VGErrorCode e = vgGetError();
        EXPECT_TRUE(is_listed_error(e)) << s.what << " answered " << std::hex << e;
        use_everything(path, paint, image, other, font, layer);
        e = vgGetError();
        EXPECT_TRUE(is_listed_error(e)) << "drawing after " << s.what << " answered " << std::hex << e;
        // A pattern of tiny dashes costs up to the stroker's limit of pieces
        // in every later stroke: once is enough.
        vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);
      }
      // Back to a sane state for the next value.
      vgSetPaint(VG_INVALID_HANDLE, VG_FILL_PATH | VG_STROKE_PATH);
      vgDestroyMaskLayer(layer);
      vgDestroyFont(font);
      vgDestroyImage(other);
      vgDestroyImage(image);
      vgDestroyPaint(paint);
      vgDestroyPath(path);
      // The context is shared by all the values, so the matrices go back to identity before the
      // next first drawing, which accepts no error.
      for (VGint m = VG_MATRIX_PATH_USER_TO_SURFACE; m <= VG_MATRIX_GLYPH_USER_TO_SURFACE; ++m) {
        vgSeti(VG_MATRIX_MODE, m);
        vgLoadIdentity();
      }
      // Drops any error still pending, which the next value's first check would otherwise report
      // as its own.
      vgGetError();
    }
  });
}

}  // namespace ndk
