// Convolution (OpenVG 1.1, section 12.4): vgConvolve, vgSeparableConvolve and
// vgGaussianBlur, on the normalised source with its edges extended by the
// tiling mode, four channels at a time in SSE.
#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_filter.h"

namespace vge {

namespace {

// The source at x in [x0, x0 + w), y in [y0, y0 + h), each pixel four floats,
// the edges extended by tiling.
struct Extended {
  float* px = nullptr;
  int32_t width = 0, height = 0;
  const float* at(int32_t x, int32_t y) const { return px + (size_t(y) * width + x) * 4; }
};

bool extend(const FilterCall& f, const float* src, int64_t x0, int64_t y0, int32_t w, int32_t h, VGTilingMode mode,
            Extended* e, const char* call) {
  e->px = static_cast<float*>(alloc(f.ctx, size_t(w) * h * 16, call, "vgeFilterExtend"));
  if (e->px == nullptr) return false;
  e->width = w, e->height = h;
  float fill[4];
  fill_colour(f, fill);
  const int32_t sw = f.src->width, sh = f.src->height;
  for (int32_t y = 0; y < h; ++y) {
    int32_t sy = tile_index(y0 + y, sh, mode);
    float* row = e->px + size_t(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      int32_t sx = sy < 0 ? -1 : tile_index(x0 + x, sw, mode);
      std::memcpy(row + 4 * x, sx < 0 ? fill : src + (size_t(sy) * sw + sx) * 4, 16);
    }
  }
  return true;
}

// acc[x] += w * p[x] for n pixels of four floats.
inline void add_scaled(float* acc, const float* p, float w, int32_t n) {
  const __m128 k = _mm_set1_ps(w);
  for (int32_t x = 0; x < n; ++x)
    _mm_storeu_ps(acc + 4 * x, _mm_add_ps(_mm_loadu_ps(acc + 4 * x), _mm_mul_ps(k, _mm_loadu_ps(p + 4 * x))));
}

// row = row * scale + bias.
inline void scale_bias(float* row, int32_t n, float scale, float bias) {
  const __m128 s = _mm_set1_ps(scale), b = _mm_set1_ps(bias);
  for (int32_t x = 0; x < n; ++x) _mm_storeu_ps(row + 4 * x, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(row + 4 * x), s), b));
}

// out(x, y) = scale * sum over i < kw, j < kh of kx[kw-1-i] ky[kh-1-j]
// p(x + i - shiftX, y + j - shiftY) + bias, in two passes (rows, then columns),
// each a sum of whole rows so that memory is read in order.
void separable(const FilterCall& f, const Extended& e, const float* kx, int32_t kw, const float* ky, int32_t kh,
               float scale, float bias, float* rows, float* out) {
  const int32_t w = f.width;
  std::memset(rows, 0, size_t(w) * e.height * 16);
  for (int32_t r = 0; r < e.height; ++r)
    for (int32_t i = 0; i < kw; ++i) add_scaled(rows + size_t(r) * w * 4, e.at(i, r), kx[kw - 1 - i], w);
  std::memset(out, 0, size_t(w) * f.height * 16);
  for (int32_t y = 0; y < f.height; ++y) {
    float* o = out + size_t(y) * w * 4;
    for (int32_t j = 0; j < kh; ++j) add_scaled(o, rows + size_t(y + j) * w * 4, ky[kh - 1 - j], w);
    scale_bias(o, w, scale, bias);
  }
}

// The separable filter's whole course: normalise, extend, convolve, store.
void run_separable(const FilterCall& f, const float* kx, int32_t kw, const float* ky, int32_t kh, int32_t shift_x,
                   int32_t shift_y, float scale, float bias, VGTilingMode mode, const char* call) {
  float* src = normalized_source(f, call);
  if (src == nullptr) return;
  Extended e;
  float* rows = nullptr;
  float* out = nullptr;
  if (extend(f, src, -int64_t{shift_x}, -int64_t{shift_y}, f.width + kw - 1, f.height + kh - 1, mode, &e, call) &&
      (rows = static_cast<float*>(alloc(f.ctx, size_t(f.width) * e.height * 16, call, "vgeFilterRows"))) != nullptr &&
      (out = static_cast<float*>(alloc(f.ctx, size_t(f.width) * f.height * 16, call, "vgeFilterResult"))) != nullptr) {
    separable(f, e, kx, kw, ky, kh, scale, bias, rows, out);
    store_result(f, out);
  }
  free_block(out);
  free_block(rows);
  free_block(e.px);
  free_block(src);
}

bool aligned2(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1) == 0; }

