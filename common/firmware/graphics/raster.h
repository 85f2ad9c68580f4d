// The raster operations on caller-supplied pixel buffers. A buffer is passed
// as (pointer to its first row, stride, x): row r starts r x stride pixels
// after the pointer and the rectangle's left column is x, all counted in that
// buffer's pixels (WORD for C16, DWORD for C32, BYTE for C8). There is no y.
// The operations return nothing; failures are only logged.
#pragma once

#include <cstdint>

#include "common/inc_pub/basetype.h"
#include "common/nativedk/include/semaphore.h"

namespace ndk {

// Pixel counts from which RasterCopyC16 hands a copy to the display
// processor: the second when exactly one of the two pointers has bit 4 set.
extern DWORD rasterCopyC16_MDP_ASM_cutoff;
extern DWORD rasterCopyC16_MDP_ASM_cutoff_odd_dest_or_dest;

// Copies. RasterCopyC16 gives large rectangles to the display processor and
// copies the rest (and what it refuses) with RasterCopyC16_Asm; a rectangle
// moved within one buffer comes out as if copied through a temporary buffer.
void RasterCopyC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride, DWORD dstx,
                   DWORD width, DWORD height);
void RasterCopyC16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                       DWORD dstx, DWORD width, DWORD height);
void RasterCopyC32(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst, DWORD dstStride,
                   DWORD dstx, DWORD width, DWORD height);
void RasterCopyC8(BYTE* src, DWORD srcStride, DWORD srcx, BYTE* dst, DWORD dstStride, DWORD dstx,
                  DWORD width, DWORD height);
void RasterByteSwapCopyC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                           DWORD dstx, DWORD width, DWORD height);
void RasterByteSwapCopyC32(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst, DWORD dstStride,
                           DWORD dstx, DWORD width, DWORD height);
// Copies the source pixels that differ from transCol; makes no checks.
void RasterTransparentCopyC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                              DWORD dstx, DWORD width, DWORD height, WORD transCol);

// Fills.
void RasterFillC16(WORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height, WORD colour);
void RasterFillC32(DWORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                   DWORD colour);
void RasterFillC32_Asm(DWORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                       DWORD colour);
// Stores colour into count consecutive DWORDs from dst, at any alignment.
void RasterMemsetC32(DWORD* dst, DWORD colour, DWORD count);
void RasterMemsetC32_Asm(DWORD* dst, DWORD count, DWORD value);

// Inverts: the 16-bit one complements every bit; the 32-bit one keeps the
// alpha byte (the top one when alphaInMsb is non-zero, else the low one).
void RasterInvertC16(WORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height);
void RasterInvertC32(DWORD* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                     BOOL alphaInMsb);

// Conversions. RasterARGB8888ToRGB565Copy offers every conversion to the
// display processor first. Narrowing truncates each channel to its top bits;
// the conversions with checks run backwards when the source's first pixel
// lies below the destination's.
void RasterARGB8888ToRGB565Copy(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                DWORD dstStride, DWORD dstx, DWORD width, DWORD height);
void RasterRGBA8888ToRGB565Copy(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                DWORD dstStride, DWORD dstx, DWORD width, DWORD height);
// Also stores each source alpha in the plane (stride and x in bytes).
void RasterARGB8888ToRGB565A8Copy(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                  DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                  DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                  DWORD height);
// Each channel's bits at the top of its byte, without replication, and
// AlphaChannel as every pixel's alpha.
void Raster565To888Copy(WORD* src, DWORD srcStride, DWORD srcx, DWORD* dst, DWORD dstStride,
                        DWORD dstx, DWORD width, DWORD height, BYTE AlphaChannel);
// RGB565 with an 8-bit alpha plane (null: opaque) to 32-bit pixels, widened
// by replication; the first two divide premultiplied colour by alpha, the
// Pre forms keep it. No x, no checks, always forwards.
void RasterRGB565A8PreToARGB8888Copy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                     DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                     DWORD width, DWORD height);
void RasterRGB565A8PreToRGBA8888Copy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                     DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                     DWORD width, DWORD height);
void RasterRGB565A8PreToARGB8888PreCopy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                        DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                        DWORD width, DWORD height);
void RasterRGB565A8PreToRGBA8888PreCopy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                        DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                        DWORD width, DWORD height);

// Monochrome bitmaps: one bit a pixel, least significant bit first, strides
// in bytes and the source's x in bits. type 0 expands row by row, type 1
// turns each source row into a destination column; any other type writes
// nothing.
void RasterConvertMonochromeToColour(BYTE* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                     DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                     WORD foreground, WORD background, WORD type);
void RasterConvertMonochromeToColourC32(BYTE* src, DWORD srcStride, DWORD srcx, DWORD* dst,
                                        DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                        DWORD foreground, DWORD background, WORD type);
