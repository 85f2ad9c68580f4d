// Paint generation for a draw: colour, linear and radial gradients with their
// colour ramps (OpenVG 1.1, section 9.3), and patterns (section 9.4).
#include "common/firmware/graphics/vge/vge_paint_source.h"

#include <cmath>
#include <cstring>

#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_paint.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace vge {

namespace {

struct Stop {
  float offset;
  float c[4];  // R G B A, premultiplied when the ramp is
};

// Section 9.3.3: the stops in [0, 1] in order (all ignored when one is out of
// order), opaque black to white without any, and stops added at 0 and 1 with
// the colours of the first and last; read one after another from the paint's
// values, premultiplied when the ramp is.
class Stops {
 public:
  explicit Stops(const Paint& p) : p_(p) {
    bool in_order = true;
    float last_offset = 0.0f;
    for (int32_t k = 0; k + 5 <= p.ramp_values; k += 5) {
      float offset = p.ramp_stops[k];
      if (!(offset >= 0.0f && offset <= 1.0f)) continue;
      if (valid_ > 0 && offset < last_offset) {
        in_order = false;
        break;
      }
      if (valid_ == 0) first_offset_ = offset;
      last_offset = offset;
      ++valid_;
    }
    if (!in_order) valid_ = 0;
    lead_ = valid_ > 0 && first_offset_ > 0.0f;
    trail_ = valid_ > 0 && last_offset < 1.0f;
  }

  // The stops there are (at most MAX_COLOR_RAMP_STOPS + 2).
  int32_t count() const { return valid_ == 0 ? 2 : valid_ + lead_ + trail_; }

  // The next stop, count() times.
  Stop next() {
    Stop s = raw_next();
    if (p_.ramp_premultiplied)
      for (int k = 0; k < 3; ++k) s.c[k] *= s.c[3];
    return s;
  }

 private:
  Stop raw_next() {
    int32_t i = emitted_++;
    if (valid_ == 0) return i == 0 ? Stop{0, {0, 0, 0, 1}} : Stop{1, {1, 1, 1, 1}};
    if (lead_ && i == 0) {
      Stop first = stop_at(next_valid(0));
      first.offset = 0;
      return first;
    }
    if (read_ == valid_) {  // the one added at 1
      Stop last = stop_at(cursor_ - 5);
      last.offset = 1;
      return last;
    }
    cursor_ = next_valid(cursor_);
    ++read_;
    Stop s = stop_at(cursor_);
    cursor_ += 5;
    return s;
  }
  // The index of the first stop in [0, 1] from value k on.
  int32_t next_valid(int32_t k) const {
    while (!(p_.ramp_stops[k] >= 0.0f && p_.ramp_stops[k] <= 1.0f)) k += 5;
    return k;
  }
  Stop stop_at(int32_t k) const {
    const float* v = p_.ramp_stops + k;
    return {v[0], {unit(v[1]), unit(v[2]), unit(v[3]), unit(v[4])}};
  }

  const Paint& p_;
  int32_t valid_ = 0;  // 0: the default stops
  float first_offset_ = 0.0f;
  bool lead_ = false, trail_ = false;
  int32_t emitted_ = 0;
  int32_t read_ = 0;    // stops of the paint read
  int32_t cursor_ = 0;  // the value after the last one read
};

void build_ramp(const Paint& p, const ColorTransform& t, bool linear, uint32_t* words) {
  Stops stops(p);
  int32_t n = stops.count();
  // Stops i and i + 1 (a and b; b only while there is one).
  Stop a = stops.next(), b = n > 1 ? stops.next() : a;
  int32_t i = 0;
  for (int32_t k = 0; k < RAMP_SIZE; ++k) {
    float v = static_cast<float>(k) / (RAMP_SIZE - 1);
    // The smallest i with x[i + 1] > v; at or past the last offset, the last stop.
    while (i + 1 < n && b.offset <= v) {
      ++i;
      a = b;
      if (i + 1 < n) b = stops.next();
    }
    float c[4];
    if (i + 1 >= n) {
      std::memcpy(c, a.c, sizeof c);
    } else {
      float f = (v - a.offset) / (b.offset - a.offset);
      for (int q = 0; q < 4; ++q) c[q] = a.c[q] + (b.c[q] - a.c[q]) * f;
    }
    if (p.ramp_premultiplied)
      for (int q = 0; q < 3; ++q) c[q] = c[3] > 0 ? c[q] / c[3] : 0;
    words[k] = surface_word({c[0], c[1], c[2], c[3]}, t, linear);
  }
}

bool same_transform(const ColorTransform& a, const ColorTransform& b) {
  return a.enabled == b.enabled && std::memcmp(a.scale, b.scale, sizeof a.scale) == 0 &&
         std::memcmp(a.bias, b.bias, sizeof a.bias) == 0;
}

// The paint's ramp as words, made again only when what it depends on changed.
const uint32_t* ramp_of(VGEContext* ctx, Paint& p, const ColorTransform& t, bool linear, const char* call) {
  Paint::RampKey key{p.version, p.ramp_premultiplied, linear, t};
  const Paint::RampKey& k = p.ramp_key;
  if (p.ramp_words != nullptr && k.version == key.version && k.premultiplied == key.premultiplied &&
      k.linear_surface == key.linear_surface && same_transform(k.transform, key.transform))
    return p.ramp_words;
  if (p.ramp_words == nullptr) {
    p.ramp_words = static_cast<uint32_t*>(alloc(ctx, RAMP_SIZE * sizeof(uint32_t), call, "vgePaintRampBuild"));
    if (p.ramp_words == nullptr) return nullptr;
  }
  build_ramp(p, t, linear, p.ramp_words);
  p.ramp_key = key;
  return p.ramp_words;
}

uint32_t ramp_word(const uint32_t* ramp, VGColorRampSpreadMode mode, float g) {
  auto index = static_cast<int32_t>(spread(mode, g) * (RAMP_SIZE - 1) + 0.5f);
  return ramp[index < 0 ? 0 : index >= RAMP_SIZE ? RAMP_SIZE - 1 : index];
}

}  // namespace

