// Image objects and their pixels (OpenVG 1.1, sections 10.3 to 10.7).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/firmware/graphics/vge/vge_pixfmt.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

// The 40 formats of the enumeration.
std::vector<VGImageFormat> all_formats() {
  std::vector<VGImageFormat> f;
  // Candidates are the codes 0 to 255, and format_valid alone picks the ones to test. A format it
  // rejects, or one with a code above 255, is left out of the round-trip test without any failure.
  for (int32_t code = 0; code < 256; ++code)
    if (vge::format_valid(code)) f.push_back(static_cast<VGImageFormat>(code));
  return f;
}

// Random pixels that every format keeps: ignored X bytes set, and
// premultiplied colours no larger than their alpha.
std::vector<uint8_t> keepable_data(VGImageFormat f, int width, int height, int stride, std::mt19937& rng) {
  // The buffer spans stride * height bytes, so the padding after each row is random as well.
  // height is at least 1 and stride at least a row's bytes at the one call.
  std::vector<uint8_t> data(size_t(stride) * height);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  const uint32_t* row = pxlFormatTable[vge::format_row(f)];
  uint32_t flags = row[VGE_PXL_FLAGS];
  // The fix-ups below read and write whole four-byte words, so formats of any other pixel size
  // leave here with plain random bits.
  if (row[VGE_PXL_BITS_PER_PIXEL] != 32) return data;
  uint32_t ashift = row[VGE_PXL_ALPHA_SHIFT];
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      uint32_t w;
      // The caller's stride is a row's bytes plus 3, so from the second row on a pixel need not
      // lie on a four-byte boundary. memcpy reads it without an unaligned access.
      std::memcpy(&w, &data[j * stride + 4 * i], 4);
      // This must come before the clamp below: with the X byte at 0xFF, the value taken as alpha
      // there is 255 and no colour of an X format is lowered.
      if (!(flags & VGE_PXL_FLAG_HAS_ALPHA)) w |= 0xFFu << ashift;
      if (flags & VGE_PXL_FLAG_PREMULTIPLIED) {
        uint32_t a = (w >> ashift) & 0xFF;
        // Each byte except alpha is lowered to alpha if it is larger. With ashift 24 and w =
        // 0x40FF2010, a is 0x40, so 0xFF becomes 0x40 while 0x20 and 0x10 stay, giving 0x40402010.
        for (uint32_t s = 0; s < 32; s += 8)
          if (s != ashift && ((w >> s) & 0xFF) > a) w = (w & ~(0xFFu << s)) | (a << s);
      }
      std::memcpy(&data[j * stride + 4 * i], &w, 4);
    }
  }
  return data;
}

}  // namespace

// Pixels written in the image's own format come back unchanged, at any
// position, with any stride, for every format.
TEST(VgImage, EveryFormatRoundTripsThroughSubData) {
  with_engine([](Engine&) {
    // The fixed seed makes a failure repeatable. The generator runs on across the formats, so
    // adding or removing one changes the data of those after it.
    std::mt19937 rng(7);
    for (VGImageFormat f : all_formats()) {
      // The region is x 3 to 15 and y 2 to 6, inside the 20 by 9 image, so nothing is clipped.
      // With one bit per pixel it starts inside a byte of the image, and its 13 bits end inside a
      // byte of the data.
      const int w = 13, h = 5;
      VGImage img = vgCreateImage(f, 20, 9, VG_IMAGE_QUALITY_FASTER);
      ASSERT_NE(img, VG_INVALID_HANDLE) << f;
      // The three spare bytes give a stride that is no multiple of a two- or four-byte pixel, so
      // code that derives the stride from the width reads the wrong rows.
      int stride = static_cast<int>(vge::format_row_bytes(f, w)) + 3;
      std::vector<uint8_t> data = keepable_data(f, w, h, stride, rng);
      vgImageSubData(img, data.data(), stride, f, 3, 2, w, h);
      // Zeros differ from the random data, so a read that writes nothing shows up as a mismatch.
      std::vector<uint8_t> back(data.size(), 0);
      vgGetImageSubData(img, back.data(), stride, f, 3, 2, w, h);
      for (int j = 0; j < h; ++j) {
        // Only the bits of the w pixels of a row.
        uint32_t bits = w * vge::format_bits(f);
        // Bits count from the low end of each byte. For a one-bit format, 13 pixels cover byte 0
        // and bits 0 to 4 of byte 1; the other bits and the padding may differ.
        for (uint32_t b = 0; b < bits; ++b) {
          int at = j * stride + b / 8, bit = b % 8;
          if (((data[at] ^ back[at]) >> bit) & 1) {
            ADD_FAILURE() << "format " << f << " row " << j << " bit " << b;
            // Pushing both counters to their limits leaves both loops, so a broken format reports
            // its first wrong bit only and the next format still runs.
            b = bits;
            j = h;
          }
        }
      }
      vgDestroyImage(img);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR) << f;
    }
  });
}

