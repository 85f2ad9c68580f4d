// The versatile blend of an RGB565 image into an RGB565 destination: an
// optional 8- or 4-bit source alpha plane, an optional 8-bit destination alpha
// plane that the blend updates, a global alpha and an optional transparent
// colour. One kernel, instantiated for each routine of the dispatch table.
#include <algorithm>
#include <array>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_pixels.h"
#include "common/firmware/graphics/raster_versatile.h"
#include "root/root_log.h"

namespace ndk {

namespace {

using raster::load;
using raster::store;

// The division by an output alpha n (1 to 256) as v x m >> k: q is the
// integer nearest to 65536 / n, m is q without its trailing zero bits and k
// is 16 less the number of bits removed. Entry 0 is 0.
constexpr std::array<DWORD, 257> make_reciprocals() {
  std::array<DWORD, 257> table{};
  for (DWORD n = 1; n <= 256; ++n) {
    // Adding n / 2 first makes the truncating division round to nearest: for n = 200 it is 65636 /
    // 200 = 328, where 65536 / 200 alone would give 327.
    DWORD q = (65536 + n / 2) / n;
    DWORD k = 16;
    // Each zero bit taken from q takes one from the shift, so v x m >> k equals v x q >> 16
    // exactly. For n = 200, q = 328 = 41 x 8 becomes m = 41 with k = 13. The loop ends because q
    // is at least 256 and so has a set bit.
    while ((q & 1) == 0) {
      q >>= 1;
      --k;
    }
    // The multiplier goes in the upper half and the shift in the lower. An odd q is at most 21845
    // (n = 3), since 65536 and 32768 for n = 1 and 2 reduce to 1, so the upper half always holds
    // it.
    table[n] = q << 16 | k;
  }
  return table;
}
// Indexed by the output alpha on the 0 to 256 scale, not by the stored 8-bit value, hence 257
// entries.
constexpr std::array<DWORD, 257> RECIPROCALS = make_reciprocals();
// Pins the rounding, the packing and both ends of the range at compile time. For example 65600 /
// 129 truncates to 508 = 127 x 4, which gives the multiplier 127 and the shift 14.
static_assert(RECIPROCALS[1] == (1u << 16 | 0) && RECIPROCALS[3] == (21845u << 16 | 16) &&
              RECIPROCALS[129] == (127u << 16 | 14) && RECIPROCALS[200] == (41u << 16 | 13) &&
              RECIPROCALS[255] == (257u << 16 | 16) && RECIPROCALS[256] == (1u << 16 | 8));

// An 8-bit alpha as a scale of 0 to 256: a + (a >> 7).
constexpr DWORD widened(DWORD a) { return a + (a >> 7); }

// The layout of the source alpha: no plane at all, one byte a pixel, or one nibble a pixel with
// the even pixel in the low half of its byte.
enum class SourcePlane { None, Bits8, Bits4 };

// Passed as a template argument, so each combination becomes its own row loop and the choices
// below cost no test per pixel. It has to keep public members of plain constant types to remain
// usable that way.
struct Kernel {
  SourcePlane plane;
  bool global;     // the global alpha scales the plane's (or is the alpha)
  bool dst_plane;  // the destination plane is blended and written
  bool trans_col;  // source pixels equal to the transparent colour are skipped
};

// Red and blue widened to six bits with x as their lowest bit; green as it is.
struct Six {
  // Signed, because blend_over takes differences of channels that may be negative.
  int r, g, b;
};
Six six_of(WORD p, bool inverse_green_bit) {
  // Bit 5 of an RGB565 pixel is the lowest bit of green. With red 31 and that bit set, red widens
  // to 63, or to 62 when the inverse is asked for.
  int x = (p >> 5) & 1;
  if (inverse_green_bit) x ^= 1;
  return {((p >> 11) << 1) | x, (p >> 5) & 0x3F, ((p & 0x1F) << 1) | x};
}
// The extra low bit of red and blue is dropped here, so an unblended pixel passed through six_of
// comes back unchanged. Each argument must lie within 0 to 63: nothing is masked, and a larger
// value would run into the next channel.
WORD pixel_of(int r, int g, int b) { return static_cast<WORD>((r >> 1) << 11 | g << 5 | (b >> 1)); }

// Without a destination plane: out = d + floor(A x (s - d) / 256) on six-bit
// channels, red and blue widened with the inverse of the pixel's lowest
// green bit.
WORD blend_over(WORD s, WORD d, int a) {
  const Six sc = six_of(s, true), dc = six_of(d, true);
  // The shift of a negative product rounds down, so fading is not symmetrical before it is added
  // back: with a = 129, going from 0 to 63 adds 8127 >> 8 = 31, and going from 63 to 0 adds -8127
  // >> 8 = -32, giving 31. For a from 0 to 256 the result stays between dv and sv; 0 returns dv
  // and 256 returns sv exactly.
  auto mix = [a](int sv, int dv) { return dv + ((a * (sv - dv)) >> 8); };
  return pixel_of(mix(sc.r, dc.r), mix(sc.g, dc.g), mix(sc.b, dc.b));
}

// With a destination plane: the output alpha and each channel divided by it
// through the reciprocal table, red and blue widened with the green bit
// itself. A channel is held at 63, its most.
WORD blend_with_plane(WORD s, WORD d, DWORD a, BYTE* da) {
  // The destination's share of the result, scaled by 65536: what the source leaves uncovered times
  // the old destination alpha. The old alpha must be read here, before the new one is stored over
  // it.
  const DWORD w = (256 - a) * widened(*da);
  // The share is rounded to the 256 scale, a fraction of exactly one half going down. With a = 129
  // and a stored alpha of 128 (129 widened), w = 127 x 129 = 16383 adds 64, so out_alpha is 193
  // and 192 is stored, which widens to 193 again. The sum is at most 256, within the table.
  const DWORD out_alpha = a + ((w + 127) >> 8);
  *da = static_cast<BYTE>(out_alpha < 128 ? out_alpha : out_alpha - 1);
  // The table is read with the unreduced output alpha, not the byte just stored. When out_alpha is
  // 0 both m and k are 0, so the channels come out as 0 and no division by zero arises.
  const DWORD m = RECIPROCALS[out_alpha] >> 16, k = RECIPROCALS[out_alpha] & 0xFFFF;
  const Six sc = six_of(s, false), dc = six_of(d, false);
  auto mix = [&](int sv, int dv) {
    // Both terms are channels already multiplied by their alpha, on the 256 scale. Their sum is at
    // most 63 x 256 = 16128, so the product with the largest multiplier, 21845, still fits 32
    // bits.
    DWORD sum = a * static_cast<DWORD>(sv) + ((w * static_cast<DWORD>(dv)) >> 8);
    // The limit is needed because out_alpha may have been rounded down. With a = 12, a stored
    // alpha of 12 and both channels 63, w = 2928 and out_alpha = 23; the sum is 756 + 720 = 1476,
    // and 1476 x 2849 >> 16 gives 64. Unlimited, that would spill into the neighbouring channel.
    return static_cast<int>(std::min<DWORD>(63, (sum * m) >> k));
  };
  return pixel_of(mix(sc.r, dc.r), mix(sc.g, dc.g), mix(sc.b, dc.b));
}

// An alpha plane as its base, the pixels from one row to the next and the first column. It also
// describes the 4-bit plane, where data is still a byte pointer but stride and x count nibbles.
struct Plane8 {
  BYTE* data;
  DWORD stride, x;
};

// Blends width x height pixels, row by row and left to right. Strides and columns are in pixels,
// and nothing is checked here: the planes that K names must be present, globalAlpha must be at
// most 255, and the buffers must hold every row. A zero width or height simply runs no pixels.
template <Kernel K>
void blend_rows(const WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                DWORD dstx, Plane8 src_alpha, Plane8 dst_alpha, DWORD width, DWORD height,
                DWORD globalAlpha, WORD transCol) {
  // On the 256 scale an alpha of 255 becomes 256, a full weight, so that the shifts by 8 lose
  // nothing for an opaque source.
  const DWORD g = widened(globalAlpha);
  for (DWORD r = 0; r < height; ++r) {
    // The row offset is worked out from r in pointer-sized arithmetic before it is doubled to
    // bytes, so the product does not wrap at 32 bits on a 64-bit target.
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src + srcx) + uintptr_t{r} * srcStride * 2;
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + dstx) + uintptr_t{r} * dstStride * 2;
    // The nibble position is counted from the start of the plane, not of the row, because with an
    // odd stride a row may begin in the middle of a byte. It is kept in 64 bits so that the
    // product cannot wrap.
    const uint64_t first_nibble = uint64_t{r} * src_alpha.stride + src_alpha.x;
    // Null for kernels without an 8-bit plane; the only read through it sits in the branch
    // compiled for Bits8.
    const BYTE* a8 = K.plane == SourcePlane::Bits8 ? src_alpha.data + uintptr_t{r} * src_alpha.stride + src_alpha.x : nullptr;
    BYTE* da = K.dst_plane ? dst_alpha.data + uintptr_t{r} * dst_alpha.stride + dst_alpha.x : nullptr;
    for (DWORD p = 0; p < width; ++p) {
      const WORD sp = load<WORD>(s + 2 * p);
      // The comparison is on the raw 16-bit pixel, before any widening. A skipped pixel leaves the
      // destination untouched.
      if (K.trans_col && sp == transCol) continue;
      DWORD a = g;
      // Kernels without a plane keep a = g whatever their global flag says.
      if constexpr (K.plane != SourcePlane::None) {
        DWORD plane_alpha;
        if constexpr (K.plane == SourcePlane::Bits8) {
          plane_alpha = widened(a8[p]);
        } else {
          // An even position takes the low nibble and an odd one the high nibble. With a stride of
          // 5 and a first column of 2, row 1 starts at position 7: byte 3, high half.
          const uint64_t i = first_nibble + p;
          // Multiplying by 17 repeats the nibble into both halves of a byte, so 15 becomes 255 and
          // then 256 after widening, while 8 becomes 136 and then 137. A full nibble is thus fully
          // opaque.
          plane_alpha = widened(17 * ((src_alpha.data[i >> 1] >> ((i & 1) * 4)) & 15));
        }
        // Both factors are at most 256, so the product shifted by 8 stays in 0 to 256, and a
        // factor of 256 leaves the other unchanged. For example 129 x 137 >> 8 = 69.
        a = K.global ? (g * plane_alpha) >> 8 : plane_alpha;
      }
      const WORD dp = load<WORD>(d + 2 * p);
      // The cast to int matters: blend_over multiplies a by a difference that may be negative, and
      // an unsigned a would turn that product into a huge positive one. The address da + p is
      // formed only for kernels with a destination plane.
      store<WORD>(d + 2 * p, K.dst_plane ? blend_with_plane(sp, dp, a, da + p) : blend_over(sp, dp, static_cast<int>(a)));
    }
  }
}

