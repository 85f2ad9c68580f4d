// The five matrices and their manipulation (OpenVG 1.1, sections 6.5 and 6.6).
#include "common/firmware/graphics/vge/vge_matrix.h"

#include <cmath>
#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_context.h"

namespace vge {

namespace {

// Does the 3x3 matrix arithmetic and changes the matrix that the current matrix mode selects. Each
// transform call fills in a fresh identity matrix and passes it to concatenate, which multiplies
// it in on the right, so the transform given last acts first on a point. Except in the image mode,
// matrices are forced to be affine both when loaded and when multiplied. This table lets at()
// reach the named members by row and column.
constexpr float Matrix::* ELEMENTS[3][3] = {
    {&Matrix::sx, &Matrix::shx, &Matrix::tx}, {&Matrix::shy, &Matrix::sy, &Matrix::ty}, {&Matrix::w0, &Matrix::w1, &Matrix::w2}};

}  // namespace

float& Matrix::at(int row, int col) {
  if (row < 0 || row > 2 || col < 0 || col > 2) kdCatfailNdk("Out of bounds indexing 3x3 matrix");
  return this->*ELEMENTS[row][col];
}

// The cast is harmless, since the other overload only forms a reference and the value is returned
// by copy.
float Matrix::at(int row, int col) const { return const_cast<Matrix*>(this)->at(row, col); }

Matrix multiply(const Matrix& a, const Matrix& b) {
  // Built in a separate matrix, so the result may be assigned to one of the operands, as
  // concatenate does.
  Matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.at(i, j) = a.at(i, 0) * b.at(0, j) + a.at(i, 1) * b.at(1, j) + a.at(i, 2) * b.at(2, j);
  return r;
}

bool invert(const Matrix& m, Matrix* inverse) {
  // The adjugate over the determinant, in double.
  double a = m.sx, b = m.shx, c = m.tx, d = m.shy, e = m.sy, f = m.ty, g = m.w0, h = m.w1, i = m.w2;
  // These cofactors serve twice, for the determinant and for the first column of the inverse. For
  // a scale by 2 and 4, co00 is 4 and det is 8, so sx becomes 4 / 8 = 0.5 and sy 2 / 8 = 0.25.
  double co00 = e * i - f * h, co01 = f * g - d * i, co02 = d * h - e * g;
  double det = a * co00 + b * co01 + c * co02;
  // Also refuses matrices with NaN or infinite elements. On failure *inverse is left as it was.
  if (det == 0.0 || !std::isfinite(det)) return false;
  double k = 1.0 / det;
  Matrix r;
  r.sx = static_cast<float>(co00 * k);
  r.shx = static_cast<float>((c * h - b * i) * k);
  r.tx = static_cast<float>((b * f - c * e) * k);
  r.shy = static_cast<float>(co01 * k);
  r.sy = static_cast<float>((a * i - c * g) * k);
  r.ty = static_cast<float>((c * d - a * f) * k);
  r.w0 = static_cast<float>(co02 * k);
  r.w1 = static_cast<float>((b * g - a * h) * k);
  r.w2 = static_cast<float>((a * e - b * d) * k);
  *inverse = r;
  return true;
}

Matrix matrix_from_values(const float* v) {
  Matrix m;
  // The nine values run column by column, so the translation is in v[6] and v[7] and the bottom
  // row in v[2], v[5] and v[8]. matrix_to_values must keep the same order.
  m.sx = v[0], m.shy = v[1], m.w0 = v[2];
  m.shx = v[3], m.sy = v[4], m.w1 = v[5];
  m.tx = v[6], m.ty = v[7], m.w2 = v[8];
  return m;
}

void matrix_to_values(const Matrix& m, float* v) {
  const float values[9] = {m.sx, m.shy, m.w0, m.shx, m.sy, m.w1, m.tx, m.ty, m.w2};
  std::memcpy(v, values, sizeof values);
}

Matrix surface_flip(int32_t height) {
  Matrix m;
  // Maps y to height - y: with a height of 480, 0 becomes 480 and 480 becomes 0. Applying it twice
  // gives y back.
  m.sy = -1;
  m.ty = static_cast<float>(height);
  return m;
}

namespace {

// The matrix that the current matrix mode selects. The mode is checked when it
// is set, so it always names one of the five.
Matrix& current_matrix(VGEContext* ctx) {
  return ctx->state.matrices[matrix_index(ctx->state.matrix_mode)];
}

bool affine_mode(VGEContext* ctx) { return ctx->state.matrix_mode != VG_MATRIX_IMAGE_USER_TO_SURFACE; }

bool matrix_pointer_ok(VGEContext* ctx, const void* m) {
  // The low two bits must be clear, as the values are 4-byte floats.
  if (m == nullptr || (reinterpret_cast<uintptr_t>(m) & 3) != 0) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return false;
  }
  return true;
}

// M = M . n (right multiplication), n affine where the mode is affine.
void concatenate(VGEContext* ctx, Matrix n) {
  // Done before the product, because the bottom row of n is multiplied by the translation of M and
  // would leak into the upper rows, where the later call couldn't remove it.
  if (affine_mode(ctx)) n.make_affine();
  Matrix& m = current_matrix(ctx);
  m = multiply(m, n);
  // Restores the exact bottom row, which infinite elements could have turned into NaN (0 times
  // infinity).
  if (affine_mode(ctx)) m.make_affine();
}

}  // namespace

}  // namespace vge

