// Gradient paint and drawn images beside cairo's image surface doing the same
// in the same run: a radial gradient over the whole surface, and a 512 x 512
// image drawn rotated with bilinear filtering.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_compositor.h"
#include "common/firmware/include/kd_usermode.h"

namespace {

using namespace ndk;

struct Engine {
  VGContext ctx;
  VGSurface surface[2];
  Engine() {
    // The heap functions are registered before vgInitOvg and before the context and surfaces are
    // made, so that allocations going through these hooks already have the host's heap behind
    // them.
    kdRegisterMallocNdk(&std::malloc);
    kdRegisterReallocNdk(&std::realloc);
    kdRegisterFreeNdk(&std::free);
    vgInitOvg();
    ctx = vgCreateContext();
    surface[0] = vgCreateSurface(512, 512, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
    surface[1] = vgCreateSurface(2048, 2048, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
  }
};

// The surface of side n, current.
VGSurface current(int n) {
  // Built on the first call only, so both sizes and all the engine's benchmarks here share one
  // context and its state.
  static Engine e;
  VGSurface s = e.surface[n == 2048 ? 1 : 0];
  vgMakeCurrent(e.ctx, s);
  return s;
}

void count_pixels(benchmark::State& state, int64_t pixels) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Three stops of five floats, each an offset then red, green, blue and alpha: opaque red at 0, a
// blue at 0.5 with alpha 0.8, and opaque yellow at 1.
const float STOPS[15] = {0, 1, 0, 0, 1, 0.5f, 0, 0.5f, 1, 0.8f, 1, 1, 1, 0, 1};

// Every row wholly covered, as a fill of a rectangle over the surface gives.
void BM_VgRadialGradientSurface(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  VGSurface s = current(n);
  VGPaint p = vgCreatePaint();
  vgSetParameteri(p, VG_PAINT_TYPE, VG_PAINT_TYPE_RADIAL_GRADIENT);
  // Centre, focus, then radius. At n = 512 the centre is (256, 256), the focus about (170.7,
  // 204.8) and the radius 256, so the focus lies inside the circle while the surface's corners lie
  // outside it and use the spread mode.
  const float circle[5] = {n / 2.0f, n / 2.0f, n / 3.0f, n / 2.5f, n / 2.0f};
  vgSetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 5, circle);
  vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 15, STOPS);
  vgSetParameteri(p, VG_PAINT_COLOR_RAMP_SPREAD_MODE, VG_COLOR_RAMP_SPREAD_REFLECT);
  vgSetPaint(p, VG_FILL_PATH);
  vge::CoverageSpan span{0, n, 255};
  for (auto _ : state) {
    vge::Compositor c;
    // The context is the one current(n) has just made current, so that call must come first.
    c.begin({vgeCtxCurrentGet(), s}, VG_FILL_PATH, vge::Matrix{}, "bench");
    for (int y = 0; y < n; ++y) c.row(y, &span, 1);
  }
  count_pixels(state, int64_t{n} * n);
  // Detaches the gradient from the shared context before its handle goes, so later fills do not
  // use it.
  vgSetPaint(VG_INVALID_HANDLE, VG_FILL_PATH);
  vgDestroyPaint(p);
}
BENCHMARK(BM_VgRadialGradientSurface)->Arg(512)->Arg(2048);

void BM_CairoRadialGradientSurface(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  cairo_t* cr = cairo_create(surface);
  // The same gradient in cairo's terms: a start circle of radius 0 at the focus and an end circle
  // at the centre.
  cairo_pattern_t* g = cairo_pattern_create_radial(n / 3.0, n / 2.5, 0, n / 2.0, n / 2.0, n / 2.0);
  for (int k = 0; k < 3; ++k) cairo_pattern_add_color_stop_rgba(g, STOPS[5 * k], STOPS[5 * k + 1], STOPS[5 * k + 2], STOPS[5 * k + 3], STOPS[5 * k + 4]);
  cairo_pattern_set_extend(g, CAIRO_EXTEND_REFLECT);
  cairo_set_source(cr, g);
  for (auto _ : state) {
    cairo_paint(cr);
    cairo_surface_flush(surface);
  }
  count_pixels(state, int64_t{n} * n);
  cairo_pattern_destroy(g);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoRadialGradientSurface)->Arg(512)->Arg(2048);

// A 512 x 512 picture: smooth colours with some translucency.
std::vector<uint32_t> picture() {
  std::vector<uint32_t> px(512 * 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      // Alpha runs from 192 to 255, and each colour is scaled by it to be premultiplied, so none
      // exceeds alpha. At x = 200, y = 100 the low six bits of x ^ y are 44, giving alpha 211, red
      // 82, green 41 and blue 62.
      uint32_t a = 255 - ((x ^ y) & 63), r = x / 2 * a / 255, g = y / 2 * a / 255, b = (x + y) / 4 * a / 255;
      px[y * 512 + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

// Rotated by 30 degrees about the surface's centre, scaled to fill it.
void BM_VgDrawImageRotated(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  current(n);
  std::vector<uint32_t> px = picture();
  VGImage img = vgCreateImage(VG_sARGB_8888_PRE, 512, 512, VG_IMAGE_QUALITY_FASTER);
  vgImageSubData(img, px.data(), 512 * 4, VG_sARGB_8888_PRE, 0, 0, 512, 512);
  vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
  vgLoadIdentity();
  // Each call multiplies on the right, so the last one acts on the image first: its centre moves
  // to the origin, is scaled, turned, then moved to the surface's centre. At n = 2048 the scale is
  // 4, and image point (512, 256) lands near (1910.8, 1536).
  vgTranslate(n / 2.0f, n / 2.0f);
  vgRotate(30);
  vgScale(n / 512.0f, n / 512.0f);
  vgTranslate(-256, -256);
  vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_FASTER);
  for (auto _ : state) vgDrawImage(img);
  count_pixels(state, int64_t{n} * n);
  vgDestroyImage(img);
}
BENCHMARK(BM_VgDrawImageRotated)->Arg(512)->Arg(2048);

void BM_CairoDrawImageRotated(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<uint32_t> px = picture();
  // cairo draws from px without copying it, so the vector must outlive the image surface.
  cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                               CAIRO_FORMAT_ARGB32, 512, 512, 512 * 4);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, n / 2.0, n / 2.0);
  cairo_rotate(cr, 30 * M_PI / 180);
  cairo_scale(cr, n / 512.0, n / 512.0);
  cairo_translate(cr, -256, -256);
  cairo_set_source_surface(cr, image, 0, 0);
  // The filter belongs to the source pattern, so it can be set only once the source is in place.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_rectangle(cr, 0, 0, 512, 512);
  for (auto _ : state) {
    // Preserving keeps the rectangle for the next iteration; a plain fill would clear the path and
    // leave later iterations nothing to draw.
    cairo_fill_preserve(cr);
    cairo_surface_flush(surface);
  }
  count_pixels(state, int64_t{n} * n);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(image);
}
BENCHMARK(BM_CairoDrawImageRotated)->Arg(512)->Arg(2048);

}  // namespace
