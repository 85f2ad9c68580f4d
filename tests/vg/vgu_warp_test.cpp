// The VGU warps, which need no context: each maps the corners it is given,
// and a degenerate quad leaves the matrix untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "common/firmware/graphics/vge/vge_api.h"

namespace {

using namespace ndk;

// Doubles keep the check's own rounding well below that of the float matrix under test.
struct P {
  double x, y;
};

// { sx, shy, w0, shx, sy, w1, tx, ty, w2 } applied with the projective divide.
P apply(const float* m, P p) {
  // Elements 2, 5 and 8 form the bottom row, as the matrix is stored column by column. For an
  // affine matrix they are 0, 0, 1 and w is 1.
  const double w = m[2] * p.x + m[5] * p.y + m[8];
  return {(m[0] * p.x + m[3] * p.y + m[6]) / w, (m[1] * p.x + m[4] * p.y + m[7]) / w};
}

// Corners are matched by index, so a warp that yields the right quad with its corners permuted
// still fails.
void expect_maps(const float* m, const P from[4], const P to[4], const char* name) {
  for (int i = 0; i < 4; ++i) {
    const P q = apply(m, from[i]);
    EXPECT_NEAR(q.x, to[i].x, 1e-3) << name << " corner " << i;
    EXPECT_NEAR(q.y, to[i].y, 1e-3) << name << " corner " << i;
  }
}

// The corners run row by row, not round the perimeter: corner 3 is opposite corner 0.
const P kSquare[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

TEST(VguWarp, EachWarpMapsItsCorners) {
  // The fixed seed repeats the same quads on every run with a given standard library.
  std::mt19937 rng(192);
  std::uniform_real_distribution<float> coord(-50, 50);
  for (int round = 0; round < 50; ++round) {
    // A convex quad: jittered corners of a square, in the corner order 0, 1, 2, 3.
    auto quad = [&](P q[4]) {
      const P base[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
      // Each coordinate moves by at most 25. Corner 0 can at worst approach (25, 25), which lies
      // on the line through its neighbours' nearest positions, (75, -25) and (-25, 75), so the
      // quad stays convex.
      for (int i = 0; i < 4; ++i) q[i] = {base[i].x + coord(rng) / 2, base[i].y + coord(rng) / 2};
    };
    P s[4], d[4];
    quad(s);
    quad(d);
    float m[9];
    ASSERT_EQ(vguComputeWarpSquareToQuad(d[0].x, d[0].y, d[1].x, d[1].y, d[2].x, d[2].y, d[3].x, d[3].y, m),
              VGU_NO_ERROR);
    expect_maps(m, kSquare, d, "square to quad");
    ASSERT_EQ(vguComputeWarpQuadToSquare(s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y, m),
              VGU_NO_ERROR);
    expect_maps(m, s, kSquare, "quad to square");
    // The destination corners come first and the source corners second, so the matrix maps s to d.
    ASSERT_EQ(vguComputeWarpQuadToQuad(d[0].x, d[0].y, d[1].x, d[1].y, d[2].x, d[2].y, d[3].x, d[3].y, s[0].x,
                                       s[0].y, s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y, m),
              VGU_NO_ERROR);
    expect_maps(m, s, d, "quad to quad");
  }
  // A parallelogram is an affine image of the square: no perspective terms.
  float m[9];
  // The fourth corner is (5, 3) + (2, 6) - (1, 2) = (6, 7). The edges (4, 1) and (1, 4) become the
  // first two columns and corner 0 the translation.
  ASSERT_EQ(vguComputeWarpSquareToQuad(1, 2, 5, 3, 2, 6, 6, 7, m), VGU_NO_ERROR);
  const float affine[9] = {4, 1, 0, 1, 4, 0, 1, 2, 1};
  // Comparing elements also fixes the overall scale, which mapping corners cannot detect because
  // the divide cancels it.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], affine[i], 1e-5) << i;
}

TEST(VguWarp, DegenerateQuadsAndBadMatricesAreRefused) {
  float m[9];
  const float untouched[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  struct Quad {
    const char* name;
    float q[8];
  } quads[] = {
      {"a point", {3, 3, 3, 3, 3, 3, 3, 3}},
      {"three in a line", {0, 0, 1, 1, 2, 2, 5, 0}},
      {"all in a line", {0, 0, 1, 0, 2, 0, 3, 0}},
      {"not finite", {0, 0, NAN, 0, 0, 1, 1, 1}},
  };
  for (const Quad& c : quads) {
    const float* q = c.q;
    // Refilled for each quad; the four calls below share it, so the final comparison names the
    // quad but not the call.
    std::memcpy(m, untouched, sizeof m);
    EXPECT_EQ(vguComputeWarpSquareToQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], m), VGU_BAD_WARP_ERROR)
        << c.name;
    EXPECT_EQ(vguComputeWarpQuadToSquare(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], m), VGU_BAD_WARP_ERROR)
        << c.name;
    // The bad quad is the source here and the destination in the next call; the other side is the
    // unit square.
    EXPECT_EQ(vguComputeWarpQuadToQuad(0, 0, 1, 0, 0, 1, 1, 1, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], m),
              VGU_BAD_WARP_ERROR)
        << c.name;
    EXPECT_EQ(vguComputeWarpQuadToQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 0, 0, 1, 0, 0, 1, 1, 1, m),
              VGU_BAD_WARP_ERROR)
        << c.name;
    EXPECT_EQ(std::memcmp(m, untouched, sizeof m), 0) << c.name;
  }
  EXPECT_EQ(vguComputeWarpSquareToQuad(0, 0, 1, 0, 0, 1, 1, 1, nullptr), VGU_ILLEGAL_ARGUMENT_ERROR);
  alignas(4) char bytes[48];
  // An odd address cannot be aligned for a float, and nine floats from there end at byte 37 of 48.
  float* misaligned = reinterpret_cast<float*>(bytes + 1);
  EXPECT_EQ(vguComputeWarpQuadToSquare(0, 0, 1, 0, 0, 1, 1, 1, misaligned), VGU_ILLEGAL_ARGUMENT_ERROR);
  EXPECT_EQ(vguComputeWarpQuadToQuad(0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, misaligned),
            VGU_ILLEGAL_ARGUMENT_ERROR);
}

}  // namespace
