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

// A Gaussian kernel reaches this many standard deviations either side.
constexpr int32_t GAUSSIAN_RADIUS_PER_DEVIATION = 4;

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
// multiple of 4); every row starts on 16 bytes. Four vectors at a time, so
// that four sums are in flight.
void weighted_sum(float* out, const float* const* inputs, const float* weights, int32_t taps, int32_t count) {
  int32_t n = 0;
  for (; n + 16 <= count; n += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int32_t j = 0; j < taps; ++j) {
      __m128 w = _mm_set1_ps(weights[j]);
      const float* in = inputs[j] + n;
      a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_load_ps(in)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_load_ps(in + 4)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_load_ps(in + 8)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_load_ps(in + 12)));
    }
    _mm_store_ps(out + n, a0);
    _mm_store_ps(out + n + 4, a1);
    _mm_store_ps(out + n + 8, a2);
    _mm_store_ps(out + n + 12, a3);
  }
  for (; n < count; n += 4) {
    __m128 a = _mm_setzero_ps();
    for (int32_t j = 0; j < taps; ++j) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[j]), _mm_load_ps(inputs[j] + n)));
    _mm_store_ps(out + n, a);
  }
}

// The same for weights that read the same backwards (weights[j] ==
// weights[taps - 1 - j]): each pair of inputs is added before it is weighted.
void symmetric_sum(float* out, const float* const* inputs, const float* weights, int32_t taps, int32_t count) {
  const int32_t half = taps / 2;
  const bool middle = taps % 2 != 0;
  int32_t n = 0;
  for (; n + 16 <= count; n += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    if (middle) {
      __m128 w = _mm_set1_ps(weights[half]);
      const float* in = inputs[half] + n;
      a0 = _mm_mul_ps(w, _mm_load_ps(in));
      a1 = _mm_mul_ps(w, _mm_load_ps(in + 4));
      a2 = _mm_mul_ps(w, _mm_load_ps(in + 8));
      a3 = _mm_mul_ps(w, _mm_load_ps(in + 12));
    }
    for (int32_t j = 0; j < half; ++j) {
      __m128 w = _mm_set1_ps(weights[j]);
      const float* p = inputs[j] + n;
      const float* q = inputs[taps - 1 - j] + n;
      a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_add_ps(_mm_load_ps(p), _mm_load_ps(q))));
      a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_add_ps(_mm_load_ps(p + 4), _mm_load_ps(q + 4))));
      a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_add_ps(_mm_load_ps(p + 8), _mm_load_ps(q + 8))));
      a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_add_ps(_mm_load_ps(p + 12), _mm_load_ps(q + 12))));
    }
    _mm_store_ps(out + n, a0);
    _mm_store_ps(out + n + 4, a1);
    _mm_store_ps(out + n + 8, a2);
    _mm_store_ps(out + n + 12, a3);
  }
  for (; n < count; n += 4) {
    __m128 a = middle ? _mm_mul_ps(_mm_set1_ps(weights[half]), _mm_load_ps(inputs[half] + n)) : _mm_setzero_ps();
    for (int32_t j = 0; j < half; ++j)
      a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[j]),
                                   _mm_add_ps(_mm_load_ps(inputs[j] + n), _mm_load_ps(inputs[taps - 1 - j] + n))));
    _mm_store_ps(out + n, a);
  }
}

// A list of weighted rows: each input a pixel row, summed n pixels at a time;
// room for its taps is the convolution's working memory.
struct Taps {
  const float** inputs;
  float* weights;
  int32_t count = 0;
  bool symmetric = false;

  void add(const Rgba* row, float weight) {
    inputs[count] = &row->r;
    weights[count++] = weight;
  }
  void done() {
    symmetric = count > 1;
    for (int32_t j = 0; j < count / 2 && symmetric; ++j) symmetric = weights[j] == weights[count - 1 - j];
  }
  // out[x] = sum over j of weights[j] * inputs[j][x] for pixels [0, n).
  void sum(Rgba* out, int32_t n) const {
    if (symmetric)
      symmetric_sum(&out->r, inputs, weights, count, 4 * n);
    else
      weighted_sum(&out->r, inputs, weights, count, 4 * n);
  }
};

// Vertical strips of the output narrow enough that a kernel-height ring of
// rows stays in the first-level cache, but several kernel widths wide, so
// that the edges each strip reads twice cost little.
constexpr size_t RING_BYTES = 32 * 1024;

