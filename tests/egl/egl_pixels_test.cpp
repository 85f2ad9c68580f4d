// Surface pixels: eglCopyBuffers through the table for every surface kind of
// the front layer and the back end into bitmaps of every type, against the
// raster conversion rules and with guard bytes around the target; the copy's
// refusals; the lock-surface calls and the bitmap queries they open; dirty
// regions; the two row converters.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "egl_surface_util.h"
#include "egl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::count_lines;
using test::record;
using test::run_graphics;
using test::TestWindow;
using test::vendor;
using test::Vg;

constexpr uint8_t GUARD = 0xEE;
constexpr size_t GUARD_BYTES = 64;

// A pattern in which every pixel, and every channel of it, differs.
uint32_t pattern(DWORD x, DWORD y) {
  uint32_t v = (x + 1) * 0x9E3779B1u ^ (y + 7) * 0x85EBCA77u;
  return v ^ (v >> 13);
}

// Pixels of `bytes` each at a byte stride, which need not be a whole number
// of pixels.
void put(BYTE* data, DWORD stride, DWORD x, DWORD y, DWORD bytes, uint32_t pixel) {
  std::memcpy(data + y * stride + x * bytes, &pixel, bytes);
}
uint32_t get(const BYTE* data, DWORD stride, DWORD x, DWORD y, DWORD bytes) {
  uint32_t pixel = 0;
  std::memcpy(&pixel, data + y * stride + x * bytes, bytes);
  return pixel;
}

void fill_pattern(BYTE* data, DWORD stride, DWORD width, DWORD height, DWORD bytes) {
  for (DWORD y = 0; y < height; ++y) {
    for (DWORD x = 0; x < width; ++x) put(data, stride, x, y, bytes, pattern(x, y) & (bytes == 2 ? 0xFFFF : ~0u));
  }
}

bool is_16_bit(BitMapType type) { return type == BMT_16BPP_RGB565; }
bool is_rgba_order(BitMapType type) {
  return type == BMT_32BPP_RGBX8888 || type == BMT_32BPP_RGBA8888 || type == BMT_32BPP_RGBA8888_PMA;
}

// The raster conversion rules, written out: narrowing keeps each channel's
// top bits; widening replicates them into the low ones and makes the pixel
// opaque; a 32-bit copy keeps the pixel as it is.
uint32_t converted(uint32_t source, DWORD source_bytes, BitMapType type) {
  if (source_bytes == 4) {
    if (!is_16_bit(type)) return source;
    return ((source >> 19) & 0x1F) << 11 | ((source >> 10) & 0x3F) << 5 | ((source >> 3) & 0x1F);
  }
  if (is_16_bit(type)) return source;
  uint32_t r5 = source >> 11, g6 = (source >> 5) & 0x3F, b5 = source & 0x1F;
  uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
  return is_rgba_order(type) ? r << 24 | g << 16 | b << 8 | 0xFF : 0xFFu << 24 | r << 16 | g << 8 | b;
}

// A bitmap inside a block of guard bytes: guard rows above and below, and
// whatever the stride leaves after each row.
struct Target {
  std::vector<BYTE> block;
  BitMap bitmap{};

  Target(BitMapType type, WORD wide, WORD high, WORD stride)
      : block(GUARD_BYTES + size_t{stride} * high + GUARD_BYTES, GUARD) {
    bitmap = BitMap{type, wide, high, block.data() + GUARD_BYTES, stride, 0, {}};
  }
  DWORD bytes() const { return is_16_bit(bitmap.bType) ? 2 : 4; }

  // The block as it must be after a copy of width x height pixels of this
  // source.
  std::vector<BYTE> after_copy(const BYTE* source, DWORD source_stride, DWORD source_bytes, DWORD width,
                               DWORD height) const {
    std::vector<BYTE> want(block.size(), GUARD);
    for (DWORD y = 0; y < height; ++y) {
      for (DWORD x = 0; x < width; ++x) {
        put(want.data() + GUARD_BYTES, bitmap.stride, x, y, bytes(),
            converted(get(source, source_stride, x, y, source_bytes), source_bytes, bitmap.bType));
      }
    }
    return want;
  }
  bool untouched() const { return block == std::vector<BYTE>(block.size(), GUARD); }
};

