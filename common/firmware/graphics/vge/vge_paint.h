// Private to the vector graphics engine.
// Paint objects (OpenVG 1.1, chapter 9).
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_color.h"
#include "common/firmware/graphics/vge/vge_context.h"

namespace ndk {
struct VGEImage;
}

namespace vge {

struct Paint {
  uint32_t refs;  // its handle's, and one for each paint mode it is set for
  VGPaint handle;  // no longer valid once destroyed
  VGPaintType type;
  float color[4];  // non-premultiplied sRGBA as set
  VGColorRampSpreadMode spread_mode;
  bool ramp_premultiplied;
  float* ramp_stops;  // 5 values a stop, as set (kdMalloc)
  int32_t ramp_values;
  uint32_t version;  // changes with the stops, for caches of the ramp
  float linear_gradient[4];  // x0 y0 x1 y1
  float radial_gradient[5];  // cx cy fx fy r
  VGTilingMode tiling_mode;
  VGEImage* pattern;  // holds a reference, or null
  // The colour ramp as the surface's words (vge_paint_source.cpp), made for
  // the inputs in ramp_key.
  uint32_t* ramp_words;
  struct RampKey {
    uint32_t version;
    bool premultiplied;
    bool linear_surface;
    ColorTransform transform;
  } ramp_key;
};

// The values of section 9.1.3's table 10.
void set_paint_defaults(Paint* p);
// What draws when no paint is set.
const Paint& default_paint();
// The paint object of mode (VG_FILL_PATH or VG_STROKE_PATH), or null for the
// default.
Paint* current_paint(const State& s, VGPaintMode mode);

// Drops one reference; the last frees the paint (null is ignored).
void paint_unref(VGEContext* ctx, Paint* paint);

}  // namespace vge