// One constant for each routine below. GLBL_TRANS is the only one that tests the transparent
// colour, which is why the dispatcher refuses that colour together with either alpha plane.
constexpr Kernel GLBL{SourcePlane::None, true, false, false};
constexpr Kernel GLBL_TRANS{SourcePlane::None, true, false, true};
constexpr Kernel SRC8{SourcePlane::Bits8, false, false, false};
constexpr Kernel GLBL_SRC8{SourcePlane::Bits8, true, false, false};
constexpr Kernel SRC4{SourcePlane::Bits4, false, false, false};
constexpr Kernel GLBL_SRC4{SourcePlane::Bits4, true, false, false};
constexpr Kernel GLBL_DST8{SourcePlane::None, true, true, false};
constexpr Kernel SRC8_DST8{SourcePlane::Bits8, false, true, false};
constexpr Kernel GLBL_SRC8_DST8{SourcePlane::Bits8, true, true, false};
constexpr Kernel SRC4_DST8{SourcePlane::Bits4, false, true, false};
constexpr Kernel GLBL_SRC4_DST8{SourcePlane::Bits4, true, true, false};

// Stands in for a plane the kernel does not have; its null pointer is never read through, since
// those kernels leave out the code that would do so.
constexpr Plane8 NO_PLANE{nullptr, 0, 0};

