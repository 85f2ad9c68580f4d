// Fonts and glyphs: glyph bookkeeping and references, the glyph origin's
// escapement and adjustments across a string, where glyphs are drawn, and
// the errors of every call.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/firmware/graphics/vge/vge_image.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

// Scale 1 and bias 0 store the coordinates exactly as given, and the full capability set includes
// the append right that vguRect needs. The caller owns the returned handle and has to destroy it,
// even after handing the path to a glyph.
VGPath square(float x, float y, float size) {
  const VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  vguRect(p, x, y, size, size);
  return p;
}

// Reads the origin back as a vector so that EXPECT_EQ can compare x and y together. The comparison
// is exact, which works because the values used in these tests are exactly representable as
// floats.
std::vector<float> glyph_origin() {
  std::vector<float> o(2);
  vgGetfv(VG_GLYPH_ORIGIN, 2, o.data());
  return o;
}

}  // namespace

TEST(VgFont, GlyphsAreSetReplacedAndClearedAndKeepTheirObjects) {
  with_engine([](Engine&) {
    EXPECT_EQ(vgCreateFont(-1), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The argument is only a capacity hint: four glyphs go into this font below. A negative hint,
    // as above, is an error and yields no handle.
    const VGFont font = vgCreateFont(3);
    ASSERT_NE(font, VG_INVALID_HANDLE);
    const float origin[2] = {0, 0}, escapement[2] = {4, 0};
    const VGPath a = square(0, 0, 1), b = square(0, 0, 2);
    // Glyph indices are arbitrary keys, so 70, 65, 32 and 1000 need be neither dense nor in order.
    vgSetGlyphToPath(font, 70, a, VG_FALSE, origin, escapement);
    vgSetGlyphToPath(font, 65, b, VG_TRUE, origin, escapement);
    vgSetGlyphToPath(font, 32, VG_INVALID_HANDLE, VG_FALSE, origin, escapement);  // a space
    const VGImage image = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
    vgSetGlyphToImage(font, 1000, image, origin, escapement);
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 4);
    // Glyph 70 moves from path a to path b, so the count stays at 4 and b is now shared by glyphs
    // 65 and 70.
    vgSetGlyphToPath(font, 70, b, VG_FALSE, origin, escapement);  // replaces
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 4);
    // The handles may go: the glyphs keep what they refer to.
    vgDestroyPath(a);
    vgDestroyPath(b);
    vgDestroyImage(image);
    // Path b no longer has a handle of its own here, so this draw depends on the reference that
    // glyph 70 holds.
    vgDrawGlyph(font, 70, VG_FILL_PATH, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgClearGlyph(font, 65);
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 3);
    // Clearing an index that is no longer defined is an error, not a silent no-op.
    vgClearGlyph(font, 65);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgDestroyFont(font);  // drops the last references: the engine's heap check finds no block left
    vgDestroyFont(font);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
  });
}