// Where two blocks first differ, for a failure message.
std::string first_difference(const std::vector<BYTE>& got, const std::vector<BYTE>& want, WORD stride) {
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    long at = static_cast<long>(i) - static_cast<long>(GUARD_BYTES);
    char text[96];
    std::snprintf(text, sizeof text, "byte %ld (row %ld, byte %ld): 0x%02x, want 0x%02x", at,
                  at < 0 ? -1 : at / stride, at < 0 ? at : at % stride, got[i], want[i]);
    return text;
  }
  return "";
}

// A surface's pixels as the copy reads them: the front layer's back buffer,
// or the engine surface of a back-end record.
struct Source {
  BYTE* data;
  DWORD stride;
  DWORD bytes;
  DWORD width, height;  // what the record says
};

Source source_of(EGLSurface s) {
  EGLSurfaceDescriptor* d = record(s);
  if (d->vendorSurface == nullptr) {
    return {d->backBuffer.data, d->backBuffer.stride, d->bitDepth / 8, static_cast<DWORD>(d->width),
            static_cast<DWORD>(d->height)};
  }
  VGSurface engine = vendor(s)->vgSurface;
  return {vgGetSurface(engine, nullptr), static_cast<DWORD>(engine->dataStride), 4,
          static_cast<DWORD>(vendor(s)->width), static_cast<DWORD>(vendor(s)->height)};
}

// Fills the surface with the pattern, copies it into a guarded bitmap through
// the table and checks every byte of the block; `error` is what the copy
// must answer (nothing is written then).
void check_copy(u2r_thunk_table* t, EGLDisplay dpy, EGLSurface s, BitMapType type, WORD wide, WORD high,
                WORD stride, EGLint error = EGL_SUCCESS) {
  SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(wide) + " x " + std::to_string(high) +
               ", stride " + std::to_string(stride));
  Source src = source_of(s);
  fill_pattern(src.data, src.stride, src.width, src.height, src.bytes);
  Target target(type, wide, high, stride);
  EXPECT_EQ(t->eglCopyBuffers(dpy, s, &target.bitmap), error == EGL_SUCCESS ? EGL_TRUE : EGL_FALSE);
  EXPECT_EQ(t->eglGetError(), error);
  if (error != EGL_SUCCESS) {
    EXPECT_TRUE(target.untouched());
    return;
  }
  std::vector<BYTE> want =
      target.after_copy(src.data, src.stride, src.bytes, std::min<DWORD>(wide, src.width), std::min<DWORD>(high, src.height));
  EXPECT_TRUE(target.block == want) << first_difference(target.block, want, stride);
}

constexpr BitMapType ALL_TYPES[] = {BMT_16BPP_RGB565,   BMT_32BPP_XRGB8888, BMT_32BPP_RGBX8888,
                                    BMT_32BPP_ARGB8888, BMT_32BPP_RGBA8888, BMT_32BPP_ARGB8888_PMA,
                                    BMT_32BPP_RGBA8888_PMA, 0x1234};

// Which types a surface's pixels can be copied into.
EGLint copy_error(bool back_end, DWORD bit_depth, BitMapType type) {
  bool known = is_16_bit(type) || is_rgba_order(type) || type == BMT_32BPP_XRGB8888 || type == BMT_32BPP_ARGB8888 ||
               type == BMT_32BPP_ARGB8888_PMA;
  if (!known) return EGL_BAD_MATCH;
  if (is_rgba_order(type) && (back_end || bit_depth == 32)) return EGL_BAD_MATCH;
  return EGL_SUCCESS;
}

