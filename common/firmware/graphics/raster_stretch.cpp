// The stretch blit: the display processor for factors from 1/4 to 4, else
// (and whenever it has not done the work) a bilinear filter in 16.16 fixed
// point.
#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_checks.h"
#include "common/firmware/graphics/raster_formats.h"
#include "common/firmware/graphics/raster_inner.h"
#include "root/root_graphics.h"
#include "root/root_log.h"

namespace ndk {

namespace {

using namespace raster;

// A source sample widened to 8-bit channels by replication.
struct Rgb {
  DWORD r, g, b;
};

Rgb widen(WORD p) { return {widen5(red5(p)), widen6(green6(p)), widen5(blue5(p))}; }

// The weights, each a product rounded to 16 bits; the complements are
// 0xFFFF - f, so the four never sum to more than 65535.
struct Weights {
  DWORD tl, tr, bl, br;
};

Weights weights_of(DWORD fx, DWORD fy) {
  return {((0xFFFF - fx) * (0xFFFF - fy) + 0x8000) >> 16, (fx * (0xFFFF - fy) + 0x8000) >> 16,
          ((0xFFFF - fx) * fy + 0x8000) >> 16, (fx * fy + 0x8000) >> 16};
}

// (TL x w00 + TR x w01 + BL x w10 + BR x w11 + 0x8000) >> 16, each channel.
DWORD blend(DWORD tl, DWORD tr, DWORD bl, DWORD br, const Weights& w) {
  return (tl * w.tl + tr * w.tr + bl * w.bl + br * w.br + 0x8000) >> 16;
}

void log_stretch_values(DWORD srcStride, DWORD srcx, DWORD dstStride, DWORD dstx) {
  log_printf(1, "RasterStretchBltC16: srcStride=%d srcx=%d dstStride=%d dstx=%d", srcStride, srcx,
             dstStride, dstx);
}

}  // namespace

namespace raster {

// Positions are i x step in 64 bits, so that sizes of 65536 or more do not
// wrap; below that the results are those of 32-bit positions. Nothing is
// allocated: the runtime's heap is small and a refusal could not be reported.
void stretch_bilinear(const WORD* src, DWORD srcStride, DWORD srcx, DWORD srcWidth,
                      DWORD srcHeight, WORD* dst, DWORD dstStride, DWORD dstx, DWORD dstWidth,
                      DWORD dstHeight) {
  const uint64_t stepX = (uint64_t{srcWidth} << 16) / dstWidth;
  const uint64_t stepY = (uint64_t{srcHeight} << 16) / dstHeight;
  const DWORD stepColumns = static_cast<DWORD>(stepX >> 16), stepFraction = stepX & 0xFFFF;
  auto* s0 = reinterpret_cast<const uint8_t*>(src) + uintptr_t{srcx} * 2;
  auto* d0 = reinterpret_cast<uint8_t*>(dst) + uintptr_t{dstx} * 2;
  for (DWORD i = 0; i < dstHeight; ++i) {
    uint64_t pos = i * stepY;
    DWORD y = static_cast<DWORD>(pos >> 16);
    const DWORD fy = static_cast<DWORD>(pos & 0xFFFF);
    const uint8_t* upper = s0 + uintptr_t{y >= srcHeight - 1 ? srcHeight - 1 : y} * srcStride * 2;
    const uint8_t* lower = y >= srcHeight - 1 ? upper : upper + uintptr_t{srcStride} * 2;
    uint8_t* out = d0 + uintptr_t{i} * dstStride * 2;
    // The samples are fetched again only when the source column changes.
    DWORD fetched = ~0u;
    Rgb tl{}, tr{}, bl{}, br{};
    // Column j samples x + fx / 65536, with x x 65536 + fx = j x stepX.
    DWORD x = 0, fx = 0;
    for (DWORD j = 0; j < dstWidth; ++j) {
      if (x != fetched) {
        // At the last column the right-hand samples are the column itself.
        const size_t at = size_t{x} * 2, right = x >= srcWidth - 1 ? at : at + 2;
        tl = widen(load<WORD>(upper + at));
        tr = widen(load<WORD>(upper + right));
        bl = widen(load<WORD>(lower + at));
        br = widen(load<WORD>(lower + right));
        fetched = x;
      }
      Weights w = weights_of(fx, fy);
      DWORD r = blend(tl.r, tr.r, bl.r, br.r, w);
      DWORD g = blend(tl.g, tr.g, bl.g, br.g, w);
      DWORD b = blend(tl.b, tr.b, bl.b, br.b, w);
      store<WORD>(out + size_t{j} * 2, static_cast<WORD>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
      fx += stepFraction;
      x += stepColumns + (fx >> 16);
      fx &= 0xFFFF;
    }
  }
}

}  // namespace raster

void RasterStretchBltC16(WORD* src, DWORD srcStride, DWORD srcx, DWORD srcWidth, DWORD srcHeight,
                         WORD* dst, DWORD dstStride, DWORD dstx, DWORD dstWidth,
                         DWORD dstHeight) {
  log_print(1, "RasterStretchBltC16: src, srcStride, srcx, srcWidth, srcHeight");
  log_print(1, "RasterStretchBltC16: dst, dstStride, dstx, dstWidth, dstHeight");
  if (src == nullptr || dst == nullptr || srcWidth == 0 || srcHeight == 0 || dstWidth == 0 ||
      dstHeight == 0) {
    log_stretch_values(srcStride, srcx, dstStride, dstx);
    log_printf(1, "RasterStretchBltC16: dw=%d dh=%d, sw=%d sh=%d", dstWidth, dstHeight, srcWidth,
               srcHeight);
    log_print(1, "Invalid parameters for RasterStretchBltC16 API");
    return;
  }
  const char* refusal = nullptr;
  if (dstx > dstStride || srcx > srcStride) {
    refusal = "RasterStretchBltC16: coordinates should not exceed strides";
  } else if (srcStride - srcx < srcWidth || dstStride - dstx < dstWidth) {
    refusal = "RasterStretchBltC16: working area is over the limit";
  }
  if (refusal != nullptr) {
    log_print(1, refusal);
    log_stretch_values(srcStride, srcx, dstStride, dstx);
    log_printf(1, "RasterStretchBltC16: srcWidth=%d srcHeight=%d dstWidth=%d dstHeight=%d",
               srcWidth, srcHeight, dstWidth, dstHeight);
    return;
  }
  if (mdp_scale_ok(srcWidth, srcHeight, dstWidth, dstHeight)) {
    log_print(2, "RasterStretchBltC16: Invoking MDP.");
    if (RasterStretchBltC16_mdp2(reinterpret_cast<BYTE*>(src), srcStride, srcx, srcWidth,
                                 srcHeight, reinterpret_cast<BYTE*>(dst), dstStride, dstx,
                                 dstWidth, dstHeight) == 1) {
      return;
    }
  } else {
    log_print(2, "RasterStretchBltC16: Failed scale check.");
    log_print(1, "The scale factor must be between 0.25 and 4.0 for MDP.");
  }
  log_print(2, "RasterStretchBltC16: MDP failed. Invoking software copy.");
  stretch_bilinear(src, srcStride, srcx, srcWidth, srcHeight, dst, dstStride, dstx, dstWidth,
                   dstHeight);
}

}  // namespace ndk