TEST(VgFont, EscapementAndAdjustmentsMoveTheGlyphOrigin) {
  with_engine([](Engine&) {
    const VGFont font = vgCreateFont(0);
    const float origin[2] = {0, 0};
    const float wide[2] = {10, 0}, narrow[2] = {4, 1};
    // A glyph without a path still has an escapement, so the origin arithmetic can be tested with
    // no geometry involved.
    vgSetGlyphToPath(font, 1, VG_INVALID_HANDLE, VG_FALSE, origin, wide);
    vgSetGlyphToPath(font, 2, VG_INVALID_HANDLE, VG_FALSE, origin, narrow);
    const float start[2] = {100, 50};
    vgSetfv(VG_GLYPH_ORIGIN, 2, start);
    // Paint modes of 0 draw nothing, yet the origin still advances by the escapement: 100 + 10 =
    // 110.
    vgDrawGlyph(font, 1, 0, VG_FALSE);
    EXPECT_EQ(glyph_origin(), (std::vector<float>{110, 50}));
    const VGuint text[4] = {2, 1, 1, 2};
    const float kern[4] = {-1, 0, 0.5f, 0};
    vgDrawGlyphs(font, 4, text, kern, nullptr, 0, VG_FALSE);  // metrics only
    // In x, the escapements 4 + 10 + 10 + 4 and the adjustments -1 + 0.5 take 110 to 137.5. In y,
    // only the two narrow glyphs add 1 each, so 50 becomes 52.
    EXPECT_EQ(glyph_origin(), (std::vector<float>{110 + 4 - 1 + 10 + 10 + 0.5f + 4, 52}));
    const float lift[4] = {1, 1, 1, 1};
    // Just the first two entries of text, glyphs 2 and 1, are used. x gains 4 + 10 to reach 151.5;
    // y gains 1 from the narrow escapement and 2 from lift to reach 55.
    vgDrawGlyphs(font, 2, text, nullptr, lift, VG_FILL_PATH | VG_STROKE_PATH, VG_TRUE);
    EXPECT_EQ(glyph_origin(), (std::vector<float>{151.5f, 55}));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // A string with an undefined glyph draws nothing and leaves the origin.
    const VGuint broken[3] = {1, 7, 2};
    vgDrawGlyphs(font, 3, broken, nullptr, nullptr, VG_FILL_PATH, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(glyph_origin(), (std::vector<float>{151.5f, 55}));
    vgDestroyFont(font);
  });
}

TEST(VgFont, AGlyphIsDrawnWithItsOriginOnTheGlyphOrigin) {
  with_engine(EngineSetup{16, 16, false, false}, [](Engine& e) {
    const VGFont font = vgCreateFont(1);
    const VGPath p = square(10, 10, 2);  // the glyph's own origin at (10, 10)
    const float origin[2] = {10, 10}, escapement[2] = {3, 0};
    vgSetGlyphToPath(font, 'A', p, VG_FALSE, origin, escapement);
    const float at[2] = {2, 4};
    vgSetfv(VG_GLYPH_ORIGIN, 2, at);
    // The matrix mode must be selected before vgScale, which changes whichever matrix is current.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_GLYPH_USER_TO_SURFACE);
    vgScale(2, 1);  // the glyph matrix, not the path one, places glyphs
    const VGuint two[2] = {'A', 'A'};
    // In glyph space the first square spans x 2..4, and the second, with the origin at 5, spans
    // 5..7. The scale of 2 turns these into 4..8 and 10..14, so the escapement is scaled too.
    vgDrawGlyphs(font, 2, two, nullptr, nullptr, VG_FILL_PATH, VG_FALSE);
    // Glyph 1 covers x 4..8, glyph 2 (origin moved 3 in glyph space) x 10..14; y 4..6.
    for (int x = 0; x < 16; ++x) {
      const bool covered = (x >= 4 && x < 8) || (x >= 10 && x < 14);
      // The top byte is alpha, so this checks coverage without depending on the paint's colour.
      EXPECT_EQ(e.pixel(x, 5) >> 24, covered ? 255u : 0u) << x;
    }
    // Row 6 is the first one past the square, which pins down its upper edge.
    EXPECT_EQ(e.pixel(5, 6) >> 24, 0u);
    vgDestroyPath(p);
    vgDestroyFont(font);
  });
}

TEST(VgFont, AnImageGlyphIsDrawnAtTheGlyphOrigin) {
  with_engine(EngineSetup{16, 16, false, false}, [](Engine& e) {
    const VGImage image = vgCreateImage(VG_sRGBA_8888, 2, 3, VG_IMAGE_QUALITY_NONANTIALIASED);
    const float red[4] = {1, 0, 0, 1};
    // The clear colour has to be set before vgClearImage, which fills the whole 2 by 3 image with
    // it.
    vgSetfv(VG_CLEAR_COLOR, 4, red);
    vgClearImage(image, 0, 0, 2, 3);
    const VGFont font = vgCreateFont(1);
    const float origin[2] = {1, 1}, escapement[2] = {5, 0};
    vgSetGlyphToImage(font, 7, image, origin, escapement);
    // The glyph's own reference must keep the pixels alive for the draw below.
    vgDestroyImage(image);
    const float at[2] = {4, 6};
    vgSetfv(VG_GLYPH_ORIGIN, 2, at);
    const VGuint two[2] = {7, 7};
    vgDrawGlyphs(font, 2, two, nullptr, nullptr, VG_FILL_PATH, VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Image pixel (1, 1) lands on (4, 6): the image covers x 3..5, y 5..8, then 5 further right.
    for (int x = 0; x < 16; ++x) {
      const bool covered = (x >= 3 && x < 5) || (x >= 8 && x < 10);
      EXPECT_EQ(e.pixel(x, 6), covered ? 0xFFFF0000u : 0u) << x;
    }
    // Rows 7 and 8 straddle the image's upper edge: 7 is its last row and 8 is already outside.
    EXPECT_EQ(e.pixel(3, 8), 0u);
    EXPECT_EQ(e.pixel(3, 7), 0xFFFF0000u);
    vgDestroyFont(font);
  });
}

TEST(VgFont, Errors) {
  with_engine([](Engine&) {
    const VGFont font = vgCreateFont(0);
    const VGPath p = square(0, 0, 1);
    const float v[2] = {0, 0};
    alignas(4) char bytes[12];
    // One byte past a 4-aligned address can never be aligned for a float. The calls are expected
    // to reject the pointer itself, so the uninitialised bytes do not matter.
    const float* misaligned = reinterpret_cast<const float*>(bytes + 1);
    const VGImage image = vgCreateImage(VG_sRGBA_8888, 2, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    // Each case holds one call and the error it must raise. The lambdas capture by reference and
    // run later in the loop, while the handles and arrays are still alive.
    struct Case {
      const char* name;
      VGErrorCode error;
      std::function<void()> call;
    } cases[] = {
        {"set on a bad font", VG_BAD_HANDLE_ERROR, [&] { vgSetGlyphToPath(p, 1, p, VG_FALSE, v, v); }},
        {"set a bad path", VG_BAD_HANDLE_ERROR, [&] { vgSetGlyphToPath(font, 1, font, VG_FALSE, v, v); }},
        {"set a bad image", VG_BAD_HANDLE_ERROR, [&] { vgSetGlyphToImage(font, 1, p, v, v); }},
        {"null origin", VG_ILLEGAL_ARGUMENT_ERROR, [&] { vgSetGlyphToPath(font, 1, p, VG_FALSE, nullptr, v); }},
        {"misaligned escapement", VG_ILLEGAL_ARGUMENT_ERROR, [&] { vgSetGlyphToImage(font, 1, image, v, misaligned); }},
        {"clear on a bad font", VG_BAD_HANDLE_ERROR, [&] { vgClearGlyph(0, 1); }},
        {"draw an undefined glyph", VG_ILLEGAL_ARGUMENT_ERROR, [&] { vgDrawGlyph(font, 99, VG_FILL_PATH, VG_FALSE); }},
        {"draw with bad modes", VG_ILLEGAL_ARGUMENT_ERROR, [&] { vgDrawGlyph(font, 5, 4, VG_FALSE); }},
        {"draw glyphs, count 0", VG_ILLEGAL_ARGUMENT_ERROR, [&] {
           const VGuint i = 5;
           vgDrawGlyphs(font, 0, &i, nullptr, nullptr, 0, VG_FALSE);
         }},
        {"draw glyphs, null indices", VG_ILLEGAL_ARGUMENT_ERROR,
         [&] { vgDrawGlyphs(font, 1, nullptr, nullptr, nullptr, 0, VG_FALSE); }},
        {"draw glyphs, misaligned adjustments", VG_ILLEGAL_ARGUMENT_ERROR, [&] {
           const VGuint i = 5;
           vgDrawGlyphs(font, 1, &i, misaligned, nullptr, 0, VG_FALSE);
         }},
        {"draw glyphs on a bad font", VG_BAD_HANDLE_ERROR, [&] {
           const VGuint i = 5;
           vgDrawGlyphs(image, 1, &i, nullptr, nullptr, 0, VG_FALSE);
         }},
    };
    // Glyph 5 must exist before the loop, so that the cases drawing it fail for their bad argument
    // and not for an undefined glyph.
    vgSetGlyphToPath(font, 5, p, VG_FALSE, v, v);
    for (const Case& c : cases) {
      c.call();
      // vgGetError also clears the stored error, so each case starts clean.
      EXPECT_EQ(vgGetError(), c.error) << c.name;
    }
    // Still just glyph 5: none of the failed set calls left a glyph 1 behind.
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 1);
    // An image that EGL is drawing into cannot become a glyph.
    vge::Current cur;
    // The public API used here does not set the in-use state, so the test looks up the image
    // object behind the handle in the current context and sets the flag directly.
    vge::current(&cur);
    auto* img = static_cast<VGEImage*>(vge::handle_object(cur.ctx, image, VGE_IMAGE_HANDLE_ID));
    img->inUseByEgl = 1;
    vgSetGlyphToImage(font, 2, image, v, v);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    // The flag is put back before the cleanup, so the image is destroyed in its ordinary state.
    img->inUseByEgl = 0;
    vgDestroyFont(font);
    vgDestroyPath(p);
    vgDestroyImage(image);
  });
}

}  // namespace ndk