// Every surface kind, copied into a bitmap of every type that is smaller than
// the surface one way and larger the other, with padded rows.
TEST(EglCopy, EverySurfaceKindIntoEveryBitmapType) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLDisplay dpy = vg.dpy;
    TestWindow window16(5, 7, 5), window32(6, 7, 5), back_end_window(7, 7, 5);
    std::vector<uint32_t> pixmap16(8 * 5), pixmap32(7 * 5);
    BitMap bitmap16{BMT_16BPP_RGB565, 7, 5, reinterpret_cast<BYTE*>(pixmap16.data()), 16, 0, {}};
    BitMap bitmap32{BMT_32BPP_ARGB8888_PMA, 7, 5, reinterpret_cast<BYTE*>(pixmap32.data()), 28, 0, {}};
    const EGLint size[] = {EGL_WIDTH, 7, EGL_HEIGHT, 5, EGL_NONE};
    const EGLint pre[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
    struct Kind {
      const char* name;
      EGLSurface surface;
    };
    std::vector<Kind> kinds = {
        {"16-bit pbuffer", t->eglCreatePbufferSurface(dpy, config(1), size)},
        {"32-bit pbuffer", t->eglCreatePbufferSurface(dpy, config(3), size)},
        {"16-bit pixmap", t->eglCreatePixmapSurface(dpy, config(1), &bitmap16, nullptr)},
        {"16-bit window", t->eglCreateWindowSurface(dpy, config(1), window16.handle(), nullptr)},
        {"32-bit window", t->eglCreateWindowSurface(dpy, config(3), window32.handle(), nullptr)},
        {"back-end pbuffer", vg.pbuffer(7, 5)},
        {"back-end pixmap", t->eglCreatePixmapSurface(dpy, config(4), &bitmap32, pre)},
        {"back-end window", t->eglCreateWindowSurface(dpy, config(4), back_end_window.handle(), nullptr)},
    };
    // A pbuffer over an image of the current engine context.
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(kinds[5].surface, c), EGL_TRUE);
    VGImage image = t->vgCreateImage(VG_sARGB_8888_PRE, 7, 5, VG_IMAGE_QUALITY_NONANTIALIASED);
    kinds.push_back({"back-end client buffer",
                     t->eglCreatePbufferFromClientBuffer(dpy, EGL_OPENVG_IMAGE,
                                                         reinterpret_cast<EGLClientBuffer>(uintptr_t{image}),
                                                         config(4), nullptr)});
    for (const Kind& k : kinds) {
      SCOPED_TRACE(k.name);
      ASSERT_NE(k.surface, EGL_NO_SURFACE);
      bool back_end = record(k.surface)->vendorSurface != nullptr;
      DWORD depth = back_end ? 32 : record(k.surface)->bitDepth;
      for (BitMapType type : ALL_TYPES) {
        WORD bytes = is_16_bit(type) ? 2 : 4;
        check_copy(t, dpy, k.surface, type, 5, 7, static_cast<WORD>(6 * bytes), copy_error(back_end, depth, type));
      }
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "Unsupported target bitmap type for eglCopyBuffers: 2000"), 2);  // both 32-bit windows
  EXPECT_EQ(count_lines(r, "Unsupported target bitmap type for eglCopyBuffers: 1234"), 5);
  EXPECT_EQ(count_lines(r, "eglCopyBuffersOvg doesn't support target NativePixmapType 2000"), 4);
}

// The severity-1 lines of each case of a test whose application logs
// "case" before each.
std::vector<std::vector<std::string>> lines_by_case(const ChildResult& r) {
  std::vector<std::vector<std::string>> cases;
  for (const std::string& line : test::own_lines(r)) {
    if (line == "0 case") {
      cases.emplace_back();
    } else if (!cases.empty() && line.rfind("1 ", 0) == 0) {
      cases.back().push_back(line.substr(2));
    }
  }
  return cases;
}

