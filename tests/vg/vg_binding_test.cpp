// The vector graphics binding: surfaces and contexts for EGL, the current
// pair, and images lent to EGL as client buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_binding;
using test::with_engine;

namespace {

// Each field starts with a value the tests never expect, so an output the call leaves unwritten
// cannot pass for a reported zero or a null context.
struct Info {
  VGContext ctx = reinterpret_cast<VGContext>(1);
  BOOL is_image = -1, in_use = -1, linear = -1, pre = -1;
  int width = -1, height = -1, r = -1, g = -1, b = -1, a = -1, l = -1;
};

Info info_of(VGImage image) {
  Info i;
  vgPrivImageInfoGet(&i.ctx, image, &i.is_image, &i.in_use, &i.width, &i.height, &i.linear, &i.pre, &i.r, &i.g,
                     &i.b, &i.a, &i.l);
  return i;
}

}  // namespace

// Feeds each size in as a width, as a height and as both, so that the two dimensions are seen to
// be clamped separately.
TEST(VgBinding, SurfaceSizesAreClampedToOneTo2048) {
  with_binding([] {
    const int sizes[][2] = {{0, 1}, {-5, 1}, {1, 1}, {2048, 2048}, {2049, 2048}, {4096, 2048}};
    // Large enough for the biggest clamped pixmap, since that surface is made on the test's own
    // memory.
    std::vector<uint32_t> pixmap(2048 * 2048);
    for (auto [in, want] : sizes) {
      VGSurface made[3] = {vgCreateSurface(in, 3, EGL_VG_COLORSPACE_sRGB, VG_FALSE),
                           vgCreateSurfaceFromClient(5, 3, in, EGL_VG_COLORSPACE_sRGB, VG_FALSE),
                           vgCreatePixmapSurface(pixmap.data(), in, in, EGL_VG_COLORSPACE_sRGB, VG_FALSE)};
      EXPECT_EQ(made[0]->width, want) << in;
      EXPECT_EQ(made[0]->height, 3);
      // Four bytes per pixel of the clamped width: a request for 0 gives width 1 and stride 4.
      EXPECT_EQ(made[0]->dataStride, want * 4);
      EXPECT_EQ(made[1]->height, want) << in;
      EXPECT_EQ(made[2]->width, want) << in;
      EXPECT_EQ(made[2]->height, want) << in;
      for (VGSurface s : made) EXPECT_EQ(vgDestroySurface(s), EGL_TRUE);
    }
    EXPECT_EQ(vgDestroySurface(nullptr), EGL_TRUE);
    // No engine allocation may outlive its surface. The count has to be read after the last
    // destroy.
    EXPECT_EQ(test::engine_heap.live.load(), 0);
  });
}

TEST(VgBinding, ColourSpaceAndMaskFollowTheirArguments) {
  with_binding([] {
    struct Case {
      int32_t space;
      VGboolean mask;
      uint32_t format;
      bool has_mask;
    };
    // The last case shows the fallbacks: an unknown colour space counts as sRGB, and a mask
    // argument of 2 is not VG_TRUE, so no mask is made.
    const Case cases[] = {{EGL_VG_COLORSPACE_sRGB, VG_TRUE, VG_sARGB_8888_PRE, true},
                          {EGL_VG_COLORSPACE_LINEAR, VG_FALSE, VG_lARGB_8888_PRE, false},
                          {0x1234, static_cast<VGboolean>(2), VG_sARGB_8888_PRE, false}};
    for (const Case& c : cases) {
      VGSurface s = vgCreateSurface(2, 2, c.space, c.mask);
      EXPECT_EQ(s->realFormat, c.format);
      EXPECT_EQ(s->alphaMaskPixels != nullptr, c.has_mask);
      EXPECT_EQ(s->initialized, 1u);
      EXPECT_EQ(s->initializedByAddr, 0u);
      // Preset to a format no case expects, so the next check fails if vgGetSurface does not write
      // it.
      VGImageFormat f = VG_A_1;
      EXPECT_EQ(vgGetSurface(s, &f), reinterpret_cast<VGubyte*>(s->pixels));
      EXPECT_EQ(static_cast<uint32_t>(f), c.format);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(s->pixels[i], 0u);  // cleared
      vgDestroySurface(s);
    }
    EXPECT_EQ(vgGetSurface(nullptr, nullptr), nullptr);
  });
}

