// Blends into RGB565 buffers: a colour or an image through a 4-bit alpha
// plane, per-component weights, a 1-bit mask or one 8-bit alpha, and
// premultiplied 32-bit sources over a destination with an optional 8-bit
// alpha plane.
#include <algorithm>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_formats.h"
#include "common/firmware/graphics/raster_planes.h"
#include "root/root_log.h"

namespace ndk {

namespace {

using namespace raster;

// out_c = (F_c x a + D_c x (16 - a)) >> 4, each channel with its own weight.
WORD weigh16(WORD f, WORD d, DWORD a_red, DWORD a_green, DWORD a_blue) {
  // The weight must not exceed 16, or 16 - a wraps round. 0 keeps D and 16 would take F whole; at
  // 15, a channel of 31 over 0 gives 465 >> 4 = 29.
  auto mix = [](DWORD fc, DWORD dc, DWORD a) { return (fc * a + dc * (16 - a)) >> 4; };
  return static_cast<WORD>(mix(red5(f), red5(d), a_red) << 11 | mix(green6(f), green6(d), a_green) << 5 |
                           mix(blue5(f), blue5(d), a_blue));
}

// The same for eight pixels and eight weights: D + ((F - D) x a) >> 4, the
// shift arithmetic, which is the same floor.
Lanes565 weigh8(const Lanes565& f, const Lanes565& d, __m128i a) {
  // The difference may be negative, so the shift has to keep the sign: F 0, D 31 and weight 1 give
  // -31 >> 4 = -2 and so 29, just as 31 x 15 >> 4 does in weigh16. Products stay within 63 x 16 =
  // 1008 either way, well inside a signed lane.
  auto mix = [a](__m128i fc, __m128i dc) {
    return _mm_add_epi16(dc, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(fc, dc), a), 4));
  };
  return {mix(f.r, d.r), mix(f.g, d.g), mix(f.b, d.b)};
}

// The colour (Image false) or the source image through a 4-bit plane. Whole
// plane DWORDs of a row go eight pixels at a time.
template <bool Image>
void blend_through_nibbles(const WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                           DWORD dstStride, DWORD dstx, const DWORD* alpha, DWORD alphaStride,
                           DWORD alphax, DWORD width, DWORD height, WORD foreground,
                           DWORD invert) {
  // Split once for all rows, as the colour does not change; the image form loads its own channels
  // for each block instead.
  const Lanes565 colour = channels8(_mm_set1_epi16(static_cast<short>(foreground)));
  for (DWORD r = 0; r < height; ++r) {
    // The row offset is worked out in bytes and in uintptr_t, so on a 64-bit platform r x stride
    // does not wrap at 32 bits. The column offset is added beforehand, while the pointer still
    // counts pixels.
    const uint8_t* s = Image ? reinterpret_cast<const uint8_t*>(src + srcx) + uintptr_t{r} * srcStride * 2 : nullptr;
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + dstx) + uintptr_t{r} * dstStride * 2;
    const DWORD* plane = alpha + uintptr_t{r} * alphaStride;
    auto one = [&](DWORD p, DWORD a) {
      WORD f = Image ? load<WORD>(s + 2 * p) : foreground;
      store<WORD>(d + 2 * p, weigh16(f, load<WORD>(d + 2 * p), a, a, a));
    };
    DWORD p = 0;
    // Single pixels go first until the plane column is a multiple of 8, because the block loop
    // takes one whole plane DWORD at a time. With alphax 5 and width 20, 3 pixels go singly, two
    // blocks cover 16 more and the tail does the last one.
    PlaneReader<4> head(plane, alphax, invert);
    for (; p < width && (alphax + p) % 8 != 0; ++p) one(p, head.next());
    for (; p + 8 <= width; p += 8) {
      __m128i a = nibbles8(plane_word(plane, alphax + p, 8, invert));
      // Only the plane is brought to a boundary; the pixels may lie at any address, hence the
      // unaligned loads and stores.
      auto* at = reinterpret_cast<__m128i*>(d + 2 * p);
      Lanes565 f = Image ? channels8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * p))) : colour;
      _mm_storeu_si128(at, pixels8(weigh8(f, channels8(_mm_loadu_si128(at)), a)));
    }
    // A new reader is needed here: the block loop fetches its plane words directly, so head still
    // stands where the single pixels ended.
    PlaneReader<4> tail(plane, alphax + p, invert);
    for (; p < width; ++p) one(p, tail.next());
  }
}

