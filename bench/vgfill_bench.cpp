// Filling and stroking through the engine's entry points (vgDrawPath on path
// objects made once, with the compositor's solid paint and source-over),
// beside cairo's image surface drawing the same scenes anti-aliased in the
// same run: 1,000 random triangles, a 100-point star and a page of glyph
// outlines, filled; 1,000 random cubics with round joins and the page's
// dashed outline, stroked; at 512x512 and 2048x2048.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/vg_engine.h"
#include "bench/vg_scenes.h"
#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"

namespace {

using namespace ndk;
using vgbench::Scene;
using vgbench::Shape;

// The benchmarks' engine, with a 512 x 512 surface beside its 2048 x 2048 one.
void make_current(int size) {
  vgbench::Engine& e = vgbench::engine();
  // Made on the first call and kept, so later runs reuse the same surface.
  static VGSurface small = vgCreateSurface(512, 512, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
  // Any size but 512 gets the engine's large surface, so the sizes in jobs() must stay 512 and
  // 2048.
  vgMakeCurrent(e.ctx, size == 512 ? small : e.surface);
  // The scenes are in rows from the top: flip OpenVG's y-up user space.
  const float flip[9] = {1, 0, 0, 0, -1, 0, 0, static_cast<float>(size), 1};
  // The mode picks which matrix vgLoadMatrix replaces, so it has to be set first.
  vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
  // The nine values are read column by column, so the last three are the translation and y becomes
  // size - y: at 512, scene row 0 maps to 512 and row 512 to 0.
  vgLoadMatrix(flip);
  const float white[4] = {1, 1, 1, 1};
  vgSetfv(VG_CLEAR_COLOR, 4, white);
  vgClear(0, 0, size, size);
}

VGPath path_of(const Shape& shape) {
  // Float data with scale 1 and bias 0 keeps the coordinates as given. The caller owns the handle
  // and must destroy it.
  const VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_APPEND_TO);
  std::vector<VGubyte> commands;
  std::vector<float> data;
  for (Shape::Op op : shape.ops) {
    commands.push_back(op == Shape::kMove ? VG_MOVE_TO_ABS : op == Shape::kLine ? VG_LINE_TO_ABS
                       : op == Shape::kQuad ? VG_QUAD_TO_ABS : VG_CUBIC_TO_ABS);
  }
  for (const vgbench::Pt& p : shape.pts) data.push_back(p.x), data.push_back(p.y);
  // The count is of commands, not of floats. The engine works out how many coordinates to read
  // from the commands, so shape.pts must hold one point for a move or line, two for a quad and
  // three for a cubic.
  vgAppendPathData(p, static_cast<VGint>(commands.size()), commands.data(), data.data());
  return p;
}

// Rotates alpha from the top byte to the bottom, the order vgSetColor takes: 0xFF336699 becomes
// 0x336699FF.
VGuint rgba_of(uint32_t argb) { return argb << 8 | argb >> 24; }

// Scenes 0-2 are filled, 3-4 stroked.
struct Job {
  Scene scene;
  bool stroke = false;
  float width = 0;
  bool round_joins = false;
  std::vector<float> dashes;
};

Job job_for(int which, int size) {
  // Widths and dashes grow with the surface so that both sizes show the same picture: at 2048, k
  // is 4, and the cubics' width of 2 becomes 8.
  const float k = size / 512.0f;
  switch (which) {
    case 0: return {vgbench::random_triangles(size)};
    case 1: return {vgbench::star(size)};
    case 2: return {vgbench::glyph_page(size)};
    case 3: return {vgbench::random_cubics(size), true, 2 * k, true, {}};
    default: return {vgbench::glyph_page(size), true, 0.5f * k, false, {2 * k, 1 * k}};
  }
}

void set_labels(benchmark::State& state, int size) {
  // The order must follow the cases of job_for.
  static const char* names[] = {"triangles", "star", "glyphs", "stroked cubics", "dashed glyphs"};
  state.SetLabel(names[state.range(0)]);
  // The rate counts the whole surface once per iteration, however much of it the shapes cover.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(size) * size * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_VgDrawPath(benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  make_current(size);
  const Job job = job_for(static_cast<int>(state.range(0)), size);
  std::vector<VGPath> paths;
  for (const vgbench::Fill& f : job.scene) paths.push_back(path_of(f.shape));
  const VGPaint paint = vgCreatePaint();
  const VGbitfield mode = job.stroke ? VG_STROKE_PATH : VG_FILL_PATH;
  vgSetPaint(paint, mode);
  vgSetf(VG_STROKE_LINE_WIDTH, job.width);
  vgSeti(VG_STROKE_JOIN_STYLE, job.round_joins ? VG_JOIN_ROUND : VG_JOIN_MITER);
  // A count of zero turns dashing off. Stroke state stays in the context between runs, so it is
  // set for each job, filled ones included, and no dashes carry over from an earlier one.
  vgSetfv(VG_STROKE_DASH_PATTERN, static_cast<VGint>(job.dashes.size()), job.dashes.data());
  for (auto _ : state) {
    for (size_t i = 0; i < paths.size(); ++i) {
      // Rule and colour belong to each shape, so these two calls are part of the measured time.
      vgSeti(VG_FILL_RULE, job.scene[i].even_odd ? VG_EVEN_ODD : VG_NON_ZERO);
      vgSetColor(paint, rgba_of(job.scene[i].argb));
      vgDrawPath(paths[i], mode);
    }
  }
  // OpenVG holds on to an error until it is read, so one check after the loop also catches a
  // failure in the set-up or in an early iteration.
  if (vgGetError() != VG_NO_ERROR) state.SkipWithError("the engine reported an error");
  for (VGPath p : paths) vgDestroyPath(p);
  vgDestroyPaint(paint);
  set_labels(state, size);
}

void BM_CairoDrawPath(benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  // The scene's rows already run from the top, as cairo's do, so no flip is needed here.
  const Job job = job_for(static_cast<int>(state.range(0)), size);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, job.width);
  cairo_set_line_join(cr, job.round_joins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  std::vector<double> dashes(job.dashes.begin(), job.dashes.end());
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  for (auto _ : state) {
    vgbench::cairo_draw(cr, job.scene, job.stroke);
    // Flushing inside the loop makes cairo finish any pending drawing within the timed part.
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  set_labels(state, size);
}

void jobs(benchmark::internal::Benchmark* b) {
  for (int which : {0, 1, 2, 3, 4}) {
    // The scene comes first and the size second, as range(0) and range(1) read them: five scenes
    // at two sizes make ten runs.
    for (int size : {512, 2048}) b->Args({which, size});
  }
}

BENCHMARK(BM_VgDrawPath)->Apply(jobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoDrawPath)->Apply(jobs)->Unit(benchmark::kMillisecond);

}  // namespace
