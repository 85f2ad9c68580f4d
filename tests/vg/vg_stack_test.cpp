// The engine on an application thread with the smallest stack that thread
// creation through the table gives: the filters, pixel conversions, a
// gradient fill, a dashed pattern stroke and a stencilled image all complete
// and (outside the sanitizer build, whose frames are larger) each use at most
// three quarters of that stack, leaving the rest to the thread's start and the
// application's own frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/nativedk/include/pthread.h"
#include "egl/egl_test_util.h"
#include "vg_engine.h"

namespace ndk {
namespace {

// The stack below the thread's first frame is painted, the work run, and the
// deepest byte changed found.
constexpr size_t PAINTED_BYTES = 64 * 1024;
constexpr uint8_t PAINT = 0xA5;

__attribute__((noinline)) uintptr_t paint_stack() {
  auto* p = static_cast<volatile uint8_t*>(__builtin_alloca(PAINTED_BYTES));
  for (size_t i = 0; i < PAINTED_BYTES; ++i) p[i] = PAINT;
  return reinterpret_cast<uintptr_t>(p);
}

__attribute__((noinline)) uintptr_t deepest_changed(uintptr_t bottom) {
  auto* p = reinterpret_cast<volatile uint8_t*>(bottom);
  size_t i = 0;
  while (i < PAINTED_BYTES && p[i] == PAINT) ++i;
  return bottom + i;
}

VGImage image_of(VGImageFormat format, int size, uint32_t seed) {
  VGImage image = vgCreateImage(format, size, size, VG_IMAGE_QUALITY_BETTER);
  std::vector<uint32_t> words(size_t(size) * size);
  for (uint32_t& w : words) w = seed = seed * 1664525u + 1013904223u;
  vgImageSubData(image, words.data(), size * 4, VG_sRGBA_8888, 0, 0, size, size);
  return image;
}

VGPath square_path(float size) {
  VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  const VGubyte commands[] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CUBIC_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH};
  const VGfloat coords[] = {2, 2, size - 2, 2, size, size / 2, size / 2, size, 2, size - 2, 2, size - 2};
  vgAppendPathData(path, 5, commands, coords);
  return path;
}

constexpr int SIZE = 64;

struct Images {
  VGImage src, dst, grey, small;
};

void filter(const Images& im) {
  vgGaussianBlur(im.dst, im.src, 16.0f, 16.0f, VG_TILE_REFLECT);
  vgGaussianBlur(im.small, im.grey, 3.0f, 0.5f, VG_TILE_PAD);
  std::vector<VGshort> kernel(15 * 15, 1), line(63, 2);
  vgConvolve(im.dst, im.grey, 15, 15, 7, 7, kernel.data(), 1.0f / 225, 0.0f, VG_TILE_REPEAT);
  vgSeparableConvolve(im.small, im.src, 63, 63, 31, 31, line.data(), line.data(), 1.0f / 16000, 0.1f, VG_TILE_FILL);
  const VGfloat matrix[20] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0.1f, 0.1f, 0.1f, 0};
  vgColorMatrix(im.dst, im.small, matrix);
  std::vector<VGubyte> inverse(256);
  for (int i = 0; i < 256; ++i) inverse[i] = static_cast<VGubyte>(255 - i);
  vgLookup(im.dst, im.grey, inverse.data(), inverse.data(), inverse.data(), inverse.data(), VG_TRUE, VG_FALSE);
}

void convert(const Images& im) {
  std::vector<uint32_t> linear(size_t(SIZE) * SIZE);
  vgGetImageSubData(im.src, linear.data(), SIZE * 4, VG_lRGBA_8888, 0, 0, SIZE, SIZE);
  vgGetImageSubData(im.small, linear.data(), SIZE * 4, VG_lRGBA_8888_PRE, 0, 0, SIZE, SIZE);
}

