// Rectangle copies: the 16-bit copy with its choice between the display
// processor and software, and the 32-bit, 8-bit, byte-swapping and
// transparent copies.
#include <cstdint>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_checks.h"
#include "common/firmware/graphics/raster_pixels.h"
#include "root/root_graphics.h"
#include "root/root_log.h"

namespace ndk {

// Rectangles with fewer pixels than this are copied in software when neither buffer address has
// the alignment bit set. 200 x 200 = 40000 stays in software, while 240 x 200 = 48000 is offered
// to the display processor.
DWORD rasterCopyC16_MDP_ASM_cutoff = 44000;
// The lower limit used when exactly one of the two addresses has the bit set. Here 200 x 200 goes
// to the display processor and 160 x 120 = 19200 stays in software.
DWORD rasterCopyC16_MDP_ASM_cutoff_odd_dest_or_dest = 21000;

namespace {

using raster::address;

// A mask, not a bit number: it picks out addresses whose remainder modulo 32 is 16 or more.
constexpr uintptr_t MDP_ALIGNMENT_BIT = 16;

// A rectangle in bytes: first bytes, row pitches, bytes per row, rows.
struct Rect {
  uint8_t* d;
  const uint8_t* s;
  uintptr_t src_pitch;
  uintptr_t dst_pitch;
  size_t row_bytes;
  uint32_t rows;
};

// Turns pixel units into bytes once, so the copy routines need not know the pixel type. Both
// buffers must share one pixel size. Each value is widened before it is multiplied, so a large
// stride or offset is not cut to 32 bits first.
template <class Pixel>
Rect rect_of(const Pixel* src, DWORD srcStride, DWORD srcx, Pixel* dst, DWORD dstStride,
             DWORD dstx, DWORD width, DWORD height) {
  const uintptr_t size = sizeof(Pixel);
  return {reinterpret_cast<uint8_t*>(dst) + uintptr_t{dstx} * size,
          reinterpret_cast<const uint8_t*>(src) + uintptr_t{srcx} * size,
          uintptr_t{srcStride} * size,
          uintptr_t{dstStride} * size,
          size_t{width} * size,
          height};
}

// The end of the source span: one past the last byte of the last source row.
const uint8_t* source_end(const Rect& r) {
  // Needs at least one row, since rows - 1 would wrap at zero. The padding after the last row is
  // not counted: 10 rows of 100 bytes at a pitch of 200 end at 9 x 200 + 100 = 1900.
  return r.s + uintptr_t{r.rows - 1} * r.src_pitch + r.row_bytes;
}

void copy_rows_forward(const Rect& r) {
  // One run is possible only if neither side has padding. A gap in the destination would otherwise
  // be overwritten, and a gap in the source would be copied as pixels.
  if (r.src_pitch == r.row_bytes && r.dst_pitch == r.row_bytes) {
    raster::copy_forward(r.d, r.s, r.row_bytes * r.rows);
    return;
  }
  uint8_t* d = r.d;
  const uint8_t* s = r.s;
  for (uint32_t row = 0; row < r.rows; ++row, d += r.dst_pitch, s += r.src_pitch) {
    raster::copy_forward(d, s, r.row_bytes);
  }
}

void copy_rows_backward(const Rect& r) {
  if (r.src_pitch == r.row_bytes && r.dst_pitch == r.row_bytes) {
    size_t n = r.row_bytes * r.rows;
    // The backward copy is given the ends of both spans, one past their last bytes, where the
    // forward copy is given their starts.
    raster::copy_backward(r.d + n, r.s + n, n);
    return;
  }
  // Starts at the last row, so rows must not be zero. The rows then go upwards and each is copied
  // from its end, which keeps the whole rectangle in descending address order.
  uint8_t* d = r.d + uintptr_t{r.rows - 1} * r.dst_pitch;
  const uint8_t* s = r.s + uintptr_t{r.rows - 1} * r.src_pitch;
  for (uint32_t row = 0; row < r.rows; ++row, d -= r.dst_pitch, s -= r.src_pitch) {
    raster::copy_backward(d + r.row_bytes, s + r.row_bytes, r.row_bytes);
  }
}

// The plain copies' direction: backwards when the source's first pixel lies
// below the destination's.
template <class Pixel>
void plain_copy(Pixel* src, DWORD srcStride, DWORD srcx, Pixel* dst, DWORD dstStride, DWORD dstx,
                DWORD width, DWORD height) {
  Rect r = rect_of(src, srcStride, srcx, dst, dstStride, dstx, width, height);
  // Only the first addresses are compared, so a source lying lower runs backwards even if the two
  // rectangles do not overlap. Equal addresses run forward.
  if (r.s < r.d) {
    copy_rows_backward(r);
  } else {
    copy_rows_forward(r);
  }
}

// A pixel loop in the plain copies' direction; put(source pixel, destination
// address) writes (or keeps) each destination pixel.
template <class Pixel, class Put>
void pixel_loop(const Pixel* src, DWORD srcStride, DWORD srcx, Pixel* dst, DWORD dstStride,
                DWORD dstx, DWORD width, DWORD height, Put put) {
  Rect r = rect_of(src, srcStride, srcx, dst, dstStride, dstx, width, height);
  const size_t size = sizeof(Pixel);
  // Rows and pixels follow the same direction, as in plain_copy. Each source pixel is loaded
  // before put is called, so put may write over the place it came from.
  if (r.s < r.d) {
    for (uint32_t row = r.rows; row-- > 0;) {
      const uint8_t* s = r.s + uintptr_t{row} * r.src_pitch;
      uint8_t* d = r.d + uintptr_t{row} * r.dst_pitch;
      for (size_t i = width; i-- > 0;) put(raster::load<Pixel>(s + i * size), d + i * size);
    }
  } else {
    for (uint32_t row = 0; row < r.rows; ++row) {
      const uint8_t* s = r.s + uintptr_t{row} * r.src_pitch;
      uint8_t* d = r.d + uintptr_t{row} * r.dst_pitch;
      for (size_t i = 0; i < width; ++i) put(raster::load<Pixel>(s + i * size), d + i * size);
    }
  }
}

// Looks at the buffer address as passed in, without the x offset or the stride.
bool has_mdp_bit(const void* p) { return (address(p) & MDP_ALIGNMENT_BIT) != 0; }

}  // namespace

// Checks, then chooses a path by alignment and size, then falls back to software if the display
// processor does not take the work. The choice affects only who copies.
void RasterCopyC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride, DWORD dstx,
                   DWORD width, DWORD height) {
  log_printf(2, "RasterCopyC16:  src=%p dst=%p size=%dx%d", static_cast<void*>(src),
             static_cast<void*>(dst), width, height);
  if (!raster::copy_checks("RasterCopyC16", src, srcStride, srcx, dst, dstStride, dstx, width,
                           height)) {
    return;
  }
  bool src_bit = has_mdp_bit(src);
  bool dst_bit = has_mdp_bit(dst);
  // With the bit set in both addresses the copy goes to software whatever its size, and the
  // cutoffs are not consulted.
  bool software = src_bit && dst_bit;
  if (!software) {
    DWORD cutoff = src_bit != dst_bit ? rasterCopyC16_MDP_ASM_cutoff_odd_dest_or_dest
                                      : rasterCopyC16_MDP_ASM_cutoff;
    // The comparison is strict, so a rectangle of exactly the cutoff is offered to the display
    // processor.
    software = width * height < cutoff;
  }
  if (software) {
    log_printf(2, "RasterCopyC16: ASM should be faster than MDP, src: %x dest: %x, w: %d h: %d",
               static_cast<unsigned>(address(src)), static_cast<unsigned>(address(dst)), width,
               height);
  } else {
    log_print(2, "RasterCopyC16: Invoking MDP.");
    // Any result but 1 leads to the software copy below, which starts again from the first pixel.
    if (RasterCopyC16_mdp2(src, srcStride, srcx, dst, dstStride, dstx, width, height, IMG_NOROT) ==
        1) {
      return;
    }
    log_print(2, "RasterCopyC16: MDP failed. Invoking software copy.");
  }
  // Reached both by choice and after a refusal. The checks above have already ruled out null
  // buffers and a zero height, which this routine does not test for.
  RasterCopyC16_Asm(src, srcStride, srcx, dst, dstStride, dstx, width, height);
}