// --- premultiplied 32-bit sources over RGB565 with an alpha plane ----------

enum class Source { Argb8888, Rgba8888 };

// A source pixel's alpha and colour channels.
struct Premultiplied {
  DWORD a, r, g, b;
};

// The pixel 0x80402010 gives alpha 128, red 64, green 32 and blue 16 as Argb8888, but red 128,
// green 64, blue 32 and alpha 16 as Rgba8888. source8 repeats these shifts for eight pixels, so
// the two must change together.
template <Source S>
Premultiplied unpack(DWORD p) {
  if constexpr (S == Source::Argb8888) return {p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255};
  return {p & 255, p >> 24, (p >> 16) & 255, (p >> 8) & 255};
}

// Each channel S_c + ((D_c x (255 - a)) >> 8), the destination widened by
// shifting; a channel above 255 (a source that is not premultiplied) is
// held at 255.
WORD over(const Premultiplied& s, WORD d) {
  // Only the destination is scaled, as the source colour already contains its alpha. Source red 64
  // with alpha 128 over a destination red of 31 gives 64 + ((248 x 127) >> 8) = 187, stored as 187
  // >> 3 = 23.
  const DWORD keep = 255 - s.a;
  auto mix = [keep](DWORD sc, DWORD dc) { return std::min<DWORD>(255, sc + ((dc * keep) >> 8)); };
  DWORD r = mix(s.r, red5(d) << 3), g = mix(s.g, green6(d) << 2), b = mix(s.b, blue5(d) << 3);
  return static_cast<WORD>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Takes the source colour alone, dropping low bits without rounding. For an alpha of 255 this
// equals what over would give, since nothing of the destination is then kept.
WORD narrow(const Premultiplied& s) {
  return static_cast<WORD>((s.r >> 3) << 11 | (s.g >> 2) << 5 | s.b >> 3);
}

// One pixel and its alpha byte (null: no plane).
void over_pixel(const Premultiplied& s, uint8_t* d, BYTE* da) {
  // A source alpha of 0 leaves both pixel and plane untouched, even if its colour channels are not
  // zero. This test has to come first, or such a pixel would be copied wherever the plane holds 0.
  if (s.a == 0) return;
  if (da == nullptr) {
    // Without a plane the destination counts as opaque and there is no alpha to update.
    store<WORD>(d, over(s, load<WORD>(d)));
  } else if (s.a == 255 || *da == 0) {
    // A plane value of 0 means that nothing of the old colour shows, so the source replaces it
    // unblended and brings its own alpha along.
    store<WORD>(d, narrow(s));
    *da = static_cast<BYTE>(s.a);
  } else {
    // Alpha 128 over a plane value of 128 gives 128 + ((128 x 127) >> 8) = 191. The same sum over
    // 255 would give 254, so an opaque destination would slowly lose its opacity without the test
    // below.
    store<WORD>(d, over(s, load<WORD>(d)));
    // The plane's 255 stays 255.
    if (*da != 255) *da = static_cast<BYTE>(s.a + ((*da * (255 - s.a)) >> 8));
  }
}

// Eight source pixels' channels in 16-bit lanes.
template <Source S>
struct SourceLanes {
  __m128i a, r, g, b;
};

// Reads 32 bytes from any address. The lanes keep the pixels' order, the first four from p0 and
// the last four from p1.
template <Source S>
SourceLanes<S> source8(const uint8_t* s) {
  const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i byte = _mm_set1_epi32(255);
  auto lane = [&](int shift) {
    // The mask leaves at most 255 in each 32-bit lane, so the signed saturation of the pack never
    // alters a value.
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, shift), byte),
                           _mm_and_si128(_mm_srli_epi32(p1, shift), byte));
  };
  if constexpr (S == Source::Argb8888) return {lane(24), lane(16), lane(8), lane(0)};
  return {lane(0), lane(24), lane(16), lane(8)};
}

// Each mask lane must be all ones or all zeros, as the comparisons give it; a partly set lane
// would mix the bits of both values.
__m128i select(__m128i mask, __m128i when_set, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, when_set), _mm_andnot_si128(mask, otherwise));
}

