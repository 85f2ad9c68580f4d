// The OpenVG sample: its screenshot shows each part of the scene it draws,
// checked at chosen points away from the parts' edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launch.h"
#include "picture.h"
#include "root/app_run.h"

namespace {

using tools_test::decode;
using tools_test::launch;
using tools_test::Picture;

struct Rgb {
  int r, g, b;
};

// The sample lays its scene out on a 240 x 320 plan with y counted upwards
// from the bottom row; at the default LCD size a plan unit is a pixel.
Rgb at(const Picture& p, int plan_x, int plan_y) {
  size_t i = (size_t{p.height} - 1 - plan_y) * p.width + plan_x;
  return {p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]};
}

// Within what the engine's rounding and the LCD's 5 and 6 bits allow.
bool near(Rgb got, Rgb want) {
  return std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 && std::abs(got.b - want.b) <= 12;
}

std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

struct Point {
  const char* part;
  int x, y;
  Rgb colour;
};

// The sample's colours (OpenVG's 0 to 1 as bytes) at points inside its parts;
// for the gradient, its colour there.
constexpr Rgb BACKGROUND{20, 26, 56}, WHITE{255, 255, 255}, YELLOW{255, 217, 26}, RED{217, 26, 26},
    LIGHT{240, 240, 224}, DARK{32, 128, 64}, CYAN{26, 217, 230};

const Point POINTS[] = {
    {"background", 120, 235, BACKGROUND},
    {"background", 232, 20, BACKGROUND},
    {"frame", 4, 160, WHITE},
    {"frame", 120, 315, WHITE},
    {"gradient, left end", 20, 300, {249, 136, 7}},
    {"gradient, middle", 120, 255, {185, 83, 96}},
    {"gradient, right end", 220, 300, {120, 30, 185}},
    {"glyph O, top row", 57, 291, WHITE},
    {"glyph O, left column", 49, 279, WHITE},
    {"glyph O, inside", 58, 279, {225, 116, 41}},
    {"glyph V, bottom cell", 153, 266, WHITE},
    {"beside glyph V", 145, 266, {168, 69, 118}},
    {"star, filled", 70, 180, YELLOW},
    {"star, stroked top point", 70, 229, RED},
    {"between two star points", 34, 169, BACKGROUND},
    {"pattern, light square", 164, 180, LIGHT},
    {"pattern, dark square", 172, 180, DARK},
    {"pattern, dark square above", 180, 188, DARK},
    {"pattern, light square beside", 188, 188, LIGHT},
    {"image, top left", 30, 70, {40, 200, 144}},
    {"image, bottom right", 80, 25, {240, 20, 144}},
    {"wave, start", 112, 52, CYAN},
    {"wave, middle", 167, 52, CYAN},
    {"wave, end", 222, 52, CYAN},
};

TEST(SceneSample, TheScreenshotShowsEveryPartOfTheScene) {
  ndk::test::TempDir dir;
  std::string file = dir.str() + "/scene.png";
  tools_test::LauncherRun run = launch("--screenshot " + file + " " + NDK_SCENE_PATH);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("scene: drawing on the 240x320 LCD"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("scene: done"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("OpenVG error"), std::string::npos) << run.output;
  Picture picture = decode(file);
  ASSERT_EQ(picture.width, 240u);
  ASSERT_EQ(picture.height, 320u);
  for (const Point& p : POINTS) {
    Rgb got = at(picture, p.x, p.y);
    EXPECT_TRUE(near(got, p.colour)) << p.part << " at " << p.x << ", " << p.y << ": " << text(got) << ", want "
                                     << text(p.colour);
  }
}

}  // namespace
