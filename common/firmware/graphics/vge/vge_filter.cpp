// What the image filters share: their images, the working format (OpenVG 1.1,
// section 12.1) and the channel mask (section 12.2).
#include "common/firmware/graphics/vge/vge_filter.h"

#include <algorithm>

#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge::filter {

namespace {

using convert::Format;

// An image's rectangle in the pixels of the image at the root of its family.
struct Placement {
  const VGEImage* root;
  int64_t x0, y0, x1, y1;
};

Placement placement_of(const VGEImage* image) {
  const VGEImage* root = image;
  while (root->parentImage != nullptr) root = root->parentImage;
  ptrdiff_t offset = image->pixels - root->pixels;
  int64_t y = offset / root->dataStride;
  int64_t x = (offset % root->dataStride) * 8 / format_bits(image->format) + image->pixelOffset;
  return {root, x, y, x + image->width, y + image->height};
}

bool overlap(const VGEImage* a, const VGEImage* b) {
  Placement p = placement_of(a), q = placement_of(b);
  return p.root == q.root && p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
}

// NaN counts as 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

float& channel(Rgba& p, int k) { return (&p.r)[k]; }

// The VGImageChannel bit of channel k (0 R, 1 G, 2 B, 3 A).
constexpr VGbitfield channel_bit(int k) { return VGbitfield{8} >> k; }

template <uint32_t BPP>
void read_by_table(const uint8_t* row, int32_t x, int32_t n, const uint32_t* shift, const uint32_t* mask,
                   const float (*table)[256], Rgba* out) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t w = convert::read_word(row, BPP, x + i);
    out[i] = {table[0][(w >> shift[0]) & mask[0]], table[1][(w >> shift[1]) & mask[1]],
              table[2][(w >> shift[2]) & mask[2]], table[3][(w >> shift[3]) & mask[3]]};
  }
}

}  // namespace

bool start(Call* call, VGImage dst, VGImage src) {
  Current cur;
  if (!current(&cur)) return false;
  VGEContext* ctx = cur.ctx;
  call->ctx = ctx;
  auto* d = static_cast<VGEImage*>(handle_object(ctx, dst, VGE_IMAGE_HANDLE_ID));
  auto* s = static_cast<VGEImage*>(handle_object(ctx, src, VGE_IMAGE_HANDLE_ID));
  if (d == nullptr || s == nullptr) {
    set_error(ctx, VG_BAD_HANDLE_ERROR);
    return false;
  }
  if (d->inUseByEgl || s->inUseByEgl) {
    set_error(ctx, VG_IMAGE_IN_USE_ERROR);
    return false;
  }
  if (overlap(d, s)) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return false;
  }
  *call = {ctx, d, s, std::min(d->width, s->width), std::min(d->height, s->height)};
  return true;
}

VGImageFormat rgba_format(bool linear, bool premultiplied) {
  if (linear) return premultiplied ? VG_lRGBA_8888_PRE : VG_lRGBA_8888;
  return premultiplied ? VG_sRGBA_8888_PRE : VG_sRGBA_8888;
}

VGImageFormat working_format(const State& s) {
  return rgba_format(s.filter_format_linear, s.filter_format_premultiplied);
}

Rgba color_in(VGImageFormat working, const float rgba[4]) {
  Rgba c{unit(rgba[0]), unit(rgba[1]), unit(rgba[2]), unit(rgba[3])};
  return convert::convert_pixel(c, convert::describe(VG_sRGBA_8888), convert::describe(working));
}

// ---- source ------------------------------------------------------------------

Source::Source(const VGEImage* image, VGImageFormat working)
    : image_(image), format_(convert::describe(image->format)), working_(convert::describe(working)) {
  const Format& f = format_;
  bool same_space = f.linear == working_.linear || f.alpha_only;
  for (int k = 0; k < 4; ++k) {
    // Grey is read through the red field into every colour.
    int field = f.grey && k < 3 ? 0 : k;
    uint32_t size = f.size[field];
    shift_[k] = f.shift[field];
    mask_[k] = (1u << size) - 1;
    float max = static_cast<float>(mask_[k]);
    for (uint32_t v = 0; v <= mask_[k]; ++v) {
      float x = size != 0 ? static_cast<float>(v) / max : 1.0f;
      // A premultiplied colour changes space only once alpha is divided out.
      if (k < 3 && !same_space && !f.premultiplied) x = working_.linear ? linear_from_gamma(x) : gamma_from_linear(x);
      table_[k][v] = x;
    }
  }
  if (f.premultiplied)
    step_ = !same_space ? Step::Convert : working_.premultiplied ? Step::Clamp : Step::Unpremultiply;
  else
    step_ = working_.premultiplied && f.size[3] != 0 ? Step::Premultiply : Step::None;
}