// Eight pixels of over_pixel: the same arithmetic, the cases as lane masks.
template <Source S>
void over8(const uint8_t* s, uint8_t* d, BYTE* da) {
  // There are no early exits here: every result is computed for all eight lanes and the masks then
  // choose. A change to a case in over_pixel needs the same change here, or pixels would differ
  // between the blocks and the end of a row.
  const SourceLanes<S> src = source8<S>(s);
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const Lanes565 c = channels8(dst);
  const __m128i max = _mm_set1_epi16(255);
  const __m128i keep = _mm_sub_epi16(max, src.a);
  auto mix = [&](__m128i sc, __m128i dc) {
    // The product reaches 252 x 255 = 64260, which fits 16 bits only as an unsigned number, so the
    // shift must be the logical one. After it the sum is at most 255 + 251 = 506, which the signed
    // minimum handles correctly.
    return _mm_min_epi16(max, _mm_add_epi16(sc, _mm_srli_epi16(_mm_mullo_epi16(dc, keep), 8)));
  };
  auto pack = [](__m128i r, __m128i g, __m128i b) {
    return pixels8({_mm_srli_epi16(r, 3), _mm_srli_epi16(g, 2), _mm_srli_epi16(b, 3)});
  };
  __m128i blended = pack(mix(src.r, _mm_slli_epi16(c.r, 3)), mix(src.g, _mm_slli_epi16(c.g, 2)),
                         mix(src.b, _mm_slli_epi16(c.b, 3)));
  const __m128i transparent = _mm_cmpeq_epi16(src.a, _mm_setzero_si128());
  if (da != nullptr) {
    // Loads exactly eight plane bytes, one for each pixel of the block, so it does not read beyond
    // them at the end of a row.
    const __m128i plane = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(da)),
                                            _mm_setzero_si128());
    // The same condition as the copying branch of over_pixel: an opaque source or an empty plane
    // byte.
    const __m128i copy = _mm_or_si128(_mm_cmpeq_epi16(src.a, max),
                                      _mm_cmpeq_epi16(plane, _mm_setzero_si128()));
    blended = select(copy, pack(src.r, src.g, src.b), blended);
    // Plane and keep are both at most 255, so the product is at most 65025 and still fits an
    // unsigned lane.
    __m128i alpha = _mm_add_epi16(src.a, _mm_srli_epi16(_mm_mullo_epi16(plane, keep), 8));
    alpha = select(_mm_cmpeq_epi16(plane, max), max, alpha);
    alpha = select(copy, src.a, alpha);
    // Needed because the sum is not exact for a source alpha of 0: a plane value of 100 would
    // become (100 x 255) >> 8 = 99.
    alpha = select(transparent, plane, alpha);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(da), _mm_packus_epi16(alpha, alpha));
  }
  // All eight pixels are stored, the transparent ones with the value loaded at the start. Another
  // writer's change to them in between would be lost, which over_pixel's early return avoids.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), select(transparent, dst, blended));
}

constexpr const char* A8PRE_NEGATIVE = "Illegal negative stride in RasterAlphaBlendARGB8888ToRGB565A8Pre";
constexpr const char* A8PRE_SHORT =
    "Stride cannot be less than width in RasterAlphaBlendARGB8888ToRGB565A8Pre";

// Strides arrive unsigned, so a negative one shows only as a set top bit.
bool negative(DWORD stride) { return static_cast<int32_t>(stride) < 0; }

// The strides' checks: negative source and destination strides first; then
// every stride against the width as unsigned numbers, a negative alpha stride
// counting as short.
bool a8pre_strides_ok(DWORD srcStride, DWORD dstStride, const BYTE* dstAlpha,
                      DWORD dstAlphaStride, DWORD width) {
  // This has to be tested apart from the width: -640 arrives as 4294966656 and would pass as a
  // very long stride.
  if (negative(srcStride) || negative(dstStride)) {
    log_print(1, A8PRE_NEGATIVE);
    return false;
  }
  // Without a plane its stride is ignored, whatever its value.
  bool alpha_short = dstAlpha != nullptr && (negative(dstAlphaStride) || dstAlphaStride < width);
  if (alpha_short || srcStride < width || dstStride < width) {
    log_print(1, A8PRE_SHORT);
    return false;
  }
  return true;
}