// G(x, s) = exp(-x² / (2 s²)) / (2 π s²)^(1/2) at the integers within 3 s, made
// to sum to 1 (the sampled function's sum is not exactly 1).
int32_t gaussian(float s, float* k) {
  auto radius = static_cast<int32_t>(std::ceil(3.0f * s));
  double sum = 0;
  for (int32_t i = -radius; i <= radius; ++i) sum += k[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (double(s) * s)));
  for (int32_t i = 0; i <= 2 * radius; ++i) k[i] = static_cast<float>(k[i] / sum);
  return radius;
}

}  // namespace

}  // namespace vge

namespace ndk {

void vgConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY,
                const VGshort* kernel, VGfloat scale, VGfloat bias, VGTilingMode tilingMode) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::FilterCall f;
  if (!vge::filter_begin(cur.ctx, dst, src, &f)) return;
  if (kernelWidth <= 0 || kernelHeight <= 0 || kernelWidth > vge::MAX_KERNEL_SIZE ||
      kernelHeight > vge::MAX_KERNEL_SIZE || kernel == nullptr || !vge::aligned2(kernel) ||
      !vge::tiling_valid(tilingMode)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  const char* call = "vgConvolve";
  float* px = vge::normalized_source(f, call);
  if (px == nullptr) return;
  const int32_t kw = kernelWidth, kh = kernelHeight;
  // Entry (i, j) at i * kh + j, turned by 180 degrees: weight[j][i] multiplies
  // the pixel i to the right and j up.
  float weight[vge::MAX_KERNEL_SIZE * vge::MAX_KERNEL_SIZE];
  for (int32_t i = 0; i < kw; ++i)
    for (int32_t j = 0; j < kh; ++j) weight[j * kw + i] = kernel[(kw - 1 - i) * kh + (kh - 1 - j)];
  vge::Extended e;
  float* out = nullptr;
  if (vge::extend(f, px, -int64_t{shiftX}, -int64_t{shiftY}, f.width + kw - 1, f.height + kh - 1, tilingMode, &e, call) &&
      (out = static_cast<float*>(vge::alloc(cur.ctx, size_t(f.width) * f.height * 16, call, "vgeFilterResult"))) !=
          nullptr) {
    std::memset(out, 0, size_t(f.width) * f.height * 16);
    for (int32_t y = 0; y < f.height; ++y) {
      float* o = out + size_t(y) * f.width * 4;
      for (int32_t j = 0; j < kh; ++j)
        for (int32_t i = 0; i < kw; ++i) vge::add_scaled(o, e.at(i, y + j), weight[j * kw + i], f.width);
      vge::scale_bias(o, f.width, scale, bias);
    }
    vge::store_result(f, out);
  }
  vge::free_block(out);
  vge::free_block(e.px);
  vge::free_block(px);
}

void vgSeparableConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY,
                         const VGshort* kernelX, const VGshort* kernelY, VGfloat scale, VGfloat bias,
                         VGTilingMode tilingMode) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::FilterCall f;
  if (!vge::filter_begin(cur.ctx, dst, src, &f)) return;
  if (kernelWidth <= 0 || kernelHeight <= 0 || kernelWidth > vge::MAX_SEPARABLE_KERNEL_SIZE ||
      kernelHeight > vge::MAX_SEPARABLE_KERNEL_SIZE || kernelX == nullptr || kernelY == nullptr ||
      !vge::aligned2(kernelX) || !vge::aligned2(kernelY) || !vge::tiling_valid(tilingMode)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  float kx[vge::MAX_SEPARABLE_KERNEL_SIZE], ky[vge::MAX_SEPARABLE_KERNEL_SIZE];
  for (int32_t i = 0; i < kernelWidth; ++i) kx[i] = kernelX[i];
  for (int32_t j = 0; j < kernelHeight; ++j) ky[j] = kernelY[j];
  vge::run_separable(f, kx, kernelWidth, ky, kernelHeight, shiftX, shiftY, scale, bias, tilingMode,
                     "vgSeparableConvolve");
}

void vgGaussianBlur(VGImage dst, VGImage src, VGfloat stdDeviationX, VGfloat stdDeviationY, VGTilingMode tilingMode) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::FilterCall f;
  if (!vge::filter_begin(cur.ctx, dst, src, &f)) return;
  auto deviation_ok = [](float s) { return s > 0 && s <= vge::MAX_GAUSSIAN_STD_DEVIATION; };
  if (!deviation_ok(stdDeviationX) || !deviation_ok(stdDeviationY) || !vge::tiling_valid(tilingMode)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  constexpr int32_t MAX_TAPS = 6 * vge::MAX_GAUSSIAN_STD_DEVIATION + 1;
  float kx[MAX_TAPS], ky[MAX_TAPS];
  int32_t rx = vge::gaussian(stdDeviationX, kx), ry = vge::gaussian(stdDeviationY, ky);
  vge::run_separable(f, kx, 2 * rx + 1, ky, 2 * ry + 1, rx, ry, 1.0f, 0.0f, tilingMode, "vgGaussianBlur");
}

}  // namespace ndk
