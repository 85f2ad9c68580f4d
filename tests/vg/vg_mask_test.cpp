// The surface mask and mask layers (OpenVG 1.1, section 7.2).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vge_compositor.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::EngineSetup;
using test::with_engine;

namespace {

// A layer of one value over the whole surface-sized area.
VGMaskLayer layer_of(int w, int h, float value) {
  // The caller owns the layer and must destroy it. Filling all of it matters because a new layer
  // holds ones, not the value asked for.
  VGMaskLayer l = vgCreateMaskLayer(w, h);
  vgFillMaskLayer(l, 0, 0, w, h, value);
  return l;
}

}  // namespace

// Table 5 on a grid of previous and new values, against the equations in
// floating point.
TEST(VgMask, EveryOperationFollowsTable5) {
  with_engine([](Engine& e) {
    const float values[] = {0, 0.25f, 0.5f, 0.75f, 1};
    // Zero and one are the fixed points of the equations, and the values between them bring in
    // rounding, as none of them is a whole number of 255ths.
    for (VGMaskOperation op : {VG_CLEAR_MASK, VG_FILL_MASK, VG_SET_MASK, VG_UNION_MASK, VG_INTERSECT_MASK,
                               VG_SUBTRACT_MASK}) {
      for (float prev : values) {
        for (float m : values) {
          VGMaskLayer before = layer_of(1, 1, prev), layer = layer_of(1, 1, m);
          // The surface mask is set to the previous value first, so each combination starts from a
          // known state whatever the last one left.
          vgMask(before, VG_SET_MASK, 0, 0, 1, 1);
          vgMask(layer, op, 0, 0, 1, 1);
          // Layers hold bytes, so the equations must start from the rounded values: 0.25 * 255 =
          // 63.75 is stored as 64.
          double p = std::floor(prev * 255 + 0.5) / 255, n = std::floor(m * 255 + 0.5) / 255;
          double want = op == VG_CLEAR_MASK ? 0 : op == VG_FILL_MASK ? 1 : op == VG_SET_MASK ? n
                      : op == VG_UNION_MASK ? 1 - (1 - n) * (1 - p) : op == VG_INTERSECT_MASK ? n * p : p * (1 - n);
          // The nearest byte is at most 0.5 away, so the tolerance leaves room for rounding and
          // nothing more. A union of 0.5 and 0.5 wants 255 - 127 * 127 / 255 = 191.75, and 192
          // passes while 191 does not.
          EXPECT_NEAR(e.mask(0, 0), want * 255, 0.51) << std::hex << op << " p " << prev << " m " << m;
          vgDestroyMaskLayer(before);
          vgDestroyMaskLayer(layer);
        }
      }
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// An image gives alpha where it has alpha, else red or luminance; bi-level
// images give 0 and 1. The region starts at (x, y) and is no larger than the
// image.
TEST(VgMask, ImagesGiveAlphaOrTheirFirstChannel) {
  with_engine([](Engine& e) {
    struct Case {
      VGImageFormat format;
      uint32_t pixel;
      uint8_t want;
    };
    // The X format yields red, 0x10, not its X byte 0x40. In 565, 0x8000 is red 10000, widened to
    // eight bits by repeating its top bits: 10000100 = 0x84. Four-bit alpha 7 widens the same way
    // to 0x77. Linear luminance 0x99 is taken as it stands.
    const Case cases[] = {{VG_sRGBA_8888, 0x10203040, 0x40}, {VG_sARGB_8888, 0x10203040, 0x10},
                          {VG_sRGBX_8888, 0x10203040, 0x10}, {VG_sRGB_565, 0x8000, 0x84},
                          {VG_lL_8, 0x99, 0x99},               {VG_BW_1, 1, 0xFF},
                          {VG_A_4, 0x7, 0x77}};
    for (const Case& c : cases) {
      VGImage img = vgCreateImage(c.format, 1, 1, 0);
      // Narrower formats read the low bytes of the 32-bit pixel, which come first in memory on a
      // little-endian machine.
      vgImageSubData(img, &c.pixel, 4, c.format, 0, 0, 1, 1);
      // Filling with ones first lets the neighbours of (2, 1) show whether the 3 by 3 region wrote
      // past the 1 by 1 image.
      vgMask(VG_INVALID_HANDLE, VG_FILL_MASK, 0, 0, 4, 4);
      vgMask(img, VG_SET_MASK, 2, 1, 3, 3);
      EXPECT_EQ(e.mask(2, 1), c.want) << c.format;
      EXPECT_EQ(e.mask(3, 1), 0xFF) << c.format;  // past the image
      EXPECT_EQ(e.mask(2, 2), 0xFF) << c.format;
      vgDestroyImage(img);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgMask, LayersFillCopyAndRefuseBadArguments) {
  with_engine([](Engine& e) {
    VGMaskLayer l = vgCreateMaskLayer(3, 2);
    ASSERT_NE(l, VG_INVALID_HANDLE);
    vgMask(l, VG_SET_MASK, 0, 0, 4, 4);  // a new layer holds ones
    EXPECT_EQ(e.mask(0, 0), 0xFF);
    // Half-way between two steps rounds up: 0.5 * 255 = 127.5 -> 128.
    vgFillMaskLayer(l, 1, 0, 2, 2, 0.5f);
    // The fill covered columns 1 and 2 only, so column 0 still has its initial ones.
    vgMask(l, VG_SET_MASK, 0, 0, 3, 2);
    EXPECT_EQ(e.mask(0, 0), 0xFF);
    EXPECT_EQ(e.mask(1, 0), 128);
    // Copy surface mask (1, 0)-(2, 1) into the layer at (0, 0).
    vgMask(VG_INVALID_HANDLE, VG_CLEAR_MASK, 2, 1, 1, 1);
    // Layer (x, y) takes surface (x + 1, y), so the 128 at (1, 0) moves to (0, 0) and the cleared
    // (2, 1) to (1, 1).
    vgCopyMask(l, 0, 0, 1, 0, 5, 5);  // clipped to the layer and the surface
    VGMaskLayer probe = l;
    // The surface mask is overwritten with ones before the layer is put back, so the values read
    // below can only come from the layer.
    vgMask(VG_INVALID_HANDLE, VG_FILL_MASK, 0, 0, 4, 4);
    vgMask(probe, VG_SET_MASK, 0, 0, 3, 2);
    EXPECT_EQ(e.mask(0, 0), 128);  // was (1, 0)
    EXPECT_EQ(e.mask(1, 1), 0);    // was (2, 1)
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    VGImage img = vgCreateImage(VG_A_8, 1, 1, 0);
    struct Case {
      const char* what;
      std::function<void()> call;
      VGErrorCode want;
    };
    // Unlike vgCopyMask, a fill is not clipped: x 1 plus width 3 passes the layer's 3 columns and
    // is refused. NaN needs its own case because it compares false with both limits, so a test for
    // below 0 or above 1 lets it through.
    const Case cases[] = {
        {"layer of width 0", [] { vgCreateMaskLayer(0, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"layer too high", [] { vgCreateMaskLayer(1, vgGeti(VG_MAX_IMAGE_HEIGHT) + 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"fill value above 1", [&] { vgFillMaskLayer(l, 0, 0, 1, 1, 1.01f); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"fill value NaN", [&] { vgFillMaskLayer(l, 0, 0, 1, 1, std::nanf("")); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"fill past the layer", [&] { vgFillMaskLayer(l, 1, 0, 3, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"fill at -1", [&] { vgFillMaskLayer(l, -1, 0, 1, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"fill an image", [&] { vgFillMaskLayer(img, 0, 0, 1, 1, 0); }, VG_BAD_HANDLE_ERROR},
        {"copy height 0", [&] { vgCopyMask(l, 0, 0, 0, 0, 1, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"copy into a bad handle", [] { vgCopyMask(0x55, 0, 0, 0, 0, 1, 1); }, VG_BAD_HANDLE_ERROR},
        {"mask with a bad handle", [] { vgMask(0x55, VG_SET_MASK, 0, 0, 1, 1); }, VG_BAD_HANDLE_ERROR},
        {"mask with a paint", [] {
           // The paint is a live object, so the refusal must come from its type and not from a
           // missing handle.
           VGPaint p = vgCreatePaint();
           vgMask(p, VG_UNION_MASK, 0, 0, 1, 1);
         }, VG_BAD_HANDLE_ERROR},
        {"mask operation", [&] { vgMask(l, static_cast<VGMaskOperation>(0x1506), 0, 0, 1, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"mask width", [&] { vgMask(l, VG_SET_MASK, 0, 0, 0, 1); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"clear ignores the handle", [] { vgMask(0x55, VG_CLEAR_MASK, 0, 0, 1, 1); }, VG_NO_ERROR},
        {"destroy twice", [&] {
           // The first destroy succeeds, so the expected error belongs to the second.
           VGMaskLayer t = vgCreateMaskLayer(1, 1);
           vgDestroyMaskLayer(t);
           vgDestroyMaskLayer(t);
         }, VG_BAD_HANDLE_ERROR},
    };
    for (const Case& c : cases) {
      c.call();
      EXPECT_EQ(vgGetError(), c.want) << c.what;
    }
  });
}

TEST(VgMask, WithoutASurfaceMaskMaskCallsDoNothing) {
  EngineSetup setup;
  // This must be set before with_engine, which builds the surface from the setup.
  setup.mask = false;
  with_engine(setup, [](Engine&) {
    // The failure shows in the handle alone; callers that look only at vgGetError will not notice
    // it.
    EXPECT_EQ(vgCreateMaskLayer(2, 2), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgMask(VG_INVALID_HANDLE, VG_CLEAR_MASK, 0, 0, 4, 4);
    vgMask(VG_INVALID_HANDLE, VG_FILL_MASK, 0, 0, 0, 4);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);  // arguments are still checked
  });
}

// vgRenderToMask's mask side: uncovered pixels take a new value of 0, so set
// and intersect clear them while union and subtract keep them.
TEST(VgMask, RenderedCoverageIsTheNewMaskEverywhere) {
  with_engine([](Engine& e) {
    for (VGMaskOperation op : {VG_SET_MASK, VG_UNION_MASK, VG_INTERSECT_MASK, VG_SUBTRACT_MASK}) {
      VGMaskLayer half = layer_of(4, 4, 0.5f);
      vgMask(half, VG_SET_MASK, 0, 0, 4, 4);
      vge::Current cur{e.ctx, e.surface};
      vge::MaskRenderer r;
      // The renderer is driven directly, in the order begin, row, finish. Only one row is handed
      // over, yet the operation has to reach the rows that were never given.
      ASSERT_TRUE(r.begin(cur, op, "test"));
      vge::CoverageSpan span{1, 2, 255};
      r.row(2, &span, 1);  // surface row 2 is OpenVG row 1
      r.finish();
      // One sample lies in the span, one beside it in the same row, and one in a row without any
      // span.
      uint8_t covered = e.mask(1, 1), uncovered = e.mask(0, 1), other_row = e.mask(1, 3);
      // The previous value is 128 everywhere. Full coverage gives 255 for union, 128 for intersect
      // and 128 * (1 - 1) = 0 for subtract. A new value of 0 leaves 128 for union and subtract and
      // 0 for set and intersect.
      switch (op) {
        case VG_SET_MASK: EXPECT_EQ(std::vector<int>({covered, uncovered, other_row}), std::vector<int>({255, 0, 0})); break;
        case VG_UNION_MASK: EXPECT_EQ(std::vector<int>({covered, uncovered, other_row}), std::vector<int>({255, 128, 128})); break;
        case VG_INTERSECT_MASK: EXPECT_EQ(std::vector<int>({covered, uncovered, other_row}), std::vector<int>({128, 0, 0})); break;
        default: EXPECT_EQ(std::vector<int>({covered, uncovered, other_row}), std::vector<int>({0, 128, 128})); break;
      }
      vgDestroyMaskLayer(half);
    }
    // Clear and fill ignore the geometry.
    vge::mask_fill_whole({e.ctx, e.surface}, VG_CLEAR_MASK);
    EXPECT_EQ(e.mask(3, 3), 0);
    vge::mask_fill_whole({e.ctx, e.surface}, VG_FILL_MASK);
    EXPECT_EQ(e.mask(0, 0), 255);
  });
}

}  // namespace ndk