// Colours go through three layouts here: RGBA data, a premultiplied ARGB image and grey data, so
// channel order, premultiplication and luminance are each checked on known values.
TEST(VgImage, ConvertsBetweenTheDataAndTheImageFormat) {
  with_engine([](Engine&) {
    VGImage img = vgCreateImage(VG_sARGB_8888_PRE, 2, 1, VG_IMAGE_QUALITY_NONANTIALIASED);
    const uint32_t rgba[2] = {0xFF000080, 0x00FF00FF};  // half-transparent red, opaque green
    vgImageSubData(img, rgba, 8, VG_sRGBA_8888, 0, 0, 2, 1);
    uint32_t pre[2];
    vgGetImageSubData(img, pre, 8, VG_sARGB_8888_PRE, 0, 0, 2, 1);
    // Red is multiplied by alpha: 255 * 128 / 255 = 128 = 0x80, next to alpha 0x80 in the top
    // byte. The opaque green below only changes its channel order.
    EXPECT_EQ(pre[0], 0x80800000u);
    EXPECT_EQ(pre[1], 0xFF00FF00u);
    uint8_t grey[2];
    vgGetImageSubData(img, grey, 2, VG_sL_8, 0, 0, 2, 1);
    // The weights apply to linear light. Green's 0.7152 encodes back to about 0.8625 in sRGB, and
    // 0.8625 * 255 rounds to 220; weighting the encoded values would give 182.
    EXPECT_EQ(grey[1], 220);  // sRGB green's luminance
    // A premultiplied source colour above its alpha is clamped to it.
    const uint32_t over = 0x40FF2010;
    vgImageSubData(img, &over, 4, VG_sARGB_8888_PRE, 0, 0, 1, 1);
    vgGetImageSubData(img, pre, 4, VG_sARGB_8888_PRE, 0, 0, 1, 1);
    // Alpha is 0x40, so red 0xFF drops to 0x40, while 0x20 and 0x10 are already below it.
    EXPECT_EQ(pre[0], 0x40402010u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgImage, SubDataClipsToTheImageAndWalksNegativeStrides) {
  with_engine([](Engine&) {
    VGImage img = vgCreateImage(VG_A_8, 4, 3, 0);
    // Each value appears once, so a single byte tells which data row and column it came from.
    const uint8_t rows[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // The last row first: data row j is image row j from the bottom.
    vgImageSubData(img, rows[2], -4, VG_A_8, 0, 0, 4, 3);
    uint8_t back[3][4] = {};
    vgGetImageSubData(img, back, 4, VG_A_8, 0, 0, 4, 3);
    // Image row 0 holds rows[2], which starts with 9, and image row 2 holds rows[0], which ends
    // with 4.
    EXPECT_EQ(back[0][0], 9);
    EXPECT_EQ(back[2][3], 4);
    // Partly outside: only the inside pixels change.
    const uint8_t ones[2][3] = {{100, 101, 102}, {103, 104, 105}};
    // Data columns 0 to 2 fall on x = -1, 0 and 1, and the two data rows on y = 2 and 3. Column 0
    // and the second row lie outside, which leaves 101 at (0, 2) and 102 at (1, 2). Clipping on
    // the left must also advance the data pointer, or 100 would land at x = 0.
    vgImageSubData(img, ones, 3, VG_A_8, -1, 2, 3, 2);
    vgGetImageSubData(img, back, 4, VG_A_8, 0, 0, 4, 3);
    EXPECT_EQ(back[2][0], 101);
    EXPECT_EQ(back[2][1], 102);
    EXPECT_EQ(back[2][2], 3);
    EXPECT_EQ(back[1][0], 5);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgImage, RefusesBadArguments) {
  with_engine([](Engine&) {
    // A 565 pixel takes two bytes, which is what makes an odd data address a misaligned one in the
    // table below.
    VGImage img = vgCreateImage(VG_sRGB_565, 8, 8, VG_IMAGE_QUALITY_BETTER);
    // The forced alignment guarantees that data itself is accepted and data + 1 is not.
    alignas(4) uint8_t data[64] = {};
    struct Case {
      const char* what;
      std::function<void()> call;
      VGErrorCode want;
    };
    // Sizes sit just past a limit. For the pixel limit, dividing and adding one row passes it:
    // with 100 pixels and a width of 30, 100 / 30 + 1 = 4 rows make 120. In the overflow case 1 +
    // 0x7FFFFFFF does not fit a signed 32-bit integer, so a bounds check that adds x and width
    // could wrap to a negative number and accept the child.
    const Case cases[] = {
        {"unknown format", [] { vgCreateImage(static_cast<VGImageFormat>(15), 1, 1, 0); },
         VG_UNSUPPORTED_IMAGE_FORMAT_ERROR},
        {"zero width", [] { vgCreateImage(VG_A_8, 0, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"too wide", [] { vgCreateImage(VG_A_8, vgGeti(VG_MAX_IMAGE_WIDTH) + 1, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"too many pixels",
         [] { vgCreateImage(VG_A_8, vgGeti(VG_MAX_IMAGE_WIDTH), vgGeti(VG_MAX_IMAGE_PIXELS) / vgGeti(VG_MAX_IMAGE_WIDTH) + 1, 0); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"unknown quality bit", [] { vgCreateImage(VG_A_8, 1, 1, 8); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"bad handle", [] { vgDestroyImage(0x1234); }, VG_BAD_HANDLE_ERROR},
        {"sub-data format", [&] { vgImageSubData(img, data, 2, static_cast<VGImageFormat>(3 | 64), 0, 0, 1, 1); },
         VG_UNSUPPORTED_IMAGE_FORMAT_ERROR},
        {"sub-data null", [&] { vgImageSubData(img, nullptr, 2, VG_sRGB_565, 0, 0, 1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"sub-data misaligned", [&] { vgImageSubData(img, data + 1, 2, VG_sRGB_565, 0, 0, 1, 1); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"sub-data height", [&] { vgGetImageSubData(img, data, 2, VG_sRGB_565, 0, 0, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"clear width", [&] { vgClearImage(img, 0, 0, -1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"copy of a bad source", [&] { vgCopyImage(img, 0, 0, 77, 0, 0, 1, 1, VG_FALSE); }, VG_BAD_HANDLE_ERROR},
        {"copy width", [&] { vgCopyImage(img, 0, 0, img, 0, 0, 0, 1, VG_FALSE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"child outside", [&] { vgChildImage(img, 8, 0, 1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"child past the edge", [&] { vgChildImage(img, 4, 4, 5, 4); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"child negative", [&] { vgChildImage(img, -1, 0, 1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"child overflow", [&] { vgChildImage(img, 1, 1, 0x7FFFFFFF, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"image parameter unknown", [&] { vgGetParameteri(img, VG_PAINT_TYPE); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"image parameter as vector", [&] { VGint v[2]; vgGetParameteriv(img, VG_IMAGE_WIDTH, 2, v); },
         VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
      // Values returned by the calls are dropped; only the error counts. vgGetError also resets
      // it, so each case starts without the error of the one before.
      c.call();
      EXPECT_EQ(vgGetError(), c.want) << c.what;
    }
    EXPECT_EQ(vgCreateImage(VG_A_8, 1, 1, 0) != VG_INVALID_HANDLE, true);  // no quality bit is allowed
  });
}

TEST(VgImage, ParametersAreTheCreationValuesAndReadOnly) {
  with_engine([](Engine&) {
    VGImage img = vgCreateImage(VG_lABGR_8888, 17, 9, VG_IMAGE_QUALITY_FASTER);
    EXPECT_EQ(vgGetParameteri(img, VG_IMAGE_FORMAT), VG_lABGR_8888);
    // Integer parameters can also be read through the float getter, and a scalar counts as a
    // vector of size 1.
    EXPECT_EQ(vgGetParameterf(img, VG_IMAGE_WIDTH), 17.0f);
    EXPECT_EQ(vgGetParameterVectorSize(img, VG_IMAGE_HEIGHT), 1);
    VGint h;
    vgGetParameteriv(img, VG_IMAGE_HEIGHT, 1, &h);
    EXPECT_EQ(h, 9);
    // Setting a read-only parameter is ignored rather than refused: no error is raised and the
    // width stays 17.
    vgSetParameteri(img, VG_IMAGE_WIDTH, 3);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGetParameteri(img, VG_IMAGE_WIDTH), 17);
  });
}

// Handles are typed, distinct and never handed out twice; a destroyed one is a
// bad handle, and so is one of another context.
TEST(VgImage, HandlesAreNeverReusedAndStayPrivateToTheirContext) {
  with_engine([](Engine& e) {
    std::vector<VGImage> seen;
    for (int i = 0; i < 200; ++i) {
      VGImage img = vgCreateImage(VG_A_8, 1, 1, 0);
      // seen keeps destroyed handles too, so a handle given out again after its image is gone
      // fails here.
      for (VGImage s : seen) ASSERT_NE(s, img);
      seen.push_back(img);
      // Two of every three images are destroyed at once, which gives the engine freed places to
      // reuse while others stay alive. Image 0 survives and image 1 does not, and the checks after
      // the loop rely on both.
      if (i % 3 != 0) vgDestroyImage(img);
    }
    vgDestroyImage(seen[1]);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(vgGetParameteri(seen[0], VG_IMAGE_WIDTH), 1);
    VGContext other = vgCreateContext();
    // seen[0] was just read without error in the first context, so the error that follows can only
    // come from the change of context.
    vgMakeCurrent(other, e.surface);
    vgGetParameteri(seen[0], VG_IMAGE_WIDTH);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // The engine's own context is made current again before the other one is destroyed, so the
    // rest of the run works on it.
    vgMakeCurrent(e.ctx, e.surface);
    vgDestroyContext(other);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgImage, ChildrenShareTheirParentsPixelsAndOutliveIt) {
  with_engine([](Engine&) {
    VGImage a = vgCreateImage(VG_sRGBA_8888, 8, 8, VG_IMAGE_QUALITY_FASTER);
    // Child offsets add up: b starts at a (2, 3), and c at b (1, 1), which is a (3, 4).
    VGImage b = vgChildImage(a, 2, 3, 4, 4);
    VGImage c = vgChildImage(b, 1, 1, 2, 2);
    EXPECT_EQ(vgGetParameteri(c, VG_IMAGE_WIDTH), 2);
    EXPECT_EQ(vgGetParameteri(c, VG_IMAGE_FORMAT), VG_sRGBA_8888);
    const uint32_t red = 0xFF0000FF;
    vgImageSubData(c, &red, 4, VG_sRGBA_8888, 1, 0, 1, 1);  // c (1, 0) = b (2, 1) = a (4, 4)
    uint32_t got = 0;
    vgGetImageSubData(a, &got, 4, VG_sRGBA_8888, 4, 4, 1, 1);
    EXPECT_EQ(got, red);
    // The standard's own sequence for vgGetParent.
    EXPECT_EQ(vgGetParent(a), a);
    EXPECT_EQ(vgGetParent(b), a);
    EXPECT_EQ(vgGetParent(c), b);
    vgDestroyImage(b);
    // The parent is the nearest ancestor whose handle is still alive. With b gone that is a, and
    // with a gone as well c is its own parent.
    EXPECT_EQ(vgGetParent(c), a);
    vgDestroyImage(a);
    EXPECT_EQ(vgGetParent(c), c);
    // Cleared first, so that the value left from the earlier read cannot pass for the pixel. The
    // storage must live as long as any child uses it.
    got = 0;
    vgGetImageSubData(c, &got, 4, VG_sRGBA_8888, 1, 0, 1, 1);
    EXPECT_EQ(got, red);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Sub-byte children start inside a byte.
TEST(VgImage, ChildrenOfBitFormatsAddressSingleBits) {
  with_engine([](Engine&) {
    VGImage a = vgCreateImage(VG_BW_1, 16, 2, 0);
    VGImage b = vgChildImage(a, 3, 1, 10, 1);
    // The lowest bit is the leftmost pixel: 0x05 sets pixels 0 and 2, and bit 1 of the second byte
    // is pixel 9.
    const uint8_t bits[2] = {0x05, 0x02};  // pixels 0, 2 and 9 white
    vgImageSubData(b, bits, 2, VG_BW_1, 0, 0, 10, 1);
    uint8_t row[2] = {};
    vgGetImageSubData(a, row, 2, VG_BW_1, 0, 1, 16, 1);
    // Pixel n of b is pixel n + 3 of a, so 0, 2 and 9 become 3, 5 and 12. The exact byte values
    // also need the untouched pixels of a new image to be zero.
    EXPECT_EQ(row[0], 0x28);  // pixels 3 and 5
    EXPECT_EQ(row[1], 0x10);  // pixel 12
    VGImage c = vgChildImage(b, 1, 0, 9, 1);  // starts at a's pixel 4
    uint8_t l[9];
    vgGetImageSubData(c, l, 9, VG_lL_8, 0, 0, 9, 1);
    // Pixel n of c is pixel n + 4 of a, so the white pixels 5 and 12 are l[1] and l[8], and l[0]
    // is the black pixel 4.
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[1], 255);
    EXPECT_EQ(l[8], 255);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgImage, ClearAndCopyClipToBothImagesAndOverlapConsistently) {
  with_engine([](Engine&) {
    VGImage a = vgCreateImage(VG_sARGB_8888, 6, 1, 0);
    const float blue[4] = {0, 0, 1, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, blue);
    // The rectangle runs over x 4 to 103 and y -3 to 96, of which only pixels 4 and 5 exist. Pixel
    // 3 keeps the zero of a new image.
    vgClearImage(a, 4, -3, 100, 100);
    const uint32_t start[6] = {1, 2, 3, 4, 5, 6};
    uint32_t px[6];
    vgGetImageSubData(a, px, 24, VG_sARGB_8888, 0, 0, 6, 1);
    EXPECT_EQ(px[3], 0u);
    EXPECT_EQ(px[4], 0xFF0000FFu);
    EXPECT_EQ(px[5], 0xFF0000FFu);
    vgImageSubData(a, start, 24, VG_sARGB_8888, 0, 0, 6, 1);
    // Overlapping copy within a child and its parent.
    VGImage b = vgChildImage(a, 1, 0, 5, 1);
    // Both handles reach the same storage one pixel apart. A plain copy from left to right would
    // read pixels it had just written and spread the first 1 over the whole row.
    vgCopyImage(b, 0, 0, a, 0, 0, 5, 1, VG_FALSE);  // a[1..5] = old a[0..4]
    vgGetImageSubData(a, px, 24, VG_sARGB_8888, 0, 0, 6, 1);
    EXPECT_EQ(std::vector<uint32_t>(px, px + 6), (std::vector<uint32_t>{1, 1, 2, 3, 4, 5}));
    // Source and destination both clipped.
    VGImage small = vgCreateImage(VG_sARGB_8888, 2, 1, 0);
    // Source pixel 2 falls on x = -1 and is dropped, so pixels 3 and 4 of the row 1, 1, 2, 3, 4, 5
    // land on x = 0 and 1. Clipping one side has to move the other by the same amount.
    vgCopyImage(small, -1, 0, a, 2, 0, 10, 10, VG_TRUE);
    uint32_t two[2];
    vgGetImageSubData(small, two, 8, VG_sARGB_8888, 0, 0, 2, 1);
    EXPECT_EQ(two[0], 3u);
    EXPECT_EQ(two[1], 4u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
