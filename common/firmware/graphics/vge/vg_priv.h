// The vector graphics binding: the glue between EGL's OpenVG back end and the
// engine. It keeps each thread's current engine context and drawing surface in
// OpenKODE thread storage, creates and destroys engine contexts and drawing
// surfaces for EGL, and copies an image used as a pbuffer's client buffer into
// the pbuffer's surface and back. No lock, no thread of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/inc_pub/basetype.h"
#include "common/inc_pub/egl.h"
#include "common/inc_pub/openvg.h"

namespace ndk {

struct VGEContext;
struct VGEDrawingSurface;

// Opaque to the back end.
using VGContext = VGEContext*;
using VGSurface = VGEDrawingSurface*;

// The value of curvesQuality handed to every new engine context.
constexpr float VGE_CURVES_QUALITY = 0.0249f;

// The thread-storage keys of the current pair; 0 until vgInitOvg. An
// eglTerminate maps new ones while other threads read them, so they are
// atomic words: a key is stored (release) after it is mapped.
extern std::atomic<uint32_t> currentContextKey;
extern std::atomic<uint32_t> currentSurfaceKey;

// Maps two fresh keys: afterwards no thread has a current pair.
void vgInitOvg();

VGContext vgeCtxCurrentGet();
VGContext vgeCtxCurrentSet(VGContext context);
VGSurface vgeSrfCurrentGet();
VGSurface vgeSrfCurrentSet(VGSurface surface);
// Both, or null in both when either is missing.
void vgeCtxSrfCurrentGet(VGContext* context, VGSurface* surface);
void vgeCtxSrfCurrentSet(VGContext context, VGSurface surface);

VGContext vgCreateContext();
EGLBoolean vgDestroyContext(VGContext context);

// Width and height are clamped to 1..2048; colourSpace EGL_VG_COLORSPACE_LINEAR
// gives a linear surface, anything else sRGB; alphaMask 1 (only) adds a mask.
VGSurface vgCreateSurface(int32_t width, int32_t height, int32_t colourSpace, VGboolean alphaMask);
// The image is not read: its pixels reach the surface through vgPrivImageLock.
VGSurface vgCreateSurfaceFromClient(VGImage clientBuffer, int32_t width, int32_t height,
                                    int32_t colourSpace, VGboolean alphaMask);
// The surface draws into the application's pixmap buffer and never frees it.
VGSurface vgCreatePixmapSurface(void* pixmap, int32_t width, int32_t height, int32_t colourSpace,
                                VGboolean alphaMask);
EGLBoolean vgDestroySurface(VGSurface surface);

uint32_t vgeSrfInit(VGEDrawingSurface* surface, int32_t width, int32_t height,
                    uint32_t linearColorSpace, uint32_t alphaMask);
void vgeSrfDestroy(VGEDrawingSurface* surface);
// Clears the surface's pixels when the rectangle covers it whole.
void vgeInternalDrawingSurfaceClear(VGEDrawingSurface* surface, int32_t x, int32_t y, int32_t width,
                                    int32_t height);
void vgeSwInternalDrawingSurfaceClear(VGEDrawingSurface* surface, int32_t x, int32_t y, int32_t width,
                                      int32_t height);

EGLBoolean vgMakeCurrent(VGContext context, VGSurface surface);
// The first pixel, and the surface's format when format is not null.
VGubyte* vgGetSurface(VGSurface surface, VGImageFormat* format);

void vgPrivImageInfoGet(VGContext* context, VGImage image, BOOL* isOpenVGImage, BOOL* isInUse,
                        int* width, int* height, BOOL* colorSpaceLinear, BOOL* alphaFormatPre,
                        int* redSize, int* greenSize, int* blueSize, int* alphaSize,
                        int* luminanceSize);
BOOL vgPrivImageInUseByOpenVG(VGContext context, VGImage image);
void vgPrivImageLock(VGContext context, VGImage image, VGSurface surface);
void vgPrivImageUnlock(VGContext context, VGImage image, VGSurface surface);

}  // namespace ndk