std::string hex(const void* p) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// The copy's refusals, each with its error and lines; with several faults the
// first check that fails decides.
TEST(EglCopy, RefusalsComeInTheOrderOfTheChecks) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_egl(t);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    const EGLint size[] = {EGL_WIDTH, 4, EGL_HEIGHT, 2, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(1), size);
    EGLSurface back_end = t->eglCreatePbufferSurface(dpy, config(4), size);
    EGLSurface gone = t->eglCreatePbufferSurface(dpy, config(1), size);
    ASSERT_EQ(t->eglBindAPI(EGL_BITMAP_API_NDK), EGL_TRUE);
    EGLSurface luminance = t->eglCreatePbufferSurface(dpy, config(10), size);
    ASSERT_EQ(record(luminance)->bitDepth, 12u);
    // Last, so that no later record takes its place.
    ASSERT_EQ(t->eglDestroySurface(dpy, gone), EGL_TRUE);
    std::vector<BYTE> pixels(64, GUARD);
    BitMap good{BMT_16BPP_RGB565, 4, 2, pixels.data(), 8, 0, {}};
    BitMap no_stride = good, no_data = good, no_high = good;
    no_stride.stride = 0;
    no_data.data = nullptr;
    no_high.high = 0;
    struct Case {
      EGLDisplay dpy;
      EGLSurface surface;
      BitMap* target;
      EGLint error;
      std::vector<std::string> lines;
    };
    const std::string fields = "                wide 0x0004 high 0x0002 stride 0x0008 data " + hex(pixels.data());
    const std::vector<Case> cases = {
        {test::display_of_id(1), EGL_NO_SURFACE, nullptr, EGL_BAD_DISPLAY, {"eglCopyBuffers: bad display"}},
        {dpy, EGL_NO_SURFACE, nullptr, EGL_BAD_SURFACE, {"eglCopyBuffers: surface 0x00000000"}},
        {dpy, gone, &good, EGL_BAD_SURFACE, {"eglCopyBuffers: surface " + hex(gone)}},
        {dpy, luminance, nullptr, EGL_BAD_PARAMETER, {"eglCopyBuffers: target 0x00000000"}},
        // A stride of 0 keeps its two lines.
        {dpy, s, &no_stride, EGL_BAD_NATIVE_PIXMAP,
         {"eglCopyBuffers: target " + hex(&no_stride),
          "                wide 0x0004 high 0x0002 stride 0x0000 data " + hex(pixels.data())}},
        {dpy, back_end, &no_data, EGL_BAD_NATIVE_PIXMAP,
         {"eglCopyBuffers: target " + hex(&no_data),
          "                wide 0x0004 high 0x0002 stride 0x0008 data 0x00000000"}},
        {dpy, s, &no_high, EGL_BAD_NATIVE_PIXMAP,
         {"eglCopyBuffers: target " + hex(&no_high),
          "                wide 0x0004 high 0x0000 stride 0x0008 data " + hex(pixels.data())}},
        {dpy, luminance, &good, EGL_BAD_SURFACE, {"Unknown bit depth 12"}},
    };
    for (const Case& k : cases) {
      t->log_print(0, "case");
      harness::note(std::to_string(k.error));
      for (const std::string& line : k.lines) harness::note(line);
      EXPECT_REFUSED(t, t->eglCopyBuffers(k.dpy, k.surface, k.target), k.error);
    }
    EXPECT_EQ(pixels, std::vector<BYTE>(64, GUARD));
    // Surfaces outlive the display's termination; the copy needs it initialised.
    ASSERT_EQ(t->eglTerminate(dpy), EGL_TRUE);
    t->log_print(0, "case");
    harness::note(std::to_string(EGL_NOT_INITIALIZED));
    harness::note("eglCopyBuffers: display not initialized");
    EXPECT_REFUSED(t, t->eglCopyBuffers(dpy, s, &good), EGL_NOT_INITIALIZED);
  });
  test::expect_exit(r);
  // The notes: each case's error, then its lines.
  std::vector<std::vector<std::string>> want;
  for (const std::string& n : r.notes) {
    if (std::isdigit(static_cast<unsigned char>(n[0]))) {
      want.emplace_back();
    } else {
      want.back().push_back(n);
    }
  }
  EXPECT_EQ(lines_by_case(r), want);
}