template <Source S>
void blend_premultiplied(const DWORD* src, DWORD srcStride, BOOL srcFlip, WORD* dst,
                         DWORD dstStride, BYTE* dstAlpha, DWORD dstAlphaStride, DWORD width,
                         DWORD height) {
  // Null buffers end the call silently, before the stride checks can log anything.
  if (src == nullptr || dst == nullptr) return;
  if (!a8pre_strides_ok(srcStride, dstStride, dstAlpha, dstAlphaStride, width)) return;
  for (DWORD r = 0; r < height; ++r) {
    // Only the source is flipped; destination and plane still run top down. With height 4,
    // destination row 0 takes source row 3 and row 3 takes row 0. The loop body needs height above
    // 0, so height - 1 does not wrap.
    const DWORD source_row = srcFlip != 0 ? height - 1 - r : r;
    auto* s = reinterpret_cast<const uint8_t*>(src) + uintptr_t{source_row} * srcStride * 4;
    auto* d = reinterpret_cast<uint8_t*>(dst) + uintptr_t{r} * dstStride * 2;
    BYTE* da = dstAlpha != nullptr ? dstAlpha + uintptr_t{r} * dstAlphaStride : nullptr;
    DWORD i = 0;
    // A width of 19 takes two blocks for pixels 0 to 15 and the single form for 16 to 18. The
    // plane pointer advances one byte a pixel and stays null when there is no plane.
    for (; i + 8 <= width; i += 8) over8<S>(s + 4 * i, d + 2 * i, da != nullptr ? da + i : nullptr);
    for (; i < width; ++i) {
      over_pixel(unpack<S>(load<DWORD>(s + 4 * i)), d + 2 * i, da != nullptr ? da + i : nullptr);
    }
  }
}

}  // namespace

void RasterAlphaBlendC16(WORD* dst, DWORD dstStride, DWORD dstx, DWORD* alpha, DWORD alphaStride,
                         DWORD alphax, DWORD width, DWORD height, WORD foreground, DWORD invert) {
  if (dst == nullptr || alpha == nullptr) return;
  blend_through_nibbles<false>(nullptr, 0, 0, dst, dstStride, dstx, alpha, alphaStride, alphax,
                               width, height, foreground, invert);
}

void RasterImageAlphaBlendC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                              DWORD dstx, DWORD* alpha, DWORD alphaStride, DWORD alphax,
                              DWORD width, DWORD height, DWORD invert) {
  if (src == nullptr || dst == nullptr || alpha == nullptr) return;
  // The 0 stands in for the foreground, which the image form does not use for its result.
  blend_through_nibbles<true>(src, srcStride, srcx, dst, dstStride, dstx, alpha, alphaStride,
                              alphax, width, height, 0, invert);
}

// Each pixel's halfword: blue's weight in bits 0-3, green's in 4-7, red's in
// 8-11.
void RasterComponentAlphaBlend(WORD* dst, DWORD dstStride, DWORD dstx, DWORD* alpha,
                               DWORD alphaStride, DWORD alphax, DWORD width, DWORD height,
                               WORD foreground, DWORD invert) {
  if (dst == nullptr || alpha == nullptr) return;
  for (DWORD r = 0; r < height; ++r) {
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + dstx) + uintptr_t{r} * dstStride * 2;
    // A new reader for each row, because each row starts again at column alphax of its own plane
    // line.
    PlaneReader<16> weights(alpha + uintptr_t{r} * alphaStride, alphax, invert);
    for (DWORD p = 0; p < width; ++p) {
      // A halfword of 0x0F84 weighs red by 15, green by 8 and blue by 4; bits 12 to 15 are
      // ignored.
      DWORD w = weights.next();
      store<WORD>(d + 2 * p,
                  weigh16(foreground, load<WORD>(d + 2 * p), (w >> 8) & 15, (w >> 4) & 15, w & 15));
    }
  }
}

void RasterImageTransparentC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                               DWORD dstx, DWORD* alpha, DWORD alphaStride, DWORD alphax,
                               DWORD width, DWORD height, DWORD invert) {
  if (src == nullptr || dst == nullptr || alpha == nullptr) return;
  for (DWORD r = 0; r < height; ++r) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src + srcx) + uintptr_t{r} * srcStride * 2;
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + dstx) + uintptr_t{r} * dstStride * 2;
    PlaneReader<1> mask(alpha + uintptr_t{r} * alphaStride, alphax, invert);
    for (DWORD p = 0; p < width; ++p) {
      // The reader moves on with each call, so a bit must be taken for skipped pixels too, or the
      // mask would slip against the image.
      if (mask.next() != 0) store<WORD>(d + 2 * p, load<WORD>(s + 2 * p));
    }
  }
}