void log_arguments(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha, DWORD srcAlphaStride,
                   DWORD srcAlphax, DWORD srcAlphaBitDepth, WORD* dst, DWORD dstStride, DWORD dstx,
                   BYTE* dstAlpha, DWORD dstAlphaStride, DWORD dstAlphax, DWORD globalAlpha,
                   DWORD width, DWORD height) {
  // Pointers are cut to their low 32 bits to match the %x conversion, so on a 64-bit target the
  // log shows only part of each address.
  auto word = [](const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); };
  const char* name = "RasterTransparentVersatileAlphaBlendC16";
  log_printf(1, "%s: src=0x%x srcStride=%d srcx=%d", name, word(src), srcStride, srcx);
  log_printf(1, "%s: srcAlpha=0x%x srcAlphaStride=%d srcAlphax=%d srcAlphaBitDepth=%d", name,
             word(srcAlpha), srcAlphaStride, srcAlphax, srcAlphaBitDepth);
  log_printf(1, "%s: dst=0x%x dstStride=%d dstx=%d", name, word(dst), dstStride, dstx);
  log_printf(1, "%s: dstAlpha=0x%x dstAlphaStride=%d dstAlphax=%d", name, word(dstAlpha),
             dstAlphaStride, dstAlphax);
  log_printf(1, "%s: globalAlpha=%d width=%d height=%d", name, globalAlpha, width, height);
}