namespace ndk {

void vgLoadIdentity() {
  vge::Current cur;
  if (vge::current(&cur)) vge::current_matrix(cur.ctx) = vge::Matrix{};
}

void vgLoadMatrix(const VGfloat* m) {
  vge::Current cur;
  if (!vge::current(&cur) || !vge::matrix_pointer_ok(cur.ctx, m)) return;
  vge::Matrix loaded = vge::matrix_from_values(m);
  // The bottom row that the application passed is ignored in these modes, without an error.
  if (vge::affine_mode(cur.ctx)) loaded.make_affine();
  vge::current_matrix(cur.ctx) = loaded;
}

void vgGetMatrix(VGfloat* m) {
  vge::Current cur;
  if (!vge::current(&cur) || !vge::matrix_pointer_ok(cur.ctx, m)) return;
  vge::matrix_to_values(vge::current_matrix(cur.ctx), m);
}

void vgMultMatrix(const VGfloat* m) {
  vge::Current cur;
  if (!vge::current(&cur) || !vge::matrix_pointer_ok(cur.ctx, m)) return;
  vge::concatenate(cur.ctx, vge::matrix_from_values(m));
}

void vgTranslate(VGfloat tx, VGfloat ty) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Matrix t;
  t.tx = tx, t.ty = ty;
  vge::concatenate(cur.ctx, t);
}

void vgScale(VGfloat sx, VGfloat sy) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Matrix s;
  // After vgTranslate(10, 0), vgScale(2, 2) takes the point (1, 1) first to (2, 2) and then to
  // (12, 2).
  s.sx = sx, s.sy = sy;
  vge::concatenate(cur.ctx, s);
}

void vgShear(VGfloat shx, VGfloat shy) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Matrix s;
  s.shx = shx, s.shy = shy;
  vge::concatenate(cur.ctx, s);
}

// A counter-clockwise rotation by angle degrees.
void vgRotate(VGfloat angle) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  double radians = static_cast<double>(angle) * (M_PI / 180.0);
  vge::Matrix r;
  float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  // At 90 degrees c is about 0 and s is 1, so (1, 0) goes to (0, 1), counter-clockwise with y up.
  r.sx = c, r.shx = -s, r.shy = s, r.sy = c;
  vge::concatenate(cur.ctx, r);
}

}  // namespace ndk
