// Private to the vector graphics engine.
// The three projective warps of VGU 1.1 (OpenVG 1.1, section 17.2), which
// need no context.
#pragma once

#include "common/inc_pub/vgu.h"

namespace ndk {

VGUErrorCode vguComputeWarpQuadToSquare(VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1, VGfloat sx2,
                                        VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix);
VGUErrorCode vguComputeWarpSquareToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2,
                                        VGfloat dy2, VGfloat dx3, VGfloat dy3, VGfloat* matrix);
VGUErrorCode vguComputeWarpQuadToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2, VGfloat dy2,
                                      VGfloat dx3, VGfloat dy3, VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1,
                                      VGfloat sx2, VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix);

}  // namespace ndk
