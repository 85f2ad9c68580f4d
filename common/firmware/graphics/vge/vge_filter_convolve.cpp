// Convolution (OpenVG 1.1, section 12.4): vgConvolve, vgSeparableConvolve and
// vgGaussianBlur, with the source extended by the tiling modes of section
// 9.4.1. Every output row is one weighted sum of whole rows: a separable kernel
// sums along each needed source row first (kept in a ring of kernel-height
// rows), then across those rows; a general kernel sums its shifted source rows
// directly.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_filter.h"

namespace vge::filter {

namespace {

// Taps of the largest kernel: VG_MAX_KERNEL_SIZE squared, or a Gaussian of
// the largest standard deviation.
constexpr int32_t GAUSSIAN_RADIUS_PER_DEVIATION = 4;
constexpr int32_t MAX_GAUSSIAN_TAPS = 2 * GAUSSIAN_RADIUS_PER_DEVIATION * MAX_GAUSSIAN_STD_DEVIATION + 1;
constexpr int32_t MAX_TAPS = std::max({MAX_KERNEL_SIZE * MAX_KERNEL_SIZE, MAX_SEPARABLE_KERNEL_SIZE, MAX_GAUSSIAN_TAPS});

bool tiling_valid(VGTilingMode mode) {
  return mode == VG_TILE_FILL || mode == VG_TILE_PAD || mode == VG_TILE_REPEAT || mode == VG_TILE_REFLECT;
}

int64_t floor_mod(int64_t a, int64_t b) {
  int64_t m = a % b;
  return m < 0 ? m + b : m;
}

// The source column (or row) that position v of an edge of size pixels stands
// for under the tiling mode, or -1 for VG_TILE_FILL_COLOR.
int32_t tile(int64_t v, int32_t size, VGTilingMode mode) {
  if (v >= 0 && v < size) return static_cast<int32_t>(v);
  switch (mode) {
    case VG_TILE_PAD:
      return v < 0 ? 0 : size - 1;
    case VG_TILE_REPEAT:
      return static_cast<int32_t>(floor_mod(v, size));
    case VG_TILE_REFLECT: {
      int64_t m = floor_mod(v, size);
      int64_t period = (v - m) / size;  // floor(v / size)
      return static_cast<int32_t>(period % 2 == 0 ? m : size - 1 - m);
    }
    default:
      return -1;
  }
}

// out[n] = sum over j of weights[j] * inputs[j][n], for count floats (a
// multiple of 4).
void weighted_sum(float* out, const float* const* inputs, const float* weights, int32_t taps, int32_t count) {
  int32_t n = 0;
  for (; n + 16 <= count; n += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int32_t j = 0; j < taps; ++j) {
      __m128 w = _mm_set1_ps(weights[j]);
      const float* in = inputs[j] + n;
      a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_loadu_ps(in)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_loadu_ps(in + 4)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_loadu_ps(in + 8)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_loadu_ps(in + 12)));
    }
    _mm_storeu_ps(out + n, a0);
    _mm_storeu_ps(out + n + 4, a1);
    _mm_storeu_ps(out + n + 8, a2);
    _mm_storeu_ps(out + n + 12, a3);
  }
  for (; n < count; n += 4) {
    __m128 a = _mm_setzero_ps();
    for (int32_t j = 0; j < taps; ++j) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[j]), _mm_loadu_ps(inputs[j] + n)));
    _mm_storeu_ps(out + n, a);
  }
}

float* floats(Rgba* p) { return &p->r; }

// One convolution: its kernel (rows of taps), its shifts and tiling, and the
// rows it works on, all carved from the context's scratch buffer.
class Convolution {
 public:
  Convolution(const Call& call, VGImageFormat working, VGTilingMode mode, const Rgba& fill, int32_t kernel_width,
              int32_t kernel_height, int32_t shift_x, int32_t shift_y)
      : call_(call), source_(call.src, working), mode_(mode), fill_(fill), kw_(kernel_width),
        kh_(kernel_height), shift_x_(shift_x), shift_y_(shift_y), extended_(call.width + kernel_width - 1) {}

