// Context parameters (OpenVG 1.1, chapter 5), errors (section 4.1) and the
// matrices (section 6.6).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

// One row of the defaults table. Enumerated and boolean defaults are held as floats beside the
// real ones, so a single loop can read them all with vgGetf. The enumerants are small integers,
// well under 2^24, so a float holds them exactly and the test can compare with EXPECT_EQ.
struct ScalarDefault {
  VGParamType param;
  float value;
};

}  // namespace

// The order matters here: nothing is set before the gets, so each value read is what the context
// started with. A set added above the loops would hide a wrong default.
TEST(VgState, ANewContextHoldsTheStandardsDefaults) {
  with_engine([](Engine&) {
    const ScalarDefault defaults[] = {
        {VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE},
        {VG_FILL_RULE, VG_EVEN_ODD},
        {VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_FASTER},
        {VG_RENDERING_QUALITY, VG_RENDERING_QUALITY_BETTER},
        {VG_BLEND_MODE, VG_BLEND_SRC_OVER},
        {VG_IMAGE_MODE, VG_DRAW_IMAGE_NORMAL},
        {VG_COLOR_TRANSFORM, VG_FALSE},
        {VG_STROKE_LINE_WIDTH, 1.0f},
        {VG_STROKE_CAP_STYLE, VG_CAP_BUTT},
        {VG_STROKE_JOIN_STYLE, VG_JOIN_MITER},
        {VG_STROKE_MITER_LIMIT, 4.0f},
        {VG_STROKE_DASH_PHASE, 0.0f},
        {VG_STROKE_DASH_PHASE_RESET, VG_FALSE},
        {VG_MASKING, VG_FALSE},
        {VG_SCISSORING, VG_FALSE},
        {VG_PIXEL_LAYOUT, VG_PIXEL_LAYOUT_UNKNOWN},
        {VG_SCREEN_LAYOUT, VG_PIXEL_LAYOUT_UNKNOWN},
        {VG_FILTER_FORMAT_LINEAR, VG_FALSE},
        {VG_FILTER_FORMAT_PREMULTIPLIED, VG_FALSE},
        {VG_FILTER_CHANNEL_MASK, VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA},
    };
    // The vector size is checked beside the value because a scalar parameter must report exactly
    // 1, whatever its type. The failing parameter is printed in hex, the form in which the OpenVG
    // header lists its enumerants.
    for (const ScalarDefault& d : defaults) {
      EXPECT_EQ(vgGetf(d.param), d.value) << std::hex << d.param;
      EXPECT_EQ(vgGetVectorSize(d.param), 1) << std::hex << d.param;
    }
    // An empty list is visible only through its size: a get with count 0 is itself an illegal
    // argument, so there is no value to fetch.
    for (VGParamType v : {VG_SCISSOR_RECTS, VG_STROKE_DASH_PATTERN}) EXPECT_EQ(vgGetVectorSize(v), 0);
    // The first four values are the scales and the last four the biases of red, green, blue and
    // alpha, so ones followed by zeros leave a colour unchanged.
    float ct[8];
    vgGetfv(VG_COLOR_TRANSFORM_VALUES, 8, ct);
    EXPECT_EQ(std::vector<float>(ct, ct + 8), (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0}));
    for (VGParamType v : {VG_TILE_FILL_COLOR, VG_CLEAR_COLOR, VG_GLYPH_ORIGIN}) {
      // Filled with 9 so that a get which wrote nothing could not pass for zeros. Four places fit
      // the colours, and the glyph origin uses just two of them, which is why the loop runs to the
      // reported size.
      float c[4] = {9, 9, 9, 9};
      vgGetfv(v, vgGetVectorSize(v), c);
      for (int k = 0; k < vgGetVectorSize(v); ++k) EXPECT_EQ(c[k], 0.0f);
    }
    // The limits meet the standard's minimums.
    EXPECT_GE(vgGeti(VG_MAX_SCISSOR_RECTS), 32);
    EXPECT_GE(vgGeti(VG_MAX_DASH_COUNT), 16);
    EXPECT_GE(vgGeti(VG_MAX_KERNEL_SIZE), 7);
    EXPECT_GE(vgGeti(VG_MAX_SEPARABLE_KERNEL_SIZE), 15);
    EXPECT_GE(vgGeti(VG_MAX_COLOR_RAMP_STOPS), 32);
    EXPECT_GE(vgGeti(VG_MAX_IMAGE_WIDTH), 256);
    EXPECT_GE(vgGeti(VG_MAX_IMAGE_PIXELS), 65536);
    EXPECT_GE(vgGeti(VG_MAX_IMAGE_BYTES), 65536);
    EXPECT_GE(vgGetf(VG_MAX_FLOAT), 1e10f);
    EXPECT_GE(vgGeti(VG_MAX_GAUSSIAN_STD_DEVIATION), 16);
    // An error stays recorded until it is read, so this one check covers every get above it.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Integers given as floats are floored and clamped; values come back as set,
// in either type.
TEST(VgState, ConvertsBetweenFloatAndIntegerForms) {
  with_engine([](Engine&) {
    // The added 0.9 tells flooring from rounding: rounding to nearest would give the next
    // enumerant. Floats near 0x2000 are about 0.001 apart, so the fraction survives the addition.
    vgSetf(VG_BLEND_MODE, static_cast<float>(VG_BLEND_MULTIPLY) + 0.9f);
    EXPECT_EQ(vgGeti(VG_BLEND_MODE), VG_BLEND_MULTIPLY);
    vgSeti(VG_STROKE_LINE_WIDTH, 3);
    EXPECT_EQ(vgGetf(VG_STROKE_LINE_WIDTH), 3.0f);
    vgSetf(VG_STROKE_LINE_WIDTH, 2.75f);
    EXPECT_EQ(vgGeti(VG_STROKE_LINE_WIDTH), 2);
    // A negative value separates floor from truncation: -2.25 floors to -3, while a plain cast to
    // int would give -2. The negative width is stored and returned without an error.
    vgSetf(VG_STROKE_LINE_WIDTH, -2.25f);
    EXPECT_EQ(vgGeti(VG_STROKE_LINE_WIDTH), -3);
    vgSetf(VG_STROKE_MITER_LIMIT, 0.5f);  // clamped to 1 when used, returned as set
    EXPECT_EQ(vgGetf(VG_STROKE_MITER_LIMIT), 0.5f);
    // The limit is at least 1e10, beyond the int range of about 2.1e9, so the integer get has to
    // saturate. A direct cast of such a float is undefined behaviour in C++. The dash phase of
    // -1e20 tests the same rule at the negative end.
    EXPECT_EQ(vgGeti(VG_MAX_FLOAT), INT_MAX);
    vgSetf(VG_STROKE_DASH_PHASE, -1e20f);
    EXPECT_EQ(vgGeti(VG_STROKE_DASH_PHASE), INT_MIN);
    vgSeti(VG_SCISSORING, 7);  // any non-zero boolean is true
    EXPECT_EQ(vgGeti(VG_SCISSORING), VG_TRUE);

    const float rects_f[8] = {1.5f, -2.5f, 10.9f, 20.0f, 0, 0, 1, 1};
    vgSetfv(VG_SCISSOR_RECTS, 8, rects_f);
    ASSERT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 8);
    VGint rects[8];
    vgGetiv(VG_SCISSOR_RECTS, 8, rects);
    EXPECT_EQ(std::vector<VGint>(rects, rects + 8), (std::vector<VGint>{1, -3, 10, 20, 0, 0, 1, 1}));
    float first_two[2];
    // Reading back as float gives -3 and not the -2.5 passed in, so scissor values are floored
    // when they are set. The line width above kept its 2.75 because it is a float parameter.
    vgGetfv(VG_SCISSOR_RECTS, 2, first_two);  // fewer than the vector size
    EXPECT_EQ(first_two[1], -3.0f);

    const VGint colour_i[4] = {1, 0, 2, -1};
    vgSetiv(VG_CLEAR_COLOR, 4, colour_i);
    float colour[4];
    vgGetfv(VG_CLEAR_COLOR, 4, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 0, 2, -1}));  // clamped only when used
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// An array longer than the limit is accepted without an error and its tail is dropped. The lengths
// are built from the engine's reported limits, so the test holds whatever those limits are.
TEST(VgState, LongArraysKeepTheirFirstMaximumValues) {
  with_engine([](Engine&) {
    int max_rects = vgGeti(VG_MAX_SCISSOR_RECTS), max_dashes = vgGeti(VG_MAX_DASH_COUNT);
    std::vector<VGint> rects(4 * (max_rects + 3));
    for (size_t i = 0; i < rects.size(); ++i) rects[i] = static_cast<VGint>(i);
    vgSetiv(VG_SCISSOR_RECTS, static_cast<VGint>(rects.size()), rects.data());
    EXPECT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 4 * max_rects);
    std::vector<float> dashes(max_dashes + 5, 2.0f);
    // The 7 sits in the last place that is kept, with five more 2s after it. Had the engine kept
    // the last values instead of the first, the final element read back would be 2.
    dashes[max_dashes - 1] = 7;
    vgSetfv(VG_STROKE_DASH_PATTERN, static_cast<VGint>(dashes.size()), dashes.data());
    ASSERT_EQ(vgGetVectorSize(VG_STROKE_DASH_PATTERN), max_dashes);
    std::vector<float> back(max_dashes);
    vgGetfv(VG_STROKE_DASH_PATTERN, max_dashes, back.data());
    EXPECT_EQ(back[max_dashes - 1], 7.0f);
    vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);  // disables dashing, no dereference
    EXPECT_EQ(vgGetVectorSize(VG_STROKE_DASH_PATTERN), 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Each bad call is refused with VG_ILLEGAL_ARGUMENT_ERROR and changes nothing.
TEST(VgState, RefusesBadTypesCountsAndValues) {
  with_engine([](Engine&) {
    const VGint four[4] = {0, 0, 1, 1};
    const float floats[9] = {};
    // The alignment of 4 guarantees that bytes + 1 is misaligned for a float. Four floats from
    // there end at byte 17, still inside the array.
    alignas(4) char bytes[40] = {};
    struct Case {
      const char* what;
      std::function<void()> call;
    };
    // The cases share one context and run in order. Each is wrapped as a call without arguments,
    // so sets, gets and size queries fit one table.
    const Case cases[] = {
        {"unknown parameter", [] { vgSeti(static_cast<VGParamType>(0x1107), 0); }},
        {"unknown parameter in a get", [] { vgGeti(static_cast<VGParamType>(0x1199)); }},
        {"vector in vgSeti", [] { vgSeti(VG_CLEAR_COLOR, 0); }},
        {"vector in vgGetf", [] { vgGetf(VG_SCISSOR_RECTS); }},
        {"scalar with count 2", [&] { vgSetiv(VG_BLEND_MODE, 2, four); }},
        {"null values", [] { vgSetfv(VG_CLEAR_COLOR, 4, nullptr); }},
        {"misaligned values", [&] { vgSetfv(VG_CLEAR_COLOR, 4, reinterpret_cast<const float*>(bytes + 1)); }},
        {"negative count", [&] { vgSetiv(VG_SCISSOR_RECTS, -4, four); }},
        {"bad enumerated value", [] { vgSeti(VG_BLEND_MODE, VG_BLEND_ADDITIVE + 1); }},
        {"bad enumerated float", [] { vgSetf(VG_FILL_RULE, 3.0f); }},
        {"image quality not one bit", [] { vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_FASTER | VG_IMAGE_QUALITY_BETTER); }},
        {"matrix mode out of range", [] { vgSeti(VG_MATRIX_MODE, VG_MATRIX_GLYPH_USER_TO_SURFACE + 1); }},
        {"clear colour of 3", [&] { vgSetfv(VG_CLEAR_COLOR, 3, floats); }},
        {"colour transform of 7", [&] { vgSetfv(VG_COLOR_TRANSFORM_VALUES, 7, floats); }},
        {"glyph origin of 3", [&] { vgSetfv(VG_GLYPH_ORIGIN, 3, floats); }},
        {"scissor count of 3", [&] { vgSetiv(VG_SCISSOR_RECTS, 3, four); }},
        {"get with count 0", [] { float f[4]; vgGetfv(VG_CLEAR_COLOR, 0, f); }},
        {"get past the vector size", [] { float f[5]; vgGetfv(VG_CLEAR_COLOR, 5, f); }},
        {"get into null", [] { vgGetiv(VG_BLEND_MODE, 1, nullptr); }},
        {"vector size of an unknown parameter", [] { vgGetVectorSize(static_cast<VGParamType>(0)); }},
    };
    for (const Case& c : cases) {
      c.call();
      // Reading the error also clears it, so each case starts clean and must raise its own. The
      // gets that follow are legal and leave nothing behind for the next case.
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << c.what;
      EXPECT_EQ(vgGeti(VG_BLEND_MODE), VG_BLEND_SRC_OVER) << c.what;
      EXPECT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 0) << c.what;
      EXPECT_EQ(vgGetf(VG_FILL_RULE), VG_EVEN_ODD) << c.what;
      EXPECT_EQ(vgGeti(VG_MATRIX_MODE), VG_MATRIX_PATH_USER_TO_SURFACE) << c.what;
    }
    // Read-only values ignore a set without an error.
    vgSeti(VG_MAX_SCISSOR_RECTS, 1);
    vgSeti(VG_SCREEN_LAYOUT, VG_PIXEL_LAYOUT_RGB_VERTICAL);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_GE(vgGeti(VG_MAX_SCISSOR_RECTS), 32);
    // A failed vector get writes nothing.
    float untouched[4] = {5, 5, 5, 5};
    vgGetfv(VG_CLEAR_COLOR, 5, untouched);
    EXPECT_EQ(untouched[0], 5.0f);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
  });
}

// Only the first error is kept: the bad handle that follows is lost, and the second vgGetError
// finds nothing. The later error is raised before the pair is released and must survive that. The
// missing context is reported without replacing it.
TEST(VgState, GetErrorReportsTheOldestErrorOnceAndNoContextWithoutAPair) {
  with_engine([](Engine& e) {
    vgSeti(VG_BLEND_MODE, 0);               // illegal argument
    vgGetParameteri(0xDEAD, VG_IMAGE_WIDTH);  // bad handle
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgSeti(VG_BLEND_MODE, 0);
    vgMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    // VG_BLEND_SRC is a valid value, so if this call reached the context the last check would not
    // find VG_BLEND_SRC_OVER.
    vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);  // nothing current: no effect
    vgMakeCurrent(e.ctx, e.surface);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);  // kept while nothing was current
    EXPECT_EQ(vgGeti(VG_BLEND_MODE), VG_BLEND_SRC_OVER);
  });
}

