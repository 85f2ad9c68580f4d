// The projective warps of VGU 1.1 (OpenVG 1.1, section 17.2). The unit
// square's corners (0, 0), (1, 0), (0, 1), (1, 1) go to the quad's points
// 0 to 3 in that order. The matrices are computed in double precision and
// written as { sx, shy, w0, shx, sy, w1, tx, ty, w2 } only when they exist
// and are invertible.
#include "common/firmware/graphics/vge/vge_api.h"

#include <cmath>
#include <cstdint>

namespace ndk {
namespace {

// Row-major: m[row][col], mapping (x, y, 1) columns.
struct Warp {
  double m[3][3];
};

double determinant(const Warp& w) {
  const auto& m = w.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool usable(const Warp& w) {
  const double det = determinant(w);
  return det != 0 && std::isfinite(det);
}

// Heckbert's construction: with the perspective terms g, h found from the
// fourth corner, the rest follows from the first three.
bool square_to_quad(const double q[8], Warp& w) {
  const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
  const double sx = x0 - x1 - x2 + x3, sy = y0 - y1 - y2 + y3;
  const double a11 = x1 - x3, a12 = x2 - x3, a21 = y1 - y3, a22 = y2 - y3;
  const double det = a11 * a22 - a12 * a21;
  if (det == 0 || !std::isfinite(det)) return false;
  const double g = (sx * a22 - a12 * sy) / det;
  const double h = (a11 * sy - sx * a21) / det;
  w = Warp{{{x1 * (g + 1) - x0, x2 * (h + 1) - x0, x0}, {y1 * (g + 1) - y0, y2 * (h + 1) - y0, y0}, {g, h, 1}}};
  return usable(w);
}

bool invert(const Warp& w, Warp& out) {
  const double det = determinant(w);
  if (det == 0 || !std::isfinite(det)) return false;
  const auto& m = w.m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The cofactor of (c, r), transposed.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out.m[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  return usable(out);
}

Warp multiply(const Warp& a, const Warp& b) {
  Warp out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) out.m[r][c] += a.m[r][k] * b.m[k][c];
    }
  }
  return out;
}

VGUErrorCode write(const Warp& w, VGfloat* matrix) {
  float out[9];
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      out[c * 3 + r] = static_cast<float>(w.m[r][c]);
      if (!std::isfinite(out[c * 3 + r])) return VGU_BAD_WARP_ERROR;
    }
  }
  for (int i = 0; i < 9; ++i) matrix[i] = out[i];
  return VGU_NO_ERROR;
}

bool matrix_valid(const VGfloat* matrix) {
  return matrix != nullptr && reinterpret_cast<uintptr_t>(matrix) % alignof(VGfloat) == 0;
}

}  // namespace

VGUErrorCode vguComputeWarpSquareToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2,
                                        VGfloat dy2, VGfloat dx3, VGfloat dy3, VGfloat* matrix) {
  if (!matrix_valid(matrix)) return VGU_ILLEGAL_ARGUMENT_ERROR;
  const double q[8] = {dx0, dy0, dx1, dy1, dx2, dy2, dx3, dy3};
  Warp w;
  if (!square_to_quad(q, w)) return VGU_BAD_WARP_ERROR;
  return write(w, matrix);
}

VGUErrorCode vguComputeWarpQuadToSquare(VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1, VGfloat sx2,
                                        VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix) {
  if (!matrix_valid(matrix)) return VGU_ILLEGAL_ARGUMENT_ERROR;
  const double q[8] = {sx0, sy0, sx1, sy1, sx2, sy2, sx3, sy3};
  Warp w, inverse;
  if (!square_to_quad(q, w) || !invert(w, inverse)) return VGU_BAD_WARP_ERROR;
  return write(inverse, matrix);
}

VGUErrorCode vguComputeWarpQuadToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2, VGfloat dy2,
                                      VGfloat dx3, VGfloat dy3, VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1,
                                      VGfloat sx2, VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix) {
  if (!matrix_valid(matrix)) return VGU_ILLEGAL_ARGUMENT_ERROR;
  const double s[8] = {sx0, sy0, sx1, sy1, sx2, sy2, sx3, sy3};
  const double d[8] = {dx0, dy0, dx1, dy1, dx2, dy2, dx3, dy3};
  Warp from, from_inverse, to;
  if (!square_to_quad(s, from) || !invert(from, from_inverse) || !square_to_quad(d, to)) return VGU_BAD_WARP_ERROR;
  const Warp w = multiply(to, from_inverse);
  if (!usable(w)) return VGU_BAD_WARP_ERROR;
  return write(w, matrix);
}

}  // namespace ndk