// Destination row r, bit c = source row c, bit r: width source rows become
// height destination rows; dstStride x height bytes are cleared first.
void RasterMonochromeTranspose(BYTE* src, DWORD srcStride, BYTE* dst, DWORD dstStride, DWORD width,
                               DWORD height);

// Scales a rectangle into one of another size: through the display
// processor for factors from 1/4 to 4, else (or when it refuses) bilinearly.
void RasterStretchBltC16(WORD* src, DWORD srcStride, DWORD srcx, DWORD srcWidth, DWORD srcHeight,
                         WORD* dst, DWORD dstStride, DWORD dstx, DWORD dstWidth, DWORD dstHeight);

// Blends into RGB565. The 4-bit plane (8 pixels a DWORD), the component
// weights (a halfword a pixel: blue bits 0-3, green 4-7, red 8-11) and the
// 1-bit mask (32 pixels a DWORD) count their strides in DWORDs and their
// first column in pixels; invert is XORed into every plane DWORD. These five
// check nothing.
void RasterImageTransparentC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                               DWORD dstx, DWORD* alpha, DWORD alphaStride, DWORD alphax,
                               DWORD width, DWORD height, DWORD invert);
void RasterGlobalAlphaBlendC16(WORD* dst, DWORD dstStride, DWORD dstx, BYTE alpha, DWORD width,
                               DWORD height, WORD foreground);
void RasterAlphaBlendC16(WORD* dst, DWORD dstStride, DWORD dstx, DWORD* alpha, DWORD alphaStride,
                         DWORD alphax, DWORD width, DWORD height, WORD foreground, DWORD invert);
void RasterImageAlphaBlendC16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                              DWORD dstx, DWORD* alpha, DWORD alphaStride, DWORD alphax,
                              DWORD width, DWORD height, DWORD invert);
void RasterComponentAlphaBlend(WORD* dst, DWORD dstStride, DWORD dstx, DWORD* alpha,
                               DWORD alphaStride, DWORD alphax, DWORD width, DWORD height,
                               WORD foreground, DWORD invert);
// Premultiplied 32-bit sources over RGB565 with an optional 8-bit alpha plane
// (stride in bytes); srcFlip reads the source rows bottom up.
void RasterAlphaBlendARGB8888toRGB565A8Pre(DWORD* src, DWORD srcStride, BOOL srcFlip, WORD* dst,
                                           DWORD dstStride, BYTE* dstAlpha, DWORD dstAlphaStride,
                                           DWORD width, DWORD height);
void RasterAlphaBlendRGBA8888toRGB565A8Pre(DWORD* src, DWORD srcStride, BOOL srcFlip, WORD* dst,
                                           DWORD dstStride, BYTE* dstAlpha, DWORD dstAlphaStride,
                                           DWORD width, DWORD height);

// The general blend: an image through an optional 8- or 4-bit source alpha
// plane (srcAlphaBitDepth; planes count stride and x in pixels), an optional
// 8-bit destination alpha plane that it updates, and a global alpha of 0 to
// 255; the transparent form skips source pixels of transCol.
void RasterVersatileAlphaBlendC16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                  DWORD srcAlphaStride, DWORD srcAlphax, DWORD srcAlphaBitDepth,
                                  WORD* dst, DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                  DWORD dstAlphaStride, DWORD dstAlphax, DWORD globalAlpha,
                                  DWORD width, DWORD height);
void RasterTransparentVersatileAlphaBlendC16(WORD* src, DWORD srcStride, DWORD srcx,
                                             BYTE* srcAlpha, DWORD srcAlphaStride,
                                             DWORD srcAlphax, DWORD srcAlphaBitDepth, WORD* dst,
                                             DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                             DWORD dstAlphaStride, DWORD dstAlphax,
                                             DWORD globalAlpha, BOOL useTransCol, WORD transCol,
                                             DWORD width, DWORD height);

// The application's queued display-processor requests: they check, queue and
// return the device's outcome word, or 34 for a refused argument or a failed
// call, or 50 without a device; there is no software fallback.
int RasterCopyC16_async(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                        DWORD dstx, DWORD width, DWORD height, sem_t* pSem);
int RasterStretchBltC16_async(WORD* src, DWORD srcStride, DWORD src_x, DWORD src_dx, DWORD src_dy,
                              WORD* dst, DWORD dstStride, DWORD dst_x, DWORD dst_dx, DWORD dst_dy,
                              sem_t* pSem);
int RasterCopyARGB8888ToRGB565_async(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                     DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                     sem_t* pSem);
// Waits until the queued requests are done.
void RasterFinish();

}  // namespace ndk
