// Private to the vector graphics engine.
// Paint objects (OpenVG 1.1, chapter 9).
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"

namespace ndk {
struct VGEImage;
}

namespace vge {

struct Paint {
  uint32_t refs;  // its handle's, and one for each paint mode it is set for
  VGPaintType type;
  float color[4];  // non-premultiplied sRGBA as set
  VGColorRampSpreadMode spread_mode;
  bool ramp_premultiplied;
  float* ramp_stops;  // 5 values a stop, as set (kdMalloc)
  int32_t ramp_values;
  float linear_gradient[4];  // x0 y0 x1 y1
  float radial_gradient[5];  // cx cy fx fy r
  VGTilingMode tiling_mode;
  VGEImage* pattern;  // holds a reference, or null
};

// Drops one reference; the last frees the paint (null is ignored).
void paint_unref(VGEContext* ctx, Paint* paint);

}  // namespace vge
