// Rectangles of the pixel calls, from the text of OpenVG 1.1 (sections 7.1,
// 7.3, 10.5 to 10.10): clipping to the image and the surface with the
// mapping kept and what lies outside left alone, negative and zero strides,
// sub-byte formats at any pixel offset, scissoring of the writes only,
// overlapping copies, clear colours, child images and vgGetParent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vg_conformance.h"
#include "vg_format_model.h"

namespace ndk {

using test::Engine;
using test::with_engine;
namespace model = test::model;

namespace {

// A distinct opaque sRGBA_8888 word for each (x, y).
uint32_t tag(int x, int y) { return (static_cast<uint32_t>(x + 1) << 24) | (static_cast<uint32_t>(y + 1) << 16) | 0x5500FFu; }

constexpr uint32_t SENTINEL = 0xDEADBEEFu;

std::vector<uint32_t> image_words(VGImage img, int w, int h) {
  std::vector<uint32_t> px(w * h);
  vgGetImageSubData(img, px.data(), 4 * w, VG_sRGBA_8888, 0, 0, w, h);
  return px;
}

uint32_t surface_at(const Engine& e, int x, int y) { return e.pixel(x, y); }
void surface_set(const Engine& e, int x, int y, uint32_t v) {
  e.surface->pixels[(e.surface->height - 1 - y) * e.surface->width + x] = v;
}
// The surface word of an opaque sRGBA_8888 word (the surface is
// premultiplied, so opaque words only move their bytes).
uint32_t on_surface(const Engine& e, uint32_t rgba) {
  VGImageFormat id{};
  vgGetSurface(e.surface, &id);
  const model::Format& s = model::format(id);
  const model::Format& f = model::format(VG_sRGBA_8888);
  uint32_t out = 0;
  for (const model::Expected& x : model::expected(f, rgba, s)) {
    out |= static_cast<uint32_t>(std::lround(x.value)) << s.field(x.channel)->shift;
  }
  return out;
}

struct Rect {
  int x, y, width, height;
};

}  // namespace

// Section 10.5: pixel (x + i, y + j) comes from data + j * stride + i * N
// whatever part of the rectangle lies outside the image; outside pixels are
// ignored both ways, and memory for them is not written.
TEST(VgConformancePixels, ImageSubDataClipsToTheImageAndKeepsTheMapping) {
  with_engine([](Engine&) {
    const int W = 5, H = 4;
    const Rect rects[] = {{-2, -1, 9, 7}, {3, 2, 4, 4}, {-3, 0, 4, 2}, {0, -2, 2, 3}, {1, 1, 2, 2}, {5, 0, 2, 2}, {-10, -10, 3, 3}};
    VGImage img = vgCreateImage(VG_sRGBA_8888, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
    for (const Rect& r : rects) {
      SCOPED_TRACE(testing::Message() << "rectangle " << r.x << "," << r.y << " " << r.width << " x " << r.height);
      std::vector<uint32_t> before = image_words(img, W, H);
      const int stride = r.width + 1;  // in words
      std::vector<uint32_t> data(stride * r.height);
      for (int j = 0; j < r.height; ++j)
        for (int i = 0; i < r.width; ++i) data[j * stride + i] = tag(r.x + i + 7, r.y + j + 7);
      vgImageSubData(img, data.data(), 4 * stride, VG_sRGBA_8888, r.x, r.y, r.width, r.height);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      std::vector<uint32_t> after = image_words(img, W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          EXPECT_EQ(after[y * W + x], inside ? tag(x + 7, y + 7) : before[y * W + x]) << x << "," << y;
        }
      // Reading the same rectangle back writes exactly the inside pixels.
      std::vector<uint32_t> out(stride * r.height, SENTINEL);
      vgGetImageSubData(img, out.data(), 4 * stride, VG_sRGBA_8888, r.x, r.y, r.width, r.height);
      for (int j = 0; j < r.height; ++j)
        for (int i = 0; i <= r.width; ++i) {
          int x = r.x + i, y = r.y + j;
          bool inside = i < r.width && x >= 0 && x < W && y >= 0 && y < H;
          EXPECT_EQ(out[j * stride + i], inside ? after[y * W + x] : SENTINEL) << i << "," << j;
        }
    }
    vgDestroyImage(img);
  });
}

// A negative stride walks the rows downwards through memory from data; a
// stride of 0 writes every row from the same memory.
TEST(VgConformancePixels, NegativeAndZeroStridesAddressRowsAsWritten) {
  with_engine(test::EngineSetup{4, 3, false, false}, [](Engine& e) {
    const int W = 4, H = 3;
    std::vector<uint32_t> mem(W * H);
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) mem[(H - 1 - j) * W + i] = tag(i, j);  // row j at data - j * stride
    const uint32_t* last = mem.data() + (H - 1) * W;
    VGImage img = vgCreateImage(VG_sRGBA_8888, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
    vgImageSubData(img, last, -4 * W, VG_sRGBA_8888, 0, 0, W, H);
    std::vector<uint32_t> held = image_words(img, W, H);
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) EXPECT_EQ(held[j * W + i], tag(i, j)) << i << "," << j;
    std::vector<uint32_t> back(W * H, SENTINEL);
    vgGetImageSubData(img, back.data() + (H - 1) * W, -4 * W, VG_sRGBA_8888, 0, 0, W, H);
    EXPECT_EQ(back, mem);
    vgWritePixels(last, -4 * W, VG_sRGBA_8888, 0, 0, W, H);
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) EXPECT_EQ(surface_at(e, i, j), on_surface(e, tag(i, j))) << i << "," << j;
    std::fill(back.begin(), back.end(), SENTINEL);
    vgReadPixels(back.data() + (H - 1) * W, -4 * W, VG_sRGBA_8888, 0, 0, W, H);
    EXPECT_EQ(back, mem);
    // Stride 0: the one row everywhere.
    vgImageSubData(img, mem.data(), 0, VG_sRGBA_8888, 0, 0, W, H);
    held = image_words(img, W, H);
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) EXPECT_EQ(held[j * W + i], mem[i]) << i << "," << j;
    vgWritePixels(mem.data() + W, 0, VG_sRGBA_8888, 0, 0, W, H);
    for (int j = 0; j < H; ++j) EXPECT_EQ(surface_at(e, 2, j), on_surface(e, mem[W + 2])) << j;
    vgDestroyImage(img);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Sub-byte formats: pixel i of a row is bit i % 8 of byte i / 8 (VG_BW_1,
// VG_A_1) or nibble i % 2 of byte i / 2 (VG_A_4), counted from the
// rectangle's own first pixel wherever it starts in the image; bits of
// pixels outside the image are not written.
TEST(VgConformancePixels, SubBytePixelsCountFromTheRectanglesFirstPixel) {
  with_engine([](Engine&) {
    for (VGImageFormat id : {VG_BW_1, VG_A_1, VG_A_4}) {
      const model::Format& f = model::format(id);
      SCOPED_TRACE(f.name);
      const int W = 21, H = 3;
      VGImage img = vgCreateImage(id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      // The whole image, one value a pixel, rows a byte apart from each other.
      auto value = [&](int x, int y) { return static_cast<uint32_t>((x * 7 + y * 3 + x / 3) % (f.bits == 4 ? 16 : 2)); };
      const int whole = model::row_bytes(f, W) + 1;
      std::vector<uint8_t> mem(whole * H, 0);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) model::store(f, mem.data() + whole * y, x, value(x, y));
      vgImageSubData(img, mem.data(), whole, id, 0, 0, W, H);
      // Read a rectangle starting at odd columns, some of it outside.
      for (const Rect& r : {Rect{3, 0, 11, 3}, Rect{5, 1, 7, 2}, Rect{-3, 0, 9, 2}, Rect{17, 2, 9, 1}, Rect{1, -1, 20, 3}}) {
        SCOPED_TRACE(testing::Message() << "rectangle at " << r.x << "," << r.y);
        const int stride = model::row_bytes(f, r.width) + 1;
        std::vector<uint8_t> out(stride * r.height, 0xA5);
        vgGetImageSubData(img, out.data(), stride, id, r.x, r.y, r.width, r.height);
        for (int j = 0; j < r.height; ++j)
          for (int i = 0; i < r.width; ++i) {
            int x = r.x + i, y = r.y + j;
            bool inside = x >= 0 && x < W && y >= 0 && y < H;
            uint32_t untouched = model::load(f, std::vector<uint8_t>(stride, 0xA5).data(), i);
            EXPECT_EQ(model::load(f, out.data() + stride * j, i), inside ? value(x, y) : untouched) << i << "," << j;
          }
      }
      // Write a rectangle at an odd column: only its pixels change.
      std::vector<uint8_t> patch(5 * 2, 0);
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 9; ++i) model::store(f, patch.data() + 5 * j, i, (value(i, j) + 1) % (f.bits == 4 ? 16 : 2));
      vgImageSubData(img, patch.data(), 5, id, 13, 1, 9, 2);  // the last column is outside
      std::vector<uint8_t> all(whole * H, 0);
      vgGetImageSubData(img, all.data(), whole, id, 0, 0, W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool written = x >= 13 && y >= 1;
          uint32_t want = written ? (value(x - 13, y - 1) + 1) % (f.bits == 4 ? 16 : 2) : value(x, y);
          EXPECT_EQ(model::load(f, all.data() + whole * y, x), want) << x << "," << y;
        }
      vgDestroyImage(img);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Sections 10.9 and 10.10 on an 8 x 6 surface: reads clip to the surface and
// ignore the scissor; writes clip and are scissored; the mapping is kept on
// both sides; vgCopyPixels copies overlapping rectangles as if through a
// scratch buffer.
TEST(VgConformancePixels, SurfaceCallsClipScissorAndCopyThroughAScratchBuffer) {
  with_engine(test::EngineSetup{8, 6, false, true}, [](Engine& e) {
    const int W = 8, H = 6;
    auto fill_surface = [&] {
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) surface_set(e, x, y, on_surface(e, tag(x, y)));
    };
    // Scissor to two rectangles; reads must not care.
    const VGint scissor[8] = {1, 1, 3, 2, 5, 0, 2, 6};
    auto in_scissor = [](int x, int y) { return (x >= 1 && x < 4 && y >= 1 && y < 3) || (x >= 5 && x < 7); };
    vgSetiv(VG_SCISSOR_RECTS, 8, scissor);
    vgSeti(VG_SCISSORING, VG_TRUE);

    fill_surface();
    const Rect r{-2, 3, 12, 5};
    std::vector<uint32_t> out(r.width * r.height, SENTINEL);
    vgReadPixels(out.data(), 4 * r.width, VG_sRGBA_8888, r.x, r.y, r.width, r.height);
    for (int j = 0; j < r.height; ++j)
      for (int i = 0; i < r.width; ++i) {
        int x = r.x + i, y = r.y + j;
        bool inside = x >= 0 && x < W && y >= 0 && y < H;
        EXPECT_EQ(out[j * r.width + i], inside ? tag(x, y) : SENTINEL) << "vgReadPixels " << i << "," << j;
      }
    VGImage img = vgCreateImage(VG_sRGBA_8888, 5, 5, VG_IMAGE_QUALITY_NONANTIALIASED);
    vgGetPixels(img, 1, -1, 5, 2, 6, 6);  // image (1 + i, -1 + j) from surface (5 + i, 2 + j)
    std::vector<uint32_t> got = image_words(img, 5, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        int sx = x + 4, sy = y + 3;
        bool copied = x >= 1 && sx < W && sy < H;
        EXPECT_EQ(got[y * 5 + x], copied ? tag(sx, sy) : 0u) << "vgGetPixels " << x << "," << y;
      }

    // Writes: clipped and scissored, mapping kept.
    std::vector<uint32_t> data(10 * 10);
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 10; ++i) data[j * 10 + i] = tag(i + 20, j + 20);
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) surface_set(e, x, y, 0);
      if (pass == 0) {
        vgWritePixels(data.data(), 40, VG_sRGBA_8888, -3, -2, 10, 10);  // surface (x, y) from data (x + 3, y + 2)
      } else {
        VGImage src = vgCreateImage(VG_sRGBA_8888, 10, 10, VG_IMAGE_QUALITY_NONANTIALIASED);
        vgImageSubData(src, data.data(), 40, VG_sRGBA_8888, 0, 0, 10, 10);
        vgSetPixels(-1, -3, src, -2, 1, 12, 12);  // surface (x, y) from image (x - 1, y + 4)
        vgDestroyImage(src);
      }
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          int i = pass == 0 ? x + 3 : x - 1, j = pass == 0 ? y + 2 : y + 4;
          bool from_data = i >= 0 && i < 10 && j >= 0 && j < 10 && in_scissor(x, y);
          EXPECT_EQ(surface_at(e, x, y), from_data ? on_surface(e, tag(i + 20, j + 20)) : 0u)
              << (pass == 0 ? "vgWritePixels " : "vgSetPixels ") << x << "," << y;
        }
    }

    // vgCopyPixels: scissored destination, overlapping rectangles, clipping.
    vgSeti(VG_SCISSORING, VG_FALSE);
    const Rect copies[] = {{1, 1, 0, 0}, {-1, 0, 0, 0}, {0, -2, 0, 0}, {3, 2, 0, 0}, {-4, 1, 0, 0}};
    for (const Rect& d : copies) {  // d.x, d.y: the destination's offset from the source
      for (bool scissored : {false, true}) {
        SCOPED_TRACE(testing::Message() << "offset " << d.x << "," << d.y << (scissored ? ", scissored" : ""));
        vgSeti(VG_SCISSORING, scissored ? VG_TRUE : VG_FALSE);
        fill_surface();
        const int sx = 0, sy = 1, w = 7, h = 6;
        vgCopyPixels(sx + d.x, sy + d.y, sx, sy, w, h);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            int fx = x - d.x, fy = y - d.y;  // its source
            bool copied = fx >= sx && fx < sx + w && fy >= sy && fy < sy + h && fx < W && fy < H && fx >= 0 && fy >= 0 &&
                          (!scissored || in_scissor(x, y));
            EXPECT_EQ(surface_at(e, x, y), on_surface(e, copied ? tag(fx, fy) : tag(x, y))) << x << "," << y;
          }
      }
    }
    vgDestroyImage(img);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 7.1 through vgClear: the union of the rectangles, those of width or
// height 0 or less ignored; scissoring with no valid rectangle writes nothing.
TEST(VgConformancePixels, ClearWritesTheUnionOfTheScissorRectangles) {
  with_engine(test::EngineSetup{8, 8, false, true}, [](Engine& e) {
    struct Case {
      std::vector<VGint> rects;
      std::function<bool(int, int)> inside;
    };
    const Case cases[] = {
        {{}, [](int, int) { return false; }},
        {{0, 0, 0, 8, 2, 2, 3, -1}, [](int, int) { return false; }},
        {{2, 3, 3, 2}, [](int x, int y) { return x >= 2 && x < 5 && y >= 3 && y < 5; }},
        {{-5, -5, 7, 7, 1, 0, 2, 8, 6, 6, 100, 100},
         [](int x, int y) { return (x < 2 && y < 2) || (x >= 1 && x < 3) || (x >= 6 && y >= 6); }},
        {{0, 0, 4, 4, 2, 2, 4, 4, 0, 0, 0, 0}, [](int x, int y) { return (x < 4 && y < 4) || (x >= 2 && x < 6 && y >= 2 && y < 6); }},
    };
    const float colour[4] = {1, 0, 0, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, colour);
    vgSeti(VG_SCISSORING, VG_TRUE);
    vgSeti(VG_MASKING, VG_TRUE);
    vgMask(VG_INVALID_HANDLE, VG_CLEAR_MASK, 0, 0, 8, 8);  // clearing is not masked
    for (const Case& c : cases) {
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) surface_set(e, x, y, 0x12345678);
      vgSetiv(VG_SCISSOR_RECTS, static_cast<VGint>(c.rects.size()), c.rects.data());
      vgClear(-3, -3, 20, 20);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          EXPECT_EQ(surface_at(e, x, y), c.inside(x, y) ? on_surface(e, 0xFF0000FF) : 0x12345678u)
              << c.rects.size() / 4 << " rectangles, pixel " << x << "," << y;
    }
    // Without scissoring, only the rectangle given, clipped to the surface.
    vgSeti(VG_SCISSORING, VG_FALSE);
    vgClear(6, -1, 5, 3);
    EXPECT_EQ(surface_at(e, 7, 1), on_surface(e, 0xFF0000FF));
    EXPECT_EQ(surface_at(e, 5, 1), 0x12345678u);
    EXPECT_EQ(surface_at(e, 7, 2), 0x12345678u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Sections 7.3 and 10.5: the clear colour is clamped to [0, 1] and converted
// like a fill colour; vgClearImage clips to the image.
TEST(VgConformancePixels, ClearColourIsClampedAndConvertedToTheTarget) {
  for (bool linear : {false, true}) {
    with_engine(test::EngineSetup{4, 4, linear, false}, [linear](Engine& e) {
      VGImageFormat surface_id{};
      vgGetSurface(e.surface, &surface_id);
      struct Case {
        float colour[4];
        uint32_t as_srgba;  // the clamped colour as sRGBA_8888
      };
      const Case cases[] = {{{1.5f, 0.6f, -1, 0.6f}, 0xFF990099u}, {{0.2f, 2, 0.75f, -3}, 0x33FFBF00u}, {{0, 0, 0, 1}, 0x000000FFu}};
      for (const Case& c : cases) {
        vgSetfv(VG_CLEAR_COLOR, 4, c.colour);
        vgClear(0, 0, 4, 4);
        std::string why = model::mismatch(model::format(VG_sRGBA_8888), c.as_srgba, model::format(surface_id), e.pixel(1, 1));
        EXPECT_EQ(why, "") << (linear ? "linear" : "sRGB") << " surface, colour " << std::hex << c.as_srgba;
        for (VGImageFormat id : {VG_sRGBA_8888, VG_lRGBA_8888_PRE, VG_sL_8, VG_lL_8, VG_sRGB_565, VG_A_4, VG_BW_1}) {
          const model::Format& f = model::format(id);
          VGImage img = vgCreateImage(id, 3, 3, VG_IMAGE_QUALITY_NONANTIALIASED);
          vgClearImage(img, 1, -2, 9, 4);  // clipped: columns 1..2 of rows 0..1
          std::vector<uint8_t> mem(3 * 4 * 3, 0);
          vgGetImageSubData(img, mem.data(), 12, id, 0, 0, 3, 3);
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
              uint32_t word = model::load(f, mem.data() + 12 * y, x);
              if (x >= 1 && y <= 1) {
                EXPECT_EQ(model::mismatch(model::format(VG_sRGBA_8888), c.as_srgba, f, word), "") << f.name << " " << x << "," << y;
              } else {
                EXPECT_EQ(f.meaningful(word), 0u) << f.name << " " << x << "," << y;
              }
            }
          vgDestroyImage(img);
        }
      }
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    });
  }
}

// Section 10.7: vgCopyImage clips both rectangles, keeps the mapping, and
// copies between related images (the same, or parent and child) as if
// through a scratch buffer, in whole-byte and sub-byte formats alike (the
// child starting inside a byte).
TEST(VgConformancePixels, CopyImageClipsAndCopiesRelatedImagesThroughAScratchBuffer) {
  with_engine([](Engine&) {
    const int W = 13, H = 5, CX = 3, CY = 1;  // the child's place in its parent
    auto put_words = [](VGImage img, const model::Format& f, int w, int h, const std::vector<uint32_t>& words) {
      int stride = model::row_bytes(f, w) + 1;
      std::vector<uint8_t> mem(stride * h, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) model::store(f, mem.data() + stride * y, x, words[y * w + x]);
      vgImageSubData(img, mem.data(), stride, f.id, 0, 0, w, h);
    };
    auto get_words = [](VGImage img, const model::Format& f, int w, int h) {
      int stride = model::row_bytes(f, w) + 1;
      std::vector<uint8_t> mem(stride * h, 0);
      vgGetImageSubData(img, mem.data(), stride, f.id, 0, 0, w, h);
      std::vector<uint32_t> words(w * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) words[y * w + x] = f.meaningful(model::load(f, mem.data() + stride * y, x));
      return words;
    };
    struct Case {
      int dx, dy, sx, sy, w, h;
    };
    const Case cases[] = {{1, 1, 0, 0, 13, 5}, {0, 0, 1, 1, 13, 5}, {-2, 1, 0, 0, 9, 5}, {2, -1, -1, 0, 20, 9},
                          {0, 2, 0, 0, 13, 2}, {7, 0, 0, 0, 6, 5},  {0, 0, 5, 0, 8, 5}};
    for (VGImageFormat id : {VG_sRGBA_8888, VG_sRGB_565, VG_sL_8, VG_A_4, VG_BW_1, VG_A_1}) {
      const model::Format& f = model::format(id);
      std::vector<uint32_t> base(W * H);
      for (int i = 0; i < W * H; ++i) base[i] = f.meaningful(model::consistent(f, 0x9E3779B9u * (i + 1) >> 3));
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << f.name << ", copy " << c.sx << "," << c.sy << " to " << c.dx << "," << c.dy);
        // The destination pixel (x, y) takes source pixel (x - dx + sx, y -
        // dy + sy) when both lie in their images; source() answers it or false.
        auto expect = [&](const std::vector<uint32_t>& got, const std::function<bool(int, int, uint32_t*)>& source) {
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              int i = x - c.dx, j = y - c.dy;
              uint32_t from = 0;
              bool copied = i >= 0 && i < c.w && j >= 0 && j < c.h && source(c.sx + i, c.sy + j, &from);
              EXPECT_EQ(got[y * W + x], copied ? from : base[y * W + x]) << x << "," << y;
            }
        };
        VGImage img = vgCreateImage(id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
        put_words(img, f, W, H, base);
        vgCopyImage(img, c.dx, c.dy, img, c.sx, c.sy, c.w, c.h, VG_FALSE);
        expect(get_words(img, f, W, H), [&](int x, int y, uint32_t* v) {
          if (x < 0 || x >= W || y < 0 || y >= H) return false;
          *v = base[y * W + x];
          return true;
        });
        // Parent and child: the child holds base inside a parent that is
        // otherwise zero, and takes a copy from its parent.
        VGImage parent = vgCreateImage(id, W + CX + 2, H + CY, VG_IMAGE_QUALITY_NONANTIALIASED);
        VGImage child = vgChildImage(parent, CX, CY, W, H);
        put_words(child, f, W, H, base);
        vgCopyImage(child, c.dx, c.dy, parent, c.sx + CX, c.sy + CY, c.w, c.h, VG_FALSE);
        expect(get_words(child, f, W, H), [&](int x, int y, uint32_t* v) {
          int px = x + CX, py = y + CY;  // in the parent
          if (px < 0 || px >= W + CX + 2 || py < 0 || py >= H + CY) return false;
          *v = (x >= 0 && x < W && y >= 0 && y < H) ? base[y * W + x] : 0;
          return true;
        });
        // The parent around the child is untouched.
        std::vector<uint32_t> around = get_words(parent, f, W + CX + 2, H + CY);
        for (int y = 0; y < H + CY; ++y)
          for (int x = 0; x < W + CX + 2; ++x)
            if (x < CX || x >= CX + W || y < CY) {
              EXPECT_EQ(around[y * (W + CX + 2) + x], 0u) << "parent " << x << "," << y;
            }
        vgDestroyImage(child);
        vgDestroyImage(parent);
        vgDestroyImage(img);
      }
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 10.6: a child shares its parent's pixels at its offset, has its own
// coordinates (also inside a byte of a sub-byte format), outlives its
// ancestors; vgGetParent answers the closest valid ancestor, as the
// standard's sequence shows.
TEST(VgConformancePixels, ChildImagesShareStorageAndGetParentFindsTheClosestLiveAncestor) {
  with_engine([](Engine&) {
    VGImage a = vgCreateImage(VG_sRGBA_8888, 8, 6, VG_IMAGE_QUALITY_NONANTIALIASED);
    VGImage b = vgChildImage(a, 2, 1, 5, 4);
    VGImage c = vgChildImage(b, 1, 2, 3, 2);
    EXPECT_EQ(vgGetParent(a), a);
    EXPECT_EQ(vgGetParent(b), a);
    EXPECT_EQ(vgGetParent(c), b);
    const uint32_t px = tag(9, 9);
    vgImageSubData(c, &px, 4, VG_sRGBA_8888, 0, 0, 1, 1);  // c (0, 0) = b (1, 2) = a (3, 3)
    uint32_t got = 0;
    vgGetImageSubData(a, &got, 4, VG_sRGBA_8888, 3, 3, 1, 1);
    EXPECT_EQ(got, px);
    const uint32_t px2 = tag(8, 8);
    vgImageSubData(a, &px2, 4, VG_sRGBA_8888, 5, 4, 1, 1);  // a (5, 4) = c (2, 1)
    vgGetImageSubData(c, &got, 4, VG_sRGBA_8888, 2, 1, 1, 1);
    EXPECT_EQ(got, px2);
    // A child clips to its own bounds, not its parent's.
    std::vector<uint32_t> row(6, tag(1, 1));
    vgImageSubData(c, row.data(), 24, VG_sRGBA_8888, -1, 1, 6, 1);
    vgGetImageSubData(a, &got, 4, VG_sRGBA_8888, 6, 4, 1, 1);
    EXPECT_EQ(got, 0u);
    vgGetImageSubData(a, &got, 4, VG_sRGBA_8888, 2, 4, 1, 1);
    EXPECT_EQ(got, 0u);
    vgDestroyImage(b);
    EXPECT_EQ(vgGetParent(c), a);
    vgDestroyImage(a);
    EXPECT_EQ(vgGetParent(c), c);
    vgGetImageSubData(c, &got, 4, VG_sRGBA_8888, 0, 0, 1, 1);  // the storage lives on
    EXPECT_EQ(got, px);
    EXPECT_EQ(vgGetParameteri(c, VG_IMAGE_WIDTH), 3);
    vgDestroyImage(c);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    // Sub-byte parents: a child starting inside a byte reads its own pixel 0.
    VGImage bw = vgCreateImage(VG_BW_1, 16, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    const uint8_t bits[4] = {0x5A, 0xC3, 0x0F, 0xF0};  // row 0: 0x5A 0xC3, row 1: 0x0F 0xF0
    vgImageSubData(bw, bits, 2, VG_BW_1, 0, 0, 16, 2);
    VGImage odd = vgChildImage(bw, 3, 0, 9, 2);
    uint8_t out[2] = {0, 0};
    vgGetImageSubData(odd, out, 1, VG_BW_1, 0, 0, 8, 2);
    auto bit = [&](int x, int y) { return (bits[2 * y + x / 8] >> (x % 8)) & 1; };
    for (int y = 0; y < 2; ++y)
      for (int i = 0; i < 8; ++i) EXPECT_EQ((out[y] >> i) & 1, bit(3 + i, y)) << i << "," << y;
    VGImage a4 = vgCreateImage(VG_A_4, 5, 1, VG_IMAGE_QUALITY_NONANTIALIASED);
    const uint8_t nibbles[3] = {0x21, 0x43, 0x05};  // pixels 1 2 3 4 5
    vgImageSubData(a4, nibbles, 3, VG_A_4, 0, 0, 5, 1);
    VGImage a4_child = vgChildImage(a4, 1, 0, 3, 1);
    uint8_t a4_out[2] = {0, 0};
    vgGetImageSubData(a4_child, a4_out, 2, VG_A_4, 0, 0, 3, 1);
    EXPECT_EQ(a4_out[0], 0x32);
    EXPECT_EQ(a4_out[1] & 0xF, 0x4);
    vgDestroyImage(a4_child);
    vgDestroyImage(a4);
    vgDestroyImage(odd);
    vgDestroyImage(bw);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// vgSetPixels and vgGetPixels between the surface and sub-byte children that
// start inside a byte: each pixel lands where its coordinates say, and comes
// back unchanged (these formats survive the surface exactly).
TEST(VgConformancePixels, SurfaceCopiesReachSubByteChildrenAtTheirOwnOffsets) {
  with_engine(test::EngineSetup{12, 6, false, false}, [](Engine& e) {
    for (VGImageFormat id : {VG_BW_1, VG_A_1, VG_A_4}) {
      const model::Format& f = model::format(id);
      SCOPED_TRACE(f.name);
      const uint32_t levels = f.bits == 4 ? 16 : 2;
      auto value = [&](int x, int y) { return static_cast<uint32_t>((x * 5 + y * 3 + x * y) % levels); };
      VGImage parent = vgCreateImage(id, 20, 3, VG_IMAGE_QUALITY_NONANTIALIASED);
      VGImage child = vgChildImage(parent, 5, 0, 11, 3);
      std::vector<uint8_t> rows(8 * 3, 0);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) model::store(f, rows.data() + 8 * y, x, value(x, y));
      vgImageSubData(child, rows.data(), 8, id, 0, 0, 11, 3);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) surface_set(e, x, y, 0x12345678);
      vgSetPixels(2, 4, child, 1, 0, 9, 3);  // surface (2 + i, 4 + j) from child (1 + i, j); row 6 is outside
      VGImageFormat surface_id{};
      vgGetSurface(e.surface, &surface_id);
      const model::Format& s = model::format(surface_id);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
          bool written = x >= 2 && x < 11 && y >= 4;
          if (written) {
            EXPECT_EQ(model::mismatch(f, value(x - 1, y - 4), s, surface_at(e, x, y)), "") << x << "," << y;
          } else {
            EXPECT_EQ(surface_at(e, x, y), 0x12345678u) << x << "," << y;
          }
        }
      VGImage other = vgCreateImage(id, 17, 3, VG_IMAGE_QUALITY_NONANTIALIASED);
      VGImage back = vgChildImage(other, 3, 1, 13, 2);
      vgGetPixels(back, 1, 0, 2, 4, 9, 2);  // back (1 + i, j) from surface (2 + i, 4 + j)
      std::vector<uint8_t> out(8 * 2, 0);
      vgGetImageSubData(back, out.data(), 8, id, 0, 0, 13, 2);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 13; ++x) {
          uint32_t want = (x >= 1 && x < 10) ? value(x, y) : 0;
          EXPECT_EQ(model::load(f, out.data() + 8 * y, x), want) << x << "," << y;
        }
      std::vector<uint8_t> whole(9 * 3, 0);
      vgGetImageSubData(other, whole.data(), 9, id, 0, 0, 17, 3);
      for (int x = 0; x < 17; ++x) EXPECT_EQ(model::load(f, whole.data(), x), 0u) << "row 0 of the other parent, " << x;
      vgDestroyImage(back);
      vgDestroyImage(other);
      vgDestroyImage(child);
      vgDestroyImage(parent);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// ---- extreme rectangles ------------------------------------------------------

namespace {

// The pixels of a span [start, start + length) that fall in [0, size), in
// 64 bits so that no sum overflows.
bool covers(int64_t start, int64_t length, int64_t at) { return at >= start && at < start + length; }

}  // namespace

// Rectangles whose ends lie past the largest integer clip as the exact
// arithmetic says, on the surface, its scissor and images: nothing outside is
// touched and nothing inside is lost.
TEST(VgConformancePixels, RectanglesReachingPastTheIntegerRangeClipExactly) {
  with_engine(test::EngineSetup{6, 5, false, true}, [](Engine& e) {
    const int W = 6, H = 5;
    const float red[4] = {1, 0, 0, 1};
    vgSetfv(VG_CLEAR_COLOR, 4, red);
    const uint32_t cleared = on_surface(e, 0xFF0000FF);
    auto reset = [&] {
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) surface_set(e, x, y, on_surface(e, tag(x, y)));
    };
    struct Span {
      int x, y, width, height;
    };
    const Span spans[] = {{1, 2, INT_MAX, INT_MAX}, {-1, -1, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                          {INT_MAX, 0, INT_MAX, 3},  {0, INT_MAX - 1, 3, INT_MAX},  {INT_MIN, 1, INT_MAX, 2},
                          {4, INT_MIN, 7, INT_MAX},  {5, 4, 1, 1}};
    for (const Span& s : spans) {
      SCOPED_TRACE(testing::Message() << "rectangle " << s.x << "," << s.y << " " << s.width << " x " << s.height);
      auto inside = [&](int x, int y) { return covers(s.x, s.width, x) && covers(s.y, s.height, y); };
      // vgClear, then the same rectangle as the only scissor rectangle.
      reset();
      vgClear(s.x, s.y, s.width, s.height);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(surface_at(e, x, y), inside(x, y) ? cleared : on_surface(e, tag(x, y))) << "vgClear " << x << "," << y;
      reset();
      const VGint rect[4] = {s.x, s.y, s.width, s.height};
      vgSetiv(VG_SCISSOR_RECTS, 4, rect);
      vgSeti(VG_SCISSORING, VG_TRUE);
      vgClear(0, 0, W, H);
      vgSeti(VG_SCISSORING, VG_FALSE);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(surface_at(e, x, y), inside(x, y) ? cleared : on_surface(e, tag(x, y))) << "scissor " << x << "," << y;
      // vgClearImage on a W x H image.
      VGImage img = vgCreateImage(VG_sRGBA_8888, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      vgClearImage(img, s.x, s.y, s.width, s.height);
      std::vector<uint32_t> got = image_words(img, W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(got[y * W + x], inside(x, y) ? 0xFF0000FFu : 0u) << "vgClearImage " << x << "," << y;
      vgDestroyImage(img);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }

    // Copies whose destination starts past the largest integer, or whose ends
    // wrap, copy only what the exact arithmetic puts inside.
    struct Copy {
      int dx, dy, sx, sy, width, height;
    };
    const Copy copies[] = {{1, 0, 0, 0, INT_MAX, INT_MAX},     {0, 1, 1, 0, INT_MAX, INT_MAX},
                           {INT_MAX, 0, 0, 0, INT_MAX, 5},     {0, 0, INT_MAX, 0, INT_MAX, 5},
                           {INT_MIN, 0, 0, 0, INT_MAX, 5},     {-2, 0, INT_MIN, 0, INT_MAX, 5},
                           {2, 1, -3, -1, INT_MAX, INT_MAX}};
    for (const Copy& c : copies) {
      SCOPED_TRACE(testing::Message() << "copy " << c.sx << "," << c.sy << " to " << c.dx << "," << c.dy << " "
                                      << c.width << " x " << c.height);
      // Destination (x, y) takes source (x - dx + sx, y - dy + sy), all in 64 bits.
      auto source = [&](int x, int y, int64_t* fx, int64_t* fy) {
        int64_t i = int64_t{x} - c.dx, j = int64_t{y} - c.dy;
        *fx = c.sx + i;
        *fy = c.sy + j;
        return i >= 0 && i < c.width && j >= 0 && j < c.height && *fx >= 0 && *fx < W && *fy >= 0 && *fy < H;
      };
      reset();
      vgCopyPixels(c.dx, c.dy, c.sx, c.sy, c.width, c.height);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          int64_t fx, fy;
          uint32_t want = source(x, y, &fx, &fy) ? tag(int(fx), int(fy)) : tag(x, y);
          EXPECT_EQ(surface_at(e, x, y), on_surface(e, want)) << "vgCopyPixels " << x << "," << y;
        }
      std::vector<uint32_t> base(W * H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) base[y * W + x] = tag(x + 10, y + 10);
      VGImage src = vgCreateImage(VG_sRGBA_8888, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      VGImage dst = vgCreateImage(VG_sRGBA_8888, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      vgImageSubData(src, base.data(), 4 * W, VG_sRGBA_8888, 0, 0, W, H);
      vgCopyImage(dst, c.dx, c.dy, src, c.sx, c.sy, c.width, c.height, VG_FALSE);
      std::vector<uint32_t> got = image_words(dst, W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          int64_t fx, fy;
          uint32_t want = source(x, y, &fx, &fy) ? base[fy * W + fx] : 0;
          EXPECT_EQ(got[y * W + x], want) << "vgCopyImage " << x << "," << y;
        }
      reset();
      vgSetPixels(c.dx, c.dy, src, c.sx, c.sy, c.width, c.height);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          int64_t fx, fy;
          uint32_t want = source(x, y, &fx, &fy) ? base[fy * W + fx] : tag(x, y);
          EXPECT_EQ(surface_at(e, x, y), on_surface(e, want)) << "vgSetPixels " << x << "," << y;
        }
      reset();
      vgClearImage(dst, 0, 0, W, H);
      const float none[4] = {0, 0, 0, 0};
      vgSetfv(VG_CLEAR_COLOR, 4, none);
      vgClearImage(dst, 0, 0, W, H);
      vgSetfv(VG_CLEAR_COLOR, 4, red);
      vgGetPixels(dst, c.dx, c.dy, c.sx, c.sy, c.width, c.height);
      got = image_words(dst, W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          int64_t fx, fy;
          uint32_t want = source(x, y, &fx, &fy) ? tag(int(fx), int(fy)) : 0;
          EXPECT_EQ(got[y * W + x], want) << "vgGetPixels " << x << "," << y;
        }
      vgDestroyImage(src);
      vgDestroyImage(dst);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }

    // Application memory: a rectangle that starts left of the image and
    // reaches past the largest integer reads only the inside pixels' memory.
    VGImage img = vgCreateImage(VG_sRGBA_8888, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
    std::vector<uint32_t> mem(3 * (W + 3), 0);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = tag(static_cast<int>(i % (W + 3)), static_cast<int>(i / (W + 3)));
    vgImageSubData(img, mem.data(), 4 * (W + 3), VG_sRGBA_8888, -3, 2, INT_MAX, 3);
    std::vector<uint32_t> got = image_words(img, W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) EXPECT_EQ(got[y * W + x], y >= 2 ? mem[(y - 2) * (W + 3) + x + 3] : 0u) << x << "," << y;
    vgWritePixels(mem.data(), 4 * (W + 3), VG_sRGBA_8888, -3, 2, INT_MAX, 3);
    std::vector<uint32_t> out(3 * (W + 3), SENTINEL);
    vgReadPixels(out.data(), 4 * (W + 3), VG_sRGBA_8888, -3, 2, INT_MAX, 3);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < W + 3; ++i) EXPECT_EQ(out[j * (W + 3) + i], i >= 3 ? mem[j * (W + 3) + i] : SENTINEL) << i << "," << j;
    vgDestroyImage(img);

    // Mask layers check their bounds in exact arithmetic too.
    VGMaskLayer layer = vgCreateMaskLayer(4, 4);
    vgFillMaskLayer(layer, 1, 0, INT_MAX, 1, 0.5f);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgFillMaskLayer(layer, 0, 3, 1, INT_MAX, 0.5f);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgCopyMask(layer, INT_MAX, 0, 0, 0, INT_MAX, 2);
    vgCopyMask(layer, 0, 0, INT_MIN, 0, INT_MAX, 2);
    vgMask(layer, VG_SET_MASK, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    vgMask(VG_INVALID_HANDLE, VG_FILL_MASK, INT_MIN, 2, INT_MAX, INT_MAX);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDestroyMaskLayer(layer);
  });
}

}  // namespace ndk
