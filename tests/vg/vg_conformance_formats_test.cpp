// Format conversions through every call that moves pixels, for every pair of
// the 40 image formats, against the reference model of vg_format_model.h
// (OpenVG 1.1, sections 3.4 and 10.2): vgImageSubData, vgGetImageSubData,
// vgCopyImage, vgWritePixels, vgReadPixels, vgSetPixels and vgGetPixels, into
// sRGB and linear surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vg_conformance.h"
#include "vg_format_model.h"

namespace ndk {

using test::Engine;
using test::with_engine;
namespace model = test::model;

namespace {

constexpr int W = 16, H = 16;

// Pixel words of a format for a W x H rectangle: the extremes first, then
// random words; premultiplied words consistent (colour <= alpha).
std::vector<uint32_t> sample_words(const model::Format& f, uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + f.id);
  std::vector<uint32_t> words(W * H);
  for (size_t i = 0; i < words.size(); ++i) {
    uint32_t v = i == 0 ? 0 : i == 1 ? f.mask() : static_cast<uint32_t>(rng()) & f.mask();
    if (i == 2 && f.has(model::A)) v = f.mask() & ~(static_cast<uint32_t>(f.max(model::A)) << f.field(model::A)->shift);
    words[i] = model::consistent(f, v);
  }
  return words;
}

// Words laid out as application memory of the format, rows stride bytes apart.
std::vector<uint8_t> pack(const model::Format& f, const std::vector<uint32_t>& words, int stride) {
  std::vector<uint8_t> mem(stride * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) model::store(f, mem.data() + y * stride, x, words[y * W + x]);
  return mem;
}

std::vector<uint32_t> unpack(const model::Format& f, const std::vector<uint8_t>& mem, int stride) {
  std::vector<uint32_t> words(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) words[y * W + x] = model::load(f, mem.data() + y * stride, x);
  return words;
}

// A stride with a few spare bytes, a multiple of the pixel size.
int stride_of(const model::Format& f) { return model::row_bytes(f, W) + (f.bits >= 8 ? f.bits / 8 * 3 : 3); }

void put(VGImage img, const model::Format& f, const std::vector<uint32_t>& words) {
  int stride = stride_of(f);
  std::vector<uint8_t> mem = pack(f, words, stride);
  vgImageSubData(img, mem.data(), stride, f.id, 0, 0, W, H);
}

std::vector<uint32_t> get(VGImage img, const model::Format& f) {
  int stride = stride_of(f);
  std::vector<uint8_t> mem(stride * H, 0);
  vgGetImageSubData(img, mem.data(), stride, f.id, 0, 0, W, H);
  return unpack(f, mem, stride);
}

// Counts and reports (the first few) pixels that the model does not expect.
struct Report {
  int failures = 0;
  void check(const model::Format& from, uint32_t word, const model::Format& to, uint32_t got, const std::string& where) {
    std::string why = model::mismatch(from, word, to, got);
    if (why.empty()) return;
    if (++failures <= 20) {
      ADD_FAILURE() << where << ": " << from.name << " " << std::hex << word << " -> " << to.name << " " << got
                    << std::dec << ": " << why;
    }
  }
};

// The surface as a format, its pixel (x, y) at OpenVG's y (0 the bottom row).
const model::Format& surface_format(const Engine& e) {
  VGImageFormat id{};
  vgGetSurface(e.surface, &id);
  return model::format(id);
}
uint32_t& surface_pixel(const Engine& e, int x, int y) { return e.surface->pixels[(e.surface->height - 1 - y) * e.surface->width + x]; }

}  // namespace

