// Paint objects and their parameters (OpenVG 1.1, sections 9.1 to 9.3).
#include <gtest/gtest.h>

#include <vector>

#include "common/firmware/graphics/vge/vge_compositor.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

TEST(VgPaint, ANewPaintHoldsTheDefaults) {
  with_engine([](Engine&) {
    VGPaint p = vgCreatePaint();
    ASSERT_NE(p, VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetParameteri(p, VG_PAINT_TYPE), VG_PAINT_TYPE_COLOR);
    // The packed colour has red in the top byte and alpha in the lowest, so this is opaque black.
    EXPECT_EQ(vgGetColor(p), 0x000000FFu);
    EXPECT_EQ(vgGetParameteri(p, VG_PAINT_COLOR_RAMP_SPREAD_MODE), VG_COLOR_RAMP_SPREAD_PAD);
    EXPECT_EQ(vgGetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED), VG_TRUE);
    EXPECT_EQ(vgGetParameterVectorSize(p, VG_PAINT_COLOR_RAMP_STOPS), 0);
    EXPECT_EQ(vgGetParameteri(p, VG_PAINT_PATTERN_TILING_MODE), VG_TILE_FILL);
    float lin[4], rad[5];
    vgGetParameterfv(p, VG_PAINT_LINEAR_GRADIENT, 4, lin);
    vgGetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 5, rad);
    // By default the linear gradient runs from (0, 0) to (1, 0), and the radial one has its centre
    // and focus at the origin and a radius of 1.
    EXPECT_EQ(std::vector<float>(lin, lin + 4), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(std::vector<float>(rad, rad + 5), (std::vector<float>{0, 0, 0, 0, 1}));
    EXPECT_EQ(vgGetParameterVectorSize(p, VG_PAINT_RADIAL_GRADIENT), 5);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgPaint, ColourRoundTripsAsSRGBA8888WithClamping) {
  with_engine([](Engine&) {
    VGPaint p = vgCreatePaint();
    // The four bytes are red 128, green 255, blue 1 and alpha 64, and each is stored as a fraction
    // of 255. Packing them again has to round, since a product just under 128 would be cut to 127.
    vgSetColor(p, 0x80FF0140);
    float c[4];
    vgGetParameterfv(p, VG_PAINT_COLOR, 4, c);
    EXPECT_FLOAT_EQ(c[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 1 / 255.0f);
    EXPECT_EQ(vgGetColor(p), 0x80FF0140u);
    const float wild[4] = {-1, 2, 0.5f, 0.2f};
    vgSetParameterfv(p, VG_PAINT_COLOR, 4, wild);
    // Each channel is clamped, scaled and rounded: -1 gives 0x00, 2 gives 0xFF, 0.5 * 255 = 127.5
    // rounds up to 0x80, and 0.2 * 255 = 51 is 0x33.
    EXPECT_EQ(vgGetColor(p), 0x00FF8033u);
    vgGetParameterfv(p, VG_PAINT_COLOR, 4, c);
    // Clamping happens only when the colour is packed; the stored floats keep values outside 0 to
    // 1.
    EXPECT_EQ(c[0], -1.0f);  // as set
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgPaint, RampStopsComeBackAsSetUpToTheMaximum) {
  with_engine([](Engine&) {
    VGPaint p = vgCreatePaint();
    int max = vgGeti(VG_MAX_COLOR_RAMP_STOPS);
    // A stop takes five floats, an offset and four colour channels, and the array holds two stops
    // more than the engine keeps.
    std::vector<float> stops(5 * (max + 2));
    // Every float equals its own index, so one wrong position shows. The stops are not valid ramp
    // data, which also checks that they are stored without being corrected.
    for (size_t i = 0; i < stops.size(); ++i) stops[i] = static_cast<float>(i);
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(stops.size()), stops.data());
    // The two extra stops are dropped without an error, and the first max stops are kept.
    ASSERT_EQ(vgGetParameterVectorSize(p, VG_PAINT_COLOR_RAMP_STOPS), 5 * max);
    std::vector<float> back(5 * max);
    vgGetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 5 * max, back.data());
    EXPECT_EQ(back.back(), static_cast<float>(5 * max - 1));
    // A count of 0 with a null pointer is legal here and empties the list.
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 0, nullptr);
    EXPECT_EQ(vgGetParameterVectorSize(p, VG_PAINT_COLOR_RAMP_STOPS), 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgPaint, RefusesBadHandlesModesAndValues) {
  with_engine([](Engine&) {
    VGPaint p = vgCreatePaint();
    // The image is a live handle of the wrong type, so a check that only looks for an existing
    // object would accept it.
    VGImage img = vgCreateImage(VG_sRGBA_8888, 2, 2, 0);
    // Five elements, so that the calls passing a count of 5 stay inside the array.
    const float four[5] = {0, 0, 0, 0, 0};
    struct Case {
      const char* what;
      std::function<void()> call;
      VGErrorCode want;
    };
    // Modes are a bit set when setting, where fill and stroke together are allowed, but the getter
    // takes exactly one of them. The tiling mode goes through the float setter, so the range check
    // must also hold after conversion to an integer. Vector parameters refuse any other length,
    // and stops any count that is no multiple of 5.
    const Case cases[] = {
        {"set paint of an image", [&] { vgSetPaint(img, VG_FILL_PATH); }, VG_BAD_HANDLE_ERROR},
        {"set paint modes 0", [&] { vgSetPaint(p, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"set paint modes 4", [&] { vgSetPaint(p, 4); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get paint of both modes", [] { vgGetPaint(static_cast<VGPaintMode>(3)); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"colour of a bad handle", [] { vgSetColor(0x99, 0); }, VG_BAD_HANDLE_ERROR},
        {"get colour of an image", [&] { vgGetColor(img); }, VG_BAD_HANDLE_ERROR},
        {"destroy an image as paint", [&] { vgDestroyPaint(img); }, VG_BAD_HANDLE_ERROR},
        {"paint type", [&] { vgSetParameteri(p, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN + 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"spread mode", [&] { vgSetParameteri(p, VG_PAINT_COLOR_RAMP_SPREAD_MODE, 0x1C03); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"tiling mode", [&] { vgSetParameterf(p, VG_PAINT_PATTERN_TILING_MODE, 7424.0f + 4); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"colour of 3", [&] { vgSetParameterfv(p, VG_PAINT_COLOR, 3, four); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"linear gradient of 5", [&] { vgSetParameterfv(p, VG_PAINT_LINEAR_GRADIENT, 5, four); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"radial gradient of 4", [&] { vgSetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 4, four); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"stops of 4", [&] { vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 4, four); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"colour as a scalar", [&] { vgSetParameterf(p, VG_PAINT_COLOR, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"image parameter on paint", [&] { vgGetParameteri(p, VG_IMAGE_WIDTH); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"pattern of a paint", [&] { vgPaintPattern(p, p); }, VG_BAD_HANDLE_ERROR},
    };
    for (const Case& c : cases) {
      c.call();
      EXPECT_EQ(vgGetError(), c.want) << c.what;
    }
    // A refused call must leave the state as it was: the paint type is still the default, and no
    // failed vgSetPaint has bound anything.
    EXPECT_EQ(vgGetParameteri(p, VG_PAINT_TYPE), VG_PAINT_TYPE_COLOR);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), VG_INVALID_HANDLE);
  });
}

// The context holds what it was given: a destroyed paint keeps painting, and
// VG_INVALID_HANDLE brings the default back.
TEST(VgPaint, SetPaintHoldsThePaintUntilReplaced) {
  with_engine([](Engine& e) {
    VGPaint p = vgCreatePaint();
    vgSetColor(p, 0x00FF00FF);
    vgSetPaint(p, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), p);
    EXPECT_EQ(vgGetPaint(VG_STROKE_PATH), p);
    vgDestroyPaint(p);
    // Only the handle has gone. The context still holds the paint object, as the drawing below
    // shows.
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), VG_INVALID_HANDLE);  // the handle is gone
    vge::Current cur{e.ctx, e.surface};
    vge::Compositor c;
    // The compositor is used without a path, with the stroke paint and an identity matrix, to see
    // which colour the context really paints with.
    ASSERT_TRUE(c.begin(cur, VG_STROKE_PATH, vge::Matrix{}, "test"));
    vge::CoverageSpan span{0, 1, 255};
    c.row(0, &span, 1);
    // The paint's 0x00FF00FF is in RGBA order and the surface word in ARGB order, so opaque green
    // reads 0xFF00FF00.
    EXPECT_EQ(e.surface->pixels[0], 0xFF00FF00u);
    vgSetPaint(VG_INVALID_HANDLE, VG_STROKE_PATH);
    // begin runs again after the paint has changed. The same pixel is painted, so the default's
    // opaque black has to replace the green.
    ASSERT_TRUE(c.begin(cur, VG_STROKE_PATH, vge::Matrix{}, "test"));
    c.row(0, &span, 1);
    EXPECT_EQ(e.surface->pixels[0], 0xFF000000u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
