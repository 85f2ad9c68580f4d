// The whole engine in one scene, drawn by an application through the u2r
// thunk table: filled and stroked paths, gradients, a pattern, a drawn image,
// text from glyphs, a blur, a mask. The picture is written as vg_scene.png
// beside the test's output for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "vg_app.h"
#include "vg_png.h"

namespace ndk {

namespace {

constexpr int SIZE = 256;

// A path of float coordinates with every capability.
VGPath new_path(u2r_thunk_table* t) {
  return t->vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
}

VGPaint colour_paint(u2r_thunk_table* t, VGuint rgba) {
  VGPaint p = t->vgCreatePaint();
  t->vgSetColor(p, rgba);
  return p;
}

uint32_t pixel(VGSurface s, int x, int y) { return s->pixels[(s->height - 1 - y) * s->width + x]; }
int red(uint32_t p) { return (p >> 16) & 255; }
int green(uint32_t p) { return (p >> 8) & 255; }
int blue(uint32_t p) { return p & 255; }

}  // namespace

TEST(VgScene, AnApplicationDrawsOneSceneWithTheWholeEngine) {
  test::run_app_with_pair(SIZE, SIZE, [](u2r_thunk_table* t, VGSurface s) {
    // Background: a vertical linear gradient, pale blue to white.
    const float sky[4] = {0.85f, 0.9f, 1, 1};
    t->vgSetfv(VG_CLEAR_COLOR, 4, sky);
    t->vgClear(0, 0, SIZE, SIZE);
    VGPath panel = new_path(t);
    t->vguRoundRect(panel, 8, 8, 240, 240, 32, 32);
    VGPaint linear = t->vgCreatePaint();
    t->vgSetParameteri(linear, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
    const float line[4] = {0, 8, 0, 248};
    const float ramp[10] = {0, 0.55f, 0.75f, 1, 1, 1, 1, 1, 1, 1};
    t->vgSetParameterfv(linear, VG_PAINT_LINEAR_GRADIENT, 4, line);
    t->vgSetParameterfv(linear, VG_PAINT_COLOR_RAMP_STOPS, 10, ramp);
    t->vgSetPaint(linear, VG_FILL_PATH);
    VGPaint border = colour_paint(t, 0x203060FF);
    t->vgSetPaint(border, VG_STROKE_PATH);
    t->vgSetf(VG_STROKE_LINE_WIDTH, 4);
    t->vgDrawPath(panel, VG_FILL_PATH | VG_STROKE_PATH);

    // A sun: a radial gradient with its focal point off centre, a dashed
    // outline with round caps.
    VGPath sun = new_path(t);
    t->vguEllipse(sun, 190, 190, 70, 70);
    VGPaint radial = t->vgCreatePaint();
    t->vgSetParameteri(radial, VG_PAINT_TYPE, VG_PAINT_TYPE_RADIAL_GRADIENT);
    const float circle[5] = {190, 190, 180, 200, 35};
    const float sun_ramp[15] = {0, 1, 1, 0.6f, 1, 0.7f, 1, 0.6f, 0, 1, 1, 0.9f, 0.3f, 0, 1};
    t->vgSetParameterfv(radial, VG_PAINT_RADIAL_GRADIENT, 5, circle);
    t->vgSetParameterfv(radial, VG_PAINT_COLOR_RAMP_STOPS, 15, sun_ramp);
    t->vgSetPaint(radial, VG_FILL_PATH);
    VGPaint rays = colour_paint(t, 0xE08000FF);
    t->vgSetPaint(rays, VG_STROKE_PATH);
    const float dashes[2] = {8, 6};
    t->vgSetfv(VG_STROKE_DASH_PATTERN, 2, dashes);
    t->vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND);
    t->vgSetf(VG_STROKE_LINE_WIDTH, 3);
    t->vgDrawPath(sun, VG_FILL_PATH | VG_STROKE_PATH);
    t->vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);

    // A checkered pattern filling a polygon, the pattern scaled by 4.
    VGImage checks = t->vgCreateImage(VG_sRGBA_8888, 2, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    const uint32_t checker[4] = {0x2E8B57FF, 0xF0E68CFF, 0xF0E68CFF, 0x2E8B57FF};
    t->vgImageSubData(checks, checker, 8, VG_sRGBA_8888, 0, 0, 2, 2);
    VGPaint pattern = t->vgCreatePaint();
    t->vgSetParameteri(pattern, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
    t->vgSetParameteri(pattern, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
    t->vgPaintPattern(pattern, checks);
    t->vgSetPaint(pattern, VG_FILL_PATH);
    t->vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    t->vgScale(4, 4);
    t->vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    VGPath hill = new_path(t);
    const float points[10] = {16, 16, 240, 16, 240, 60, 128, 110, 16, 60};
    t->vguPolygon(hill, points, 5, VG_TRUE);
    t->vgDrawPath(hill, VG_FILL_PATH);

    // A picture drawn rotated, bilinear: a small colour wheel.
    VGImage photo = t->vgCreateImage(VG_sARGB_8888, 32, 32, VG_IMAGE_QUALITY_FASTER);
    std::vector<uint32_t> wheel(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double a = std::atan2(y - 15.5, x - 15.5), r = std::hypot(y - 15.5, x - 15.5);
        auto c = [&](double phase) { return static_cast<uint32_t>(127.5 + 127.5 * std::cos(a + phase)); };
        wheel[y * 32 + x] = (r < 15.5 ? 0xFFu : 0u) << 24 | c(0) << 16 | c(2.1) << 8 | c(4.2);
      }
    t->vgImageSubData(photo, wheel.data(), 32 * 4, VG_sARGB_8888, 0, 0, 32, 32);
    t->vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    t->vgTranslate(60, 150);
    t->vgRotate(20);
    t->vgScale(2, 2);
    t->vgDrawImage(photo);

    // Text from glyphs: three letters of rectangles, kerned.
    VGFont font = t->vgCreateFont(3);
    const float rects[3][2][4] = {{{0, 0, 4, 24}, {0, 0, 14, 4}},     // L
                                  {{0, 20, 16, 4}, {6, 0, 4, 24}},    // T
                                  {{0, 0, 4, 24}, {12, 0, 4, 24}}};   // H (two bars and one more below)
    for (VGuint g = 0; g < 3; ++g) {
      VGPath letter = new_path(t);
      for (const auto& r : rects[g]) t->vguRect(letter, r[0], r[1], r[2], r[3]);
      if (g == 2) t->vguRect(letter, 0, 10, 16, 4);
      const float origin[2] = {0, 0}, escapement[2] = {20, 0};
      t->vgSetGlyphToPath(font, g, letter, VG_FALSE, origin, escapement);
      t->vgDestroyPath(letter);
    }
    VGPaint ink = colour_paint(t, 0x602080FF);
    t->vgSetPaint(ink, VG_FILL_PATH);
    const float at[2] = {110, 200};
    t->vgSetfv(VG_GLYPH_ORIGIN, 2, at);
    t->vgSeti(VG_MATRIX_MODE, VG_MATRIX_GLYPH_USER_TO_SURFACE);
    t->vgLoadIdentity();
    const VGuint text[3] = {0, 1, 2};
    const float kern[3] = {0, -2, 4};
    t->vgDrawGlyphs(font, 3, text, kern, nullptr, VG_FILL_PATH, VG_TRUE);

    // A soft shadow: a square read back, blurred, and written below the text.
    VGImage sharp = t->vgCreateImage(VG_sARGB_8888_PRE, 64, 32, 0), soft = t->vgCreateImage(VG_sARGB_8888_PRE, 64, 32, 0);
    t->vgGetPixels(sharp, 0, 0, 105, 195, 64, 32);
    t->vgGaussianBlur(soft, sharp, 3, 3, VG_TILE_PAD);
    t->vgSetPixels(105, 160, soft, 0, 0, 64, 32);

    // A mask: only a disc shows a translucent overlay.
    VGPath disc = new_path(t);
    t->vguEllipse(disc, 60, 150, 60, 60);
    t->vgRenderToMask(disc, VG_FILL_PATH, VG_SET_MASK);
    t->vgSeti(VG_MASKING, VG_TRUE);
    t->vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    t->vgLoadIdentity();
    VGPaint veil = colour_paint(t, 0xFFFFFF60);
    t->vgSetPaint(veil, VG_FILL_PATH);
    VGPath block = new_path(t);
    t->vguRect(block, 0, 100, 256, 100);
    t->vgDrawPath(block, VG_FILL_PATH);
    t->vgSeti(VG_MASKING, VG_FALSE);

    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    test::write_png("vg_scene", s);

    // What the scene must show.
    uint32_t panel_top = pixel(s, 128, 240), panel_bottom = pixel(s, 40, 12);
    EXPECT_GT(blue(panel_bottom), red(panel_bottom));  // the gradient's blue end at the bottom
    EXPECT_GT(red(panel_top), 230);                    // its white end at the top
    uint32_t sun_focus = pixel(s, 180, 200), sun_rim = pixel(s, 190, 160);
    EXPECT_GT(green(sun_focus), 230);  // pale yellow at the focal point
    EXPECT_GT(red(sun_rim), 230);      // orange towards the circle
    EXPECT_LT(blue(sun_rim), 60);
    // The pattern repeats every 8 pixels: two cells apart the colour comes back.
    uint32_t cell = pixel(s, 100, 30);
    EXPECT_EQ(cell, pixel(s, 108, 30));
    EXPECT_NE(cell, pixel(s, 104, 30));
    // The glyphs' ink, and the blur's soft edges below them.
    EXPECT_EQ(pixel(s, 111, 210), 0xFF602080u);
    int steps = 0;
    for (int x = 110; x < 160; ++x) steps = std::max(steps, std::abs(green(pixel(s, x, 175)) - green(pixel(s, x + 1, 175))));
    EXPECT_LT(steps, 40);
    // The veil lightened the masked disc only: inside the disc but outside the
    // picture, the panel is lighter than beside the disc at the same height.
    EXPECT_GT(red(pixel(s, 50, 135)), red(pixel(s, 100, 135)) + 10);
  }, /*mask=*/true);
}

}  // namespace ndk