// Written as a subtraction after the comparison because x + width could wrap. For a stride of 100,
// x = 90 and width = 20, 10 >= 20 fails. A width of 0 fits even at x = stride.
bool fits(DWORD stride, DWORD x, DWORD width) { return x <= stride && stride - x >= width; }

}  // namespace

// The inner routines: checks were made by the caller; width and height are
// at least 1.
void RasterVersatileAlphaBlendGlblA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                            DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                            DWORD globalAlpha) {
  blend_rows<GLBL>(src, srcStride, srcx, dst, dstStride, dstx, NO_PLANE, NO_PLANE, width, height,
                   globalAlpha, 0);
}

void RasterVersatileAlphaBlendGlblA8TransColC16_Asm(WORD* src, DWORD srcStride, DWORD srcx,
                                                    WORD* dst, DWORD dstStride, DWORD dstx,
                                                    DWORD width, DWORD height, DWORD globalAlpha,
                                                    WORD transCol) {
  blend_rows<GLBL_TRANS>(src, srcStride, srcx, dst, dstStride, dstx, NO_PLANE, NO_PLANE, width,
                         height, globalAlpha, transCol);
}

void RasterVersatileAlphaBlendSrcA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                           DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                           DWORD srcAlphaStride, DWORD srcAlphax, DWORD width,
                                           DWORD height) {
  // The 255 only fills the parameter: this kernel takes its alpha from the plane alone and does
  // not use the global value.
  blend_rows<SRC8>(src, srcStride, srcx, dst, dstStride, dstx,
                   {srcAlpha, srcAlphaStride, srcAlphax}, NO_PLANE, width, height, 255, 0);
}

void RasterVersatileAlphaBlendGlblA8SrcA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                 DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                 DWORD srcAlphaStride, DWORD srcAlphax,
                                                 DWORD width, DWORD height, DWORD globalAlpha) {
  blend_rows<GLBL_SRC8>(src, srcStride, srcx, dst, dstStride, dstx,
                        {srcAlpha, srcAlphaStride, srcAlphax}, NO_PLANE, width, height,
                        globalAlpha, 0);
}

// srcAlphaStride and srcAlphax count 4-bit pixels here, not bytes.
void RasterVersatileAlphaBlendSrcA4C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                           DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                           DWORD srcAlphaStride, DWORD srcAlphax, DWORD width,
                                           DWORD height) {
  blend_rows<SRC4>(src, srcStride, srcx, dst, dstStride, dstx,
                   {srcAlpha, srcAlphaStride, srcAlphax}, NO_PLANE, width, height, 255, 0);
}

void RasterVersatileAlphaBlendGlblA8SrcA4C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                 DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                 DWORD srcAlphaStride, DWORD srcAlphax,
                                                 DWORD width, DWORD height, DWORD globalAlpha) {
  blend_rows<GLBL_SRC4>(src, srcStride, srcx, dst, dstStride, dstx,
                        {srcAlpha, srcAlphaStride, srcAlphax}, NO_PLANE, width, height,
                        globalAlpha, 0);
}

// The global alpha is the alpha of every source pixel, and the destination plane is read and
// rewritten along with the colours.
void RasterVersatileAlphaBlendGlblA8DstA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                 DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                                 DWORD dstAlphaStride, DWORD dstAlphax,
                                                 DWORD width, DWORD height, DWORD globalAlpha) {
  blend_rows<GLBL_DST8>(src, srcStride, srcx, dst, dstStride, dstx, NO_PLANE,
                        {dstAlpha, dstAlphaStride, dstAlphax}, width, height, globalAlpha, 0);
}

