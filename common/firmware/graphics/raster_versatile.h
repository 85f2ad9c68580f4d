// The versatile blend's inner routines and their thin entry points, which no
// table slot reaches. Each blends an RGB565 image into an RGB565 destination
// with the pixel alpha its name gives: the global alpha (GlblA8), an 8- or
// 4-bit source plane (SrcA8, SrcA4) or their product, and with DstA8 an 8-bit
// destination plane that it also updates. The routines check nothing; width
// and height are at least 1. The entry points take the source plane right
// after srcx.
#pragma once

#include "common/inc_pub/basetype.h"

namespace ndk {

// Declares RGB565 blends in two layers: the inner routines, whose names end in _Asm, and entry
// points with the same names without that ending. Wherever a source alpha plane is taken the two
// layers order their arguments differently: the inner routine wants dst before srcAlpha, the entry
// point srcAlpha before dst. Each plane travels as a base pointer, a stride and a starting x. No
// starting y is passed, so the caller moves the pointers to the first row itself. Clipping and the
// rejection of empty rectangles also have to happen before the call.
void RasterVersatileAlphaBlendGlblA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                            DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                            DWORD globalAlpha);
// Source pixels equal to transCol are not drawn.
void RasterVersatileAlphaBlendGlblA8TransColC16_Asm(WORD* src, DWORD srcStride, DWORD srcx,
                                                    WORD* dst, DWORD dstStride, DWORD dstx,
                                                    DWORD width, DWORD height, DWORD globalAlpha,
                                                    WORD transCol);
// The alpha plane has its own stride and start, so it need not line up with the image: srcx 4 may
// go with srcAlphax 0.
void RasterVersatileAlphaBlendSrcA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                           DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                           DWORD srcAlphaStride, DWORD srcAlphax, DWORD width,
                                           DWORD height);
// The two alphas multiply, so a sample of 128 under a globalAlpha of 128 weighs about a quarter
// (128/255 * 128/255 = 0.25).
void RasterVersatileAlphaBlendGlblA8SrcA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                 DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                 DWORD srcAlphaStride, DWORD srcAlphax,
                                                 DWORD width, DWORD height, DWORD globalAlpha);
// The parameter list equals that of the SrcA8 routine, so the compiler cannot tell when a plane of
// the wrong depth is passed. Ten samples fill 5 bytes here and 10 bytes there.
void RasterVersatileAlphaBlendSrcA4C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                           DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                           DWORD srcAlphaStride, DWORD srcAlphax, DWORD width,
                                           DWORD height);
// A sample is half a byte, so a row that starts on an odd sample shares its first byte with the
// pixel before it: five samples from sample 1 touch three bytes.
void RasterVersatileAlphaBlendGlblA8SrcA4C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                 DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                 DWORD srcAlphaStride, DWORD srcAlphax,
                                                 DWORD width, DWORD height, DWORD globalAlpha);
// dstAlpha is both input and output, so it must be writable over the whole rectangle, just like
// dst.
void RasterVersatileAlphaBlendGlblA8DstA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                 DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                                 DWORD dstAlphaStride, DWORD dstAlphax,
                                                 DWORD width, DWORD height, DWORD globalAlpha);
// Both alpha planes are BYTE pointers followed by two DWORDs. Swapping them still compiles, and
// the source plane would then be the one overwritten.
void RasterVersatileAlphaBlendSrcA8DstA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                DWORD srcAlphaStride, DWORD srcAlphax,
                                                BYTE* dstAlpha, DWORD dstAlphaStride,
                                                DWORD dstAlphax, DWORD width, DWORD height);
// globalAlpha scales the source plane only. The product is the pixel alpha that then meets the
// destination plane.
void RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16_Asm(
    WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
    DWORD srcAlphaStride, DWORD srcAlphax, BYTE* dstAlpha, DWORD dstAlphaStride, DWORD dstAlphax,
    DWORD width, DWORD height, DWORD globalAlpha);
// The planes differ in depth, so their sizes must be worked out separately: a row of ten pixels
// takes 5 bytes of source alpha but 10 of destination alpha.
void RasterVersatileAlphaBlendSrcA4DstA8C16_Asm(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                                DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
                                                DWORD srcAlphaStride, DWORD srcAlphax,
                                                BYTE* dstAlpha, DWORD dstAlphaStride,
                                                DWORD dstAlphax, DWORD width, DWORD height);
