// Context parameters, matrices, errors, hardware queries and strings, each
// written from the text of OpenVG 1.1 (chapters 4, 5, 6, 14 and 15) as tables.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vg_conformance.h"

namespace ndk {

using test::Engine;
using test::ErrorCase;
using test::with_engine;

namespace {

// Checks an OpenVG implementation through its public calls, each test running its body as a lambda
// inside with_engine. Kind decides which rows of table4 a test visits and which getters apply to
// them. The parameter tests set a value, read it back and then read vgGetError, which also clears
// the error, so an unread error would spill into the next check. The refusal tests queue calls as
// ErrorCase entries and pass them to expect_errors with a context fingerprint. The matrix tests
// keep a double-precision model beside the context's matrix and compare the two after each step.
enum class Kind { Enum, Boolean, Bitfield, Float, Limit, Vector };

// One row of table 4: the type, the default, the vector size, the legal
// values of an enumerated parameter (every other value is refused).
struct ParamSpec {
  VGParamType param;
  // Selects the checks: each kind except Vector is read through the scalar getters, and only Enum
  // rows have their legal values tried one by one.
  Kind kind;
  // For each kind except Vector the tests read defaults[0] directly, so those rows must hold one
  // value.
  std::vector<float> defaults;  // empty for a variable-length vector at its default
  // Filled in for Enum rows only. It must be non-empty and in ascending order, because
  // illegal_values takes front() and back() as the lowest and highest legal values.
  std::vector<VGint> legal = {};
};

// The rows are built on the first call and shared by reference afterwards, so a caller must not
// change them. A new parameter added here is picked up by the default, enumeration and boolean
// tests through its kind; the channel mask, the floats and the vectors are also named one by one
// in their own tests.
const std::vector<ParamSpec>& table4() {
  static const std::vector<ParamSpec> rows = {
      {VG_MATRIX_MODE, Kind::Enum, {VG_MATRIX_PATH_USER_TO_SURFACE}, {0x1400, 0x1401, 0x1402, 0x1403, 0x1404}},
      {VG_FILL_RULE, Kind::Enum, {VG_EVEN_ODD}, {VG_EVEN_ODD, VG_NON_ZERO}},
      {VG_IMAGE_QUALITY, Kind::Enum, {VG_IMAGE_QUALITY_FASTER}, {1, 2, 4}},
      {VG_RENDERING_QUALITY, Kind::Enum, {VG_RENDERING_QUALITY_BETTER}, {0x1200, 0x1201, 0x1202}},
      {VG_BLEND_MODE, Kind::Enum, {VG_BLEND_SRC_OVER},
       {0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009}},
      {VG_IMAGE_MODE, Kind::Enum, {VG_DRAW_IMAGE_NORMAL}, {0x1F00, 0x1F01, 0x1F02}},
      {VG_SCISSOR_RECTS, Kind::Vector, {}},
      {VG_COLOR_TRANSFORM, Kind::Boolean, {VG_FALSE}},
      {VG_COLOR_TRANSFORM_VALUES, Kind::Vector, {1, 1, 1, 1, 0, 0, 0, 0}},
      {VG_STROKE_LINE_WIDTH, Kind::Float, {1.0f}},
      {VG_STROKE_CAP_STYLE, Kind::Enum, {VG_CAP_BUTT}, {0x1700, 0x1701, 0x1702}},
      {VG_STROKE_JOIN_STYLE, Kind::Enum, {VG_JOIN_MITER}, {0x1800, 0x1801, 0x1802}},
      {VG_STROKE_MITER_LIMIT, Kind::Float, {4.0f}},
      {VG_STROKE_DASH_PATTERN, Kind::Vector, {}},
      {VG_STROKE_DASH_PHASE, Kind::Float, {0.0f}},
      {VG_STROKE_DASH_PHASE_RESET, Kind::Boolean, {VG_FALSE}},
      {VG_TILE_FILL_COLOR, Kind::Vector, {0, 0, 0, 0}},
      {VG_CLEAR_COLOR, Kind::Vector, {0, 0, 0, 0}},
      {VG_GLYPH_ORIGIN, Kind::Vector, {0, 0}},
      {VG_MASKING, Kind::Boolean, {VG_FALSE}},
      {VG_SCISSORING, Kind::Boolean, {VG_FALSE}},
      {VG_PIXEL_LAYOUT, Kind::Enum, {VG_PIXEL_LAYOUT_UNKNOWN}, {0x1300, 0x1301, 0x1302, 0x1303, 0x1304}},
      {VG_FILTER_FORMAT_LINEAR, Kind::Boolean, {VG_FALSE}},
      {VG_FILTER_FORMAT_PREMULTIPLIED, Kind::Boolean, {VG_FALSE}},
      {VG_FILTER_CHANNEL_MASK, Kind::Bitfield, {VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA}},
  };
  return rows;
}

// The read-only limits and the least value the standard allows for each.
struct Limit {
  VGParamType param;
  // An inclusive lower bound: an implementation may report more, never less.
  float minimum;
};
// VG_MAX_FLOAT is the one entry whose minimum, 1e10, lies beyond the integer range, so the default
// test compares its integer form separately.
const Limit limits[] = {
    {VG_MAX_SCISSOR_RECTS, 32},        {VG_MAX_DASH_COUNT, 16},          {VG_MAX_KERNEL_SIZE, 7},
    {VG_MAX_SEPARABLE_KERNEL_SIZE, 15}, {VG_MAX_COLOR_RAMP_STOPS, 32},    {VG_MAX_IMAGE_WIDTH, 256},
    {VG_MAX_IMAGE_HEIGHT, 256},         {VG_MAX_IMAGE_PIXELS, 65536},     {VG_MAX_IMAGE_BYTES, 65536},
    {VG_MAX_FLOAT, 1e10f},              {VG_MAX_GAUSSIAN_STD_DEVIATION, 16},
};

// Values outside an enumeration's legal set: its neighbours and extremes.
std::vector<VGint> illegal_values(const std::vector<VGint>& legal) {
  // For the legal set 1, 2, 4 the result is 0, 3, 5, -1, -255, 260, INT_MIN, INT_MAX and 65537.
  // The neighbours come first, and the gap at 3 is found from both sides but added once.
  std::vector<VGint> out;
  // Drops a candidate that is itself legal, such as the neighbour of a value in an unbroken run,
  // and one already collected, so each refused value is tried once.
  auto add = [&](VGint v) {
    for (VGint l : legal)
      if (l == v) return;
    for (VGint o : out)
      if (o == v) return;
    out.push_back(v);
  };
  VGint lo = legal.front(), hi = legal.back();
  for (VGint l : legal) {
    add(l - 1);
    add(l + 1);
  }
  // lo | 0x10000 keeps the low 16 bits of a legal value, so an implementation that compares only
  // those bits would wrongly accept it. The shifts by 0x100 do the same for a comparison of the
  // low byte.
  for (VGint v : {0, -1, lo - 0x100, hi + 0x100, INT_MIN, INT_MAX, lo | 0x10000}) add(v);
  return out;
}

// Asks for the size first and then reads exactly that many floats. An empty vector skips the read,
// because a get with count 0 is itself an error and would leave it pending for the caller's next
// vgGetError.
std::vector<float> get_vector(VGParamType p) {
  std::vector<float> v(vgGetVectorSize(p));
  if (!v.empty()) vgGetfv(p, static_cast<VGint>(v.size()), v.data());
  return v;
}

}  // namespace

// OpenVG 1.1, section 5.2.1 and table 4: each parameter's default, read in
// each form, with its vector size; the limits are at least the standard's
// minimums; VG_SCREEN_LAYOUT is one of the pixel layouts.
TEST(VgConformanceState, DefaultsTypesAndVectorSizesAreThoseOfTable4) {
  with_engine([](Engine&) {
    // Nothing has been set yet in this engine, so the values read are the initial ones. The
    // defaults are small numbers that a float holds exactly, which is why plain equality is enough
    // here.
    for (const ParamSpec& s : table4()) {
      SCOPED_TRACE(testing::Message() << std::hex << "parameter 0x" << s.param);
      EXPECT_EQ(vgGetVectorSize(s.param), static_cast<VGint>(s.defaults.size()));
      EXPECT_EQ(get_vector(s.param), s.defaults);
      if (s.kind != Kind::Vector) {
        EXPECT_EQ(vgGetf(s.param), s.defaults[0]);
        EXPECT_EQ(vgGeti(s.param), static_cast<VGint>(std::floor(s.defaults[0])));
        // The starting value -7 is no parameter's default, so a vgGetiv that writes nothing fails
        // the comparison.
        VGint i = -7;
        vgGetiv(s.param, 1, &i);
        EXPECT_EQ(i, static_cast<VGint>(s.defaults[0]));
      } else if (!s.defaults.empty()) {
        std::vector<VGint> iv(s.defaults.size());
        vgGetiv(s.param, static_cast<VGint>(iv.size()), iv.data());
        for (size_t k = 0; k < iv.size(); ++k) EXPECT_EQ(iv[k], static_cast<VGint>(s.defaults[k]));
      }
      // Read once per parameter, so that an error from any of the getters is reported under the
      // trace of the parameter that caused it.
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }
    for (const Limit& l : limits) {
      SCOPED_TRACE(testing::Message() << std::hex << "limit 0x" << l.param);
      EXPECT_EQ(vgGetVectorSize(l.param), 1);
      EXPECT_GE(vgGetf(l.param), l.minimum);
      // The other limits are whole numbers that must read the same in both types. VG_MAX_FLOAT may
      // exceed the integer range and is compared after the loop.
      if (l.param != VG_MAX_FLOAT) {
        EXPECT_EQ(vgGetf(l.param), static_cast<float>(vgGeti(l.param)));
      }
    }
    VGint layout = vgGeti(VG_SCREEN_LAYOUT);
    EXPECT_GE(layout, VG_PIXEL_LAYOUT_UNKNOWN);
    EXPECT_LE(layout, VG_PIXEL_LAYOUT_BGR_HORIZONTAL);
    EXPECT_EQ(vgGetVectorSize(VG_SCREEN_LAYOUT), 1);
    // VG_MAX_FLOAT read as an integer is floored and clamped to the integers.
    float max_float = vgGetf(VG_MAX_FLOAT);
    // 2147483648 is 2 to the power 31, one more than INT_MAX and exactly representable as a float.
    // From there on the integer read must give INT_MAX; below it the cast is in range. The test
    // avoids casting a larger float itself, since that is undefined in C++.
    EXPECT_EQ(vgGeti(VG_MAX_FLOAT), max_float >= 2147483648.0f ? INT_MAX : static_cast<VGint>(max_float));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 5.2: every legal value of an enumerated parameter is taken through
// each of the four set calls (floats floored first), and every other value is
// refused with VG_ILLEGAL_ARGUMENT_ERROR, leaving the parameter as it was.
TEST(VgConformanceState, EnumeratedParametersTakeExactlyTheirLegalValues) {
  with_engine([](Engine&) {
    for (const ParamSpec& s : table4()) {
      if (s.kind != Kind::Enum) continue;
      SCOPED_TRACE(testing::Message() << std::hex << "parameter 0x" << s.param);
      for (VGint v : s.legal) {
        // Going back to the default before each of the four forms means that a set call that does
        // nothing cannot pass on the value left by the form before it, except where v is the
        // default.
        vgSeti(s.param, s.defaults[0]);
        vgSeti(s.param, v);
        EXPECT_EQ(vgGeti(s.param), v);
        vgSeti(s.param, s.defaults[0]);
        // The largest legal value, 0x2009, becomes 8201.75, which a float holds exactly. Flooring
        // gives 8201 again, while rounding to nearest would give 8202 and be refused.
        vgSetf(s.param, static_cast<float>(v) + 0.75f);  // floored to v
        EXPECT_EQ(vgGeti(s.param), v);
        EXPECT_EQ(vgGetf(s.param), static_cast<float>(v));
        vgSeti(s.param, s.defaults[0]);
        vgSetiv(s.param, 1, &v);
        EXPECT_EQ(vgGeti(s.param), v);
        vgSeti(s.param, s.defaults[0]);
        float f = static_cast<float>(v);
        vgSetfv(s.param, 1, &f);
        EXPECT_EQ(vgGeti(s.param), v);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR) << std::hex << v;
      }
      // Puts a known legal value in place, which each refused set below must leave untouched.
      vgSeti(s.param, s.legal.back());
      for (VGint v : illegal_values(s.legal)) {
        vgSeti(s.param, v);
        // The error is read after each of the four calls. The context keeps only its oldest error,
        // so one read at the end could not tell which call had failed to refuse.
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << v;
        vgSetiv(s.param, 1, &v);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << v;
        // INT_MAX has no exact float and becomes 2147483648, so the float forms also check that
        // the value is clamped before it is converted to an integer.
        float f = static_cast<float>(v);
        vgSetf(s.param, f);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << v;
        vgSetfv(s.param, 1, &f);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << v;
        EXPECT_EQ(vgGeti(s.param), s.legal.back()) << std::hex << v;
      }
      // A float just below a legal value floors to the one before it.
      vgSetf(s.param, static_cast<float>(s.legal.front()) - 0.25f);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
      vgSetf(s.param, 1e30f);  // clamped to the largest integer: not legal
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
      // Puts the default back before the next row, since parameters such as the matrix mode steer
      // other calls.
      vgSeti(s.param, s.defaults[0]);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Booleans take any value (non-zero is true), the channel mask any bits;
// floats are kept as set and read as integers by floor and clamp.
TEST(VgConformanceState, BooleansBitfieldsAndFloatsConvertAsSection52Says) {
  with_engine([](Engine&) {
    for (const ParamSpec& s : table4()) {
      if (s.kind != Kind::Boolean) continue;
      // INT_MIN has only its top bit set, so a conversion that looks at the low byte or the low 16
      // bits would read it as false.
      for (VGint v : {1, 7, -1, INT_MIN}) {
        vgSeti(s.param, VG_FALSE);
        vgSeti(s.param, v);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        // Compared with VG_FALSE and not with VG_TRUE, so the test asks only that a non-zero value
        // reads back as non-zero.
        EXPECT_NE(vgGeti(s.param), VG_FALSE) << std::hex << s.param << " " << v;
      }
      // The loop above left the parameter true, so reading false afterwards shows that this call
      // took effect. Testing the float against zero without flooring it first would give true.
      vgSetf(s.param, 0.5f);  // floored to 0
      EXPECT_EQ(vgGeti(s.param), VG_FALSE) << std::hex << s.param;
      vgSetf(s.param, 1.0f);
      EXPECT_EQ(vgGeti(s.param), VG_TRUE) << std::hex << s.param;
      vgSeti(s.param, VG_FALSE);
    }
    // The + 0 turns the enumerator into an int, so that all items of the braced list have one type
    // and the list can be deduced.
    for (VGint v : {0, VG_RED + 0, VG_GREEN | VG_ALPHA, 15}) {
      vgSeti(VG_FILTER_CHANNEL_MASK, v);
      EXPECT_EQ(vgGeti(VG_FILTER_CHANNEL_MASK), v);
    }
    vgSeti(VG_FILTER_CHANNEL_MASK, 0xFFF0);  // undefined bits are ignored, not refused
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    struct FloatCase {
      float set;
      VGint as_int;
    };
    // The negative fractions tell floor from truncation: -2.25 must read as -3, where truncation
    // gives -2, and -0.5 as -1, not 0. 3e9 is above INT_MAX but would fit an unsigned 32-bit
    // integer, so it must clamp to INT_MAX and not wrap to a negative number.
    const FloatCase floats[] = {{2.75f, 2}, {-2.25f, -3}, {-0.5f, -1}, {0.0f, 0}, {7.0f, 7},
                                {1e20f, INT_MAX}, {-1e20f, INT_MIN}, {3e9f, INT_MAX}};
    for (VGParamType p : {VG_STROKE_LINE_WIDTH, VG_STROKE_DASH_PHASE}) {
      for (const FloatCase& c : floats) {
        vgSetf(p, c.set);
        // The float form must come back exactly, even for 1e20, so the stored value is not
        // clamped; only the integer read is.
        EXPECT_EQ(vgGetf(p), c.set) << std::hex << p;
        EXPECT_EQ(vgGeti(p), c.as_int) << std::hex << p << " " << c.set;
        VGint iv = 0;
        vgGetiv(p, 1, &iv);
        EXPECT_EQ(iv, c.as_int);
      }
      // An integer set on a float parameter must convert to the same number, with the sign kept.
      vgSeti(p, -12);
      EXPECT_EQ(vgGetf(p), -12.0f);
    }
    vgSetf(VG_STROKE_MITER_LIMIT, 10.5f);
    EXPECT_EQ(vgGetf(VG_STROKE_MITER_LIMIT), 10.5f);
    EXPECT_EQ(vgGeti(VG_STROKE_MITER_LIMIT), 10);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 5.2: the read-only limits ignore every set, without an error.
TEST(VgConformanceState, ReadOnlyLimitsIgnoreEverySet) {
  with_engine([](Engine&) {
    for (const Limit& l : limits) {
      // The sets below write 1 and 0.5, both under the smallest allowed minimum, which is 7. A set
      // that got through would therefore differ from this value.
      float before = vgGetf(l.param);
      VGint one = 1;
      float half = 0.5f;
      vgSeti(l.param, 1);
      vgSetf(l.param, 0.5f);
      vgSetiv(l.param, 1, &one);
      vgSetfv(l.param, 1, &half);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR) << std::hex << l.param;
      EXPECT_EQ(vgGetf(l.param), before) << std::hex << l.param;
    }
  });
}

// Fixed-size vectors take exactly their count; scissor rectangles a multiple
// of 4 and dashes any count, both truncated to their maxima; a count of 0
// reads no pointer; values come back as set, and in either type.
TEST(VgConformanceState, VectorParametersTakeTheirCountsAndKeepTheirValues) {
  with_engine([](Engine&) {
    const float ct[8] = {-200, 0.5f, 2, 3, -3, 0.25f, 1.5f, -0.125f};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, ct);
    const float tile[4] = {0.25f, 1, 0, 0.5f};
    vgSetfv(VG_TILE_FILL_COLOR, 4, tile);
    const float clear[4] = {2, -1, 0.5f, 1.5f};  // clamped only when used
    vgSetfv(VG_CLEAR_COLOR, 4, clear);
    const float origin[2] = {-3.5f, 1e6f};
    vgSetfv(VG_GLYPH_ORIGIN, 2, origin);
    EXPECT_EQ(get_vector(VG_TILE_FILL_COLOR), std::vector<float>(tile, tile + 4));
    EXPECT_EQ(get_vector(VG_CLEAR_COLOR), std::vector<float>(clear, clear + 4));
    EXPECT_EQ(get_vector(VG_GLYPH_ORIGIN), std::vector<float>(origin, origin + 2));
    EXPECT_EQ(vgGetVectorSize(VG_COLOR_TRANSFORM_VALUES), 8);
    // Only elements 1 and 5 are compared, because the others include numbers far outside the usual
    // range, such as -200. The test thus accepts an implementation that clamps those when they are
    // set as well as one that keeps them.
    std::vector<float> ct_back = get_vector(VG_COLOR_TRANSFORM_VALUES);
    EXPECT_EQ(ct_back[1], 0.5f);  // in range: kept exactly
    EXPECT_EQ(ct_back[5], 0.25f);
    VGint as_int[4];
    // The floats 2, -1, 0.5 and 1.5 read as 2, -1, 0 and 1. A store that clamped colours to 0..1
    // when set would give 1 and 0 for the first two.
    vgGetiv(VG_CLEAR_COLOR, 4, as_int);  // floored
    EXPECT_EQ(std::vector<VGint>(as_int, as_int + 4), (std::vector<VGint>{2, -1, 0, 1}));
    float first[1] = {9};
    vgGetfv(VG_GLYPH_ORIGIN, 1, first);  // fewer than the vector size: the first ones
    EXPECT_EQ(first[0], -3.5f);
    const VGint clear_i[4] = {1, 0, 1, 0};
    vgSetiv(VG_CLEAR_COLOR, 4, clear_i);
    EXPECT_EQ(get_vector(VG_CLEAR_COLOR), (std::vector<float>{1, 0, 1, 0}));

    // The second rectangle has a negative origin, a zero width and a negative height. It must be
    // stored as given, since a set checks the count and not the geometry.
    const VGint rects[8] = {1, 2, 3, 4, -5, 6, 0, -8};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    EXPECT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 8);
    VGint rects_back[8];
    vgGetiv(VG_SCISSOR_RECTS, 8, rects_back);
    EXPECT_EQ(std::vector<VGint>(rects_back, rects_back + 8), std::vector<VGint>(rects, rects + 8));
    VGint four[4];
    // Asking for 4 of the 8 stored values gives the first rectangle, whose last element is 4.
    vgGetiv(VG_SCISSOR_RECTS, 4, four);
    EXPECT_EQ(four[3], 4);
    // Replaces two rectangles by one. The conversion must floor, so -0.5 is stored as -1.
    const float rects_f[4] = {1.75f, -0.5f, 10, 20.25f};  // floored
    vgSetfv(VG_SCISSOR_RECTS, 4, rects_f);
    vgGetiv(VG_SCISSOR_RECTS, 4, four);
    EXPECT_EQ(std::vector<VGint>(four, four + 4), (std::vector<VGint>{1, -1, 10, 20}));
    // A count of 0 is legal for a variable-length vector and empties it. The null pointer must not
    // be refused, since no value is read through it.
    vgSetiv(VG_SCISSOR_RECTS, 0, nullptr);
    EXPECT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 0);

    const float dashes[5] = {1, 2.5f, -3, 0, 4};  // odd counts and negative values are kept
    vgSetfv(VG_STROKE_DASH_PATTERN, 5, dashes);
    EXPECT_EQ(get_vector(VG_STROKE_DASH_PATTERN), std::vector<float>(dashes, dashes + 5));
    const VGint dashes_i[3] = {3, 1, 2};
    vgSetiv(VG_STROKE_DASH_PATTERN, 3, dashes_i);
    EXPECT_EQ(get_vector(VG_STROKE_DASH_PATTERN), (std::vector<float>{3, 1, 2}));
    vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);
    EXPECT_EQ(vgGetVectorSize(VG_STROKE_DASH_PATTERN), 0);

    // Past the maximum, the first ones are kept and the rest discarded at once.
    const int max_rects = vgGeti(VG_MAX_SCISSOR_RECTS), max_dashes = vgGeti(VG_MAX_DASH_COUNT);
    // Guards the sizes computed below: a maximum near INT_MAX would overflow 4 * (max_rects + 2)
    // or ask for a huge buffer. A failed ASSERT returns from the lambda at once.
    ASSERT_LT(max_rects, 1 << 20);
    ASSERT_LT(max_dashes, 1 << 20);
    // Two rectangles too many: with a maximum of 32 this makes 136 values, of which the first 128
    // are to be kept. Each element holds its own index, so a shifted or reordered copy shows up.
    std::vector<VGint> many(4 * (max_rects + 2));
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<VGint>(i);
    vgSetiv(VG_SCISSOR_RECTS, static_cast<VGint>(many.size()), many.data());
    // An ASSERT, because the next read asks for exactly this many values and would be refused if
    // fewer were stored.
    ASSERT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 4 * max_rects);
    std::vector<VGint> kept(4 * max_rects);
    vgGetiv(VG_SCISSOR_RECTS, 4 * max_rects, kept.data());
    EXPECT_EQ(kept, std::vector<VGint>(many.begin(), many.begin() + 4 * max_rects));
    many.resize(many.size() + 2);  // past the maximum and not a multiple of 4: refused
    vgSetiv(VG_SCISSOR_RECTS, static_cast<VGint>(many.size()), many.data());
    // The multiple-of-4 check must come before the truncation. With a maximum of 32 the count is
    // now 138; cutting it to 128 first would make it look valid.
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgGetVectorSize(VG_SCISSOR_RECTS), 4 * max_rects);
    // With a maximum of 16 there are 19 values, from 0.5 to 18.5, and those up to 15.5 are kept.
    // The halves show that the dashes are not rounded to integers on the way.
    std::vector<float> long_dash(max_dashes + 3);
    for (size_t i = 0; i < long_dash.size(); ++i) long_dash[i] = static_cast<float>(i) + 0.5f;
    vgSetfv(VG_STROKE_DASH_PATTERN, static_cast<VGint>(long_dash.size()), long_dash.data());
    EXPECT_EQ(get_vector(VG_STROKE_DASH_PATTERN), std::vector<float>(long_dash.begin(), long_dash.begin() + max_dashes));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 5.2's errors for the set and get calls, each refused with
// VG_ILLEGAL_ARGUMENT_ERROR and changing nothing; a refused vector get writes
// nothing.
TEST(VgConformanceState, SetAndGetRefuseWhatSection52Lists) {
  with_engine([](Engine&) {
    // The alignment fixes where the buffer starts, so that the misaligned pointer taken from it
    // does not depend on where the compiler places the array.
    alignas(4) char bytes[64] = {};
    // Nine elements cover the largest count tried below, so an implementation that wrongly accepts
    // a count still reads inside the array.
    const float nine[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const VGint ints[9] = {0, 0, 1, 1, 0, 0, 1, 1, 0};
    const VGParamType unknown[] = {static_cast<VGParamType>(0), static_cast<VGParamType>(0x1107),
                                   static_cast<VGParamType>(0x1117), static_cast<VGParamType>(0x1123),
                                   static_cast<VGParamType>(0x1153), static_cast<VGParamType>(0x116B),
                                   static_cast<VGParamType>(0x1172), static_cast<VGParamType>(0x7FFFFFFF)};
    std::vector<ErrorCase> cases;
    // Each case holds a call to be made later. The loop variable is captured by value because it
    // is gone by then, while the arrays are captured by reference and outlive the cases.
    for (VGParamType u : unknown) {
      cases.push_back({"vgSeti of an unknown parameter", [u] { vgSeti(u, 0); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgSetf of an unknown parameter", [u] { vgSetf(u, 0); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgSetiv of an unknown parameter", [u, &ints] { vgSetiv(u, 1, ints); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgSetfv of an unknown parameter", [u, &nine] { vgSetfv(u, 1, nine); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgGeti of an unknown parameter", [u] { vgGeti(u); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgGetf of an unknown parameter", [u] { vgGetf(u); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgGetVectorSize of an unknown parameter", [u] { vgGetVectorSize(u); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgGetfv of an unknown parameter", [u] { float f[4]; vgGetfv(u, 1, f); }, VG_ILLEGAL_ARGUMENT_ERROR});
    }
    // The same six parameters that table4 marks as Kind::Vector; a new vector parameter has to be
    // added in both places.
    const VGParamType vectors[] = {VG_SCISSOR_RECTS, VG_COLOR_TRANSFORM_VALUES, VG_STROKE_DASH_PATTERN,
                                   VG_TILE_FILL_COLOR, VG_CLEAR_COLOR, VG_GLYPH_ORIGIN};
    for (VGParamType v : vectors) {
      cases.push_back({"vgSeti of a vector", [v] { vgSeti(v, 0); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgSetf of a vector", [v] { vgSetf(v, 0); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgGeti of a vector", [v] { vgGeti(v); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"vgGetf of a vector", [v] { vgGetf(v); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"negative count", [v, &nine] { vgSetfv(v, -1, nine); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"null values with a count", [v] { vgSetfv(v, 4, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"misaligned values", [v, &bytes] { vgSetiv(v, 4, test::misaligned<const VGint>(bytes)); },
                       VG_ILLEGAL_ARGUMENT_ERROR});
    }
    struct BadCount {
      VGParamType param;
      VGint count;
    };
    // Fixed-size vectors are given counts below or above their size, scissor rectangles counts
    // that are no multiple of 4, and scalars counts other than 1. VG_STROKE_DASH_PATTERN has no
    // row, since it accepts every count from 0 up.
    const BadCount counts[] = {{VG_COLOR_TRANSFORM_VALUES, 0}, {VG_COLOR_TRANSFORM_VALUES, 4},
                               {VG_COLOR_TRANSFORM_VALUES, 9}, {VG_TILE_FILL_COLOR, 3},
                               {VG_CLEAR_COLOR, 1},            {VG_CLEAR_COLOR, 0},
                               {VG_GLYPH_ORIGIN, 1},           {VG_GLYPH_ORIGIN, 4},
                               {VG_SCISSOR_RECTS, 3},          {VG_SCISSOR_RECTS, 6},
                               {VG_BLEND_MODE, 0},             {VG_BLEND_MODE, 2},
                               {VG_STROKE_LINE_WIDTH, 2},      {VG_MASKING, 0}};
    for (const BadCount& b : counts) {
      cases.push_back({"count not valid (float)", [b, &nine] { vgSetfv(b.param, b.count, nine); }, VG_ILLEGAL_ARGUMENT_ERROR});
      cases.push_back({"count not valid (integer)", [b, &ints] { vgSetiv(b.param, b.count, ints); }, VG_ILLEGAL_ARGUMENT_ERROR});
    }
    // A vector holding one illegal enumerated value is refused whole.
    const VGint blend_pair[1] = {VG_BLEND_ADDITIVE + 1};
    cases.push_back({"illegal value through vgSetiv", [&] { vgSetiv(VG_BLEND_MODE, 1, blend_pair); }, VG_ILLEGAL_ARGUMENT_ERROR});
    // Gets: null, misaligned, count <= 0, count beyond the vector size.
    cases.push_back({"vgGetfv into null", [] { vgGetfv(VG_CLEAR_COLOR, 4, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetiv into null", [] { vgGetiv(VG_BLEND_MODE, 1, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetfv misaligned", [&] { vgGetfv(VG_CLEAR_COLOR, 4, test::misaligned<float>(bytes)); },
                     VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetiv misaligned", [&] { vgGetiv(VG_BLEND_MODE, 1, test::misaligned<VGint>(bytes)); },
                     VG_ILLEGAL_ARGUMENT_ERROR});
    // Unlike a set, where 0 can empty a vector, a get must ask for at least one value.
    cases.push_back({"vgGetfv count 0", [] { float f[4]; vgGetfv(VG_CLEAR_COLOR, 0, f); }, VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetiv count -1", [] { VGint f[4]; vgGetiv(VG_BLEND_MODE, -1, f); }, VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetfv past a scalar", [] { float f[2]; vgGetfv(VG_BLEND_MODE, 2, f); }, VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetfv past a vector", [] { float f[9]; vgGetfv(VG_COLOR_TRANSFORM_VALUES, 9, f); },
                     VG_ILLEGAL_ARGUMENT_ERROR});
    // Relies on the scissor list still being empty in this context: with a size of 0, every count
    // lies past the end. The dash pattern in the next case works the same way. Setting either one
    // earlier in this test would break these cases.
    cases.push_back({"vgGetiv of an empty vector", [] { VGint f[4]; vgGetiv(VG_SCISSOR_RECTS, 4, f); },
                     VG_ILLEGAL_ARGUMENT_ERROR});
    cases.push_back({"vgGetfv of an empty vector", [] { float f[1]; vgGetfv(VG_STROKE_DASH_PATTERN, 1, f); },
                     VG_ILLEGAL_ARGUMENT_ERROR});
    // The queued calls refer to local arrays of this lambda, so they have to be used before it
    // returns.
    test::expect_errors(cases, test::context_fingerprint);

    // The counts 5 and 9 are each one past the vector's size, 4 and 8. The value 5 is the default
    // of neither, so a get that copied the elements it has before refusing would be seen.
    float untouched[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    vgGetfv(VG_CLEAR_COLOR, 5, untouched);
    vgGetfv(VG_COLOR_TRANSFORM_VALUES, 9, untouched);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(std::vector<float>(untouched, untouched + 9), std::vector<float>(9, 5.0f));
  });
}

// Section 4.1: the oldest error is reported, once; without a current context
// vgGetError answers VG_NO_CONTEXT_ERROR, other calls do nothing, and the
// context's own pending error is kept.
TEST(VgConformanceState, GetErrorKeepsTheOldestErrorPerContext) {
  with_engine([](Engine& e) {
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Raises an error of another kind than the two calls after it, so the next read can tell the
    // oldest error from the latest.
    vgCreateImage(static_cast<VGImageFormat>(15), 1, 1, VG_IMAGE_QUALITY_NONANTIALIASED);
    vgSeti(VG_FILL_RULE, 0);
    vgLoadMatrix(nullptr);
    EXPECT_EQ(vgGetError(), VG_UNSUPPORTED_IMAGE_FORMAT_ERROR);
    // The two later errors were dropped, not queued: one read empties the context's error.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Leaves an error pending on purpose. It must survive both context switches below and is read
    // only at the end.
    vgSeti(VG_FILL_RULE, 0);
    VGContext other = vgCreateContext();
    VGSurface other_surface = vgCreateSurface(2, 2, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgMakeCurrent(other, other_surface);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);  // errors are the context's own
    // With nothing current, vgGetError has no context to ask and must answer with its own code.
    vgMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    // Uses a value other than the default, so that the read after switching back would show it if
    // the call had reached the old context.
    vgSeti(VG_FILL_RULE, VG_NON_ZERO);
    vgMakeCurrent(e.ctx, e.surface);
    EXPECT_EQ(vgGeti(VG_FILL_RULE), VG_EVEN_ODD);
    // This is the error raised before the switches. The successful vgGeti just above must not have
    // cleared it.
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // Destroyed only after the engine's own context and surface are current again, so neither
    // object is in use at this point.
    vgDestroySurface(other_surface);
    vgDestroyContext(other);
  });
}

// ---- matrices (section 6.6) -------------------------------------------------

namespace {

using Mat = std::vector<double>;  // the standard's order: sx shy w0 shx sy w1 tx ty w2

// Element (row, col) lies at index col * 3 + row. The new matrix goes on the right, as the OpenVG
// helpers do it, so it is applied to a point before the ones already there. The identity times a
// translation by (3, -2) gives 3 at index 6 and -2 at index 7.
Mat product(const Mat& a, const Mat& b) {  // a . b, both column-major 3 x 3
  Mat r(9, 0.0);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      for (int k = 0; k < 3; ++k) r[col * 3 + row] += a[k * 3 + row] * b[col * 3 + k];
  return r;
}

// Indices 2, 5 and 8 form the bottom row in this order. The argument is a copy, so the caller's
// matrix keeps its own: for the matrix a used below, 0.25, 0.125 and 2 become 0, 0 and 1 in the
// result only.
Mat affine(Mat m) {
  m[2] = 0;
  m[5] = 0;
  m[8] = 1;
  return m;
}

// Reads the matrix of whichever mode VG_MATRIX_MODE selects, so the caller must set the mode
// first. Widening to double loses nothing, which allows exact comparisons on the result.
Mat current() {
  float m[9];
  vgGetMatrix(m);
  return Mat(m, m + 9);
}

// Writes to the matrix of the selected mode, with each element rounded to float as the API
// requires.
void load(const Mat& m) {
  float f[9];
  for (int i = 0; i < 9; ++i) f[i] = static_cast<float>(m[i]);
  vgLoadMatrix(f);
}

// The tolerance is absolute near zero and relative for large values: 0.0001 for an expected 0, and
// 0.001 for an expected 9. This leaves room for the float rounding that builds up over a chain of
// multiplications.
void expect_near(const Mat& got, const Mat& want, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-4 * (1 + std::fabs(want[i]))) << what << ", element " << i;
}

const VGMatrixMode modes[] = {VG_MATRIX_PATH_USER_TO_SURFACE, VG_MATRIX_IMAGE_USER_TO_SURFACE,
                              VG_MATRIX_FILL_PAINT_TO_USER, VG_MATRIX_STROKE_PAINT_TO_USER,
                              VG_MATRIX_GLYPH_USER_TO_SURFACE};

}  // namespace

// Every matrix starts as the identity; load and multiply keep the bottom row
// only for the image matrix (the others take 0 0 1 in place of the argument's
// before multiplying); the helpers right-multiply; each mode has its own.
TEST(VgConformanceMatrix, EachModeLoadsMultipliesAndConcatenatesAsSection66Says) {
  with_engine([](Engine&) {
    const Mat identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Both matrices have a bottom row other than 0 0 1, so a mode that wrongly keeps or wrongly
    // drops that row gives different results.
    const Mat a = {2, 0.5, 0.25, -1, 3, 0.125, 4, -5, 2};
    const Mat b = {0.5, 1, -0.5, 2, -1, 0.75, 3, 6, 1.5};
    const double deg = std::acos(-1.0) / 180;
    for (VGMatrixMode mode : modes) {
      SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << mode);
      bool projective = mode == VG_MATRIX_IMAGE_USER_TO_SURFACE;
      vgSeti(VG_MATRIX_MODE, mode);
      // Earlier rounds have already changed the matrices of other modes, so finding the identity
      // here also shows that modes do not share storage.
      expect_near(current(), identity, "default");
      load(a);
      Mat m = projective ? a : affine(a);
      expect_near(current(), m, "load");
      float bf[9];
      for (int i = 0; i < 9; ++i) bf[i] = static_cast<float>(b[i]);
      vgMultMatrix(bf);
      // Replacing the bottom row changes the product itself. Element 0 is 2 * 0.5 - 1 * 1 + 4 * 0
      // = 0 for the affine modes, but the image matrix uses 4 * -0.5 as its last term and gets -2.
      m = product(m, projective ? b : affine(b));
      expect_near(current(), m, "multiply");
      // The helpers act on the product so far and m is carried along the same way, so a helper
      // that multiplied on the left or replaced the matrix fails at its own step.
      vgTranslate(3, -2);
      m = product(m, {1, 0, 0, 0, 1, 0, 3, -2, 1});
      expect_near(current(), m, "translate");
      vgScale(-2, 0.5f);
      m = product(m, {-2, 0, 0, 0, 0.5, 0, 0, 0, 1});
      expect_near(current(), m, "scale");
      vgShear(0.25f, -1.5f);
      // The first argument, 0.25, is the x shear at index 3, and the second, -1.5, is the y shear
      // at index 1. Swapping the two would be noticed because they differ.
      m = product(m, {1, -1.5, 0, 0.25, 1, 0, 0, 0, 1});
      expect_near(current(), m, "shear");
      vgRotate(30);  // counter-clockwise, in degrees
      double c = std::cos(30 * deg), s = std::sin(30 * deg);
      // The columns are (c, s, 0) and (-s, c, 0), which turns the x axis towards the y axis for a
      // positive angle.
      m = product(m, {c, s, 0, -s, c, 0, 0, 0, 1});
      expect_near(current(), m, "rotate");
      // The bottom row is compared exactly here, without the tolerance: an affine matrix must hold
      // true zeros and a true one, not values that drifted during the multiplications.
      if (!projective) {
        Mat got = current();
        EXPECT_EQ(got[2], 0.0);
        EXPECT_EQ(got[5], 0.0);
        EXPECT_EQ(got[8], 1.0);
      }
    }
    // Each mode kept its own matrix: reset one, the others are unchanged.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    vgLoadIdentity();
    expect_near(current(), identity, "identity");
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_STROKE_PAINT_TO_USER);
    EXPECT_NE(current(), identity);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Fills the image matrix with nine different numbers, makes the refused calls and then reads it
// back. The image mode is needed because it keeps the bottom row, so the 9 loaded last can be
// checked at the end.
TEST(VgConformanceMatrix, NullAndMisalignedMatricesAreRefusedAndChangeNothing) {
  with_engine([](Engine&) {
    // A matrix takes 36 bytes, so 48 leave room for the shifted pointer.
    alignas(4) char bytes[48] = {};
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    load({1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::vector<ErrorCase> cases = {
        {"vgLoadMatrix of null", [] { vgLoadMatrix(nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"vgMultMatrix of null", [] { vgMultMatrix(nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"vgGetMatrix into null", [] { vgGetMatrix(nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"vgLoadMatrix misaligned", [&] { vgLoadMatrix(test::misaligned<const float>(bytes)); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"vgMultMatrix misaligned", [&] { vgMultMatrix(test::misaligned<const float>(bytes)); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"vgGetMatrix misaligned", [&] { vgGetMatrix(test::misaligned<float>(bytes)); }, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    test::expect_errors(cases, test::context_fingerprint);
    float out[9] = {};
    // Fills the buffer with a pattern that a written matrix would disturb. 0x7F is positive
    // whether char is signed or not, so the comparison below holds on either kind of platform.
    std::memset(bytes, 0x7F, sizeof bytes);
    vgGetMatrix(test::misaligned<float>(bytes));
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(bytes[1], 0x7F);  // nothing written
    // A properly aligned read after all the refusals: a load or multiply that had gone through
    // would have changed the last element.
    vgGetMatrix(out);
    EXPECT_EQ(out[8], 9.0f);
  });
}

// ---- chapter 14 and section 15.3.2 ----------------------------------------

// Every image format and path datatype gets one of the two answers; other
// keys and settings are refused.
TEST(VgConformanceQuery, HardwareQueryAnswersEveryLegalSettingAndRefusesOthers) {
  with_engine([](Engine&) {
    std::vector<VGint> formats;
    for (VGint order : {0, 0x40, 0x80, 0xC0})
      for (VGint base = 0; base <= 14; ++base) {
        // Order 0 allows all 15 base formats. The other three orders allow bases 0 to 9 without 6,
        // and base 3 only together with 0x80. That makes 15 + 8 + 9 + 8 = 40 formats.
        bool legal = order == 0 || (base <= 9 && base != 6 && (base != 3 || order == 0x80));
        if (legal) formats.push_back(base | order);
      }
    // Checks the rule above against the expected total, so a slip in the condition cannot quietly
    // shrink the set being tested.
    ASSERT_EQ(formats.size(), 40u);
    for (VGint f : formats) {
      VGHardwareQueryResult r = vgHardwareQuery(VG_IMAGE_FORMAT_QUERY, f);
      // Which answer comes back is up to the implementation; the test only rules out a third
      // value.
      EXPECT_TRUE(r == VG_HARDWARE_ACCELERATED || r == VG_HARDWARE_UNACCELERATED) << f;
      EXPECT_EQ(vgGetError(), VG_NO_ERROR) << f;
    }
    for (VGint d = VG_PATH_DATATYPE_S_8; d <= VG_PATH_DATATYPE_F; ++d) {
      VGHardwareQueryResult r = vgHardwareQuery(VG_PATH_DATATYPE_QUERY, d);
      EXPECT_TRUE(r == VG_HARDWARE_ACCELERATED || r == VG_HARDWARE_UNACCELERATED) << d;
      EXPECT_EQ(vgGetError(), VG_NO_ERROR) << d;
    }
    struct Bad {
      VGint key, setting;
    };
    // The first three rows have keys that are neither of the two queries. The format rows break
    // the rule above in turn: a base past 14, base 3 with an order other than 0x80, base 6 or 11
    // with a non-zero order, and values outside the range altogether. The last row passes a query
    // key where a datatype belongs.
    const Bad bad[] = {{0x2099, 0},         {0x2102, 0},         {0, 0},
                       {VG_IMAGE_FORMAT_QUERY, 15}, {VG_IMAGE_FORMAT_QUERY, 3 | 0x40},
                       {VG_IMAGE_FORMAT_QUERY, 6 | 0x80}, {VG_IMAGE_FORMAT_QUERY, 11 | 0xC0},
                       {VG_IMAGE_FORMAT_QUERY, -1}, {VG_IMAGE_FORMAT_QUERY, 0x100},
                       {VG_PATH_DATATYPE_QUERY, 4}, {VG_PATH_DATATYPE_QUERY, -1},
                       {VG_PATH_DATATYPE_QUERY, VG_IMAGE_FORMAT_QUERY}};
    for (const Bad& b : bad) {
      // The return value is ignored, because for a refused query only the error counts.
      vgHardwareQuery(static_cast<VGHardwareQueryType>(b.key), b.setting);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << b.key << " " << b.setting;
    }
  });
}

// VG_VERSION is "1.1"; VG_EXTENSIONS a list of names separated by blanks,
// each of the OVG_ form; vgFlush and vgFinish change nothing.
TEST(VgConformanceQuery, StringsNameTheVersionAndTheExtensions) {
  with_engine([](Engine&) {
    const VGubyte* version = vgGetString(VG_VERSION);
    // A failed check has to stop here, since the pointer is read as a string next.
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(version), "1.1");
    // The wording of these two is left to the implementation, so they only have to exist and not
    // be empty.
    for (VGStringID id : {VG_VENDOR, VG_RENDERER}) {
      const VGubyte* s = vgGetString(id);
      ASSERT_NE(s, nullptr);
      EXPECT_GT(std::strlen(reinterpret_cast<const char*>(s)), 0u);
    }
    const VGubyte* ext = vgGetString(VG_EXTENSIONS);
    ASSERT_NE(ext, nullptr);
    std::string list(reinterpret_cast<const char*>(ext));
    size_t at = 0;
    // For "OVG_a OVG_b" the first name spans 0 to 5 and the second 6 to 11; at then becomes 12,
    // past the size of 11, and the loop ends. An empty list is accepted without a single pass.
    while (at < list.size()) {
      size_t end = list.find(' ', at);
      if (end == std::string::npos) end = list.size();
      // Doubled or trailing blanks give a name of no length, which is skipped and not reported.
      if (end > at) {
        EXPECT_EQ(list.compare(at, 4, "OVG_"), 0) << list;
      }
      at = end + 1;
    }
    // The snapshot is taken just before the two calls, so any difference afterwards comes from
    // them.
    std::string before = test::context_fingerprint();
    vgFlush();
    vgFinish();
    EXPECT_EQ(test::context_fingerprint(), before);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