void RasterVersatileAlphaBlendSrcA8DstA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                DWORD srcAlphaStride, DWORD srcAlphax,
                                                BYTE* dstAlpha, DWORD dstAlphaStride,
                                                DWORD dstAlphax, DWORD width, DWORD height) {
  blend_rows<SRC8_DST8>(src, srcStride, srcx, dst, dstStride, dstx,
                        {srcAlpha, srcAlphaStride, srcAlphax},
                        {dstAlpha, dstAlphaStride, dstAlphax}, width, height, 255, 0);
}

void RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16_Asm(
    WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
    DWORD srcAlphaStride, DWORD srcAlphax, BYTE* dstAlpha, DWORD dstAlphaStride, DWORD dstAlphax,
    DWORD width, DWORD height, DWORD globalAlpha) {
  blend_rows<GLBL_SRC8_DST8>(src, srcStride, srcx, dst, dstStride, dstx,
                             {srcAlpha, srcAlphaStride, srcAlphax},
                             {dstAlpha, dstAlphaStride, dstAlphax}, width, height, globalAlpha, 0);
}

void RasterVersatileAlphaBlendSrcA4DstA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                DWORD srcAlphaStride, DWORD srcAlphax,
                                                BYTE* dstAlpha, DWORD dstAlphaStride,
                                                DWORD dstAlphax, DWORD width, DWORD height) {
  blend_rows<SRC4_DST8>(src, srcStride, srcx, dst, dstStride, dstx,
                        {srcAlpha, srcAlphaStride, srcAlphax},
                        {dstAlpha, dstAlphaStride, dstAlphax}, width, height, 255, 0);
}

void RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16_Asm(
    WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
    DWORD srcAlphaStride, DWORD srcAlphax, BYTE* dstAlpha, DWORD dstAlphaStride, DWORD dstAlphax,
    DWORD width, DWORD height, DWORD globalAlpha) {
  blend_rows<GLBL_SRC4_DST8>(src, srcStride, srcx, dst, dstStride, dstx,
                             {srcAlpha, srcAlphaStride, srcAlphax},
                             {dstAlpha, dstAlphaStride, dstAlphax}, width, height, globalAlpha, 0);
}

// The same blend without a transparent colour. It passes through the same checks, so its refusals
// are logged under the name of the routine it calls.
void RasterVersatileAlphaBlendC16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                  DWORD srcAlphaStride, DWORD srcAlphax, DWORD srcAlphaBitDepth,
                                  WORD* dst, DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                  DWORD dstAlphaStride, DWORD dstAlphax, DWORD globalAlpha,
                                  DWORD width, DWORD height) {
  RasterTransparentVersatileAlphaBlendC16(src, srcStride, srcx, srcAlpha, srcAlphaStride,
                                          srcAlphax, srcAlphaBitDepth, dst, dstStride, dstx,
                                          dstAlpha, dstAlphaStride, dstAlphax, globalAlpha, FALSE,
                                          0, width, height);
}

