// Filter rows in and out: source pixels in the working format (OpenVG 1.1,
// section 12.1) and filtered pixels into the destination under the channel
// mask (section 12.2). Pixels of four 8-bit channels in one 32-bit word take
// SSE paths, one per byte order; every other format goes through tables or
// the converter's float form.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "common/firmware/graphics/vge/vge_filter.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace vge::filter {

namespace {

using convert::Format;

float& channel(Rgba& p, int k) { return (&p.r)[k]; }

// The VGImageChannel bit of channel k (0 R, 1 G, 2 B, 3 A).
constexpr VGbitfield channel_bit(int k) { return VGbitfield{8} >> k; }

template <uint32_t BPP>
void read_by_table(const uint8_t* row, int32_t x, int32_t n, const uint32_t* shift, const uint32_t* mask,
                   const float* const* table, Rgba* out) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t w = convert::read_word(row, BPP, x + i);
    out[i] = {table[0][(w >> shift[0]) & mask[0]], table[1][(w >> shift[1]) & mask[1]],
              table[2][(w >> shift[2]) & mask[2]], table[3][(w >> shift[3]) & mask[3]]};
  }
}

// ---- 32-bit pixels of 8-bit channels -----------------------------------------------
// R, G, B and A sit in bytes BR, BG, BB and BA of the little-endian word (the
// X byte of a format without alpha in BA).

// Pixels [x, x + n) as floats v / 255; without alpha, alpha 1.
template <int BR, int BG, int BB, int BA>
void read_bytes(const uint8_t* row, int32_t x, int32_t n, bool opaque, Rgba* out) {
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  const __m128 alpha_one = _mm_castsi128_ps(_mm_set_epi32(0x3F800000, 0, 0, 0));
  const __m128 colours = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128i zero = _mm_setzero_si128();
  auto put = [&](__m128i lanes, Rgba* to) {
    __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(lanes), scale);
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(BA, BB, BG, BR));
    if (opaque) v = _mm_or_ps(_mm_and_ps(v, colours), alpha_one);
    _mm_storeu_ps(&to->r, v);
  };
  const uint8_t* p = row + 4 * x;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
    __m128i lo = _mm_unpacklo_epi8(w, zero), hi = _mm_unpackhi_epi8(w, zero);
    put(_mm_unpacklo_epi16(lo, zero), out + i);
    put(_mm_unpackhi_epi16(lo, zero), out + i + 1);
    put(_mm_unpacklo_epi16(hi, zero), out + i + 2);
    put(_mm_unpackhi_epi16(hi, zero), out + i + 3);
  }
  for (; i < n; ++i) {
    int32_t word;
    std::memcpy(&word, p + 4 * i, 4);
    put(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero), out + i);
  }
}

using ByteRule = Destination::ByteRule;

// Byte i of the word holds the channel whose byte is i.
constexpr int channel_in_byte(int i, int br, int bg, int bb) { return i == br ? 0 : i == bg ? 1 : i == bb ? 2 : 3; }

// n clamped pixels in the result format into the word of each.
template <int BR, int BG, int BB, int BA>
void write_bytes(uint8_t* row, int32_t x, int32_t n, const Rgba* in, const ByteRule& rule) {
  constexpr int order = _MM_SHUFFLE(channel_in_byte(3, BR, BG, BB), channel_in_byte(2, BR, BG, BB),
                                    channel_in_byte(1, BR, BG, BB), channel_in_byte(0, BR, BG, BB));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 colours = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 alpha_one = _mm_castsi128_ps(_mm_set_epi32(0x3F800000, 0, 0, 0));
  const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  const __m128i x_bits = _mm_set1_epi32(static_cast<int32_t>(rule.x_bits));
  const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(rule.keep));
  auto quantised = [&](const Rgba& p) {
    __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&p.r), zero), one);  // NaN to 0
    __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    if (rule.clamp) v = _mm_min_ps(v, a);
    if (rule.unpremultiply) {
      __m128 divided = _mm_div_ps(v, a);
      __m128 has_alpha = _mm_and_ps(_mm_cmpgt_ps(a, zero), colours);
      v = _mm_or_ps(_mm_and_ps(has_alpha, divided), _mm_andnot_ps(has_alpha, v));
    }
    if (rule.premultiply) v = _mm_mul_ps(v, _mm_or_ps(_mm_and_ps(a, colours), alpha_one));
    v = _mm_shuffle_ps(v, v, order);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
  };
  uint8_t* p = row + 4 * x;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i w = _mm_packus_epi16(_mm_packs_epi32(quantised(in[i]), quantised(in[i + 1])),
                                 _mm_packs_epi32(quantised(in[i + 2]), quantised(in[i + 3])));
    w = _mm_or_si128(w, x_bits);
    auto* to = reinterpret_cast<__m128i*>(p + 4 * i);
    if (rule.keep != 0) w = _mm_or_si128(_mm_andnot_si128(keep, w), _mm_and_si128(keep, _mm_loadu_si128(to)));
    _mm_storeu_si128(to, w);
  }
  for (; i < n; ++i) {
    __m128i q = quantised(in[i]);
    q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(q)) | rule.x_bits, old;
    std::memcpy(&old, p + 4 * i, 4);
    w = (w & ~rule.keep) | (old & rule.keep);
    std::memcpy(p + 4 * i, &w, 4);
  }
}

struct ByteOrder {
  int bytes[4];  // of R, G, B, A
  Source::ReadBytes read;
  Destination::WriteBytes write;
};

