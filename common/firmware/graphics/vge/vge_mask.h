// Private to the vector graphics engine.
// The drawing surface mask and mask layers (OpenVG 1.1, section 7.2). Mask
// values are 8-bit coverage (255 is 1); the surface's mask has the surface's
// layout (top row first), a layer keeps row 0 at the bottom as images do.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_pixel_ops.h"

namespace vge {

struct MaskLayer {
  int32_t width;
  int32_t height;
  uint8_t* values;  // width x height, row 0 first
};

// Table 5 on one value: the previous mask value p and the new one m.
//   clear: 0   fill: 1   set: m   union: 1 - (1 - m)(1 - p)   intersect: m p
//   subtract: p (1 - m)
inline uint32_t mask_value(VGMaskOperation op, uint32_t p, uint32_t m) {
  switch (op) {
    case VG_CLEAR_MASK: return 0;
    case VG_FILL_MASK: return 255;
    case VG_SET_MASK: return m;
    case VG_UNION_MASK: return p + div255(m * (255 - p));
    case VG_INTERSECT_MASK: return div255(m * p);
    default: return div255(p * (255 - m));  // VG_SUBTRACT_MASK
  }
}

// The operation on n mask values with n new values.
void mask_apply(VGMaskOperation op, uint8_t* mask, const uint8_t* values, int32_t n);

}  // namespace vge