// Backward only when the destination's first pixel lies inside the source
// span, so that a rectangle moved within one buffer reads every source pixel
// before it is overwritten.
void RasterCopyC16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                       DWORD dstx, DWORD width, DWORD height) {
  Rect r = rect_of(src, srcStride, srcx, dst, dstStride, dstx, width, height);
  // Take 10 rows of 50 pixels in a buffer of stride 100. The source span is 1900 bytes, so moving
  // the rectangle down one row puts the destination at 200, inside it, and the copy runs
  // backwards. A destination at 1900 or beyond runs forward. Source_end needs a height of at least
  // 1, which callers must ensure.
  if (r.s < r.d && r.d < source_end(r)) {
    copy_rows_backward(r);
  } else {
    copy_rows_forward(r);
  }
}

// Software only: the display processor is not offered 32-bit copies here, so neither size nor
// alignment is looked at.
void RasterCopyC32(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst, DWORD dstStride,
                   DWORD dstx, DWORD width, DWORD height) {
  if (!raster::copy_checks("RasterCopyC32", src, srcStride, srcx, dst, dstStride, dstx, width,
                           height)) {
    return;
  }
  plain_copy(src, srcStride, srcx, dst, dstStride, dstx, width, height);
}

// Strides and offsets are bytes here, because a pixel is one byte.
void RasterCopyC8(BYTE* src, DWORD srcStride, DWORD srcx, BYTE* dst, DWORD dstStride, DWORD dstx,
                  DWORD width, DWORD height) {
  log_printf(2, "RasterCopyC8:  src=%p dst=%p size=%dx%d", static_cast<void*>(src),
             static_cast<void*>(dst), width, height);
  if (!raster::copy_checks("RasterCopyC8", src, srcStride, srcx, dst, dstStride, dstx, width,
                           height)) {
    return;
  }
  plain_copy(src, srcStride, srcx, dst, dstStride, dstx, width, height);
}

