// The launcher's pictures of the LCD: the drawing sample's screenshot decodes
// to the pattern it drew, at the LCD size asked for, and its frames end with
// the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "launch.h"
#include "picture.h"
#include "root/app_run.h"

namespace {

using tools_test::decode;
using tools_test::launch;
using tools_test::Picture;

// The sample's pattern, drawn here with plain loops from its description.
std::vector<uint16_t> expected_pattern(uint32_t w, uint32_t h) {
  // Pixels are 16 bits: 5 of red on top, 6 of green, 5 of blue, so 0xF800 is full red.
  const uint16_t bars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
  std::vector<uint16_t> p(w * h, 0x2104);
  uint32_t bar = w / 8;
  for (uint32_t y = 0; y < h / 2; ++y) {
    // The clamp gives leftover columns to the last bar: at width 100 a bar is 12 wide, and x = 96
    // would otherwise index bar 8. The width must be at least 8, or bar is 0.
    for (uint32_t x = 0; x < w; ++x) p[y * w + x] = bars[std::min(x / bar, 7u)];
  }
  // Copies the top left block, half the width and a quarter of the height, to row h / 2 and column
  // w / 4. The source rows end above the target's, so no copied pixel is read again.
  for (uint32_t y = 0; y < h / 4; ++y) {
    for (uint32_t x = 0; x < w / 2; ++x) p[(h / 2 + y) * w + w / 4 + x] = p[y * w + x];
  }
  // Inverts a centred square in place, so it has to come after the bars and the copy. At 240 x 320
  // the side is 60, covering columns 90 to 149 and rows 130 to 189.
  uint32_t side = std::min(w, h) / 4;
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint16_t& q = p[((h - side) / 2 + y) * w + (w - side) / 2 + x];
      q = static_cast<uint16_t>(~q);
    }
  }
  return p;
}

std::vector<uint8_t> as_rgb(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> rgb;
  for (uint16_t q : pixels) {
    // Each channel's top bits are repeated in its low bits, so full scale stays full: red 31
    // becomes 248 | 7 = 255. The pictures are compared exactly, so the expected bytes depend on
    // this widening.
    uint32_t r = q >> 11, g = (q >> 5) & 0x3F, b = q & 0x1F;
    rgb.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
    rgb.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
    rgb.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
  }
  return rgb;
}

}  // namespace

TEST(LauncherPictures, TheScreenshotIsThePatternThatWasDrawn) {
  ndk::test::TempDir dir;
  // The empty option string checks the default LCD size; 100 is not a multiple of 8, so the second
  // case also covers the wider last bar.
  for (auto [size, w, h] : {std::tuple{"", 240u, 320u}, std::tuple{"--lcd 100x60 ", 100u, 60u}}) {
    SCOPED_TRACE(size);
    std::string file = dir.str() + "/screen-" + std::to_string(w) + ".png";
    tools_test::LauncherRun run =
        launch(std::string(size) + "--screenshot " + file + " " + NDK_PATTERN_PATH);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("pattern: done"), std::string::npos) << run.output;
    Picture picture = decode(file);
    EXPECT_EQ(picture.width, w);
    EXPECT_EQ(picture.height, h);
    EXPECT_TRUE(picture.rgb == as_rgb(expected_pattern(w, h)));
  }
}

TEST(LauncherPictures, FramesFollowTheDrawingAndEndWithTheFinalPicture) {
  ndk::test::TempDir dir;
  std::string frames = dir.str() + "/frames";
  // The clock starts before the launch, so the measured time includes start-up and the frame limit
  // derived from it is an upper bound.
  auto started = std::chrono::steady_clock::now();
  tools_test::LauncherRun run = launch("--lcd 64x48 --frames " + frames + " --screenshot " +
                                       dir.str() + "/last.png " + NDK_PATTERN_PATH);
  ASSERT_EQ(run.status, 0) << run.output;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; the zero-padded numbers make text order the frame order.
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  // Three drawing steps a tenth of a second apart; at most 30 frames a second.
  EXPECT_LE(names.size(), 30 * seconds + 2);
  EXPECT_EQ(names[0], "frame-000001.png");
  // The last number equals the count of files, so no frame number was skipped.
  EXPECT_EQ(names.back(), "frame-00000" + std::to_string(names.size()) + ".png");
  Picture last = decode(frames + "/" + names.back());
  EXPECT_TRUE(last.rgb == as_rgb(expected_pattern(64, 48)));
  EXPECT_TRUE(decode(dir.str() + "/last.png").rgb == last.rgb);
}

TEST(LauncherPictures, BadPictureOptionsAreRefused) {
  // A zero width, a missing height, too large a width and trailing text.
  for (const char* option : {"--lcd 0x10", "--lcd 10", "--lcd 5000x10", "--lcd 10x10x"}) {
    SCOPED_TRACE(option);
    tools_test::LauncherRun run = launch(std::string(option) + " " + NDK_PATTERN_PATH);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--lcd needs WIDTHxHEIGHT"), std::string::npos) << run.output;
  }
  // Folders cannot be created under /proc, so the frames have nowhere to go.
  tools_test::LauncherRun run = launch(std::string("--frames /proc/no/such ") + NDK_PATTERN_PATH);
  EXPECT_EQ(run.status, 2) << run.output;
}