// One convolution: its kernel, its shifts and tiling, and the rows it works
// on, all carved from the context's scratch buffer. The output is made in
// strips; in each, row by row, from a ring of kernel-height rows: extended
// source rows for a general kernel, source rows already summed along x for a
// separable one.
class Convolution {
 public:
  Convolution(const Call& call, VGImageFormat working, VGTilingMode mode, const Rgba& fill, int32_t kernel_width,
              int32_t kernel_height, int32_t shift_x, int32_t shift_y)
      : call_(call), source_(call.src, working), mode_(mode), fill_(fill), kw_(kernel_width),
        kh_(kernel_height), shift_x_(shift_x), shift_y_(shift_y) {}

  // Working memory; false with VG_OUT_OF_MEMORY_ERROR.
  bool prepare(VGEContext* ctx, bool separable, const char* call);

  // out = scale * (sum over i, j of k(w - i - 1, h - j - 1) p(x + i - shiftX,
  // y + j - shiftY)) + bias, k(i, j) = kernel()[i * h + j].
  void run_general(float scale, float bias, Destination& dst);
  // The same with k(i, j) = kx[i] * ky[j], kx = kernel() and ky = kernel() + w.
  void run_separable(float scale, float bias, Destination& dst);

  // The kernel's values, for the caller to fill once prepare succeeded: w x h
  // of them for a general kernel, w then h for a separable one.
  float* kernel() const { return kernel_; }

 private:
  // The strip of output pixels [x0, x0 + strip) and the source columns its
  // extended rows read.
  void start_strip(int32_t x0);
  // The strip's part of the extended row of virtual row t: source row
  // t - shiftY, pixel i of the row standing for column i - shiftX, tiled.
  void extend(int32_t t, Rgba* ext);
  // For each strip and each output row y: make_row(t, ring row) for the
  // virtual rows that enter the ring, then sum(y, ring rows y .. y + kh - 1).
  template <typename MakeRow, typename Sum>
  void sweep(float scale, float bias, Destination& dst, MakeRow&& make_row, Sum&& sum);

  Call call_;
  Source source_;
  VGTilingMode mode_;
  Rgba fill_;
  int32_t kw_, kh_;
  int64_t shift_x_, shift_y_;
  int32_t strip_;       // output pixels of a strip
  int32_t x0_, n_;      // the strip being made
  int32_t extended_;    // its extended rows' pixels
  int32_t first_, count_;  // the source columns they read
  bool direct_;         // they are those columns in order
  int32_t* columns_;    // the source column of each extended pixel, or -1
  Rgba* source_row_;
  Rgba* ring_;          // kernel-height rows
  int32_t ring_width_;  // pixels of a ring row
  Rgba* ext_;           // an extended strip row (separable kernels)
  Rgba* out_;           // an output strip row
  // Room for the taps: kernel width + height of them for a separable kernel
  // (two lists), width x height for a general one.
  const float** tap_inputs_;
  float* tap_weights_;
  float* kernel_;  // as many values as taps

  // An empty list whose room starts at tap `first` of the convolution's.
  Taps taps(int32_t first) const { return Taps{tap_inputs_ + first, tap_weights_ + first}; }
};

