// Monochrome bitmaps (one bit a pixel, least significant bit first in each
// byte, strides in bytes, x in bits): expansion to 16- or 32-bit colour, and
// the transpose.
#include <cstring>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_pixels.h"

namespace ndk {

namespace {

using raster::store;

enum MonochromeLayout : WORD { ROW_WISE = 0, COLUMN_WISE = 1 };

bool bit_at(const BYTE* row, DWORD bit) { return ((row[bit >> 3] >> (bit & 7)) & 1) != 0; }

// Row-wise, source row r becomes destination row r; column-wise, source row
// j becomes destination column j, so the result is width columns of height
// rows. Any other layout writes nothing: it has no rectangle.
template <class Pixel>
void expand(const BYTE* src, DWORD srcStride, DWORD srcx, Pixel* dst, DWORD dstStride, DWORD dstx,
            DWORD width, DWORD height, Pixel foreground, Pixel background, WORD type) {
  if (src == nullptr || dst == nullptr) return;
  auto* d0 = reinterpret_cast<uint8_t*>(dst) + uintptr_t{dstx} * sizeof(Pixel);
  const uintptr_t pitch = uintptr_t{dstStride} * sizeof(Pixel);
  auto put = [&](DWORD row, DWORD column, bool set) {
    store<Pixel>(d0 + row * pitch + uintptr_t{column} * sizeof(Pixel), set ? foreground : background);
  };
  if (type == ROW_WISE) {
    for (DWORD r = 0; r < height; ++r) {
      const BYTE* bits = src + uintptr_t{r} * srcStride;
      for (DWORD i = 0; i < width; ++i) put(r, i, bit_at(bits, srcx + i));
    }
  } else if (type == COLUMN_WISE) {
    for (DWORD j = 0; j < width; ++j) {
      const BYTE* bits = src + uintptr_t{j} * srcStride;
      for (DWORD i = 0; i < height; ++i) put(i, j, bit_at(bits, srcx + i));
    }
  }
}

}  // namespace

void RasterConvertMonochromeToColour(BYTE* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                     DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                     WORD foreground, WORD background, WORD type) {
  expand(src, srcStride, srcx, dst, dstStride, dstx, width, height, foreground, background, type);
}

void RasterConvertMonochromeToColourC32(BYTE* src, DWORD srcStride, DWORD srcx, DWORD* dst,
                                        DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                        DWORD foreground, DWORD background, WORD type) {
  expand(src, srcStride, srcx, dst, dstStride, dstx, width, height, foreground, background, type);
}

// Destination row r, bit c is source row c, bit r. Eight destination rows a
// pass, so that each source byte is read once; a bit whose byte lies past
// the destination's dstStride bytes of a row is not set.
void RasterMonochromeTranspose(BYTE* src, DWORD srcStride, BYTE* dst, DWORD dstStride, DWORD width,
                               DWORD height) {
  if (src == nullptr || dst == nullptr) return;
  std::memset(dst, 0, size_t{dstStride} * height);
  const DWORD columns = width < uint64_t{dstStride} * 8 ? width : dstStride * 8;
  for (DWORD i = 0; i < height; i += 8) {
    for (DWORD j = 0; j < columns; ++j) {
      BYTE bits = src[uintptr_t{j} * srcStride + i / 8];
      for (DWORD k = 0; k < 8 && i + k < height; ++k) {
        if ((bits >> k) & 1) dst[uintptr_t{i + k} * dstStride + j / 8] |= static_cast<BYTE>(1 << (j % 8));
      }
    }
  }
}

}  // namespace ndk