  // Working memory for the source rows; false with VG_OUT_OF_MEMORY_ERROR.
  // A separable kernel keeps kernel-height rows summed along x, a general
  // one kernel-height extended rows.
  bool prepare(VGEContext* ctx, bool separable, const char* call);

  // out = scale * (sum over i, j of k(w - i - 1, h - j - 1) p(x + i - shiftX,
  // y + j - shiftY)) + bias, k(i, j) = kernel[i * h + j].
  void run_general(const float* kernel, float scale, float bias, Destination& dst);
  // The same with k(i, j) = kx[i] * ky[j].
  void run_separable(const float* kx, const float* ky, float scale, float bias, Destination& dst);

 private:
  // The extended source row of virtual row t (source row t - shiftY, tiled):
  // its pixel i stands for column i - shiftX.
  void extend_row(int64_t t, Rgba* ext);
  void finish(float scale, float bias, Destination& dst, int32_t y);

  Call call_;
  Source source_;
  VGTilingMode mode_;
  Rgba fill_;
  int32_t kw_, kh_;
  int64_t shift_x_, shift_y_;
  int32_t extended_;   // pixels of an extended row
  int32_t* columns_;   // each extended pixel's source column, or -1
  int32_t first_, count_;  // the source columns read
  bool direct_;        // the extended row is source columns first_.. in order
  Rgba* source_row_;
  Rgba* ring_;         // kernel-height rows
  int32_t ring_row_;   // pixels of a ring row
  Rgba* out_;          // an output row
  Rgba* ext_;          // an extended row (separable kernels)
};

bool Convolution::prepare(VGEContext* ctx, bool separable, const char* call) {
  int32_t sw = call_.src->width;
  ring_row_ = separable ? call_.width : extended_;
  size_t pixels = size_t(sw) + size_t(ring_row_) * size_t(kh_) + size_t(call_.width) + size_t(extended_);
  auto* block = static_cast<Rgba*>(scratch(ctx, sizeof(Rgba) * pixels + sizeof(int32_t) * size_t(extended_), call));
  if (block == nullptr) return false;
  source_row_ = block;
  ring_ = source_row_ + sw;
  out_ = ring_ + size_t(ring_row_) * size_t(kh_);
  ext_ = out_ + call_.width;
  columns_ = reinterpret_cast<int32_t*>(ext_ + extended_);
  int32_t lo = INT32_MAX, hi = -1;
  for (int32_t i = 0; i < extended_; ++i) {
    int32_t c = tile(int64_t{i} - shift_x_, sw, mode_);
    columns_[i] = c;
    if (c >= 0) lo = std::min(lo, c), hi = std::max(hi, c);
  }
  first_ = lo;
  count_ = hi < 0 ? 0 : hi - lo + 1;
  direct_ = count_ == extended_;
  for (int32_t i = 0; i < extended_ && direct_; ++i) direct_ = columns_[i] == lo + i;
  return true;
}

void Convolution::extend_row(int64_t t, Rgba* ext) {
  int32_t r = tile(t - shift_y_, call_.src->height, mode_);
  if (r < 0 || count_ == 0) {
    std::fill(ext, ext + extended_, fill_);
    return;
  }
  if (direct_) {
    source_.read(first_, r, extended_, ext);
    return;
  }
  source_.read(first_, r, count_, source_row_);
  for (int32_t i = 0; i < extended_; ++i) ext[i] = columns_[i] < 0 ? fill_ : source_row_[columns_[i] - first_];
}

void Convolution::finish(float scale, float bias, Destination& dst, int32_t y) {
  if (scale != 1.0f || bias != 0.0f) {
    float* v = floats(out_);
    for (int32_t n = 0; n < 4 * call_.width; ++n) v[n] = v[n] * scale + bias;
  }
  dst.write(y, out_, call_.width);
}