TEST(VgConformanceFormats, TheModelKnowsTheFortyFormats) {
  ASSERT_EQ(model::formats().size(), 40u);
  EXPECT_EQ(model::format(VG_sARGB_1555).field(model::A)->shift, 15);
  EXPECT_EQ(model::format(VG_sBGR_565).field(model::B)->shift, 11);
  EXPECT_EQ(model::format(VG_lABGR_8888_PRE).field(model::R)->shift, 0);
  EXPECT_EQ(model::format(VG_sRGBA_5551).field(model::G)->shift, 6);
  EXPECT_EQ(model::format(VG_A_4).bits, 4);
  with_engine([](Engine&) {
    for (const model::Format& f : model::formats()) {
      VGImage img = vgCreateImage(f.id, 1, 1, VG_IMAGE_QUALITY_NONANTIALIASED);
      EXPECT_NE(img, VG_INVALID_HANDLE) << f.name;
      vgDestroyImage(img);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Section 10: images must read and write their own format losslessly; a new
// image is all zeros (section 10.3).
TEST(VgConformanceFormats, EveryImageKeepsPixelsOfItsOwnFormatExactly) {
  with_engine([](Engine&) {
    for (const model::Format& f : model::formats()) {
      VGImage img = vgCreateImage(f.id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      std::vector<uint32_t> fresh = get(img, f);
      for (uint32_t w : fresh) EXPECT_EQ(f.meaningful(w), 0u) << f.name << " is not all zeros when made";
      std::vector<uint32_t> words = sample_words(f, 1);
      put(img, f, words);
      std::vector<uint32_t> back = get(img, f);
      int bad = 0;
      for (int i = 0; i < W * H; ++i)
        if (f.meaningful(back[i]) != f.meaningful(words[i]) && ++bad <= 3)
          ADD_FAILURE() << f.name << " pixel " << i << ": wrote " << std::hex << words[i] << ", read " << back[i];
      vgDestroyImage(img);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// vgImageSubData converts the application's format into the image's, and
// vgGetImageSubData the image's into the application's, for all 1600 pairs.
TEST(VgConformanceFormats, ImageSubDataConvertsBetweenEveryPairOfFormats) {
  with_engine([](Engine&) {
    Report report;
    for (const model::Format& image_format : model::formats()) {
      VGImage img = vgCreateImage(image_format.id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      for (const model::Format& data_format : model::formats()) {
        std::vector<uint32_t> words = sample_words(data_format, 2);
        put(img, data_format, words);
        std::vector<uint32_t> held = get(img, image_format);
        for (int i = 0; i < W * H; ++i) report.check(data_format, words[i], image_format, held[i], "vgImageSubData");
        std::vector<uint32_t> own = sample_words(image_format, 3);
        put(img, image_format, own);
        std::vector<uint32_t> out = get(img, data_format);
        for (int i = 0; i < W * H; ++i) report.check(image_format, own[i], data_format, out[i], "vgGetImageSubData");
      }
      vgDestroyImage(img);
    }
    EXPECT_EQ(report.failures, 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// vgCopyImage converts too (without dithering), for all pairs.
TEST(VgConformanceFormats, CopyImageConvertsBetweenEveryPairOfFormats) {
  with_engine([](Engine&) {
    Report report;
    for (const model::Format& from : model::formats()) {
      VGImage src = vgCreateImage(from.id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
      std::vector<uint32_t> words = sample_words(from, 4);
      put(src, from, words);
      for (const model::Format& to : model::formats()) {
        VGImage dst = vgCreateImage(to.id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
        vgCopyImage(dst, 0, 0, src, 0, 0, W, H, VG_FALSE);
        std::vector<uint32_t> got = get(dst, to);
        for (int i = 0; i < W * H; ++i) report.check(from, words[i], to, got[i], "vgCopyImage");
        vgDestroyImage(dst);
      }
      vgDestroyImage(src);
    }
    EXPECT_EQ(report.failures, 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// The drawing surface is a format of its own (premultiplied, sRGB or linear):
// vgWritePixels and vgSetPixels convert into it, vgReadPixels and vgGetPixels
// out of it, for every format; masking and blending are not applied.
TEST(VgConformanceFormats, SurfacePixelCallsConvertToAndFromEveryFormat) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "linear surface" : "sRGB surface");
    with_engine(test::EngineSetup{W, H, linear, true}, [](Engine& e) {
      const model::Format& s = surface_format(e);
      ASSERT_FALSE(s.name.empty());
      // A mask of zero and a destination-keeping blend must not matter.
      vgMask(VG_INVALID_HANDLE, VG_CLEAR_MASK, 0, 0, W, H);
      vgSeti(VG_MASKING, VG_TRUE);
      vgSeti(VG_BLEND_MODE, VG_BLEND_DST_IN);
      Report report;
      for (const model::Format& f : model::formats()) {
        std::vector<uint32_t> words = sample_words(f, 5);
        int stride = stride_of(f);
        std::vector<uint8_t> mem = pack(f, words, stride);
        vgWritePixels(mem.data(), stride, f.id, 0, 0, W, H);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) report.check(f, words[y * W + x], s, surface_pixel(e, x, y), "vgWritePixels");

        VGImage img = vgCreateImage(f.id, W, H, VG_IMAGE_QUALITY_NONANTIALIASED);
        put(img, f, sample_words(f, 6));
        std::vector<uint32_t> held = get(img, f);
        vgSetPixels(0, 0, img, 0, 0, W, H);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) report.check(f, held[y * W + x], s, surface_pixel(e, x, y), "vgSetPixels");

        std::vector<uint32_t> on_surface = sample_words(s, 7);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) surface_pixel(e, x, y) = on_surface[y * W + x];
        std::vector<uint8_t> out(stride * H, 0);
        vgReadPixels(out.data(), stride, f.id, 0, 0, W, H);
        std::vector<uint32_t> read = unpack(f, out, stride);
        for (int i = 0; i < W * H; ++i) report.check(s, on_surface[i], f, read[i], "vgReadPixels");
        vgGetPixels(img, 0, 0, 0, 0, W, H);
        std::vector<uint32_t> got = get(img, f);
        for (int i = 0; i < W * H; ++i) report.check(s, on_surface[i], f, got[i], "vgGetPixels");
        vgDestroyImage(img);
      }
      EXPECT_EQ(report.failures, 0);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    });
  }
}

// Sections 10.5 and 10.9.1: premultiplied application data whose colour
// exceeds its alpha is clamped to alpha on the way in; premultiplied output
// is never larger than its alpha.
TEST(VgConformanceFormats, PremultipliedDataIsClampedToAlpha) {
  with_engine(test::EngineSetup{4, 4, false, false}, [](Engine& e) {
    const model::Format& s = surface_format(e);
    for (VGImageFormat id : {VG_sRGBA_8888_PRE, VG_lARGB_8888_PRE, VG_sBGRA_8888_PRE, VG_lABGR_8888_PRE}) {
      const model::Format& f = model::format(id);
      std::vector<uint32_t> words;
      std::mt19937 rng(id);
      for (int i = 0; i < 16; ++i) words.push_back(static_cast<uint32_t>(rng()));
      words[0] = f.mask() & ~(0xFFu << f.field(model::A)->shift);  // alpha 0, colours full
      std::vector<uint8_t> mem(64);
      for (int i = 0; i < 16; ++i) model::store(f, mem.data(), i, words[i]);
      VGImage img = vgCreateImage(id, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
      vgImageSubData(img, mem.data(), 16, id, 0, 0, 4, 4);
      std::vector<uint8_t> back(64);
      vgGetImageSubData(img, back.data(), 16, id, 0, 0, 4, 4);
      vgWritePixels(mem.data(), 16, id, 0, 0, 4, 4);
      for (int i = 0; i < 16; ++i) {
        uint32_t clamped = model::consistent(f, words[i]);
        EXPECT_EQ(model::load(f, back.data(), i), clamped) << f.name << " pixel " << i;
        std::string why = model::mismatch(f, clamped, s, surface_pixel(e, i % 4, i / 4));
        EXPECT_EQ(why, "") << f.name << " written to the surface, pixel " << i;
      }
      vgDestroyImage(img);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Application memory is exactly the rows the call names (OpenVG 1.1, section
// 10.5): with tight rows, negative strides and every width from 1 to 17, no
// call reads or writes a byte outside them (the sanitizer build checks each
// buffer, sized exactly, on the heap), and what is written reads back.
TEST(VgConformanceFormats, PixelCallsTouchOnlyTheApplicationsRows) {
  with_engine(test::EngineSetup{17, 3, false, false}, [](Engine&) {
    for (const model::Format& f : model::formats()) {
      VGImage img = vgCreateImage(f.id, 17, 3, VG_IMAGE_QUALITY_NONANTIALIASED);
      for (int width = 1; width <= 17; ++width) {
        for (int height : {1, 3}) {
          for (bool upwards : {false, true}) {
            const int row = model::row_bytes(f, width);
            const int stride = upwards ? -row : row;
            std::vector<uint32_t> words(width * height);
            for (int i = 0; i < width * height; ++i) words[i] = model::consistent(f, (0x9E3779B9u * (i + width)) & f.mask());
            // One exact heap block; the first row is at its end when the rows
            // run upwards.
            std::unique_ptr<uint8_t[]> block(new uint8_t[row * height]);
            uint8_t* first = upwards ? block.get() + row * (height - 1) : block.get();
            std::memset(block.get(), 0, row * height);
            for (int j = 0; j < height; ++j)
              for (int i = 0; i < width; ++i) model::store(f, first + j * stride, i, words[j * width + i]);
            vgImageSubData(img, first, stride, f.id, 17 - width, 0, width, height);
            vgWritePixels(first, stride, f.id, 17 - width, 0, width, height);
            std::memset(block.get(), 0, row * height);
            vgGetImageSubData(img, first, stride, f.id, 17 - width, 0, width, height);
            for (int j = 0; j < height; ++j)
              for (int i = 0; i < width; ++i)
                EXPECT_EQ(f.meaningful(model::load(f, first + j * stride, i)), f.meaningful(words[j * width + i]))
                    << f.name << " width " << width << " pixel " << i << "," << j;
            vgReadPixels(first, stride, f.id, 17 - width, 0, width, height);
          }
        }
      }
      vgDestroyImage(img);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