// alpha 128 halves both pixels and adds them, which can fall one short of
// the general formula in a channel where both values are odd.
void RasterGlobalAlphaBlendC16(WORD* dst, DWORD dstStride, DWORD dstx, BYTE alpha, DWORD width,
                               DWORD height, WORD foreground) {
  if (dst == nullptr) return;
  const DWORD a = alpha;
  const __m128i fg = _mm_set1_epi16(static_cast<short>(foreground));
  const Lanes565 f = channels8(fg);
  const __m128i weight = _mm_set1_epi16(static_cast<short>(a)), rest = _mm_set1_epi16(static_cast<short>(256 - a));
  // 0xF7DE clears the lowest bit of each channel, so that halving the whole pixel cannot push a
  // bit into the channel below. Two halves add up to at most 30, 62 and 30, so no carry crosses
  // over either.
  const __m128i halves = _mm_set1_epi16(static_cast<short>(0xF7DE));
  auto one = [&](WORD d) -> WORD {
    // Channels of 31 and 31 give 15 + 15 = 30 here, against 31 by the formula below. The block
    // form has the same shortcut and must keep it, or a row's last pixels would differ from the
    // rest.
    if (a == 128) return static_cast<WORD>(((foreground & 0xF7DE) >> 1) + ((d & 0xF7DE) >> 1));
    // The weights add up to 256, so alpha 0 keeps the destination exactly, while 255 still leaves
    // it 1/256: 31 over 0 gives 7905 >> 8 = 30.
    auto mix = [a](DWORD fc, DWORD dc) { return (fc * a + dc * (256 - a)) >> 8; };
    return static_cast<WORD>(mix(red5(foreground), red5(d)) << 11 |
                             mix(green6(foreground), green6(d)) << 5 |
                             mix(blue5(foreground), blue5(d)));
  };
  auto eight = [&](__m128i d) {
    if (a == 128) {
      return _mm_add_epi16(_mm_srli_epi16(_mm_and_si128(fg, halves), 1),
                           _mm_srli_epi16(_mm_and_si128(d, halves), 1));
    }
    // F_c x a + D_c x (256 - a) is below 2^15 for channels of up to 6 bits.
    const Lanes565 c = channels8(d);
    auto mix = [&](__m128i fc, __m128i dc) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fc, weight), _mm_mullo_epi16(dc, rest)), 8);
    };
    return pixels8({mix(f.r, c.r), mix(f.g, c.g), mix(f.b, c.b)});
  };
  for (DWORD r = 0; r < height; ++r) {
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + dstx) + uintptr_t{r} * dstStride * 2;
    DWORD p = 0;
    for (; p + 8 <= width; p += 8) {
      auto* at = reinterpret_cast<__m128i*>(d + 2 * p);
      _mm_storeu_si128(at, eight(_mm_loadu_si128(at)));
    }
    for (; p < width; ++p) store<WORD>(d + 2 * p, one(load<WORD>(d + 2 * p)));
  }
}

void RasterAlphaBlendARGB8888toRGB565A8Pre(DWORD* src, DWORD srcStride, BOOL srcFlip, WORD* dst,
                                           DWORD dstStride, BYTE* dstAlpha, DWORD dstAlphaStride,
                                           DWORD width, DWORD height) {
  blend_premultiplied<Source::Argb8888>(src, srcStride, srcFlip, dst, dstStride, dstAlpha,
                                        dstAlphaStride, width, height);
}

// The messages name the ARGB8888 operation: they are the system's texts.
void RasterAlphaBlendRGBA8888toRGB565A8Pre(DWORD* src, DWORD srcStride, BOOL srcFlip, WORD* dst,
                                           DWORD dstStride, BYTE* dstAlpha, DWORD dstAlphaStride,
                                           DWORD width, DWORD height) {
  blend_premultiplied<Source::Rgba8888>(src, srcStride, srcFlip, dst, dstStride, dstAlpha,
                                        dstAlphaStride, width, height);
}

}  // namespace ndk