void RasterTransparentVersatileAlphaBlendC16(WORD* src, DWORD srcStride, DWORD srcx,
                                             BYTE* srcAlpha, DWORD srcAlphaStride,
                                             DWORD srcAlphax, DWORD srcAlphaBitDepth, WORD* dst,
                                             DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                             DWORD dstAlphaStride, DWORD dstAlphax,
                                             DWORD globalAlpha, BOOL useTransCol, WORD transCol,
                                             DWORD width, DWORD height) {
  // A null alpha plane is allowed and means the plane is absent, so its stride and column are then
  // ignored. The checks cover only the width of a row; that the buffers hold height rows is left
  // to the caller.
  const bool valid = dst != nullptr && fits(dstStride, dstx, width) && src != nullptr &&
                     fits(srcStride, srcx, width) &&
                     (srcAlpha == nullptr || fits(srcAlphaStride, srcAlphax, width)) &&
                     (dstAlpha == nullptr || fits(dstAlphaStride, dstAlphax, width)) &&
                     globalAlpha <= 255;
  // Logs all the arguments, then the reason: invalid for values that fail the checks, unsupported
  // for sound values in a combination that has no kernel. Nothing has been drawn at that point.
  auto refuse = [&](bool unsupported) {
    log_arguments(src, srcStride, srcx, srcAlpha, srcAlphaStride, srcAlphax, srcAlphaBitDepth, dst,
                  dstStride, dstx, dstAlpha, dstAlphaStride, dstAlphax, globalAlpha, width, height);
    if (unsupported) {
      log_printf(1, "RasterTransparentVersatileAlphaBlendC16: useTransCol=%d transCol=%x",
                 useTransCol, transCol);
      log_print(1, "Unsupported parameters for RasterTransparentVersatileAlphaBlendC16 API");
    } else {
      log_print(1, "Invalid parameters for RasterTransparentVersatileAlphaBlendC16 API");
    }
  };
  if (!valid) {
    refuse(false);
    return;
  }
  // Tested after the validity checks, so bad arguments are reported even when there is nothing to
  // draw. A global alpha of 0 also leaves the destination alpha plane as it was.
  if (width == 0 || height == 0 || globalAlpha == 0) return;
  const bool trans = useTransCol != 0;
  // At 255 the global factor is 256 and (256 x plane alpha) >> 8 is the plane alpha itself, so the
  // kernels without a global alpha give the same pixels with one multiplication less.
  const bool opaque = globalAlpha == 255;
  if (srcAlpha != nullptr) {
    const bool eight = srcAlphaBitDepth == 8;
    // The bit depth is looked at only when a source plane is given; any depth other than 8 or 4 is
    // refused.
    if ((!eight && srcAlphaBitDepth != 4) || trans) {
      refuse(true);
      return;
    }
    if (dstAlpha != nullptr) {
      if (opaque) {
        (eight ? RasterVersatileAlphaBlendSrcA8DstA8C16_Asm : RasterVersatileAlphaBlendSrcA4DstA8C16_Asm)(
            src, srcStride, srcx, dst, dstStride, dstx, srcAlpha, srcAlphaStride, srcAlphax,
            dstAlpha, dstAlphaStride, dstAlphax, width, height);
      } else {
        (eight ? RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16_Asm
               : RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16_Asm)(
            src, srcStride, srcx, dst, dstStride, dstx, srcAlpha, srcAlphaStride, srcAlphax,
            dstAlpha, dstAlphaStride, dstAlphax, width, height, globalAlpha);
      }
    } else if (opaque) {
      (eight ? RasterVersatileAlphaBlendSrcA8C16_Asm : RasterVersatileAlphaBlendSrcA4C16_Asm)(
          src, srcStride, srcx, dst, dstStride, dstx, srcAlpha, srcAlphaStride, srcAlphax, width,
          height);
    } else {
      (eight ? RasterVersatileAlphaBlendGlblA8SrcA8C16_Asm : RasterVersatileAlphaBlendGlblA8SrcA4C16_Asm)(
          src, srcStride, srcx, dst, dstStride, dstx, srcAlpha, srcAlphaStride, srcAlphax, width,
          height, globalAlpha);
    }
    return;
  }
  if (dstAlpha != nullptr) {
    if (trans) {
      refuse(true);
      return;
    }
    // Taken even for an opaque global alpha, because the plane must still be written: with a =
    // 256, w is 0 and out_alpha 256, so the source pixel is stored as it is and the destination
    // alpha becomes 255.
    RasterVersatileAlphaBlendGlblA8DstA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx,
                                                dstAlpha, dstAlphaStride, dstAlphax, width, height,
                                                globalAlpha);
  } else if (!opaque) {
    if (trans) {
      RasterVersatileAlphaBlendGlblA8TransColC16_Asm(src, srcStride, srcx, dst, dstStride, dstx,
                                                     width, height, globalAlpha, transCol);
    } else {
      RasterVersatileAlphaBlendGlblA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, width,
                                             height, globalAlpha);
    }
  } else if (trans) {
    // With a = 256 the blend would return the source pixel itself, so an opaque call without
    // planes goes to the copy routines.
    RasterTransparentCopyC16(src, srcStride, srcx, dst, dstStride, dstx, width, height, transCol);
  } else {
    RasterCopyC16(src, srcStride, srcx, dst, dstStride, dstx, width, height);
  }
}

// The thin entry points: the source plane's arguments come right after srcx.
void RasterVersatileAlphaBlendGlblA8C16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                        DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                        DWORD globalAlpha, BOOL useTransCol, WORD transCol) {
  // Chooses between the two kernels without the checks or the early return of the dispatcher. The
  // caller vouches for the pointers, strides and an alpha of at most 255; with an alpha of 0 the
  // loop still runs and stores each blended destination pixel back unchanged.
  if (useTransCol != 0) {
    RasterVersatileAlphaBlendGlblA8TransColC16_Asm(src, srcStride, srcx, dst, dstStride, dstx,
                                                   width, height, globalAlpha, transCol);
  } else {
    RasterVersatileAlphaBlendGlblA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, width,
                                           height, globalAlpha);
  }
}

