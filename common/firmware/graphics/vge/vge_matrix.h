// Private to the vector graphics engine.
// The 3x3 transformation matrices of OpenVG 1.1, section 6.5.
#pragma once

#include <cstdint>

namespace vge {

//     | sx  shx tx |
// M = | shy sy  ty |    maps (x, y) to (sx x + shx y + tx, shy x + sy y + ty) / (w0 x + w1 y + w2)
//     | w0  w1  w2 |
struct Matrix {
  float sx = 1, shx = 0, tx = 0;
  float shy = 0, sy = 1, ty = 0;
  float w0 = 0, w1 = 0, w2 = 1;

  // Element (row, col), both 0 to 2; anything else is a fault of the engine
  // and stops the process ("Out of bounds indexing 3x3 matrix").
  float& at(int row, int col);
  float at(int row, int col) const;

  bool affine() const { return w0 == 0 && w1 == 0 && w2 == 1; }
  void make_affine() { w0 = 0, w1 = 0, w2 = 1; }
};

// a * b: b applied first.
Matrix multiply(const Matrix& a, const Matrix& b);

// The inverse; false when the determinant is 0 or not finite (the matrix is
// then left unchanged).
bool invert(const Matrix& m, Matrix* inverse);

// OpenVG's nine values { sx, shy, w0, shx, sy, w1, tx, ty, w2 }.
Matrix matrix_from_values(const float* v);
void matrix_to_values(const Matrix& m, float* v);

// The flip from OpenVG's y-up surface coordinates into rows counted from the
// top of a surface of the given height: (x, y) -> (x, height - y).
Matrix surface_flip(int32_t height);

}  // namespace vge