void Source::read(int32_t x, int32_t y, int32_t n, Rgba* out) const {
  const uint8_t* row = image_row(image_, y);
  int32_t col = static_cast<int32_t>(image_->pixelOffset) + x;
  switch (format_.bpp) {
    case 32: read_by_table<32>(row, col, n, shift_, mask_, table_, out); break;
    case 16: read_by_table<16>(row, col, n, shift_, mask_, table_, out); break;
    case 8: read_by_table<8>(row, col, n, shift_, mask_, table_, out); break;
    case 4: read_by_table<4>(row, col, n, shift_, mask_, table_, out); break;
    default: read_by_table<1>(row, col, n, shift_, mask_, table_, out); break;
  }
  switch (step_) {
    case Step::None:
      return;
    case Step::Clamp:
      for (int32_t i = 0; i < n; ++i) {
        Rgba& p = out[i];
        p.r = std::min(p.r, p.a), p.g = std::min(p.g, p.a), p.b = std::min(p.b, p.a);
      }
      return;
    case Step::Premultiply:
      for (int32_t i = 0; i < n; ++i) {
        Rgba& p = out[i];
        p.r *= p.a, p.g *= p.a, p.b *= p.a;
      }
      return;
    case Step::Unpremultiply:
    case Step::Convert:
      for (int32_t i = 0; i < n; ++i) out[i] = convert::convert_pixel(out[i], format_, working_);
      return;
  }
}

// ---- destination -------------------------------------------------------------

Destination::Destination(VGEImage* image, VGImageFormat result, VGbitfield channel_mask)
    : image_(image), format_(convert::describe(image->format)), result_(convert::describe(result)) {
  const Format& f = format_;
  plain_ = f;
  plain_.premultiplied = false;
  // A luminance destination ignores the mask; a channel that the format lacks
  // has no bits to keep.
  channels_ = f.grey ? 15 : channel_mask & 15;
  keep_ = 0;
  for (int k = 0; k < 4; ++k) {
    max_[k] = static_cast<float>((1u << f.size[k]) - 1);
    shift_[k] = f.shift[k];
    if (!(channels_ & channel_bit(k))) keep_ |= ((1u << f.size[k]) - 1) << f.shift[k];
  }
  x_bits_ = f.x_byte ? 0xFFu << f.shift[3] : 0;
  unpremultiply_ = result_.premultiplied && !f.premultiplied;
  premultiply_ = !result_.premultiplied && f.premultiplied;
  bool same_space = f.linear == result_.linear || f.alpha_only;
  if (f.premultiplied && keep_ != 0)
    mode_ = Mode::MergePremultiplied;
  else if (same_space && !f.grey)
    mode_ = Mode::Direct;
  else
    mode_ = Mode::Convert;
}

void Destination::write(int32_t y, Rgba* row, int32_t n) const {
  uint8_t* bytes = image_row(image_, y);
  int32_t col = static_cast<int32_t>(image_->pixelOffset);
  uint32_t bpp = format_.bpp;
  for (int32_t i = 0; i < n; ++i) {
    Rgba& p = row[i];
    p = {unit(p.r), unit(p.g), unit(p.b), unit(p.a)};
  }
  switch (mode_) {
    case Mode::Direct:
      for (int32_t i = 0; i < n; ++i) {
        Rgba p = row[i];
        if (result_.premultiplied) p.r = std::min(p.r, p.a), p.g = std::min(p.g, p.a), p.b = std::min(p.b, p.a);
        if (unpremultiply_ && p.a > 0.0f) p.r /= p.a, p.g /= p.a, p.b /= p.a;
        if (premultiply_) p.r *= p.a, p.g *= p.a, p.b *= p.a;
        uint32_t w = x_bits_;
        for (int k = 0; k < 4; ++k)
          w |= static_cast<uint32_t>(channel(p, k) * max_[k] + 0.5f) << shift_[k];
        if (keep_ != 0) w = (w & ~keep_) | (convert::read_word(bytes, bpp, col + i) & keep_);
        convert::write_word(bytes, bpp, col + i, w);
      }
      return;
    case Mode::Convert:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t w = convert::packf(format_, convert::convert_pixel(row[i], result_, format_));
        if (keep_ != 0) w = (w & ~keep_) | (convert::read_word(bytes, bpp, col + i) & keep_);
        convert::write_word(bytes, bpp, col + i, w);
      }
      return;
    case Mode::MergePremultiplied:
      // Filtered and destination colours meet unpremultiplied, in the
      // destination's colour space; the merged pixel is premultiplied again.
      for (int32_t i = 0; i < n; ++i) {
        Rgba filtered = convert::convert_pixel(row[i], result_, plain_);
        Rgba old;
        convert::loadf(format_, bytes, col + i, 1, &old);
        old = convert::convert_pixel(old, format_, plain_);
        for (int k = 0; k < 4; ++k)
          if (channels_ & channel_bit(k)) channel(old, k) = channel(filtered, k);
        convert::write_word(bytes, bpp, col + i, convert::packf(format_, convert::convert_pixel(old, plain_, format_)));
      }
      return;
  }
}

}  // namespace vge::filter
