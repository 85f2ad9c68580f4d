// The span routines of every blend mode; Src over Dst, by far the most used,
// in SSE2.
#include "common/firmware/graphics/vge/vge_blend.h"

#include <emmintrin.h>

#include "common/firmware/graphics/raster.h"

namespace vge {

namespace {

// Src over Dst folds the coverage into the source: d + (s + d (1 - sa) - d) c
// = s c + d (1 - sa c), the same equation with the source scaled by c.
inline uint32_t scale_pixel(uint32_t p, uint32_t c) {
  if (c == 255) return p;
  // Alpha is scaled with the colours, so a premultiplied word stays premultiplied: with the same
  // rounding, a channel no larger than alpha cannot end up above it. Alpha 200 under coverage 128
  // gives 25600 / 255, rounded to 100.
  return argb(div255(alpha_of(p) * c), div255(red_of(p) * c), div255(green_of(p) * c), div255(blue_of(p) * c));
}

// Only Src over Dst may fold coverage into the source; the other modes blend at full strength and
// then interpolate. The two routes round differently, so a faster Src over Dst routine has to
// scale the source first, as here, to give the same pixels.
template <VGBlendMode M>
inline uint32_t blend_covered(uint32_t s, uint32_t d, uint32_t c) {
  if (M == VG_BLEND_SRC_OVER) return blend_pixel<M>(scale_pixel(s, c), d);
  return lerp_pixel(d, blend_pixel<M>(s, d), c);
}

// ---- SSE2 Src over Dst: d = s + d (255 - sa) / 255 on four pixels ---------------

// x / 255 rounded, as div255: ((x + 128) * 257) >> 16 is the same for every
// x up to 255 * 255.
inline __m128i div255_epu16(__m128i x) {
  // The sum is at most 65025 + 128 = 65153, so it fits an unsigned 16-bit lane, and the high half
  // of the product is the shift by 16. For x = 25600, 25728 * 257 >> 16 is 100.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Four destination pixels under one source s whose alpha is sa.
inline __m128i over4_solid(__m128i d, __m128i s, __m128i inv_alpha) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = div255_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inv_alpha));
  __m128i hi = div255_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inv_alpha));
  // The byte add wraps rather than saturates. It cannot overflow while s is premultiplied: a
  // channel of s is at most sa and the scaled destination at most 255 - sa, so the sum stays
  // within 255.
  return _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
}

// Four destination pixels under four sources: each pixel's own 255 - sa.
inline __m128i over4(__m128i d, __m128i s) {
  const __m128i zero = _mm_setzero_si128();
  __m128i inv = _mm_xor_si128(s, _mm_set1_epi32(-1));  // 255 - each byte
  __m128i inv_lo = _mm_unpacklo_epi8(inv, zero), inv_hi = _mm_unpackhi_epi8(inv, zero);
  // Each 64-bit half now holds one pixel as four 16-bit channels with alpha uppermost. The
  // selector 0xFF copies lane 3 over all four, the low shuffle for the first pixel and the high
  // one for the second, so each channel is multiplied by its own pixel's inverse alpha.
  inv_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(inv_lo, 0xFF), 0xFF);
  inv_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(inv_hi, 0xFF), 0xFF);
  __m128i lo = div255_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inv_lo));
  __m128i hi = div255_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inv_hi));
  return _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
}

void over_solid(uint32_t* dst, int32_t n, uint32_t src, uint32_t cov) {
  uint32_t s = scale_pixel(src, cov);
  // Scaled alpha reaches 255 only when source alpha and coverage are both 255 (255 * 254 already
  // gives 254). The destination then drops out and the span is a plain fill.
  if (alpha_of(s) == 255) {
    RasterMemsetC32(dst, s, static_cast<DWORD>(n));
    return;
  }
  // A zero word adds nothing and keeps all of d, so the span is left untouched.
  if (s == 0) return;
  int32_t i = 0;
  __m128i sv = _mm_set1_epi32(static_cast<int>(s));
  __m128i inv = _mm_set1_epi16(static_cast<short>(255 - alpha_of(s)));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(p, over4_solid(_mm_loadu_si128(p), sv, inv));
  }
  // The last zero to three pixels: for n = 10 the vector loop takes 0 to 7 and this one 8 and 9.
  // Both round alike, so no seam shows.
  for (; i < n; ++i) dst[i] = blend_pixel<VG_BLEND_SRC_OVER>(s, dst[i]);
}

void over_varying(uint32_t* dst, int32_t n, const uint32_t* srcs, uint32_t cov) {
  int32_t i = 0;
  // Partial coverage skips the vector loop; i is still 0, and the scalar loop below scales and
  // blends the whole span.
  if (cov == 255) {
    for (; i + 4 <= n; i += 4) {
      __m128i* p = reinterpret_cast<__m128i*>(dst + i);
      __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcs + i));
      _mm_storeu_si128(p, over4(_mm_loadu_si128(p), s));
    }
  }
  for (; i < n; ++i) dst[i] = blend_pixel<VG_BLEND_SRC_OVER>(scale_pixel(srcs[i], cov), dst[i]);
}

// ---- every mode, plain ----------------------------------------------------------