constexpr ByteOrder BYTE_ORDERS[] = {
    {{3, 2, 1, 0}, read_bytes<3, 2, 1, 0>, write_bytes<3, 2, 1, 0>},  // RGBA
    {{2, 1, 0, 3}, read_bytes<2, 1, 0, 3>, write_bytes<2, 1, 0, 3>},  // ARGB
    {{1, 2, 3, 0}, read_bytes<1, 2, 3, 0>, write_bytes<1, 2, 3, 0>},  // BGRA
    {{0, 1, 2, 3}, read_bytes<0, 1, 2, 3>, write_bytes<0, 1, 2, 3>},  // ABGR
};

// The byte order of a format of 32-bit pixels with 8-bit colours (and alpha
// or an X byte), or null.
const ByteOrder* byte_order(const Format& f) {
  if (f.bpp != 32 || f.grey || f.size[0] != 8 || f.size[1] != 8 || f.size[2] != 8) return nullptr;
  if (f.size[3] != 8 && !f.x_byte) return nullptr;
  for (const ByteOrder& o : BYTE_ORDERS) {
    bool same = true;
    for (int k = 0; k < 4; ++k) same = same && f.shift[k] == 8u * o.bytes[k];
    if (same) return &o;
  }
  return nullptr;
}

}  // namespace

// ---- source ------------------------------------------------------------------

Source::Source(const VGEImage* image, VGImageFormat working)
    : image_(image), format_(convert::describe(image->format)), working_(convert::describe(working)) {
  const Format& f = format_;
  bool same_space = f.linear == working_.linear || f.alpha_only;
  // A premultiplied colour changes space only once alpha is divided out.
  bool space_in_table = !same_space && !f.premultiplied;
  for (int k = 0; k < 4; ++k) {
    // Grey is read through the red field into every colour.
    int field = f.grey && k < 3 ? 0 : k;
    uint32_t size = f.size[field];
    shift_[k] = f.shift[field];
    mask_[k] = (1u << size) - 1;
    ChannelSpace space = k == 3 || !space_in_table ? ChannelSpace::Same
                         : working_.linear          ? ChannelSpace::ToLinear
                                                    : ChannelSpace::ToGamma;
    table_[k] = channel_values(size, space);
  }
  const ByteOrder* order = space_in_table ? nullptr : byte_order(f);
  read_bytes_ = order != nullptr ? order->read : nullptr;
  if (f.premultiplied)
    step_ = !same_space ? Step::Convert : working_.premultiplied ? Step::Clamp : Step::Unpremultiply;
  else
    step_ = working_.premultiplied && f.size[3] != 0 ? Step::Premultiply : Step::None;
}

void Source::read(int32_t x, int32_t y, int32_t n, Rgba* out) const {
  const uint8_t* row = image_row(image_, y);
  int32_t col = static_cast<int32_t>(image_->pixelOffset) + x;
  if (read_bytes_ != nullptr) {
    read_bytes_(row, col, n, format_.x_byte, out);
  } else {
    switch (format_.bpp) {
      case 32: read_by_table<32>(row, col, n, shift_, mask_, table_, out); break;
      case 16: read_by_table<16>(row, col, n, shift_, mask_, table_, out); break;
      case 8: read_by_table<8>(row, col, n, shift_, mask_, table_, out); break;
      case 4: read_by_table<4>(row, col, n, shift_, mask_, table_, out); break;
      default: read_by_table<1>(row, col, n, shift_, mask_, table_, out); break;
    }
  }
  switch (step_) {
    case Step::None:
      return;
    case Step::Clamp:  // c = min(c, a); min(a, a) is a
      for (int32_t i = 0; i < n; ++i) {
        __m128 v = _mm_loadu_ps(&out[i].r);
        _mm_storeu_ps(&out[i].r, _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))));
      }
      return;
    case Step::Premultiply: {  // c = c * a, alpha times 1
      const __m128 colours = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
      const __m128 alpha_one = _mm_castsi128_ps(_mm_set_epi32(0x3F800000, 0, 0, 0));
      for (int32_t i = 0; i < n; ++i) {
        __m128 v = _mm_loadu_ps(&out[i].r);
        __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(&out[i].r, _mm_mul_ps(v, _mm_or_ps(_mm_and_ps(a, colours), alpha_one)));
      }
      return;
    }
    case Step::Unpremultiply:
    case Step::Convert:
      for (int32_t i = 0; i < n; ++i) out[i] = convert::convert_pixel(out[i], format_, working_);
      return;
  }
}

void Source::prefetch(int32_t x, int32_t y, int32_t n) const {
  const uint8_t* row = image_row(image_, y);
  uint32_t first = (image_->pixelOffset + static_cast<uint32_t>(x)) * format_.bpp / 8;
  uint32_t end = (image_->pixelOffset + static_cast<uint32_t>(x + n)) * format_.bpp / 8;
  for (uint32_t b = first; b < end; b += 64) _mm_prefetch(reinterpret_cast<const char*>(row + b), _MM_HINT_T0);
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
  const ByteOrder* order = mode_ == Mode::Direct ? byte_order(f) : nullptr;
  write_bytes_ = order != nullptr ? order->write : nullptr;
}

void Destination::write(int32_t y, int32_t x, Rgba* row, int32_t n) const {
  uint8_t* bytes = image_row(image_, y);
  int32_t col = static_cast<int32_t>(image_->pixelOffset) + x;
  if (write_bytes_ != nullptr) {
    write_bytes_(bytes, col, n, row, {result_.premultiplied, unpremultiply_, premultiply_, x_bits_, keep_});
    return;
  }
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
        // Through int32_t, which converts in one instruction.
        for (int k = 0; k < 4; ++k)
          w |= static_cast<uint32_t>(static_cast<int32_t>(channel(p, k) * max_[k] + 0.5f)) << shift_[k];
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