// g = (Δx (x - x0) + Δy (y - y0)) / (Δx² + Δy²); 1 where the points coincide.
float linear_gradient(const float p[4], float x, float y) {
  double dx = p[2] - p[0], dy = p[3] - p[1], d2 = dx * dx + dy * dy;
  if (d2 == 0) return 1;
  return static_cast<float>((dx * (x - p[0]) + dy * (y - p[1])) / d2);
}

// g = (dx fx' + dy fy' + sqrt(r² (dx² + dy²) - (dx fy' - dy fx')²)) / (r² - (fx'² + fy'²))
// with fx' = fx - cx, fy' = fy - cy, dx = x - fx, dy = y - fy; 1 where r <= 0. A
// focal point outside the circle moves onto it, and one on or near it to
// 0.999 r from the centre, which keeps the denominator away from 0.
Radial Radial::of(const float p[5]) {
  Radial g{};
  double cx = p[0], cy = p[1], fxp = p[2] - cx, fyp = p[3] - cy, r = p[4];
  g.constant = !(r > 0);
  if (g.constant) return g;
  double len = std::sqrt(fxp * fxp + fyp * fyp);
  if (len > 0.999 * r) {
    fxp *= 0.999 * r / len;
    fyp *= 0.999 * r / len;
  }
  g.fxp = static_cast<float>(fxp), g.fyp = static_cast<float>(fyp);
  g.focal_x = static_cast<float>(cx + fxp), g.focal_y = static_cast<float>(cy + fyp);
  g.r2 = static_cast<float>(r * r);
  g.inv_denominator = static_cast<float>(1 / (r * r - (fxp * fxp + fyp * fyp)));
  return g;
}

float radial_gradient(const float p[5], float x, float y) { return Radial::of(p).at(x, y); }

void PaintSource::generate(int32_t y, int32_t x, int32_t n, uint32_t* out) const {
  float px = origin_x + x * step_x_x + y * step_row_x;
  float py = origin_y + x * step_x_y + y * step_row_y;
  switch (kind) {
    case Kind::Linear: {
      // g is affine in the pixel: g(x) = g0 + x dg.
      float g0 = (px - linear_x0) * linear_dx + (py - linear_y0) * linear_dy;
      float dg = step_x_x * linear_dx + step_x_y * linear_dy;
      for (int32_t i = 0; i < n; ++i) out[i] = ramp_word(ramp, spread, g0 + i * dg);
      return;
    }
    case Kind::Radial:
      for (int32_t i = 0; i < n; ++i) out[i] = ramp_word(ramp, spread, radial.at(px + i * step_x_x, py + i * step_x_y));
      return;
    case Kind::Pattern:
      pattern.sample_run(px, py, step_x_x, step_x_y, n, out);
      return;
    case Kind::Image: {
      if (step_x_w == 0 && step_row_w == 0 && origin_w == 1) {  // affine
        pattern.sample_run(px, py, step_x_x, step_x_y, n, out);
        return;
      }
      float pw = origin_w + x * step_x_w + y * step_row_w;
      for (int32_t i = 0; i < n; ++i) {
        float w = pw + i * step_x_w;
        out[i] = pattern.sample((px + i * step_x_x) / w, (py + i * step_x_y) / w);
      }
      return;
    }
    default:
      for (int32_t i = 0; i < n; ++i) out[i] = word;
      return;
  }
}