// A 32-bit bitmap from a 16-bit surface is opaque whatever it held.
TEST(EglCopy, SixteenBitPixelsBecomeOpaqueThirtyTwoBitOnes) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_egl(t);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    const EGLint size[] = {EGL_WIDTH, 2, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(1), size);
    auto* pixels = reinterpret_cast<WORD*>(record(s)->backBuffer.data);
    pixels[0] = 0xFFFF;
    pixels[1] = 0x0821;  // the lowest bit of each channel
    uint32_t argb[2] = {}, rgba[2] = {};
    BitMap a{BMT_32BPP_ARGB8888, 2, 1, reinterpret_cast<BYTE*>(argb), 8, 0, {}};
    BitMap b{BMT_32BPP_RGBA8888, 2, 1, reinterpret_cast<BYTE*>(rgba), 8, 0, {}};
    ASSERT_EQ(t->eglCopyBuffers(dpy, s, &a), EGL_TRUE);
    ASSERT_EQ(t->eglCopyBuffers(dpy, s, &b), EGL_TRUE);
    EXPECT_EQ(argb[0], 0xFFFFFFFFu);
    EXPECT_EQ(argb[1], 0xFF080408u);
    EXPECT_EQ(rgba[1], 0x080408FFu);
  });
  test::expect_exit(r);
}

// Mended: a target whose rows are shorter than a row of the copy would have
// each row run into the next and the last past the bitmap; it is refused.
TEST(EglRegression, ACopyTargetWithRowsShorterThanTheCopyIsRefused) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    const EGLint size[] = {EGL_WIDTH, 6, EGL_HEIGHT, 3, EGL_NONE};
    EGLSurface front16 = t->eglCreatePbufferSurface(vg.dpy, config(1), size);
    EGLSurface front32 = t->eglCreatePbufferSurface(vg.dpy, config(3), size);
    EGLSurface back_end = vg.pbuffer(6, 3);
    for (EGLSurface s : {front16, front32, back_end}) {
      check_copy(t, vg.dpy, s, BMT_16BPP_RGB565, 6, 3, 10, EGL_BAD_NATIVE_PIXMAP);
      check_copy(t, vg.dpy, s, BMT_32BPP_ARGB8888, 6, 3, 23, EGL_BAD_NATIVE_PIXMAP);
      // A narrower copy fits the same rows.
      check_copy(t, vg.dpy, s, BMT_16BPP_RGB565, 5, 3, 10);
      check_copy(t, vg.dpy, s, BMT_32BPP_XRGB8888, 5, 4, 20);
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "eglCopyBuffers: target stride 0x000a is too short for 0x0006 pixels"), 2);
}

// Mended: a stride that is no whole number of pixels (an odd byte stride of a
// 16-bit bitmap) is kept exactly, row by row, for targets and for pixmap
// sources alike, instead of being rounded down to pixels.
TEST(EglRegression, AnOddByteStrideIsCopiedRowByRowAtThatStride) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    const EGLint size[] = {EGL_WIDTH, 5, EGL_HEIGHT, 4, EGL_NONE};
    std::vector<BYTE> odd_rows(11 * 4);
    BitMap pixmap{BMT_16BPP_RGB565, 5, 4, odd_rows.data(), 11, 0, {}};
    EGLSurface odd_source = t->eglCreatePixmapSurface(vg.dpy, config(1), &pixmap, nullptr);
    ASSERT_NE(odd_source, EGL_NO_SURFACE);
    for (EGLSurface s : {t->eglCreatePbufferSurface(vg.dpy, config(1), size),
                         t->eglCreatePbufferSurface(vg.dpy, config(3), size), vg.pbuffer(5, 4), odd_source}) {
      check_copy(t, vg.dpy, s, BMT_16BPP_RGB565, 5, 4, 11);
      check_copy(t, vg.dpy, s, BMT_32BPP_ARGB8888, 5, 4, 22);
      check_copy(t, vg.dpy, s, BMT_16BPP_RGB565, 5, 4, 12);
    }
  });
  test::expect_exit(r);
}