// Walks one thread through the states in order, each check relying on the pair left by the calls
// before it: nothing current, refused half pairs, a full pair, a destroyed context, and a new
// start.
TEST(VgBinding, MakeCurrentNeedsBothOrNeither) {
  with_binding([] {
    VGContext ctx = vgCreateContext();
    VGSurface srf = vgCreateSurface(2, 2, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    VGContext c;
    VGSurface s;
    EXPECT_EQ(vgMakeCurrent(nullptr, nullptr), EGL_TRUE);  // nothing was current
    EXPECT_EQ(vgMakeCurrent(ctx, nullptr), EGL_FALSE);
    EXPECT_EQ(vgMakeCurrent(nullptr, srf), EGL_FALSE);
    vgeCtxSrfCurrentGet(&c, &s);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(vgMakeCurrent(ctx, srf), EGL_TRUE);
    vgeCtxSrfCurrentGet(&c, &s);
    EXPECT_EQ(c, ctx);
    EXPECT_EQ(s, srf);
    // A refused call must leave the earlier pair in place, which the next lookup confirms.
    EXPECT_EQ(vgMakeCurrent(ctx, nullptr), EGL_FALSE);
    vgeCtxSrfCurrentGet(&c, &s);
    EXPECT_EQ(c, ctx);
    // Destroying the current context leaves the thread without a pair.
    EXPECT_EQ(vgDestroyContext(ctx), EGL_TRUE);
    vgeCtxSrfCurrentGet(&c, &s);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(s, nullptr);
    // The surface is still held on its own; it is the pair lookup that reports nothing once the
    // context is gone.
    EXPECT_EQ(vgeSrfCurrentGet(), srf);
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    EXPECT_EQ(vgDestroyContext(nullptr), EGL_TRUE);
    // A fresh start forgets every thread's pair.
    VGContext again = vgCreateContext();
    vgMakeCurrent(again, srf);
    vgInitOvg();
    vgeCtxSrfCurrentGet(&c, &s);
    EXPECT_EQ(c, nullptr);
    // vgInitOvg drops the current pair but not the objects, so both still have to be destroyed for
    // the heap count to reach zero.
    vgDestroyContext(again);
    vgDestroySurface(srf);
    EXPECT_EQ(test::engine_heap.live.load(), 0);
  });
}

TEST(VgBinding, ImageInfoDescribesImagesOfTheCurrentContextOnly) {
  with_engine([](Engine& e) {
    VGImage x = vgCreateImage(VG_sXRGB_8888, 5, 3, 0);
    VGImage bw = vgCreateImage(VG_BW_1, 9, 2, 0);
    Info i = info_of(x);
    EXPECT_EQ(i.ctx, e.ctx);
    EXPECT_EQ(i.is_image, 1);
    EXPECT_EQ(i.in_use, 0);
    EXPECT_EQ(i.width, 5);
    EXPECT_EQ(i.height, 3);
    EXPECT_EQ(i.linear, 0);
    EXPECT_EQ(i.pre, 0);
    // The padding byte of an X format is reported as 8 alpha bits, and luminance is 0 for a colour
    // format.
    EXPECT_EQ((std::vector<int>{i.r, i.g, i.b, i.a, i.l}), (std::vector<int>{8, 8, 8, 8, 0}));
    i = info_of(bw);
    EXPECT_EQ(i.linear, 1);
    EXPECT_EQ((std::vector<int>{i.r, i.g, i.b, i.a, i.l}), (std::vector<int>{0, 0, 0, 0, 1}));
    // A parent of a child and the child itself are in use.
    VGImage child = vgChildImage(bw, 1, 0, 2, 2);
    EXPECT_EQ(info_of(bw).in_use, 1);
    EXPECT_EQ(vgPrivImageInUseByOpenVG(e.ctx, child), 1);
    EXPECT_EQ(vgPrivImageInUseByOpenVG(e.ctx, x), 0);
    EXPECT_EQ(vgPrivImageInUseByOpenVG(nullptr, x), 0);
    // Not an image, or nothing current: all zero and no context.
    for (bool current : {true, false}) {
      if (!current) vgMakeCurrent(nullptr, nullptr);
      // With a context current the handle is bogus; with none current even the valid image x must
      // report nothing.
      i = info_of(current ? VGImage{0x777} : x);
      EXPECT_EQ(i.ctx, nullptr);
      EXPECT_EQ((std::vector<int>{i.is_image, i.in_use, i.width, i.height, i.linear, i.pre, i.r, i.g, i.b, i.a, i.l}),
                std::vector<int>(11, 0));
    }
    // Puts the pair back so that the run ends in the state it began in.
    vgMakeCurrent(e.ctx, e.surface);
  });
}

// The image's bottom row lands in the surface's last row, converted to the
// surface's format; unlocking copies the surface back into the image.
TEST(VgBinding, LockCopiesTheImageUprightIntoTheSurfaceAndUnlockBack) {
  with_engine([](Engine& e) {
    VGImage img = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    std::vector<uint32_t> rows(16);
    // In RGBA order red is the top byte, so each pixel carries its own index, counted from the
    // bottom left, and can be recognised after the copy.
    for (int i = 0; i < 16; ++i) rows[i] = 0x00000080u | (i << 24);  // alpha 0x80, red = index
    vgImageSubData(img, rows.data(), 16, VG_sRGBA_8888, 0, 0, 4, 4);
    VGSurface pbuffer = vgCreateSurfaceFromClient(img, 4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, img, pbuffer);
    EXPECT_EQ(pbuffer->pixels[12], 0x80000000u);  // image (0, 0): the last row
    // Image row 3 is the surface's first row. Premultiplying gives 15 * 128 / 255 = 7.5, rounded
    // to 8.
    EXPECT_EQ(pbuffer->pixels[3], 0x80080000u);  // image (3, 3): red 15 at alpha one half
    EXPECT_EQ(vgPrivImageInUseByOpenVG(e.ctx, img), 0);  // EGL's flag is not the in-use rule
    vgGetParameteri(img, VG_IMAGE_WIDTH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // While the image is locked, queries such as the one above work but writing to it is refused.
    vgClearImage(img, 0, 0, 1, 1);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    pbuffer->pixels[12] = 0xFF00FF00;  // EGL drew into the surface
    vgPrivImageUnlock(e.ctx, img, pbuffer);
    uint32_t px = 0;
    vgGetImageSubData(img, &px, 4, VG_sRGBA_8888, 0, 0, 1, 1);
    // Opaque green is 0xFF00FF00 in the surface's ARGB order and 0x00FF00FF in the image's RGBA
    // order. Pixel 12 of the surface comes back as image (0, 0).
    EXPECT_EQ(px, 0x00FF00FFu);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDestroySurface(pbuffer);
  });
}

}  // namespace ndk
