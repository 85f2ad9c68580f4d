// The pixel format conversions: worked values, every RGB565 input (with every
// alpha) against a reference model, random rectangles against a plain
// reference with guards, and the checks and the display processor of the
// one that tries it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_inner.h"
#include "graphics_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines_with_severity;
using test::Guarded;

// The reference models, written from the formats' definitions.
WORD model_rgb565_from_argb(DWORD p) {
  // Each channel is cut to its top bits, not rounded, and alpha is dropped. 0xFF123456 has red
  // 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and blue 0x56 >> 3 = 10, which pack to 0x11AA.
  DWORD r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return static_cast<WORD>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// Shifting out the low alpha byte leaves red, green and blue where the ARGB model looks for them:
// 0x123456FF becomes 0x00123456.
WORD model_rgb565_from_rgba(DWORD p) { return model_rgb565_from_argb(p >> 8); }

// The channels are DWORDs so that model_from_rgb565_a8 can multiply them by 255 and shift them
// into the top byte in unsigned arithmetic.
struct Channels {
  DWORD r, g, b;
};
Channels model_widen(WORD p) {
  DWORD r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  // The top bits are repeated in the freed low bits, so full scale stays full scale: 31 and 63
  // both widen to 255. Pixel 0x8410 has channels 16, 32, 16 and widens to 0x84, 0x82, 0x84.
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

// Models the four conversions that take an optional alpha plane. A negative alpha stands for no
// plane and gives an opaque pixel; rgba picks the channel order, and keep_premultiplied leaves the
// colour undivided.
DWORD model_from_rgb565_a8(WORD p, int alpha, bool rgba, bool keep_premultiplied) {
  Channels c = model_widen(p);
  DWORD a = alpha < 0 ? 255 : static_cast<DWORD>(alpha);
  // Alpha 0 must skip the division and keeps the widened colour; at 255 the division would change
  // nothing. With alpha 200, channel 0x84 becomes 132 * 255 / 200 = 168, or 0xA8, the fraction
  // being dropped.
  if (!keep_premultiplied && a != 0 && a != 255) {
    // A channel larger than its alpha would leave the byte range, so it is clamped: 255 at alpha
    // 128 gives 508, stored as 255.
    c.r = std::min<DWORD>(255, c.r * 255 / a);
    c.g = std::min<DWORD>(255, c.g * 255 / a);
    c.b = std::min<DWORD>(255, c.b * 255 / a);
  }
  return rgba ? c.r << 24 | c.g << 16 | c.b << 8 | a : a << 24 | c.r << 16 | c.g << 8 | c.b;
}

using FromRgb565A8 = void (*)(WORD*, DWORD, BYTE*, DWORD, DWORD*, DWORD, DWORD, DWORD);

}  // namespace

TEST(RasterConvertPixels, WorkedValues) {
  DWORD argb[2] = {0xFF123456u, 0x80FFFFFFu};
  WORD rgb[2] = {};
  raster::convert_argb8888_to_rgb565(argb, 2, 0, rgb, 2, 0, 2, 1);
  EXPECT_EQ(rgb[0], 0x11AA);
  EXPECT_EQ(rgb[1], 0xFFFF);
  DWORD rgba = 0x123456FFu;
  RasterRGBA8888ToRGB565Copy(&rgba, 1, 0, rgb, 1, 0, 1, 1);
  EXPECT_EQ(rgb[0], 0x11AA);
  BYTE plane[2] = {};
  // Source column 1 selects 0x80FFFFFF. The colour goes to column 0 and the alpha byte to column 1
  // of the plane, so a mix-up of the two destination columns would show.
  RasterARGB8888ToRGB565A8Copy(argb, 2, 1, rgb, 2, 0, plane, 2, 1, 1, 1);
  EXPECT_EQ(rgb[0], 0xFFFF);
  EXPECT_EQ(plane[1], 0x80);

  WORD white = 0xFFFF;
  DWORD wide = 0;
  Raster565To888Copy(&white, 1, 0, &wide, 1, 0, 1, 1, 0x80);
  EXPECT_EQ(wide, 0x80F8FCF8u);  // no replication

  struct Case {
    FromRgb565A8 convert;
    WORD pixel;
    bool with_plane;
    BYTE alpha;
    DWORD expected;
  };
  // The expected words are written out by hand, independent of the model. 0x8410 at alpha 200
  // appears in both a dividing and a Pre form, giving A8A5A8 against 848284; 0x1234 at alpha 0
  // keeps its colour 1045A5 instead of turning black.
  const Case cases[] = {
      {RasterRGB565A8PreToARGB8888Copy, 0x8410, true, 200, 0xC8A8A5A8u},
      {RasterRGB565A8PreToARGB8888Copy, 0xFFFF, true, 128, 0x80FFFFFFu},
      {RasterRGB565A8PreToARGB8888Copy, 0x1234, true, 0, 0x001045A5u},
      {RasterRGB565A8PreToARGB8888Copy, 0xF800, false, 0, 0xFFFF0000u},
      {RasterRGB565A8PreToRGBA8888Copy, 0x8410, true, 200, 0xA8A5A8C8u},
      {RasterRGB565A8PreToRGBA8888PreCopy, 0x8410, true, 200, 0x848284C8u},
      {RasterRGB565A8PreToARGB8888PreCopy, 0xF800, false, 0, 0xFFFF0000u},
      {RasterRGB565A8PreToRGBA8888PreCopy, 0x001F, false, 0, 0x0000FFFFu},
  };
  for (const Case& c : cases) {
    WORD p = c.pixel;
    BYTE a = c.alpha;
    DWORD out = 0;
    // Without a plane the case's alpha is not passed at all, and the expected alpha byte is FF.
    c.convert(&p, 1, c.with_plane ? &a : nullptr, 1, &out, 1, 1, 1);
    EXPECT_EQ(out, c.expected) << std::hex << c.pixel << " alpha " << int(c.alpha);
  }
}

// Every RGB565 pixel with every alpha, and without a plane.
TEST(RasterConvertPixels, EveryRgb565PixelWithEveryAlphaMatchesTheModel) {
  std::vector<WORD> pixels(65536);
  for (DWORD i = 0; i < 65536; ++i) pixels[i] = static_cast<WORD>(i);
  std::vector<DWORD> out(65536);
  // The two flags go straight to the model, so they must describe what convert does: rgba for the
  // channel order, keep for leaving the colour premultiplied.
  struct Form {
    FromRgb565A8 convert;
    bool rgba, keep;
  };
  const Form forms[] = {{RasterRGB565A8PreToARGB8888Copy, false, false},
                        {RasterRGB565A8PreToRGBA8888Copy, true, false},
                        {RasterRGB565A8PreToARGB8888PreCopy, false, true},
                        {RasterRGB565A8PreToRGBA8888PreCopy, true, true}};
  for (const Form& f : forms) {
    // Alpha -1 is the pass without a plane. The plane vector is still built then, filled with 255,
    // but a null pointer is handed over in its place.
    for (int alpha = -1; alpha < 256; ++alpha) {
      std::vector<BYTE> plane(65536, static_cast<BYTE>(alpha));
      // 256 rows of 256 pixels, the plane's rows as long.
      f.convert(pixels.data(), 256, alpha < 0 ? nullptr : plane.data(), 256, out.data(), 256, 256,
                256);
      for (DWORD i = 0; i < 65536; ++i) {
        DWORD expected = model_from_rgb565_a8(static_cast<WORD>(i), alpha, f.rgba, f.keep);
        // A plain comparison keeps the cost down over 4 * 257 * 65536 pixels; FAIL leaves the test
        // at the first mismatch.
        if (out[i] != expected) {
          FAIL() << std::hex << "pixel " << i << " alpha " << alpha << ": " << out[i] << " not "
                 << expected;
        }
      }
    }
  }
  std::vector<DWORD> wide(65536);
  Raster565To888Copy(pixels.data(), 256, 0, wide.data(), 256, 0, 256, 256, 0x7F);
  for (DWORD i = 0; i < 65536; ++i) {
    // Each channel moves to the top of its byte and the low bits stay zero, unlike in model_widen:
    // red lands at 16 + 3 = 19, green at 8 + 2 = 10, blue at 3. Pixel 0xFFFF gives 0x7FF8FCF8.
    DWORD expected = 0x7Fu << 24 | (i >> 11) << 19 | ((i >> 5) & 63) << 10 | (i & 31) << 3;
    ASSERT_EQ(wide[i], expected) << i;
  }
}

// The narrowing conversions on random rectangles and addresses: apart, and
// converted onto their own source (the in-place 32-to-16 conversion).
TEST(RasterConvertPixels, NarrowingMatchesThePlainReferenceOnRandomRectangles) {
  std::mt19937 rng(2103);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  for (int n = 0; n < 1500; ++n) {
    // One width in six is drawn from 33 to 200, the rest from 1 to 32, so short rows dominate but
    // long ones still occur.
    const DWORD width = pick(0, 5) == 0 ? pick(33, 200) : pick(1, 32), height = pick(1, 4);
    const DWORD srcx = pick(0, 3), dstx = pick(0, 3);
    // The stride covers the first column plus the width, with up to three pixels of padding, so a
    // row never runs into the next and the calls pass the width check.
    const DWORD srcStride = srcx + width + pick(0, 3), dstStride = dstx + width + pick(0, 3);
    const int form = n % 3;
    // Form 0 is ARGB, 1 is RGBA and 2 splits off an alpha plane. Form 2 is left out here, so of
    // the 300 multiples of 5 below 1500, 200 run in place.
    const bool in_place = n % 5 == 0 && form != 2;
    // The offsets are multiples of the pixel size, so the three buffers vary in alignment
    // independently while each pixel stays naturally aligned.
    Guarded<DWORD> src(srcStride * height + 2, (rng() % 4) * 4);
    src.fill_random(rng);
    Guarded<WORD> dst(dstStride * height + 2, (rng() % 8) * 2);
    dst.fill_random(rng);
    Guarded<BYTE> plane(dstStride * height + 2, rng() % 16);
    plane.fill_random(rng);
    // The expectation starts from the random contents, so padding and the two spare pixels at the
    // end must come through unchanged as well.
    std::vector<WORD> expected = dst.pixels();
    std::vector<BYTE> expected_plane = plane.pixels();
    for (DWORD r = 0; r < height; ++r) {
      for (DWORD i = 0; i < width; ++i) {
        DWORD p = src.get(r * srcStride + srcx + i);
        expected[r * dstStride + dstx + i] = form == 1 ? model_rgb565_from_rgba(p) : model_rgb565_from_argb(p);
        if (form == 2) expected_plane[r * dstStride + dstx + i] = static_cast<BYTE>(p >> 24);
      }
    }
    if (in_place) {
      // The destination is the source's own memory, with the same byte pitch.
      std::vector<DWORD> before = src.pixels();
      // A row of srcStride DWORDs spans 2 * srcStride WORDs, so both views start each row at the
      // same byte. Pixel i is read at byte 4 * i and written at 2 * i, so a left-to-right pass
      // does not overwrite pixels it has yet to read.
      auto* d = reinterpret_cast<WORD*>(src.data());
      if (form == 0) {
        raster::convert_argb8888_to_rgb565(src.data(), srcStride, 0, d, 2 * srcStride, 0, width, height);
      } else {
        RasterRGBA8888ToRGB565Copy(src.data(), srcStride, 0, d, 2 * srcStride, 0, width, height);
      }
      for (DWORD r = 0; r < height; ++r) {
        for (DWORD i = 0; i < width; ++i) {
          DWORD p = before[r * srcStride + i];
          WORD want = form == 1 ? model_rgb565_from_rgba(p) : model_rgb565_from_argb(p);
          WORD got;
          // Copying the two bytes out avoids reading DWORD storage through a WORD pointer.
          std::memcpy(&got, src.bytes() + (r * srcStride) * 4 + i * 2, 2);
          ASSERT_EQ(got, want) << "in place, case " << n;
        }
      }
      ASSERT_TRUE(src.guards_intact());
      continue;
    }
    if (form == 0) {
      raster::convert_argb8888_to_rgb565(src.data(), srcStride, srcx, dst.data(), dstStride, dstx, width, height);
    } else if (form == 1) {
      RasterRGBA8888ToRGB565Copy(src.data(), srcStride, srcx, dst.data(), dstStride, dstx, width, height);
    } else {
      RasterARGB8888ToRGB565A8Copy(src.data(), srcStride, srcx, dst.data(), dstStride, dstx,
                                   plane.data(), dstStride, dstx, width, height);
    }
    ASSERT_EQ(dst.pixels(), expected) << "case " << n;
    // For forms 0 and 1 this shows that the plane was left alone, since its expectation changes in
    // form 2 alone.
    ASSERT_EQ(plane.pixels(), expected_plane) << "case " << n;
    ASSERT_TRUE(dst.guards_intact() && plane.guards_intact()) << "case " << n;
  }
}

TEST(RasterConvertChecks, EachConversionNamesItselfAndTheAlphaPlaneIsChecked) {
  ChildResult r = test::run_app([](u2r_thunk_table* t) {
    static DWORD src[8];
    static WORD dst[8];
    static BYTE plane[8];
    // The first column, 5, lies beyond the stride of 4, which is reported as invalid parameters.
    t->RasterARGB8888ToRGB565Copy(src, 4, 5, dst, 4, 0, 1, 1);
    // Here the column itself is valid, but 1 + 4 exceeds the stride of 4, so the width message is
    // expected instead.
    RasterRGBA8888ToRGB565Copy(src, 4, 0, dst, 4, 1, 4, 1);
    Raster565To888Copy(dst, 4, 0, nullptr, 4, 0, 1, 1, 0);
    RasterARGB8888ToRGB565A8Copy(src, 4, 0, dst, 4, 0, nullptr, 4, 0, 1, 1);
    // The colour rows fit, 0 + 3 within 4, but the plane's do not, 2 + 3 against 4: the plane has
    // a width check of its own.
    RasterARGB8888ToRGB565A8Copy(src, 4, 0, dst, 4, 0, plane, 4, 2, 3, 1);
    RasterARGB8888ToRGB565A8Copy(src, 4, 0, dst, 4, 0, plane, 4, 4, 0, 1);  // silent
    for (WORD p : dst) EXPECT_EQ(p, 0);
    for (BYTE p : plane) EXPECT_EQ(p, 0);
    // The log lines contain these addresses, so the child passes them on in a note and the parent
    // builds its expected text from them.
    harness::note(test::format("%p %p %p", static_cast<void*>(src), static_cast<void*>(dst),
                               static_cast<void*>(plane)));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  void *src, *dst, *plane;
  std::sscanf(r.notes[0].c_str(), "%p %p %p", &src, &dst, &plane);
  const char* a8 = "RasterARGB8888ToRGB565A8Copy";
  // The comparison covers order and count: the argument lines come first, then the reason, and the
  // zero-width call adds nothing.
  EXPECT_EQ(app_lines_with_severity(r),
            (std::vector<std::string>{
                "1: RasterARGB8888ToRGB565Copy: srcStride=4 srcx=5 dstStride=4 dstx=0",
                "1: RasterARGB8888ToRGB565Copy: width=1 height=1",
                "1: Invalid parameters for RasterARGB8888ToRGB565Copy API",
                "1: RasterRGBA8888ToRGB565Copy: srcStride=4 srcx=0 dstStride=4 dstx=1",
                "1: RasterRGBA8888ToRGB565Copy: width=4 height=1",
                "1: Invalid width RasterRGBA8888ToRGB565Copy API!",
                "1: Raster565To888Copy: srcStride=4 srcx=0 dstStride=4 dstx=0",
                "1: Raster565To888Copy: width=1 height=1",
                "1: Invalid parameters for Raster565To888Copy API",
                test::format("1: %s: src=%p dst=%p dstAlpha=%p", a8, src, dst, nullptr),
                test::format("1: %s: srcStride=4 srcx=0 dstStride=4 dstx=0", a8),
                test::format("1: %s: dstAlphaStride=4 dstAlphax=0", a8),
                test::format("1: %s: width=1 height=1", a8),
                test::format("1: Invalid parameters for %s API", a8),
                test::format("1: %s: src=%p dst=%p dstAlpha=%p", a8, src, dst, plane),
                test::format("1: %s: srcStride=4 srcx=0 dstStride=4 dstx=0", a8),
                test::format("1: %s: dstAlphaStride=4 dstAlphax=2", a8),
                test::format("1: %s: width=3 height=1", a8),
                test::format("1: Invalid width %s API!", a8)}));
}

// The table's conversion tries the display processor first, at any size,
// and converts in software what it does not do.
TEST(RasterConvertRouting, TheDisplayProcessorFirstThenSoftware) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    sim::RootGraphicsConfig device;
    // An answer of 0 makes the simulated device refuse the request. The pixel checks are the same
    // in both passes, so the software path must give the same result.
    if (refused) device.answers[ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565] = 0;
    ChildResult r = test::run_traced(
        [](u2r_thunk_table* t) {
          DWORD src[3] = {0xFF123456u, 0x00FFFFFFu, 0xFF0000FFu};
          WORD dst[3] = {};
          t->RasterARGB8888ToRGB565Copy(src, 3, 0, dst, 3, 0, 3, 1);
          EXPECT_EQ(dst[0], 0x11AA);
          EXPECT_EQ(dst[1], 0xFFFF);
          EXPECT_EQ(dst[2], 0x001F);
          t->RasterARGB8888ToRGB565Copy(src, 3, 0, dst, 3, 0, 0, 1);  // nothing to do
        },
        device);
    ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
    std::vector<std::string> expected = {"2: Invoking MDP RasterARGBTo565Copy."};
    if (refused) expected.push_back("2: RasterARGBTo565Copy: MDP failed. Invoking software copy.");
    EXPECT_EQ(app_lines_with_severity(r), expected);
    std::vector<sim::JournalEntry> calls =
        test::graphics_calls(r, ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565);
    // One request in either pass: a refusal is not retried, and the zero-width call never reaches
    // the device.
    ASSERT_EQ(calls.size(), 1u);
    auto sent = test::bytes_as<RasterCopyMdp2Config>(test::sent_buffer(calls[0], 2));
    EXPECT_EQ(sent.width, 3u);
    EXPECT_EQ(sent.alpha, FALSE);
    EXPECT_EQ(sent.alpha_val, 0u);
    EXPECT_EQ(sent.rotation, IMG_NOROT);
  }
}

}  // namespace ndk