// Front-layer pbuffers and native-renderable windows are locked by the front
// layer, in place: the bitmap queries then show the back buffer.
TEST(EglLock, FrontLayerSurfacesLockInPlaceAndOpenTheBitmapQueries) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_egl(t);
    TestWindow window(2, 5, 3);
    const EGLint size[] = {EGL_WIDTH, 5, EGL_HEIGHT, 3, EGL_NONE};
    const EGLint lock[] = {EGL_MAP_PRESERVE_PIXELS_KHR, EGL_TRUE, EGL_LOCK_USAGE_HINT_KHR,
                           EGL_READ_SURFACE_BIT_KHR | EGL_WRITE_SURFACE_BIT_KHR, EGL_NONE};
    struct Case {
      const char* name;
      EGLSurface surface;
      EGLint offsets[4];  // red, green, blue, alpha; -2: not answered
    };
    EGLSurface luminance = t->eglCreatePbufferSurface(dpy, config(10), size);  // the bitmap API's
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    const std::vector<Case> cases = {
        {"16-bit pbuffer", t->eglCreatePbufferSurface(dpy, config(1), size), {11, 5, 0, 0}},
        {"32-bit pbuffer", t->eglCreatePbufferSurface(dpy, config(3), size), {16, 8, 0, 24}},
        {"12-bit pbuffer", luminance, {-2, -2, -2, -2}},
        {"32-bit window", t->eglCreateWindowSurface(dpy, config(3), window.handle(), nullptr), {16, 8, 0, 24}},
    };
    constexpr EGLint OFFSETS[] = {EGL_BITMAP_PIXEL_RED_OFFSET_KHR, EGL_BITMAP_PIXEL_GREEN_OFFSET_KHR,
                                  EGL_BITMAP_PIXEL_BLUE_OFFSET_KHR, EGL_BITMAP_PIXEL_ALPHA_OFFSET_KHR};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      ASSERT_NE(k.surface, EGL_NO_SURFACE);
      EGLSurfaceDescriptor* d = record(k.surface);
      EGLint value = -2;
      EXPECT_EQ(t->eglQuerySurface(dpy, k.surface, EGL_BITMAP_POINTER_KHR, &value), EGL_TRUE);
      EXPECT_EQ(value, -2);  // not locked: no answer
      EXPECT_EQ(eglLockSurfaceKHR(dpy, k.surface, lock), EGL_TRUE);
      EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
      EXPECT_REFUSED(t, eglLockSurfaceKHR(dpy, k.surface, nullptr), EGL_BAD_ACCESS);
      EXPECT_TRUE(d->surfaceLocked);
      ASSERT_EQ(t->eglQuerySurface(dpy, k.surface, EGL_BITMAP_POINTER_KHR, &value), EGL_TRUE);
      EXPECT_EQ(reinterpret_cast<BYTE*>(static_cast<uintptr_t>(static_cast<uint32_t>(value))), d->backBuffer.data);
      ASSERT_EQ(t->eglQuerySurface(dpy, k.surface, EGL_BITMAP_PITCH_KHR, &value), EGL_TRUE);
      EXPECT_EQ(value, d->backBuffer.stride);
      ASSERT_EQ(t->eglQuerySurface(dpy, k.surface, EGL_BITMAP_ORIGIN_KHR, &value), EGL_TRUE);
      EXPECT_EQ(value, EGL_UPPER_LEFT_KHR);
      for (int i = 0; i < 4; ++i) {
        value = -2;
        ASSERT_EQ(t->eglQuerySurface(dpy, k.surface, OFFSETS[i], &value), EGL_TRUE);
        EXPECT_EQ(value, k.offsets[i]) << i;
      }
      EXPECT_EQ(eglUnlockSurfaceKHR(dpy, k.surface), EGL_TRUE);
      EXPECT_FALSE(d->surfaceLocked);
      value = -2;
      EXPECT_EQ(t->eglQuerySurface(dpy, k.surface, EGL_BITMAP_PITCH_KHR, &value), EGL_TRUE);
      EXPECT_EQ(value, -2);
      EXPECT_REFUSED(t, eglUnlockSurfaceKHR(dpy, k.surface), EGL_BAD_ACCESS);
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "Surface already locked"), 4);
  int not_locked = 0;
  for (const sim::LogLine& l : test::app_logs(r)) not_locked += l.text() == "Surface not locked : cannot unlock" && l.severity == 2;
  EXPECT_EQ(not_locked, 4);
}

