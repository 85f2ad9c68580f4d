// Drawing surface pixels (OpenVG 1.1, sections 10.9 and 10.10).
#include <gtest/gtest.h>

#include <vector>

#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

// 4x4 sARGB_8888_PRE data whose pixel (x, y) is 0xFF0000yx.
std::vector<uint32_t> numbered() {
  // Pixel (2, 1) is at index 1 * 4 + 2 = 6 and holds 0xFF000012. Alpha is full, so the words are
  // valid premultiplied colours, and the low byte tells where a copied pixel came from.
  std::vector<uint32_t> d(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) d[y * 4 + x] = 0xFF000000u | (y << 4) | x;
  return d;
}

}  // namespace

// Data row 0 is the surface's bottom row; reads come back as written.
TEST(VgPixels, WriteAndReadUseOpenVGCoordinates) {
  with_engine([](Engine& e) {
    std::vector<uint32_t> d = numbered();
    vgWritePixels(d.data(), 16, VG_sARGB_8888_PRE, 0, 0, 4, 4);
    // e.pixel counts y from the bottom as OpenVG does, while surface->pixels, used next, is in
    // memory order with the top row first.
    EXPECT_EQ(e.pixel(2, 1), 0xFF000012u);
    EXPECT_EQ(e.surface->pixels[0], 0xFF000030u);  // top-left in memory: x 0, y 3
    std::vector<uint32_t> back(16);
    vgReadPixels(back.data(), 16, VG_sARGB_8888_PRE, 0, 0, 4, 4);
    EXPECT_EQ(back, d);
    // Partly outside: the outside is skipped on both sides.
    std::vector<uint32_t> part(9, 0xABABABAB);
    // The stride of 12 bytes is three pixels, so (x, y) lands at index (y + 1) * 3 + (x - 2): (3,
    // 1) is at 7. Skipped pixels keep the fill value and the others do not shift to close the gap.
    vgReadPixels(part.data(), 12, VG_sARGB_8888_PRE, 2, -1, 3, 3);
    EXPECT_EQ(part[0], 0xABABABABu);  // (2, -1) is outside
    EXPECT_EQ(part[3], 0xFF000002u);  // (2, 0)
    EXPECT_EQ(part[5], 0xABABABABu);  // (4, 0) is outside
    EXPECT_EQ(part[7], 0xFF000013u);  // (3, 1)
    vgWritePixels(d.data(), 16, VG_sARGB_8888_PRE, 3, 3, 4, 4);  // only (3, 3) lands
    EXPECT_EQ(e.pixel(3, 3), 0xFF000000u);
    EXPECT_EQ(e.pixel(2, 3), 0xFF000032u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Repeats the same writes on an sRGB and a linear surface; sRGB data needs a gamma conversion for
// the second and none for the first.
TEST(VgPixels, ConvertsToAndFromTheSurfaceFormat) {
  for (bool linear : {false, true}) {
    EngineSetup setup;
    setup.linear = linear;
    with_engine(setup, [linear](Engine& e) {
      // Full red is 1.0 in both colour spaces, so the expected pixel is the same in both passes.
      const uint16_t rgb565 = 0xF800;  // red
      vgWritePixels(&rgb565, 2, VG_sRGB_565, 0, 0, 1, 1);
      EXPECT_EQ(e.pixel(0, 0), 0xFFFF0000u);
      const uint32_t grey = 0x808080FF;  // sRGBA_8888 mid grey
      vgWritePixels(&grey, 4, VG_sRGBA_8888, 1, 0, 1, 1);
      // 0x80 is about 0.502, which the inverse gamma turns into about 0.216, or 55 of 255: 0x37.
      // Reading back applies the forward gamma and rounds to 0x80 again.
      EXPECT_EQ(e.pixel(1, 0), linear ? 0xFF373737u : 0xFF808080u);
      uint32_t back = 0;
      vgReadPixels(&back, 4, VG_sRGBA_8888, 1, 0, 1, 1);
      EXPECT_EQ(back, 0x808080FFu);
      // Premultiplied data with colours above alpha is clamped on the way in.
      const uint32_t bad = 0x10FFFFFF;
      // Alpha is 0x10 and the colours are 0xFF, so each colour is cut to 0x10. The exact word is
      // checked on the sRGB surface, where no gamma step comes between.
      vgWritePixels(&bad, 4, VG_sARGB_8888_PRE, 2, 0, 1, 1);
      if (!linear) {
        EXPECT_EQ(e.pixel(2, 0), 0x10101010u);
      }
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    });
  }
}

TEST(VgPixels, ScissoringLimitsWritesButNotReads) {
  with_engine([](Engine& e) {
    std::vector<uint32_t> d = numbered();
    // x, y, width, height: the rectangle covers x and y from 1 to 2, with its far edge at 3
    // excluded. It has no effect until VG_SCISSORING is turned on.
    const VGint rect[4] = {1, 1, 2, 2};
    vgSetiv(VG_SCISSOR_RECTS, 4, rect);
    vgSeti(VG_SCISSORING, VG_TRUE);
    vgWritePixels(d.data(), 16, VG_sARGB_8888_PRE, 0, 0, 4, 4);
    EXPECT_EQ(e.pixel(0, 0), 0u);
    EXPECT_EQ(e.pixel(1, 1), 0xFF000011u);
    EXPECT_EQ(e.pixel(2, 2), 0xFF000022u);
    EXPECT_EQ(e.pixel(3, 2), 0u);
    // Filled with 1, so the 0 found in back[0] was really read from a pixel outside the scissor.
    std::vector<uint32_t> back(16, 1);
    vgReadPixels(back.data(), 16, VG_sARGB_8888_PRE, 0, 0, 4, 4);
    EXPECT_EQ(back[5], 0xFF000011u);
    EXPECT_EQ(back[0], 0u);

    VGImage img = vgCreateImage(VG_sARGB_8888_PRE, 4, 4, 0);
    vgImageSubData(img, d.data(), 16, VG_sARGB_8888_PRE, 0, 0, 4, 4);
    // vgClear obeys the scissor too, so scissoring is off while the whole surface is cleared.
    vgSeti(VG_SCISSORING, VG_FALSE);
    const float zero[4] = {0, 0, 0, 0};
    vgSetfv(VG_CLEAR_COLOR, 4, zero);
    vgClear(0, 0, 4, 4);
    vgSeti(VG_SCISSORING, VG_TRUE);
    vgSetPixels(0, 0, img, 1, 1, 3, 3);  // image (1 + i, 1 + j) to (i, j)
    EXPECT_EQ(e.pixel(0, 0), 0u);
    EXPECT_EQ(e.pixel(1, 1), 0xFF000022u);
    EXPECT_EQ(e.pixel(2, 2), 0xFF000033u);
    // vgGetPixels ignores the scissor.
    VGImage copy = vgCreateImage(VG_sRGBA_8888, 4, 4, 0);
    vgGetPixels(copy, 0, 0, 0, 0, 4, 4);
    uint32_t px = 0;
    vgGetImageSubData(copy, &px, 4, VG_sARGB_8888_PRE, 0, 1, 1, 1);
    EXPECT_EQ(px, 0u);  // (0, 1) lies outside the scissor: cleared, not rewritten
    vgGetImageSubData(copy, &px, 4, VG_sARGB_8888_PRE, 2, 1, 1, 1);
    // Surface pixel (2, 1) was set from image pixel (3, 2), hence 0x23.
    EXPECT_EQ(px, 0xFF000023u);
    vgGetImageSubData(copy, &px, 4, VG_sARGB_8888_PRE, 1, 1, 1, 1);
    EXPECT_EQ(px, 0xFF000022u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Overlapping copies act as through a scratch buffer, with and without a
// scissor that splits the destination.
TEST(VgPixels, CopyPixelsOverlapsConsistently) {
  for (bool scissor : {false, true}) {
    with_engine([scissor](Engine& e) {
      std::vector<uint32_t> d = numbered();
      vgWritePixels(d.data(), 16, VG_sARGB_8888_PRE, 0, 0, 4, 4);
      if (scissor) {
        // The destination then falls into two parts. Pixel (2, 2) in the second reads (1, 1),
        // which the copy into the first overwrites, so the parts cannot simply be copied one after
        // the other from the surface.
        const VGint rects[8] = {0, 0, 2, 4, 2, 1, 2, 3};  // all but (2, 0) and (3, 0)
        vgSetiv(VG_SCISSOR_RECTS, 8, rects);
        vgSeti(VG_SCISSORING, VG_TRUE);
      }
      // A plain ascending copy would first put 0x00 into (1, 1) and then carry it on to (2, 2),
      // which should get 0x11.
      vgCopyPixels(1, 1, 0, 0, 3, 3);  // (x, y) <- (x - 1, y - 1)
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          // The two pixels the scissor leaves out are in row 0, outside the copy's destination, so
          // one expectation serves both passes.
          uint32_t want = x >= 1 && y >= 1 ? 0xFF000000u | ((y - 1) << 4) | (x - 1) : d[y * 4 + x];
          EXPECT_EQ(e.pixel(x, y), want) << x << "," << y << " scissor " << scissor;
        }
      }
      vgCopyPixels(0, 0, 0, 0, 0, 2);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    });
  }
}

// Each row spoils one argument and keeps the rest valid, so the error names that argument's check.
// Widths and heights must be positive: zero and negative values are both refused.
TEST(VgPixels, RefusesBadArguments) {
  with_engine([](Engine&) {
    // Aligned to 4, so data + 2 in the misaligned row is certain to break the alignment that
    // 32-bit pixels need.
    alignas(4) uint8_t data[64] = {};
    VGImage img = vgCreateImage(VG_A_8, 2, 2, 0);
    struct Case {
      const char* what;
      std::function<void()> call;
      VGErrorCode want;
    };
    const Case cases[] = {
        {"write format", [&] { vgWritePixels(data, 4, static_cast<VGImageFormat>(99), 0, 0, 1, 1); },
         VG_UNSUPPORTED_IMAGE_FORMAT_ERROR},
        {"write null", [] { vgWritePixels(nullptr, 4, VG_sRGBA_8888, 0, 0, 1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"write misaligned", [&] { vgWritePixels(data + 2, 4, VG_sRGBA_8888, 0, 0, 1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"read width", [&] { vgReadPixels(data, 4, VG_sRGBA_8888, 0, 0, 0, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"read format", [&] { vgReadPixels(data, 4, static_cast<VGImageFormat>(-1), 0, 0, 1, 1); },
         VG_UNSUPPORTED_IMAGE_FORMAT_ERROR},
        {"set bad image", [] { vgSetPixels(0, 0, 5, 0, 0, 1, 1); }, VG_BAD_HANDLE_ERROR},
        {"set height", [&] { vgSetPixels(0, 0, img, 0, 0, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get bad image", [] { vgGetPixels(5, 0, 0, 0, 0, 1, 1); }, VG_BAD_HANDLE_ERROR},
        {"get width", [&] { vgGetPixels(img, 0, 0, 0, 0, -2, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
      c.call();
      // Reading the error resets it, so each row is judged by its own call.
      EXPECT_EQ(vgGetError(), c.want) << c.what;
    }
  });
}

}  // namespace ndk