template <VGBlendMode M>
void solid(uint32_t* dst, int32_t n, uint32_t src, uint32_t cov) {
  if (M == VG_BLEND_SRC && cov == 255) {
    RasterMemsetC32(dst, src, static_cast<DWORD>(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) dst[i] = blend_covered<M>(src, dst[i], cov);
}

// Zero coverage would give back d exactly in every mode, so skipping it only saves the work.
template <VGBlendMode M>
void solid_masked(uint32_t* dst, int32_t n, uint32_t src, const uint8_t* covs) {
  for (int32_t i = 0; i < n; ++i)
    if (covs[i] != 0) dst[i] = blend_covered<M>(src, dst[i], covs[i]);
}

template <VGBlendMode M>
void varying(uint32_t* dst, int32_t n, const uint32_t* srcs, uint32_t cov) {
  for (int32_t i = 0; i < n; ++i) dst[i] = blend_covered<M>(srcs[i], dst[i], cov);
}

template <VGBlendMode M>
void varying_masked(uint32_t* dst, int32_t n, const uint32_t* srcs, const uint8_t* covs) {
  for (int32_t i = 0; i < n; ++i)
    if (covs[i] != 0) dst[i] = blend_covered<M>(srcs[i], dst[i], covs[i]);
}

template <VGBlendMode M>
constexpr SpanBlender plain() {
  return {solid<M>, solid_masked<M>, varying<M>, varying_masked<M>};
}

// Indexed by mode - VG_BLEND_SRC, so the rows must keep the order of the enumeration's values. Src
// over Dst replaces just the two routines with uniform coverage.
const SpanBlender BLENDERS[10] = {
    plain<VG_BLEND_SRC>(),
    {over_solid, solid_masked<VG_BLEND_SRC_OVER>, over_varying, varying_masked<VG_BLEND_SRC_OVER>},
    plain<VG_BLEND_DST_OVER>(),
    plain<VG_BLEND_SRC_IN>(),
    plain<VG_BLEND_DST_IN>(),
    plain<VG_BLEND_MULTIPLY>(),
    plain<VG_BLEND_SCREEN>(),
    plain<VG_BLEND_DARKEN>(),
    plain<VG_BLEND_LIGHTEN>(),
    plain<VG_BLEND_ADDITIVE>(),
};

}  // namespace

// There is no range check: mode has to lie between VG_BLEND_SRC and VG_BLEND_ADDITIVE.
const SpanBlender& span_blender(VGBlendMode mode) { return BLENDERS[mode - VG_BLEND_SRC]; }

// Takes sa separately from the pixel because the stencil image mode has a different source alpha
// for each colour channel.
uint32_t blend_channel_of(VGBlendMode mode, uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
  switch (mode) {
    case VG_BLEND_SRC: return blend_channel<VG_BLEND_SRC>(s, d, sa, da);
    case VG_BLEND_SRC_OVER: return blend_channel<VG_BLEND_SRC_OVER>(s, d, sa, da);
    case VG_BLEND_DST_OVER: return blend_channel<VG_BLEND_DST_OVER>(s, d, sa, da);
    case VG_BLEND_SRC_IN: return blend_channel<VG_BLEND_SRC_IN>(s, d, sa, da);
    case VG_BLEND_DST_IN: return blend_channel<VG_BLEND_DST_IN>(s, d, sa, da);
    case VG_BLEND_MULTIPLY: return blend_channel<VG_BLEND_MULTIPLY>(s, d, sa, da);
    case VG_BLEND_SCREEN: return blend_channel<VG_BLEND_SCREEN>(s, d, sa, da);
    case VG_BLEND_DARKEN: return blend_channel<VG_BLEND_DARKEN>(s, d, sa, da);
    case VG_BLEND_LIGHTEN: return blend_channel<VG_BLEND_LIGHTEN>(s, d, sa, da);
    default: return blend_channel<VG_BLEND_ADDITIVE>(s, d, sa, da);
  }
}

// Shares blend_covered with the plain span routines, so coverage is folded or interpolated per
// mode exactly as they do it.
uint32_t blend_reference(VGBlendMode mode, uint32_t src, uint32_t dst, uint32_t coverage) {
  switch (mode) {
    case VG_BLEND_SRC: return blend_covered<VG_BLEND_SRC>(src, dst, coverage);
    case VG_BLEND_SRC_OVER: return blend_covered<VG_BLEND_SRC_OVER>(src, dst, coverage);
    case VG_BLEND_DST_OVER: return blend_covered<VG_BLEND_DST_OVER>(src, dst, coverage);
    case VG_BLEND_SRC_IN: return blend_covered<VG_BLEND_SRC_IN>(src, dst, coverage);
    case VG_BLEND_DST_IN: return blend_covered<VG_BLEND_DST_IN>(src, dst, coverage);
    case VG_BLEND_MULTIPLY: return blend_covered<VG_BLEND_MULTIPLY>(src, dst, coverage);
    case VG_BLEND_SCREEN: return blend_covered<VG_BLEND_SCREEN>(src, dst, coverage);
    case VG_BLEND_DARKEN: return blend_covered<VG_BLEND_DARKEN>(src, dst, coverage);
    case VG_BLEND_LIGHTEN: return blend_covered<VG_BLEND_LIGHTEN>(src, dst, coverage);
    default: return blend_covered<VG_BLEND_ADDITIVE>(src, dst, coverage);
  }
}

}  // namespace vge