// Every other surface is locked by the back end: its own surfaces unless
// current there, and nothing for the front layer's pixmaps and windows that
// are not native renderable.
TEST(EglLock, OtherSurfacesLockThroughTheBackEnd) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLDisplay dpy = vg.dpy;
    TestWindow window(2, 5, 3);
    EGLSurface s = vg.pbuffer(5, 3);
    ASSERT_EQ(eglLockSurfaceKHR(dpy, s, nullptr), EGL_TRUE);
    EXPECT_TRUE(record(s)->surfaceLocked);
    EXPECT_TRUE(vendor(s)->locked);
    EGLint value = 0;
    ASSERT_EQ(t->eglQuerySurface(dpy, s, EGL_BITMAP_POINTER_KHR, &value), EGL_TRUE);
    EXPECT_EQ(static_cast<uint32_t>(value),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vgGetSurface(vendor(s)->vgSurface, nullptr))));
    EXPECT_EQ(eglLockSurfaceKHR(dpy, s, nullptr), EGL_FALSE);  // the front layer's own flag
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
    // The back end refuses to unlock; the front layer's flag is cleared all the same.
    vendor(s)->locked = 0;
    EXPECT_REFUSED(t, eglUnlockSurfaceKHR(dpy, s), EGL_BAD_ACCESS);
    EXPECT_FALSE(record(s)->surfaceLocked);
    // A surface current in the back end is not locked.
    ASSERT_EQ(vg.current(s, vg.context()), EGL_TRUE);
    EXPECT_REFUSED(t, eglLockSurfaceKHR(dpy, s, nullptr), EGL_BAD_ACCESS);
    EXPECT_FALSE(record(s)->surfaceLocked);
    std::vector<uint16_t> pixels(5 * 3);
    BitMap bitmap{BMT_16BPP_RGB565, 5, 3, reinterpret_cast<BYTE*>(pixels.data()), 10, 0, {}};
    for (EGLSurface other : {t->eglCreatePixmapSurface(dpy, config(1), &bitmap, nullptr),
                             t->eglCreateWindowSurface(dpy, config(5), window.handle(), nullptr)}) {
      ASSERT_NE(other, EGL_NO_SURFACE);
      EXPECT_REFUSED(t, eglLockSurfaceKHR(dpy, other, nullptr), EGL_BAD_SURFACE);
      EXPECT_FALSE(record(other)->surfaceLocked);
      EXPECT_EQ(t->eglDestroySurface(dpy, other), EGL_TRUE);
    }
    // Display and surface checks; the lock calls do not reset the error first.
    for (auto call : {+[](EGLDisplay d, EGLSurface x) { return eglLockSurfaceKHR(d, x, nullptr); },
                      +[](EGLDisplay d, EGLSurface x) { return eglUnlockSurfaceKHR(d, x); }}) {
      EXPECT_REFUSED(t, call(test::display_of_id(3), s), EGL_BAD_DISPLAY);
      EXPECT_REFUSED(t, call(dpy, EGL_NO_SURFACE), EGL_BAD_SURFACE);
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "eglLockSurfaceKHR: egl lock failed"), 3);
  EXPECT_EQ(count_lines(r, "eglLockSurfaceKHR : bad display"), 1);
  EXPECT_EQ(count_lines(r, "eglUnlockSurfaceKHR : bad display"), 1);
}