void Convolution::run_general(const float* kernel, float scale, float bias, Destination& dst) {
  const float* inputs[MAX_TAPS];
  float weights[MAX_TAPS];
  for (int32_t y = 0; y < call_.height; ++y) {
    // Virtual rows y .. y + kh - 1; row t lives in ring slot t mod kh.
    if (y == 0) {
      for (int32_t j = 0; j < kh_; ++j) extend_row(j, ring_ + size_t(j) * size_t(ring_row_));
    } else {
      int32_t t = y + kh_ - 1;
      extend_row(t, ring_ + size_t(t % kh_) * size_t(ring_row_));
    }
    int32_t taps = 0;
    for (int32_t j = 0; j < kh_; ++j) {
      const Rgba* row = ring_ + size_t((y + j) % kh_) * size_t(ring_row_);
      for (int32_t i = 0; i < kw_; ++i) {
        float k = kernel[(kw_ - 1 - i) * kh_ + (kh_ - 1 - j)];
        if (k == 0.0f) continue;
        inputs[taps] = &row[i].r;
        weights[taps++] = k;
      }
    }
    weighted_sum(floats(out_), inputs, weights, taps, 4 * call_.width);
    finish(scale, bias, dst, y);
  }
}

void Convolution::run_separable(const float* kx, const float* ky, float scale, float bias, Destination& dst) {
  const float* inputs[MAX_TAPS];
  float wx[MAX_TAPS], wy[MAX_TAPS];
  for (int32_t i = 0; i < kw_; ++i) wx[i] = kx[kw_ - 1 - i];
  for (int32_t j = 0; j < kh_; ++j) wy[j] = ky[kh_ - 1 - j];
  auto sum_along = [&](int64_t t, Rgba* into) {
    extend_row(t, ext_);
    for (int32_t i = 0; i < kw_; ++i) inputs[i] = &ext_[i].r;
    weighted_sum(floats(into), inputs, wx, kw_, 4 * call_.width);
  };
  for (int32_t y = 0; y < call_.height; ++y) {
    if (y == 0) {
      for (int32_t j = 0; j < kh_; ++j) sum_along(j, ring_ + size_t(j) * size_t(ring_row_));
    } else {
      int32_t t = y + kh_ - 1;
      sum_along(t, ring_ + size_t(t % kh_) * size_t(ring_row_));
    }
    for (int32_t j = 0; j < kh_; ++j) inputs[j] = &ring_[size_t((y + j) % kh_) * size_t(ring_row_)].r;
    weighted_sum(floats(out_), inputs, wy, kh_, 4 * call_.width);
    finish(scale, bias, dst, y);
  }
}

// The normalised samples of G(x, s) = exp(-x^2 / (2 s^2)) / (sqrt(2 pi) s) at
// x = -radius .. radius. Beyond four deviations the weights sum to less than
// 1e-4 of the whole; normalising keeps a flat image flat for every deviation
// (for small ones the samples alone sum to more than 1).
int32_t gaussian_kernel(float deviation, float* weights) {
  int32_t radius = static_cast<int32_t>(std::ceil(GAUSSIAN_RADIUS_PER_DEVIATION * deviation));
  double sum = 0.0;
  double samples[MAX_GAUSSIAN_TAPS];
  for (int32_t i = -radius; i <= radius; ++i) {
    double x = i;
    samples[i + radius] = std::exp(-x * x / (2.0 * double{deviation} * deviation));
    sum += samples[i + radius];
  }
  for (int32_t i = 0; i <= 2 * radius; ++i) weights[i] = static_cast<float>(samples[i] / sum);
  return radius;
}

void convolve_separable(const Call& call, int32_t kw, int32_t kh, int32_t shift_x, int32_t shift_y, const float* kx,
                        const float* ky, float scale, float bias, VGTilingMode mode, const char* name) {
  const State& s = call.ctx->state;
  VGImageFormat working = working_format(s);
  Convolution c(call, working, mode, color_in(working, s.tile_fill_color), kw, kh, shift_x, shift_y);
  if (!c.prepare(call.ctx, true, name)) return;
  Destination dst(call.dst, working, s.filter_channel_mask);
  c.run_separable(kx, ky, scale, bias, dst);
}

}  // namespace

}  // namespace vge::filter