// ---- matrices -------------------------------------------------------------------

namespace {

// Reads the matrix that VG_MATRIX_MODE currently selects. The nine floats run column by column:
// elements 6 and 7 are the translation, and 2, 5 and 8 the bottom row.
std::vector<float> matrix() {
  std::vector<float> m(9);
  vgGetMatrix(m.data());
  return m;
}

// Compares with a tolerance because a rotation goes through sines and cosines, and the cosine of
// 90 degrees need not come out as exactly 0.
void expect_matrix(const std::vector<float>& want) {
  std::vector<float> got = matrix();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "element " << i;
}

}  // namespace

TEST(VgMatrix, ManipulationsRightMultiplyTheCurrentMatrix) {
  with_engine([](Engine&) {
    expect_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
    vgTranslate(10, 20);
    vgScale(2, 3);
    // [1 0 10; 0 1 20] . [2 0 0; 0 3 0]
    expect_matrix({2, 0, 0, 0, 3, 0, 10, 20, 1});
    // The newest operation acts on a point first. With all three in place, (1, 0) rotates to (0,
    // 1), scales to (0, 3) and moves to (10, 23), which is the first column plus the translation.
    vgRotate(90);
    // . [0 -1 0; 1 0 0]
    expect_matrix({0, 3, 0, -2, 0, 0, 10, 20, 1});
    vgLoadIdentity();
    // The x shear multiplies y, so it belongs to the second column: 0.5 lands at element 3 and the
    // y shear of 0.25 at element 1.
    vgShear(0.5f, 0.25f);
    expect_matrix({1, 0.25f, 0, 0.5f, 1, 0, 0, 0, 1});
    const float m[9] = {1, 2, 0, 3, 4, 0, 5, 6, 1};
    vgLoadMatrix(m);
    vgMultMatrix(m);
    // [1 3 5; 2 4 6]^2 with a last row 0 0 1
    expect_matrix({7, 10, 0, 15, 22, 0, 28, 40, 1});
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// The bottom row is kept only for the image-user-to-surface matrix; the four
// others stay affine, whatever is loaded or multiplied.
TEST(VgMatrix, OnlyTheImageMatrixIsProjective) {
  with_engine([](Engine&) {
    const float projective[9] = {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 2};
    for (VGMatrixMode mode : {VG_MATRIX_PATH_USER_TO_SURFACE, VG_MATRIX_IMAGE_USER_TO_SURFACE,
                              VG_MATRIX_FILL_PAINT_TO_USER, VG_MATRIX_STROKE_PAINT_TO_USER,
                              VG_MATRIX_GLYPH_USER_TO_SURFACE}) {
      vgSeti(VG_MATRIX_MODE, mode);
      vgLoadMatrix(projective);
      vgMultMatrix(projective);
      std::vector<float> m = matrix();
      if (mode == VG_MATRIX_IMAGE_USER_TO_SURFACE) {
        // The bottom row of the square: [0.5 + 2 * 0.5, 0.25 + 2 * 0.25, 2 * 2].
        EXPECT_NEAR(m[2], 1.5f, 1e-6f);
        EXPECT_NEAR(m[5], 0.75f, 1e-6f);
        EXPECT_NEAR(m[8], 4.0f, 1e-6f);
      } else {
        // Exact comparison is right here, since the bottom row is held at 0 0 1 and not computed.
        // Both the load and the multiplication passed a projective row, so either could have let
        // it through.
        EXPECT_EQ(m[2], 0.0f) << mode;
        EXPECT_EQ(m[5], 0.0f) << mode;
        EXPECT_EQ(m[8], 1.0f) << mode;
      }
    }
    // Each mode has its own matrix.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    vgLoadIdentity();
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    EXPECT_EQ(matrix()[8], 1.0f);
    EXPECT_EQ(matrix()[0], 1.0f);
    EXPECT_EQ(matrix()[2], 0.0f);
  });
}

TEST(VgMatrix, RefusesNullAndMisalignedMatrices) {
  with_engine([](Engine&) {
    alignas(4) char bytes[48] = {};
    // Moves the matrix away from identity, so the final check would notice a refused call that had
    // reset or replaced it.
    vgTranslate(1, 2);
    // The unary plus turns each lambda into a plain function pointer, giving the three one type
    // that the braced list can hold. The const_cast lets vgGetMatrix share that signature.
    for (auto call : {+[](const float* m) { vgLoadMatrix(m); }, +[](const float* m) { vgMultMatrix(m); },
                      +[](const float* m) { vgGetMatrix(const_cast<float*>(m)); }}) {
      for (const float* m : {static_cast<const float*>(nullptr), reinterpret_cast<const float*>(bytes + 2)}) {
        call(m);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
      }
    }
    expect_matrix({1, 0, 0, 0, 1, 0, 1, 2, 1});
  });
}

}  // namespace ndk
