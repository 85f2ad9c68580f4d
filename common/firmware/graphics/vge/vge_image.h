// Private to the vector graphics engine.
// Image objects (OpenVG 1.1, chapter 10). An image keeps its pixels in its own
// format, row 0 (the bottom row) first, so that pixels are read and written
// losslessly; a child image shares its parent's storage.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_matrix.h"

namespace ndk {

struct VGEImage {
  uint32_t referenceCounter;  // its handle's, each child's, each paint's and glyph's
  VGImageFormat format;
  int32_t width;
  int32_t height;
  uint8_t* pixels;     // the byte of pixel (0, 0); row j is j x dataStride further
  int32_t dataStride;  // bytes per row
  VGImage parent;      // the parent's handle, 0 for an image made by vgCreateImage
  uint32_t inUseByEgl;  // the image backs an EGL surface: image operations refuse it
  // The engine's own.
  uint32_t pixelOffset;  // for formats of 1 and 4 bits: pixel (0, 0) is pixel number
                         // pixelOffset of the row that starts at `pixels`
  VGbitfield allowedQuality;
  VGImage handle;          // its own handle (no longer valid once destroyed)
  VGEImage* parentImage;   // holds a reference on it, or null
  uint8_t* storage;        // the pixel block an image made by vgCreateImage owns
};

}  // namespace ndk

namespace vge {

void image_ref(VGEImage* image);
// Drops one reference; the last frees the image (null is ignored).
void image_unref(VGEContext* ctx, VGEImage* image);

// The image of a handle for an image operation: null, with
// VG_BAD_HANDLE_ERROR recorded when the handle is not a live image, or with
// VG_IMAGE_IN_USE_ERROR when EGL has the image in use.
VGEImage* image_for_use(VGEContext* ctx, VGImage handle);

// Draws the image through the image_to_surface matrix (OpenVG surface
// coordinates, y up) with the current image mode: vgDrawImage and image glyphs.
void draw_image(const Current& cur, VGEImage* image, const Matrix& image_to_surface, const char* call);

// Two images share storage (one is an ancestor of the other, or they have one).
bool images_related(const VGEImage* a, const VGEImage* b);

// The data pointer of vgImageSubData and the like is aligned for the format:
// 4 bytes for 32-bit pixels, 2 for 16-bit ones, else 1.
bool data_aligned(const void* data, VGImageFormat format);

// The checks of a call that reads or writes pixels in application memory
// (vgImageSubData, vgGetImageSubData, vgWritePixels, vgReadPixels), in the
// standard's order: VG_UNSUPPORTED_IMAGE_FORMAT_ERROR for the format, then
// VG_ILLEGAL_ARGUMENT_ERROR for the size, a null or a misaligned pointer.
// False with the error recorded.
bool data_arguments_ok(VGEContext* ctx, const void* data, VGImageFormat format, int32_t width, int32_t height);

}  // namespace vge