namespace {

// The source's mapping from pixel centres through the inverse of the surface
// flip composed with to_surface.
bool set_mapping(const Current& cur, const Matrix& to_surface, PaintSource* source) {
  Matrix inverse;
  if (!invert(multiply(surface_flip(cur.surface->height), to_surface), &inverse)) return false;
  source->origin_x = inverse.sx * 0.5f + inverse.shx * 0.5f + inverse.tx;
  source->origin_y = inverse.shy * 0.5f + inverse.sy * 0.5f + inverse.ty;
  source->origin_w = inverse.w0 * 0.5f + inverse.w1 * 0.5f + inverse.w2;
  source->step_x_x = inverse.sx, source->step_x_y = inverse.shy, source->step_x_w = inverse.w0;
  source->step_row_x = inverse.shx, source->step_row_y = inverse.sy, source->step_row_w = inverse.w1;
  return true;
}

}  // namespace

bool image_source_setup(const Current& cur, const VGEImage* image, const Matrix& image_to_surface,
                        PaintSource* source, const char* call) {
  const State& s = cur.ctx->state;
  *source = PaintSource{};
  if (!set_mapping(cur, image_to_surface, source)) return false;
  source->solid = false;
  source->kind = PaintSource::Kind::Image;
  bool bilinear = bilinear_quality(image->allowedQuality, s.image_quality);
  const float transparent[4] = {0, 0, 0, 0};
  if (!sampler_setup(cur.ctx, image, VG_TILE_PAD, bilinear, surface_linear(cur.surface), color_transform_of(s),
                     transparent, cur.ctx->imageTexels, &source->pattern, call))
    return false;
  return true;
}

void PaintSource::generate_texels(int32_t y, int32_t x, int32_t n, uint32_t* out) const {
  float px = origin_x + x * step_x_x + y * step_row_x;
  float py = origin_y + x * step_x_y + y * step_row_y;
  float pw = origin_w + x * step_x_w + y * step_row_w;
  for (int32_t i = 0; i < n; ++i) {
    float w = pw + i * step_x_w;
    out[i] = pattern.texel_at((px + i * step_x_x) / w, (py + i * step_x_y) / w);
  }
}

bool paint_source_setup(const Current& cur, VGPaintMode mode, const Matrix& user_to_surface, PaintSource* source,
                        const char* call, bool raw) {
  const State& s = cur.ctx->state;
  Paint* object = current_paint(s, mode);
  const Paint& p = object != nullptr ? *object : default_paint();
  ColorTransform t = raw ? ColorTransform{} : color_transform_of(s);
  bool linear = !raw && surface_linear(cur.surface);
  *source = PaintSource{};
  source->word = surface_word({p.color[0], p.color[1], p.color[2], p.color[3]}, t, linear);
  bool pattern = p.type == VG_PAINT_TYPE_PATTERN && p.pattern != nullptr;
  if (p.type == VG_PAINT_TYPE_COLOR || (p.type == VG_PAINT_TYPE_PATTERN && !pattern)) return true;

  // Pixel (x, row) has its centre at (x + 0.5, row + 0.5) in rows from the top;
  // through the inverse of surface flip . user-to-surface . paint-to-user.
  const Matrix& paint_to_user =
      s.matrices[matrix_index(mode == VG_STROKE_PATH ? VG_MATRIX_STROKE_PAINT_TO_USER : VG_MATRIX_FILL_PAINT_TO_USER)];
  if (!set_mapping(cur, multiply(user_to_surface, paint_to_user), source)) return false;
  source->solid = false;

  if (pattern) {
    source->kind = PaintSource::Kind::Pattern;
    bool bilinear = bilinear_quality(p.pattern->allowedQuality, s.image_quality);
    return sampler_setup(cur.ctx, p.pattern, p.tiling_mode, bilinear, linear, t, s.tile_fill_color,
                         cur.ctx->patternTexels, &source->pattern, call);
  }
  source->ramp = ramp_of(cur.ctx, *object, t, linear, call);
  if (source->ramp == nullptr) return false;
  source->spread = p.spread_mode;
  const float* lg = p.linear_gradient;
  double dx = lg[2] - lg[0], dy = lg[3] - lg[1], d2 = dx * dx + dy * dy;
  source->radial = Radial::of(p.radial_gradient);
  bool constant = p.type == VG_PAINT_TYPE_LINEAR_GRADIENT ? d2 == 0 : source->radial.constant;
  if (constant) {  // the gradient function is 1 everywhere
    source->solid = true;
    source->kind = PaintSource::Kind::Solid;
    source->word = ramp_word(source->ramp, p.spread_mode, 1.0f);
    return true;
  }
  if (p.type == VG_PAINT_TYPE_LINEAR_GRADIENT) {
    source->kind = PaintSource::Kind::Linear;
    source->linear_x0 = lg[0], source->linear_y0 = lg[1];
    source->linear_dx = static_cast<float>(dx / d2), source->linear_dy = static_cast<float>(dy / d2);
  } else {
    source->kind = PaintSource::Kind::Radial;
  }
  return true;
}

}  // namespace vge
