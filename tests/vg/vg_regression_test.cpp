// One test for each fault of the engine core and its binding that was mended.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "common/firmware/graphics/vge/vge_image.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_binding;
using test::with_engine;

// OpenVG 1.1, section 7.2: a new surface's mask holds 1 everywhere.
TEST(VgRegression, NewSurfaceMaskStartsAtOne) {
  with_engine([](Engine& e) {
    ASSERT_NE(e.surface->alphaMaskPixels, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(e.mask(x, y), 0xFF) << x << "," << y;
  });
}

// A pixmap's pixels are the application's picture; only other new surfaces
// are cleared.
TEST(VgRegression, PixmapSurfaceKeepsTheApplicationsPixels) {
  with_binding([] {
    std::vector<uint32_t> pixmap(6, 0x12345678);
    VGSurface s = vgCreatePixmapSurface(pixmap.data(), 2, 3, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pixels, pixmap.data());
    EXPECT_EQ(s->isPixmapSurface, 1u);
    EXPECT_EQ(pixmap, std::vector<uint32_t>(6, 0x12345678));
    vgDestroySurface(s);
    EXPECT_EQ(pixmap[0], 0x12345678u);  // never freed either
  });
}

// The lock and unlock copy only what both the image and the surface hold.
TEST(VgRegression, ImageLockNeverConvertsMoreThanTheImageHolds) {
  with_engine([](Engine& e) {
    VGImage img = vgCreateImage(VG_sARGB_8888_PRE, 3, 2, 0);
    const uint32_t px[6] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    vgImageSubData(img, px, 12, VG_sARGB_8888_PRE, 0, 0, 3, 2);
    VGSurface big = vgCreateSurfaceFromClient(img, 8, 8, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    for (int i = 0; i < 64; ++i) big->pixels[i] = 0xCAFEF00D;
    vgPrivImageLock(e.ctx, img, big);
    EXPECT_EQ(big->pixels[7 * 8 + 0], 0xFF000001u);  // image row 0 in the last row
    EXPECT_EQ(big->pixels[6 * 8 + 2], 0xFF000006u);
    EXPECT_EQ(big->pixels[7 * 8 + 3], 0xCAFEF00Du);  // past the image's width
    EXPECT_EQ(big->pixels[5 * 8 + 0], 0xCAFEF00Du);  // past its height
    vgPrivImageUnlock(e.ctx, img, big);
    // A surface smaller than the image: the rest of the image is untouched.
    VGSurface small = vgCreateSurfaceFromClient(img, 1, 1, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, img, small);
    small->pixels[0] = 0xFF0000AA;
    vgPrivImageUnlock(e.ctx, img, small);
    uint32_t back[6];
    vgGetImageSubData(img, back, 12, VG_sARGB_8888_PRE, 0, 0, 3, 2);
    EXPECT_EQ(back[0], 0xFF0000AAu);
    EXPECT_EQ(back[1], 0xFF000002u);
    EXPECT_EQ(back[5], 0xFF000006u);
    vgDestroySurface(big);
    vgDestroySurface(small);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// OpenVG 1.1, section 10.3: destroying an image that EGL uses ends the handle
// at once; the record stays for the binding, whose unlock frees it without
// copying back.
TEST(VgRegression, ImageDestroyedWhileEglUsesItStaysForTheUnlock) {
  with_engine([](Engine& e) {
    VGImage img = vgCreateImage(VG_sRGBA_8888, 2, 2, 0);
    VGSurface pbuffer = vgCreateSurfaceFromClient(img, 2, 2, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, img, pbuffer);
    int live_while_locked = test::engine_heap.live.load();
    vgDestroyImage(img);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgGetParameteri(img, VG_IMAGE_WIDTH);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(vgeCtxHandleValid(e.ctx, img), 0u);
    EXPECT_EQ(vgPrivImageInUseByOpenVG(e.ctx, img), 0);
    EXPECT_EQ(test::engine_heap.live.load(), live_while_locked);  // kept
    vgPrivImageUnlock(e.ctx, img, pbuffer);
    EXPECT_EQ(test::engine_heap.live.load(), live_while_locked - 2);  // record and pixels freed
    vgPrivImageUnlock(e.ctx, img, pbuffer);  // once only
    vgDestroySurface(pbuffer);
  });
}

// OpenVG 1.1, chapter 4: an image that is a rendering target is refused by
// every call but vgGetParameter and vgDestroyImage.
TEST(VgRegression, ImageInUseByEglIsRefusedByImageOperations) {
  with_engine([](Engine& e) {
    VGImage img = vgCreateImage(VG_sRGBA_8888, 2, 2, 0);
    VGImage other = vgCreateImage(VG_sRGBA_8888, 2, 2, 0);
    VGSurface pbuffer = vgCreateSurfaceFromClient(img, 2, 2, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, img, pbuffer);
    uint32_t data[4] = {};
    const std::function<void()> refused[] = {
        [&] { vgClearImage(img, 0, 0, 1, 1); },
        [&] { vgImageSubData(img, data, 8, VG_sRGBA_8888, 0, 0, 1, 1); },
        [&] { vgGetImageSubData(img, data, 8, VG_sRGBA_8888, 0, 0, 1, 1); },
        [&] { vgChildImage(img, 0, 0, 1, 1); },
        [&] { vgGetParent(img); },
        [&] { vgCopyImage(img, 0, 0, other, 0, 0, 1, 1, VG_FALSE); },
        [&] { vgCopyImage(other, 0, 0, img, 0, 0, 1, 1, VG_FALSE); },
        [&] { vgSetPixels(0, 0, img, 0, 0, 1, 1); },
        [&] { vgGetPixels(img, 0, 0, 0, 0, 1, 1); },
        [&] { vgSetParameteri(img, VG_IMAGE_WIDTH, 1); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
      refused[i]();
      EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR) << "call " << i;
    }
    EXPECT_EQ(vgGetParameteri(img, VG_IMAGE_HEIGHT), 2);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgPrivImageUnlock(e.ctx, img, pbuffer);
    vgClearImage(img, 0, 0, 1, 1);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDestroySurface(pbuffer);
  });
}

// Whatever the application sets, the matrix calls only ever reach one of the
// five matrices: the process never meets "Out of bounds indexing 3x3 matrix".
TEST(VgRegression, NoApplicationInputReachesTheMatrixFatalStop) {
  with_engine([](Engine&) {
    const float nan = std::nanf("");
    const float modes_f[] = {nan, -1e30f, 1e30f, 0x13FF, 0x1405, 0x1400 - 0.5f, INFINITY};
    const VGint modes_i[] = {0, -1, 0x13FF, 0x1405, INT32_MIN, INT32_MAX};
    for (float f : modes_f) {
      vgSetf(VG_MATRIX_MODE, f);
      vgSetfv(VG_MATRIX_MODE, 1, &f);
    }
    for (VGint i : modes_i) {
      vgSeti(VG_MATRIX_MODE, i);
      vgSetiv(VG_MATRIX_MODE, 1, &i);
    }
    EXPECT_EQ(vgGeti(VG_MATRIX_MODE), VG_MATRIX_PATH_USER_TO_SURFACE);
    const float m[9] = {nan, INFINITY, -INFINITY, FLT_MAX, 1, 0, 0, 0, 1};
    float out[9];
    vgLoadMatrix(m);
    vgMultMatrix(m);
    vgRotate(nan);
    vgScale(INFINITY, nan);
    vgShear(FLT_MAX, -FLT_MAX);
    vgTranslate(nan, nan);
    vgGetMatrix(out);
    vgLoadIdentity();
    vgGetMatrix(out);
    EXPECT_EQ(out[0], 1.0f);
    vgGetError();
  });
}

}  // namespace ndk
