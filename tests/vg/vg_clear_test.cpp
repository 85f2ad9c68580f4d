// vgClear and scissoring (OpenVG 1.1, sections 7.1 and 7.3).
#include <gtest/gtest.h>

#include <string>

#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

void clear_colour(float r, float g, float b, float a) {
  const float c[4] = {r, g, b, a};
  vgSetfv(VG_CLEAR_COLOR, 4, c);
}

// The surface as rows of '#' (the value) and '.' (anything else), top row first.
std::string picture(const Engine& e, uint32_t value) {
  std::string s;
  for (int y = e.surface->height - 1; y >= 0; --y) {
    for (int x = 0; x < e.surface->width; ++x) s += e.pixel(x, y) == value ? '#' : '.';
    s += '\n';
  }
  return s;
}

}  // namespace

TEST(VgClear, WritesTheClearColourConvertedToTheSurface) {
  struct Case {
    bool linear;
    float rgba[4];
    uint32_t want;
  };
  const Case cases[] = {
      {false, {1, 0, 0, 1}, 0xFFFF0000},
      {false, {1, 0.5f, 0, 0.5f}, 0x80804000},  // premultiplied, rounded
      {false, {2, -1, 0.25f, 7}, 0xFFFF0040},   // each value clamped to [0, 1]
      {true, {1, 0, 0, 1}, 0xFFFF0000},
      {true, {0.5f, 0.5f, 0.5f, 1}, 0xFF373737},  // sRGB 0.5 is linear 0.214
  };
  for (const Case& c : cases) {
    EngineSetup setup;
    setup.linear = c.linear;
    with_engine(setup, [&](Engine& e) {
      clear_colour(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
      vgClear(0, 0, 4, 4);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(e.surface->pixels[i], c.want) << std::hex << c.want;
    });
  }
}

// OpenVG's y grows upwards: row 0 is the last row in memory.
TEST(VgClear, RowZeroIsTheBottomRow) {
  with_engine([](Engine& e) {
    clear_colour(0, 0, 1, 1);
    vgClear(1, 0, 2, 1);
    EXPECT_EQ(picture(e, 0xFF0000FF), "....\n....\n....\n.##.\n");
    vgClear(-100, 3, 1000, 1000);  // clipped to the surface
    EXPECT_EQ(picture(e, 0xFF0000FF), "####\n....\n....\n.##.\n");
    EXPECT_EQ(e.surface->pixels[3 * 4 + 1], 0xFF0000FFu);
    vgClear(0, 0, 0, 1);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgClear(0, 0, 1, -1);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
  });
}

TEST(VgClear, ScissorRectanglesClipAsTheirUnion) {
  EngineSetup setup;
  setup.width = 8;
  setup.height = 6;
  with_engine(setup, [](Engine& e) {
    clear_colour(0, 1, 0, 1);
    // Two overlapping rectangles, one of zero width (ignored), one off the surface.
    const VGint rects[16] = {1, 1, 3, 2, 2, 2, 4, 3, 5, 0, 0, 6, -10, -10, 5, 5};
    vgSetiv(VG_SCISSOR_RECTS, 16, rects);
    vgSeti(VG_SCISSORING, VG_TRUE);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(picture(e, 0xFF00FF00),
              "........\n"
              "..####..\n"
              "..####..\n"
              ".#####..\n"
              ".###....\n"
              "........\n");
    // Scissoring off: everything.
    vgSeti(VG_SCISSORING, VG_FALSE);
    clear_colour(0, 0, 0, 0);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(picture(e, 0), std::string("########\n########\n########\n########\n########\n########\n"));
    // Scissoring on without a valid rectangle: nothing.
    vgSetiv(VG_SCISSOR_RECTS, 0, nullptr);
    vgSeti(VG_SCISSORING, VG_TRUE);
    clear_colour(1, 1, 1, 1);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(picture(e, 0xFFFFFFFF), std::string("........\n........\n........\n........\n........\n........\n"));
    // New rectangles take effect at once.
    const VGint one[4] = {7, 5, 1, 1};
    vgSetiv(VG_SCISSOR_RECTS, 4, one);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(e.pixel(7, 5), 0xFFFFFFFFu);
    EXPECT_EQ(e.surface->pixels[7], 0xFFFFFFFFu);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