// Eleven of the fifteen arguments are DWORD, so two numbers passed in the wrong order give no
// compile error.
void RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16_Asm(
    WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride, DWORD dstx, BYTE* srcAlpha,
    DWORD srcAlphaStride, DWORD srcAlphax, BYTE* dstAlpha, DWORD dstAlphaStride, DWORD dstAlphax,
    DWORD width, DWORD height, DWORD globalAlpha);

// With useTransCol, the transparent-colour routine.
void RasterVersatileAlphaBlendGlblA8C16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                        DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                        DWORD globalAlpha, BOOL useTransCol, WORD transCol);
// With no source plane to move forward, the argument order is the same as in the inner routine.
// Unlike the entry point without DstA8, this one offers no transparent colour.
void RasterVersatileAlphaBlendGlblA8DstA8C16(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                             DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                             DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                             DWORD height, DWORD globalAlpha);
// srcAlpha is a BYTE pointer and dst a WORD pointer, so a call that keeps the inner routine's
// order fails to compile.
void RasterVersatileAlphaBlendGlblA8SrcA4C16(WORD* src, DWORD srcStride, DWORD srcx,
                                             BYTE* srcAlpha, DWORD srcAlphaStride,
                                             DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                             DWORD dstx, DWORD width, DWORD height,
                                             DWORD globalAlpha);
// The dst group stands between the two alpha groups here, but both planes are still BYTE pointers,
// so exchanging them goes unnoticed by the compiler.
void RasterVersatileAlphaBlendGlblA8SrcA4DstA8C16(WORD* src, DWORD srcStride, DWORD srcx,
                                                  BYTE* srcAlpha, DWORD srcAlphaStride,
                                                  DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                                  DWORD dstx, BYTE* dstAlpha, DWORD dstAlphaStride,
                                                  DWORD dstAlphax, DWORD width, DWORD height,
                                                  DWORD globalAlpha);
// Nothing in the arguments states the depth of the plane. The caller picks between this and the
// SrcA4 twin by what it knows of the plane.
void RasterVersatileAlphaBlendGlblA8SrcA8C16(WORD* src, DWORD srcStride, DWORD srcx,
                                             BYTE* srcAlpha, DWORD srcAlphaStride,
                                             DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                             DWORD dstx, DWORD width, DWORD height,
                                             DWORD globalAlpha);
// Running the same blend twice is not the same as running it once, because the first pass has
// already changed both dst and dstAlpha.
void RasterVersatileAlphaBlendGlblA8SrcA8DstA8C16(WORD* src, DWORD srcStride, DWORD srcx,
                                                  BYTE* srcAlpha, DWORD srcAlphaStride,
                                                  DWORD srcAlphax, WORD* dst, DWORD dstStride,
                                                  DWORD dstx, BYTE* dstAlpha, DWORD dstAlphaStride,
                                                  DWORD dstAlphax, DWORD width, DWORD height,
                                                  DWORD globalAlpha);
// Enough when the global alpha is at full strength, since the product is then the plane itself:
// 200 * 255 / 255 = 200.
void RasterVersatileAlphaBlendSrcA4C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                       DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                       DWORD dstStride, DWORD dstx, DWORD width, DWORD height);
// A 4-bit sample reaches 15 and an 8-bit one 255, and both mean full alpha, so the two planes' raw
// values cannot be compared directly.
void RasterVersatileAlphaBlendSrcA4DstA8C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                            DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                            DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                            DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                            DWORD height);
// The alpha needs a plane of its own because RGB565 spends all 16 bits on colour (5 + 6 + 5).
void RasterVersatileAlphaBlendSrcA8C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                       DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                       DWORD dstStride, DWORD dstx, DWORD width, DWORD height);
// Clipping has to move all four planes together: cutting 3 columns on the left adds 3 to srcx,
// srcAlphax, dstx and dstAlphax and takes 3 from width.
void RasterVersatileAlphaBlendSrcA8DstA8C16(WORD* src, DWORD srcStride, DWORD srcx, BYTE* srcAlpha,
                                            DWORD srcAlphaStride, DWORD srcAlphax, WORD* dst,
                                            DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                            DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                            DWORD height);

}  // namespace ndk