void RasterByteSwapCopyC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                           DWORD dstx, DWORD width, DWORD height) {
  if (!raster::copy_checks("RasterByteSwapCopyC16", src, srcStride, srcx, dst, dstStride, dstx,
                           width, height)) {
    return;
  }
  pixel_loop(src, srcStride, srcx, dst, dstStride, dstx, width, height, [](WORD p, uint8_t* d) {
    // Swaps the two bytes of each pixel, so 0x1234 is stored as 0x3412. Running the copy again on
    // the result restores the original.
    raster::store<WORD>(d, __builtin_bswap16(p));
  });
}

void RasterByteSwapCopyC32(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst, DWORD dstStride,
                           DWORD dstx, DWORD width, DWORD height) {
  if (!raster::copy_checks("RasterByteSwapCopyC32", src, srcStride, srcx, dst, dstStride, dstx,
                           width, height)) {
    return;
  }
  pixel_loop(src, srcStride, srcx, dst, dstStride, dstx, width, height, [](DWORD p, uint8_t* d) {
    // Reverses all four bytes: 0x11223344 is stored as 0x44332211.
    raster::store<DWORD>(d, __builtin_bswap32(p));
  });
}

void RasterTransparentCopyC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                              DWORD dstx, DWORD width, DWORD height, WORD transCol) {
  // No checks, but never a null buffer.
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return;
  // Goes through pixel_loop and not the row copies, because each pixel needs its own decision.
  pixel_loop(src, srcStride, srcx, dst, dstStride, dstx, width, height,
             [transCol](WORD p, uint8_t* d) {
               // A pixel equal to transCol is skipped, so the destination keeps what it had there.
               // All 16 bits must match.
               if (p != transCol) raster::store<WORD>(d, p);
             });
}

}  // namespace ndk