namespace ndk {

using vge::filter::Call;

void vgConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY,
                const VGshort* kernel, VGfloat scale, VGfloat bias, VGTilingMode tilingMode) {
  Call call;
  if (!vge::filter::start(&call, dst, src)) return;
  if (kernelWidth <= 0 || kernelHeight <= 0 || kernelWidth > vge::MAX_KERNEL_SIZE ||
      kernelHeight > vge::MAX_KERNEL_SIZE || kernel == nullptr || !vge::filter::aligned(kernel, 2) ||
      !vge::filter::tiling_valid(tilingMode)) {
    vge::filter::illegal_argument(call);
    return;
  }
  float k[vge::MAX_KERNEL_SIZE * vge::MAX_KERNEL_SIZE];
  for (int32_t i = 0; i < kernelWidth * kernelHeight; ++i) k[i] = kernel[i];
  const vge::State& s = call.ctx->state;
  VGImageFormat working = vge::filter::working_format(s);
  vge::filter::Convolution c(call, working, tilingMode, vge::filter::color_in(working, s.tile_fill_color),
                             kernelWidth, kernelHeight, shiftX, shiftY);
  if (!c.prepare(call.ctx, false, "vgConvolve")) return;
  vge::filter::Destination d(call.dst, working, s.filter_channel_mask);
  c.run_general(k, scale, bias, d);
}

void vgSeparableConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY,
                         const VGshort* kernelX, const VGshort* kernelY, VGfloat scale, VGfloat bias,
                         VGTilingMode tilingMode) {
  Call call;
  if (!vge::filter::start(&call, dst, src)) return;
  if (kernelWidth <= 0 || kernelHeight <= 0 || kernelWidth > vge::MAX_SEPARABLE_KERNEL_SIZE ||
      kernelHeight > vge::MAX_SEPARABLE_KERNEL_SIZE || kernelX == nullptr || kernelY == nullptr ||
      !vge::filter::aligned(kernelX, 2) || !vge::filter::aligned(kernelY, 2) ||
      !vge::filter::tiling_valid(tilingMode)) {
    vge::filter::illegal_argument(call);
    return;
  }
  float kx[vge::MAX_SEPARABLE_KERNEL_SIZE], ky[vge::MAX_SEPARABLE_KERNEL_SIZE];
  for (int32_t i = 0; i < kernelWidth; ++i) kx[i] = kernelX[i];
  for (int32_t j = 0; j < kernelHeight; ++j) ky[j] = kernelY[j];
  vge::filter::convolve_separable(call, kernelWidth, kernelHeight, shiftX, shiftY, kx, ky, scale, bias, tilingMode,
                                  "vgSeparableConvolve");
}

void vgGaussianBlur(VGImage dst, VGImage src, VGfloat stdDeviationX, VGfloat stdDeviationY, VGTilingMode tilingMode) {
  Call call;
  if (!vge::filter::start(&call, dst, src)) return;
  auto deviation_ok = [](float d) { return d > 0.0f && d <= static_cast<float>(vge::MAX_GAUSSIAN_STD_DEVIATION); };
  if (!deviation_ok(stdDeviationX) || !deviation_ok(stdDeviationY) || !vge::filter::tiling_valid(tilingMode)) {
    vge::filter::illegal_argument(call);
    return;
  }
  float kx[vge::filter::MAX_GAUSSIAN_TAPS], ky[vge::filter::MAX_GAUSSIAN_TAPS];
  int32_t rx = vge::filter::gaussian_kernel(stdDeviationX, kx);
  int32_t ry = vge::filter::gaussian_kernel(stdDeviationY, ky);
  vge::filter::convolve_separable(call, 2 * rx + 1, 2 * ry + 1, rx, ry, kx, ky, 1.0f, 0.0f, tilingMode,
                                  "vgGaussianBlur");
}

}  // namespace ndk