bool Convolution::prepare(VGEContext* ctx, bool separable, const char* call) {
  int32_t extended = call_.width + kw_ - 1;
  size_t margin = separable ? 0 : size_t(kw_ - 1);
  size_t fitting = RING_BYTES / (sizeof(Rgba) * size_t(kh_));
  fitting = fitting > margin ? fitting - margin : 0;
  strip_ = static_cast<int32_t>(std::min<size_t>(call_.width, std::max<size_t>({fitting & ~size_t{3}, 2 * size_t(kw_), 16})));
  ring_width_ = strip_ + static_cast<int32_t>(margin);
  int32_t sw = call_.src->width;
  size_t pixels = size_t(sw) + size_t(ring_width_) * size_t(kh_) + size_t(strip_ + kw_ - 1) + size_t(strip_);
  size_t taps = separable ? size_t(kw_) + size_t(kh_) : size_t(kw_) * size_t(kh_);
  void* block = scratch(ctx,
                        sizeof(Rgba) * (pixels + 1) + sizeof(int32_t) * size_t(extended) +
                            (sizeof(const float*) + 2 * sizeof(float)) * taps + alignof(const float*),
                        call);
  if (block == nullptr) return false;
  // Rows start on 16 bytes, so that every pixel is one aligned vector.
  source_row_ = reinterpret_cast<Rgba*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
  ring_ = source_row_ + sw;
  ext_ = ring_ + size_t(ring_width_) * size_t(kh_);
  out_ = ext_ + (strip_ + kw_ - 1);
  columns_ = reinterpret_cast<int32_t*>(out_ + strip_);
  uintptr_t after_columns = reinterpret_cast<uintptr_t>(columns_ + extended);
  tap_inputs_ = reinterpret_cast<const float**>((after_columns + alignof(const float*) - 1) &
                                                ~uintptr_t{alignof(const float*) - 1});
  tap_weights_ = reinterpret_cast<float*>(tap_inputs_ + taps);
  kernel_ = tap_weights_ + taps;
  for (int32_t i = 0; i < extended; ++i) columns_[i] = tile(int64_t{i} - shift_x_, sw, mode_);
  return true;
}

void Convolution::start_strip(int32_t x0) {
  x0_ = x0;
  n_ = std::min(strip_, call_.width - x0);
  extended_ = n_ + kw_ - 1;
  const int32_t* c = columns_ + x0;
  int32_t lo = INT32_MAX, hi = -1;
  for (int32_t i = 0; i < extended_; ++i)
    if (c[i] >= 0) lo = std::min(lo, c[i]), hi = std::max(hi, c[i]);
  first_ = lo;
  count_ = hi < 0 ? 0 : hi - lo + 1;
  direct_ = count_ == extended_;
  for (int32_t i = 0; i < extended_ && direct_; ++i) direct_ = c[i] == lo + i;
}

void Convolution::extend(int32_t t, Rgba* ext) {
  int32_t r = tile(t - shift_y_, call_.src->height, mode_);
  // The next row is read next: it is on its way while this one is filtered.
  int32_t next = tile(t + 1 - shift_y_, call_.src->height, mode_);
  if (next >= 0 && count_ != 0) source_.prefetch(first_, next, count_);
  if (r < 0 || count_ == 0) {
    std::fill(ext, ext + extended_, fill_);
    return;
  }
  if (direct_) {
    source_.read(first_, r, extended_, ext);
    return;
  }
  const int32_t* c = columns_ + x0_;
  source_.read(first_, r, count_, source_row_);
  for (int32_t i = 0; i < extended_; ++i) ext[i] = c[i] < 0 ? fill_ : source_row_[c[i] - first_];
}

template <typename MakeRow, typename Sum>
void Convolution::sweep(float scale, float bias, Destination& dst, MakeRow&& make_row, Sum&& sum) {
  auto ring_row = [this](int32_t t) { return ring_ + size_t(t % kh_) * size_t(ring_width_); };
  for (int32_t x0 = 0; x0 < call_.width; x0 += strip_) {
    start_strip(x0);
    // Virtual rows y .. y + kh - 1 are in the ring, row t in slot t mod kh.
    for (int32_t t = 0; t < kh_ - 1; ++t) make_row(t, ring_row(t));
    for (int32_t y = 0; y < call_.height; ++y) {
      make_row(y + kh_ - 1, ring_row(y + kh_ - 1));
      sum(y, ring_row);
      if (scale != 1.0f || bias != 0.0f) {
        const __m128 s = _mm_set1_ps(scale), b = _mm_set1_ps(bias);
        for (int32_t i = 0; i < n_; ++i) _mm_store_ps(&out_[i].r, _mm_add_ps(_mm_mul_ps(_mm_load_ps(&out_[i].r), s), b));
      }
      dst.write(y, x0_, out_, n_);
    }
  }
}

void Convolution::run_general(float scale, float bias, Destination& dst) {
  const float* kernel = kernel_;
  auto make_row = [this](int32_t t, Rgba* row) { extend(t, row); };
  auto sum = [&](int32_t y, auto&& ring_row) {
    Taps taps = this->taps(0);
    for (int32_t j = 0; j < kh_; ++j) {
      const Rgba* row = ring_row(y + j);
      for (int32_t i = 0; i < kw_; ++i) {
        float k = kernel[(kw_ - 1 - i) * kh_ + (kh_ - 1 - j)];
        if (k != 0.0f) taps.add(row + i, k);
      }
    }
    taps.done();
    taps.sum(out_, n_);
  };
  sweep(scale, bias, dst, make_row, sum);
}