// A path filled with a gradient of the most stops.
void fill(const Images&) {
  VGPaint gradient = vgCreatePaint();
  vgSetParameteri(gradient, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
  const VGfloat points[4] = {0, 0, SIZE, SIZE};
  vgSetParameterfv(gradient, VG_PAINT_LINEAR_GRADIENT, 4, points);
  std::vector<VGfloat> stops;
  for (int k = 0; k < 256; ++k) stops.insert(stops.end(), {k / 255.0f, k / 255.0f, 0.5f, 1 - k / 255.0f, 1});
  vgSetParameterfv(gradient, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(stops.size()), stops.data());
  vgSetPaint(gradient, VG_FILL_PATH);
  VGPath path = square_path(SIZE);
  vgDrawPath(path, VG_FILL_PATH);
  vgDestroyPath(path);
  vgDestroyPaint(gradient);
}

// The path stroked with dashes and a pattern.
void stroke(const Images& im) {
  VGPaint pattern = vgCreatePaint();
  vgSetParameteri(pattern, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
  vgPaintPattern(pattern, im.small);
  vgSetPaint(pattern, VG_STROKE_PATH);
  vgSetf(VG_STROKE_LINE_WIDTH, 5.0f);
  vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND);
  const VGfloat dashes[4] = {6, 3, 1, 3};
  vgSetfv(VG_STROKE_DASH_PATTERN, 4, dashes);
  VGPath path = square_path(SIZE);
  vgDrawPath(path, VG_STROKE_PATH);
  vgDestroyPath(path);
  vgDestroyPaint(pattern);
}

// An image drawn as a stencil of the fill paint.
void stencil(const Images& im) {
  vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_STENCIL);
  vgDrawImage(im.src);
  vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_NORMAL);
}

struct Work {
  VGContext ctx;
  VGSurface surface;
  VGErrorCode error;
  // Bytes of stack that each step used (0 when not measured).
  size_t depths[5];
};

// The bytes of stack below the caller's frame that step(images) used, run a
// second time: the first run resolves the process's lazily bound symbols (the
// dynamic loader's stack, not the engine's) and fills the engine's caches.
__attribute__((noinline)) size_t depth_of(void (*step)(const Images&), const Images& im) {
  step(im);
#if defined(__SANITIZE_ADDRESS__)
  return 0;
#else
  auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t bottom = paint_stack();
  step(im);
  return top - deepest_changed(bottom);
#endif
}

void* on_small_stack(void* arg) {
  auto* work = static_cast<Work*>(arg);
  if (vgMakeCurrent(work->ctx, work->surface) != EGL_TRUE) return nullptr;
  Images im{image_of(VG_sRGBA_8888, SIZE, 1), image_of(VG_sRGBA_8888, SIZE, 4), image_of(VG_sL_8, SIZE, 2),
            image_of(VG_sRGB_565, SIZE, 3)};
  void (*const steps[5])(const Images&) = {filter, convert, fill, stroke, stencil};
  for (int i = 0; i < 5; ++i) work->depths[i] = depth_of(steps[i], im);
  for (VGImage image : {im.src, im.dst, im.grey, im.small}) vgDestroyImage(image);
  work->error = vgGetError();
  vgMakeCurrent(nullptr, nullptr);
  return nullptr;
}

TEST(VgStack, FiltersConversionsAndDrawsFitTheSmallestThreadStack) {
  harness::ChildResult r = test::run_app([](u2r_thunk_table* t) {
    test::install_engine_heap();
    vgInitOvg();
    Work work{vgCreateContext(), vgCreateSurface(SIZE, SIZE, EGL_VG_COLORSPACE_sRGB, VG_FALSE), VG_NO_CONTEXT_ERROR,
              {}};
    pthread_attr_t attr;
    ASSERT_EQ(t->pthread_attr_init(&attr), 0);
    attr.stacksize = NDK_PTHREAD_MIN_STACK_SIZE;
    pthread_t id = 0;
    ASSERT_EQ(t->pthread_create(&id, &attr, on_small_stack, &work), 0);
    EXPECT_EQ(t->pthread_join(id, nullptr), 0);
    t->pthread_attr_destroy(&attr);
    EXPECT_EQ(work.error, VG_NO_ERROR);
    for (size_t depth : work.depths)
      EXPECT_LE(depth, NDK_PTHREAD_MIN_STACK_SIZE * 3 / 4) << ::testing::PrintToString(work.depths);
    vgDestroySurface(work.surface);
    vgDestroyContext(work.ctx);
  });
  test::expect_exit(r);
}

}  // namespace
}  // namespace ndk