// Only pixmap surfaces keep a dirty region, as given; nothing checks it.
TEST(EglDirtyRegion, OnlyPixmapSurfacesTakeTheRegion) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLDisplay dpy = vg.dpy;
    std::vector<uint32_t> pixels(4 * 2 * 2);
    BitMap bitmap16{BMT_16BPP_RGB565, 4, 2, reinterpret_cast<BYTE*>(pixels.data()), 8, 0, {}};
    BitMap bitmap32{BMT_32BPP_ARGB8888, 4, 2, reinterpret_cast<BYTE*>(pixels.data() + 4), 16, 0, {}};
    const EGLint pre[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
    EGLSurface front_pixmap = t->eglCreatePixmapSurface(dpy, config(1), &bitmap16, nullptr);
    EGLSurface back_end_pixmap = t->eglCreatePixmapSurface(dpy, config(4), &bitmap32, pre);
    EGLSurface pbuffer = vg.pbuffer(4, 2);
    const NativeWinRect_t region{5, 6, 1000, 2000};
    for (EGLSurface s : {front_pixmap, back_end_pixmap, pbuffer}) {
      ASSERT_NE(s, EGL_NO_SURFACE);
      EXPECT_EQ(eglSetDirtyRegionNdk(dpy, s, &region), EGL_TRUE);
      const NativeWinRect_t& got = record(s)->dirtyRegion;
      NativeWinRect_t want = s == pbuffer ? NativeWinRect_t{0, 0, 240, 320} : region;
      EXPECT_EQ((std::vector<WORD>{got.x, got.y, got.width, got.height}),
                (std::vector<WORD>{want.x, want.y, want.width, want.height}));
    }
    eglResetDirtyRegion(0);  // no front-buffer pbuffer: nothing changes
    EXPECT_EQ(record(front_pixmap)->dirtyRegion.width, 1000);
    EXPECT_REFUSED(t, eglSetDirtyRegionNdk(dpy, EGL_NO_SURFACE, &region), EGL_BAD_SURFACE);
    EXPECT_REFUSED(t, eglSetDirtyRegionNdk(test::display_of_id(2), front_pixmap, &region), EGL_BAD_DISPLAY);
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "Current EGL Surface is NULL"), 1);
  EXPECT_EQ(count_lines(r, "eglSetDirtyRegionNdk : bad display"), 1);
  EXPECT_EQ(count_lines(r, "Setting dirty region to 5 6 1000 2000"), 2);
}

// Mended: a null region is refused before anything is read.
TEST(EglRegression, SetDirtyRegionWithANullRegionIsABadParameter) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = test::start_egl(t);
    std::vector<uint16_t> pixels(4 * 2);
    BitMap bitmap{BMT_16BPP_RGB565, 4, 2, reinterpret_cast<BYTE*>(pixels.data()), 8, 0, {}};
    EGLSurface s = t->eglCreatePixmapSurface(dpy, config(1), &bitmap, nullptr);
    EXPECT_REFUSED(t, eglSetDirtyRegionNdk(dpy, s, nullptr), EGL_BAD_PARAMETER);
    EXPECT_EQ(record(s)->dirtyRegion.height, 320);
  });
  test::expect_exit(r);
  EXPECT_EQ(count_lines(r, "eglSetDirtyRegionNdk : region is NULL"), 1);
}

// Every RGB565 value there is: widened with zero low bits and alpha 0xFF, and
// back to itself.
TEST(EglConvert, RowConvertersAreInverseOnEveryRgb565Value) {
  std::vector<WORD> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<WORD>(i);
  std::vector<BYTE> wide(all.size() * 4);
  convertRGB565toRGBA8888(all.data(), wide.data(), static_cast<int>(all.size()));
  EXPECT_EQ((std::vector<BYTE>(wide.end() - 4, wide.end())), (std::vector<BYTE>{0xFF, 0xF8, 0xFC, 0xF8}));
  EXPECT_EQ((std::vector<BYTE>(wide.begin() + 4 * 0x0821, wide.begin() + 4 * 0x0822)),
            (std::vector<BYTE>{0xFF, 0x08, 0x04, 0x08}));
  std::vector<WORD> back(all.size());
  convertRGBA8888toRGB565(wide.data(), back.data(), static_cast<int>(all.size()));
  EXPECT_EQ(back, all);
  // Alpha and the low bits are dropped.
  const BYTE abgr[] = {0x12, 0xFF, 0xFF, 0x07};
  WORD one = 0;
  convertRGBA8888toRGB565(abgr, &one, 1);
  EXPECT_EQ(one, 0x07FF);
  for (int count : {0, -1}) {
    std::vector<BYTE> out(8, GUARD);
    convertRGB565toRGBA8888(all.data(), out.data(), count);
    convertRGBA8888toRGB565(wide.data(), out.data(), count);
    EXPECT_EQ(out, std::vector<BYTE>(8, GUARD));
  }
}

}  // namespace
}  // namespace ndk
