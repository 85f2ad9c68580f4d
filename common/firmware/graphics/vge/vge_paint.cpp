// Paint objects (OpenVG 1.1, chapter 9).
#include "common/firmware/graphics/vge/vge_paint.h"

#include "common/firmware/graphics/vge/vge_image.h"

namespace vge {

void paint_unref(VGEContext* ctx, Paint* paint) {
  if (paint == nullptr || --paint->refs != 0) return;
  image_unref(ctx, paint->pattern);
  free_block(paint->ramp_stops);
  free_block(paint);
}

}  // namespace vge
