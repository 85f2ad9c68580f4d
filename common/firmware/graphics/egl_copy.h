// The raster copies that move a surface's pixels into an application bitmap,
// for the front layer's copy and the OpenVG back end's alike.
#pragma once

#include "common/inc_pub/basetype.h"

namespace ndk {

enum class PixelCopy {
  Argb8888ToRgb565,  // RasterARGB8888ToRGB565Copy
  Copy32,            // RasterCopyC32, pixels unchanged
  Copy16,            // RasterCopyC16
  Rgb565ToArgb8888,  // RasterRGB565A8PreToARGB8888Copy without an alpha plane: opaque
  Rgb565ToRgba8888,  // RasterRGB565A8PreToRGBA8888Copy without an alpha plane
};

// The bytes of one source and one target pixel of the copy.
DWORD source_pixel_bytes(PixelCopy copy);
DWORD target_pixel_bytes(PixelCopy copy);

// Copies width x height pixels from the top-left of the source to the
// top-left of the target, each read or written at its own stride in bytes. A
// stride that is not a whole number of pixels is kept exactly: such a copy
// goes one row at a time. An empty rectangle copies nothing.
void copy_pixels(PixelCopy copy, const BYTE* source, DWORD source_stride, BYTE* target, DWORD target_stride,
                 DWORD width, DWORD height);

}  // namespace ndk