void Convolution::run_separable(float scale, float bias, Destination& dst) {
  const float *kx = kernel_, *ky = kernel_ + kw_;
  Taps along = taps(0);
  for (int32_t i = 0; i < kw_; ++i) along.add(ext_ + i, kx[kw_ - 1 - i]);
  along.done();
  auto make_row = [&](int32_t t, Rgba* row) {
    extend(t, ext_);
    along.sum(row, n_);
  };
  auto sum = [&](int32_t y, auto&& ring_row) {
    Taps across = taps(kw_);
    for (int32_t j = 0; j < kh_; ++j) across.add(ring_row(y + j), ky[kh_ - 1 - j]);
    across.done();
    across.sum(out_, n_);
  };
  sweep(scale, bias, dst, make_row, sum);
}

int32_t gaussian_radius(float deviation) {
  return static_cast<int32_t>(std::ceil(GAUSSIAN_RADIUS_PER_DEVIATION * deviation));
}

// The normalised samples of G(x, s) = exp(-x^2 / (2 s^2)) / (sqrt(2 pi) s) at
// x = -radius .. radius. Beyond four deviations the weights sum to less than
// 1e-4 of the whole; normalising keeps a flat image flat for every deviation
// (for small ones the samples alone sum to more than 1).
void gaussian_kernel(float deviation, float* weights) {
  int32_t radius = gaussian_radius(deviation);
  auto sample = [deviation](int32_t i) {
    double x = i;
    return std::exp(-x * x / (2.0 * double{deviation} * deviation));
  };
  double sum = 0.0;
  for (int32_t i = -radius; i <= radius; ++i) sum += sample(i);
  for (int32_t i = -radius; i <= radius; ++i) weights[i + radius] = static_cast<float>(sample(i) / sum);
}

// fill(kx, ky) sets the kernel's kw and kh values.
template <typename Fill>
void convolve_separable(const Call& call, int32_t kw, int32_t kh, int32_t shift_x, int32_t shift_y, Fill&& fill,
                        float scale, float bias, VGTilingMode mode, const char* name) {
  const State& s = call.ctx->state;
  VGImageFormat working = working_format(s);
  Convolution c(call, working, mode, color_in(working, s.tile_fill_color), kw, kh, shift_x, shift_y);
  if (!c.prepare(call.ctx, true, name)) return;
  fill(c.kernel(), c.kernel() + kw);
  Destination dst(call.dst, working, s.filter_channel_mask);
  c.run_separable(scale, bias, dst);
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
  const vge::State& s = call.ctx->state;
  VGImageFormat working = vge::filter::working_format(s);
  vge::filter::Convolution c(call, working, tilingMode, vge::filter::color_in(working, s.tile_fill_color),
                             kernelWidth, kernelHeight, shiftX, shiftY);
  if (!c.prepare(call.ctx, false, "vgConvolve")) return;
  for (int32_t i = 0; i < kernelWidth * kernelHeight; ++i) c.kernel()[i] = kernel[i];
  vge::filter::Destination d(call.dst, working, s.filter_channel_mask);
  c.run_general(scale, bias, d);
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
  auto fill = [&](float* kx, float* ky) {
    for (int32_t i = 0; i < kernelWidth; ++i) kx[i] = kernelX[i];
    for (int32_t j = 0; j < kernelHeight; ++j) ky[j] = kernelY[j];
  };
  vge::filter::convolve_separable(call, kernelWidth, kernelHeight, shiftX, shiftY, fill, scale, bias, tilingMode,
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
  int32_t rx = vge::filter::gaussian_radius(stdDeviationX), ry = vge::filter::gaussian_radius(stdDeviationY);
  auto fill = [&](float* kx, float* ky) {
    vge::filter::gaussian_kernel(stdDeviationX, kx);
    vge::filter::gaussian_kernel(stdDeviationY, ky);
  };
  vge::filter::convolve_separable(call, 2 * rx + 1, 2 * ry + 1, rx, ry, fill, 1.0f, 0.0f, tilingMode,
                                  "vgGaussianBlur");
}

}  // namespace ndk