// No checks here either. The limit of 255 on globalAlpha matters most with a destination plane,
// because the output alpha indexes the reciprocal table.
void RasterVersatileAlphaBlendGlblA8DstA8C16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                             DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                             DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                             DWORD height, DWORD globalAlpha) {
  RasterVersatileAlphaBlendGlblA8DstA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, dstAlpha,
                                              dstAlphaStride, dstAlphax, width, height,
                                              globalAlpha);
}

// The source plane's arguments precede dst here but follow dstx in the inner routine, so the call
// reorders them; many are plain DWORDs that the compiler would accept in the wrong place.
void RasterVersatileAlphaBlendGlblA8SrcA4C16(WORD* src, DWORD srcStride, DWORD srcx,
                                             BYTE* srcAlpha, DWORD srcAlphaStride,
                                             DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                             DWORD dstx, DWORD width, DWORD height,
                                             DWORD globalAlpha) {
  RasterVersatileAlphaBlendGlblA8SrcA4C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, srcAlpha,
                                              srcAlphaStride, srcAlphax, width, height,
                                              globalAlpha);
}

// Two planes with different units: the source plane's stride and column count nibbles, the
// destination plane's count bytes.
void RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16(WORD* src, DWORD srcStride, DWORD srcx,
                                                  BYTE* srcAlpha, DWORD srcAlphaStride,
                                                  DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                                  DWORD dstx, BYTE* dstAlpha, DWORD dstAlphaStride,
                                                  DWORD dstAlphax, DWORD width, DWORD height,
                                                  DWORD globalAlpha) {
  RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx,
                                                   srcAlpha, srcAlphaStride, srcAlphax, dstAlpha,
                                                   dstAlphaStride, dstAlphax, width, height,
                                                   globalAlpha);
}

void RasterVersatileAlphaBlendGlblA8SrcA8C16(WORD* src, DWORD srcStride, DWORD srcx,
                                             BYTE* srcAlpha, DWORD srcAlphaStride,
                                             DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                             DWORD dstx, DWORD width, DWORD height,
                                             DWORD globalAlpha) {
  RasterVersatileAlphaBlendGlblA8SrcA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, srcAlpha,
                                              srcAlphaStride, srcAlphax, width, height,
                                              globalAlpha);
}

// The global and plane alphas are multiplied first, and only their product is weighed against the
// destination alpha.
void RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16(WORD* src, DWORD srcStride, DWORD srcx,
                                                  BYTE* srcAlpha, DWORD srcAlphaStride,
                                                  DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                                  DWORD dstx, BYTE* dstAlpha, DWORD dstAlphaStride,
                                                  DWORD dstAlphax, DWORD width, DWORD height,
                                                  DWORD globalAlpha) {
  RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx,
                                                   srcAlpha, srcAlphaStride, srcAlphax, dstAlpha,
                                                   dstAlphaStride, dstAlphax, width, height,
                                                   globalAlpha);
}

// No bit depth is passed: the choice of this entry point fixes the plane at 4 bits a pixel.
void RasterVersatileAlphaBlendSrcA4C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                       DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                       DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  RasterVersatileAlphaBlendSrcA4C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, srcAlpha,
                                        srcAlphaStride, srcAlphax, width, height);
}

void RasterVersatileAlphaBlendSrcA4DstA8C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                            DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                            DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                            DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                            DWORD height) {
  RasterVersatileAlphaBlendSrcA4DstA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, srcAlpha,
                                             srcAlphaStride, srcAlphax, dstAlpha, dstAlphaStride,
                                             dstAlphax, width, height);
}

void RasterVersatileAlphaBlendSrcA8C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                       DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                       DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  RasterVersatileAlphaBlendSrcA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, srcAlpha,
                                        srcAlphaStride, srcAlphax, width, height);
}

// The source plane is only read; the destination plane must be writable, as each of its bytes in
// the area is replaced by the output alpha.
void RasterVersatileAlphaBlendSrcA8DstA8C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                            DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                            DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                            DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                            DWORD height) {
  RasterVersatileAlphaBlendSrcA8DstA8C16_Asm(src, srcStride, srcx, dst, dstStride, dstx, srcAlpha,
                                             srcAlphaStride, srcAlphax, dstAlpha, dstAlphaStride,
                                             dstAlphax, width, height);
}

}  // namespace ndk
