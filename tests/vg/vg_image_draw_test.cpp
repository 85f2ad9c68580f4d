// vgDrawImage (OpenVG 1.1, section 10.8): the three image modes, projective
// transforms and the image quality, against direct computation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vge_matrix.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

EngineSetup square(int side) {
  EngineSetup s;
  s.width = s.height = side;
  return s;
}

VGImage image_of(VGImageFormat f, int w, int h, const std::vector<uint32_t>& px, VGbitfield quality) {
  VGImage img = vgCreateImage(f, w, h, quality);
  vgImageSubData(img, px.data(), w * 4, f, 0, 0, w, h);
  return img;
}

void image_matrix(std::initializer_list<float> m) {
  vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
  vgLoadMatrix(std::vector<float>(m).data());
}

bool near(uint32_t got, uint32_t want, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > tolerance) return false;
  return true;
}

}  // namespace

TEST(VgDrawImage, NormalModeBlendsTheImageWhereItLands) {
  with_engine(square(8), [](Engine& e) {
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, grey);
    vgClear(0, 0, 8, 8);
    // Opaque red, half-transparent blue, opaque green, transparent (from the bottom).
    VGImage img = image_of(VG_sRGBA_8888, 2, 2, {0xFF0000FF, 0x0000FF80, 0x00FF00FF, 0x00000000},
                           VG_IMAGE_QUALITY_NONANTIALIASED);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    vgTranslate(3, 2);
    vgDrawImage(img);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(e.pixel(3, 2), 0xFFFF0000u);
    EXPECT_EQ(e.pixel(4, 2), 0xFF4040C0u);  // blue at 0.5 over grey
    EXPECT_EQ(e.pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(e.pixel(4, 3), 0xFF808080u);
    EXPECT_EQ(e.pixel(2, 2), 0xFF808080u);  // outside
    EXPECT_EQ(e.pixel(5, 2), 0xFF808080u);
    EXPECT_EQ(e.pixel(3, 4), 0xFF808080u);
    // A scale by 2 with point sampling: each texel covers 2 x 2 pixels.
    vgLoadIdentity();
    vgScale(2, 2);
    vgDrawImage(img);
    EXPECT_EQ(e.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(e.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(e.pixel(0, 3), 0xFF00FF00u);
  });
}

// The best quality that the image allows, at most the context's: bilinear
// blends neighbours, point sampling keeps hard steps.
TEST(VgDrawImage, QualityIsTheImagesBestAllowedUpToTheSetting) {
  with_engine(square(8), [](Engine& e) {
    const std::vector<uint32_t> black_white = {0x000000FF, 0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF};
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    vgScale(4, 4);
    vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);
    struct Case {
      VGbitfield allowed;
      VGImageQuality setting;
      bool smooth;
    };
    const Case cases[] = {{VG_IMAGE_QUALITY_NONANTIALIASED, VG_IMAGE_QUALITY_BETTER, false},
                          {VG_IMAGE_QUALITY_FASTER, VG_IMAGE_QUALITY_BETTER, true},
                          {VG_IMAGE_QUALITY_BETTER, VG_IMAGE_QUALITY_FASTER, false},
                          {VG_IMAGE_QUALITY_FASTER | VG_IMAGE_QUALITY_BETTER, VG_IMAGE_QUALITY_NONANTIALIASED, false},
                          {0, VG_IMAGE_QUALITY_BETTER, false}};
    for (const Case& c : cases) {
      VGImage img = image_of(VG_sRGBA_8888, 2, 2, black_white, c.allowed);
      vgSeti(VG_IMAGE_QUALITY, c.setting);
      vgDrawImage(img);
      // Pixel 3 lies just left of the step at x 4: pixel centre 3.5 is 0.5 pixel
      // (1/8 texel) from the texels' boundary.
      uint32_t left = e.pixel(3, 1) & 255, right = e.pixel(4, 1) & 255;
      if (c.smooth) {
        EXPECT_NEAR(left, 255 * 0.375, 1.5) << c.allowed;
        EXPECT_NEAR(right, 255 * 0.625, 1.5) << c.allowed;
      } else {
        EXPECT_EQ(left, 0u) << c.allowed;
        EXPECT_EQ(right, 255u) << c.allowed;
      }
      vgDestroyImage(img);
    }
  });
}

TEST(VgDrawImage, MultiplyModeMultipliesByThePaint) {
  with_engine(square(4), [](Engine& e) {
    VGImage img = image_of(VG_sRGBA_8888, 1, 1, {0x80FFFFFF}, VG_IMAGE_QUALITY_NONANTIALIASED);
    VGPaint p = vgCreatePaint();
    vgSetColor(p, 0xFF804080);  // alpha one half
    vgSetPaint(p, VG_FILL_PATH);
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_MULTIPLY);
    vgSeti(VG_BLEND_MODE, VG_BLEND_SRC);
    vgDrawImage(img);
    // (0.5, 1, 1, 1) times (1, 0.5, 0.25, 0.5) is (0.5, 0.5, 0.25) at alpha 0.5.
    EXPECT_TRUE(near(e.pixel(0, 0), 0x80404020, 1)) << std::hex << e.pixel(0, 0);
    // A projective matrix draws normally whatever the mode.
    image_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1.0001f});
    vgDrawImage(img);
    EXPECT_TRUE(near(e.pixel(0, 0), 0xFF80FFFF, 1)) << std::hex << e.pixel(0, 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// The standard's own example: stencil with Src over Dst, written from
// section 10.8 on non-premultiplied values.
TEST(VgDrawImage, StencilModeBlendsEachChannelWithItsOwnAlpha) {
  with_engine(square(4), [](Engine& e) {
    const float dst[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    vgSetfv(VG_CLEAR_COLOR, 4, dst);
    vgClear(0, 0, 4, 4);
    const float image_rgba[4] = {1.0f, 0.5f, 0.0f, 0.8f};
    const uint32_t image_word = 0xFF8000CC;  // sRGBA_8888 of image_rgba
    VGImage img = image_of(VG_sRGBA_8888, 1, 1, {image_word}, VG_IMAGE_QUALITY_NONANTIALIASED);
    const float paint_rgba[4] = {0.0f, 1.0f, 0.5f, 0.5f};
    VGPaint p = vgCreatePaint();
    vgSetParameterfv(p, VG_PAINT_COLOR, 4, paint_rgba);
    vgSetPaint(p, VG_FILL_PATH);
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_STENCIL);
    vgDrawImage(img);
    // a_tmp = ai ap + ad (1 - ai ap); C = (ai ap Ci Cp + ad Cd (1 - ai ap Ci)) / a_tmp
    double ai = 208 / 255.0, ap = 0.5, ad = 1;
    double image_c[3] = {1, 128 / 255.0, 0}, paint_c[3] = {0, 1, 0.5}, dst_c[3] = {51 / 255.0, 153 / 255.0, 1};
    double a = ai * ap + ad * (1 - ai * ap);
    uint32_t want = static_cast<uint32_t>(std::lround(a * 255)) << 24;
    for (int k = 0; k < 3; ++k) {
      double c = (ai * ap * image_c[k] * paint_c[k] + ad * dst_c[k] * (1 - ai * ap * image_c[k])) / a;
      want |= static_cast<uint32_t>(std::lround(c * a * 255)) << (16 - 8 * k);
    }
    EXPECT_TRUE(near(e.pixel(0, 0), want, 2)) << std::hex << e.pixel(0, 0) << " want " << want;
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    (void)image_rgba;
  });
}

// A 2 x 2 image through a projective matrix: every pixel wholly inside the
// image's quadrilateral shows the texel its centre maps back to.
TEST(VgDrawImage, ProjectiveTransformsMapEachPixelCentreBack) {
  with_engine(square(32), [](Engine& e) {
    VGImage img = image_of(VG_sRGBA_8888, 2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF},
                           VG_IMAGE_QUALITY_NONANTIALIASED);
    // sx shy w0 shx sy w1 tx ty w2
    const float m[9] = {12, 1, 0.05f, 2, 10, 0.08f, 3, 4, 1};
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    vgLoadMatrix(m);
    vgDrawImage(img);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vge::Matrix t = vge::matrix_from_values(m), inv;
    ASSERT_TRUE(vge::invert(t, &inv));
    auto back = [&inv](double x, double y) {
      double w = inv.w0 * x + inv.w1 * y + inv.w2;
      return std::pair<double, double>{(inv.sx * x + inv.shx * y + inv.tx) / w, (inv.shy * x + inv.sy * y + inv.ty) / w};
    };
    const uint32_t texel[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};  // [v][u]
    int checked = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        bool inside = true;
        for (double cx : {0.0, 1.0})
          for (double cy : {0.0, 1.0}) {
            auto [u, v] = back(x + cx, y + cy);
            inside &= u > 0 && u < 2 && v > 0 && v < 2;
          }
        if (!inside) continue;
        auto [u, v] = back(x + 0.5, y + 0.5);
        EXPECT_EQ(e.pixel(x, y), texel[int(v)][int(u)]) << x << "," << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 100);
    // A corner with w <= 0 draws nothing.
    const float through_infinity[9] = {1, 0, -0.6f, 0, 1, 0, 0, 0, 1};  // w = 1 - 0.6 x: -0.2 at x = 2
    vgLoadMatrix(through_infinity);
    const float black[4] = {0, 0, 0, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, black);
    vgClear(0, 0, 32, 32);
    vgDrawImage(img);
    EXPECT_EQ(e.pixel(0, 0), 0xFF000000u);
  });
}

TEST(VgDrawImage, ConvertsTheImagesColourSpaceAndRefusesBadImages) {
  with_engine(square(2), [](Engine& e) {
    VGImage img = image_of(VG_lRGBA_8888, 1, 1, {0x373737FF}, VG_IMAGE_QUALITY_NONANTIALIASED);
    vgDrawImage(img);
    EXPECT_TRUE(near(e.pixel(0, 0), 0xFF808080, 1)) << std::hex << e.pixel(0, 0);  // linear 0.214 is sRGB 0.5
    vgDrawImage(0x1234);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    VGSurface pbuffer = vgCreateSurfaceFromClient(img, 1, 1, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    vgPrivImageLock(e.ctx, img, pbuffer);
    vgDrawImage(img);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    vgPrivImageUnlock(e.ctx, img, pbuffer);
    vgDestroySurface(pbuffer);
  });
}

}  // namespace ndk
