// The stroker with the rasteriser, blending a solid colour through the
// coverage spans, beside cairo's image surface stroking the same paths:
// 1,000 random cubic curves with round joins, and a dashed outline of a page
// of glyphs.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/vg_scenes.h"
#include "bench/vg_solid_sink.h"
#include "common/firmware/graphics/vge/vge_path.h"
#include "common/firmware/graphics/vge/vge_stroke.h"

namespace {

using namespace ndk;
using vgbench::Scene;
using vgbench::Shape;

// Passed to the stroker for each path, and equal to the tolerance in the fill benchmark of the
// rasteriser.
constexpr float kTolerance = 0.0249f;

struct StrokeScene {
  Scene scene;
  float width;
  vge::Join join;
  // On and off lengths in turn; empty means an unbroken line.
  std::vector<float> dashes;
};

// The width is 2 pixels at 512 and 2 * 2048 / 512 = 8 at 2048.
StrokeScene curves(int size) { return {vgbench::random_cubics(size), 2.0f * size / 512, vge::Join::kRound, {}}; }

StrokeScene dashed_glyphs(int size) {
  // At 2048, k is 4: the line is 2 pixels wide, with dashes of 8 and gaps of 4.
  const float k = size / 512.0f;
  return {vgbench::glyph_page(size), 0.5f * k, vge::Join::kMiter, {2 * k, 1 * k}};
}

StrokeScene scene_for(int which, int size) { return which == 0 ? curves(size) : dashed_glyphs(size); }

// Builds the engine's path object directly, one push per op. The caller holds the reference and
// gives it up with path_unref.
vge::Path* path_of(const Shape& shape) {
  VGErrorCode e;
  vge::Path* p = vge::path_create(0, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL, &e);
  size_t k = 0;
  for (Shape::Op op : shape.ops) {
    // Points this op uses. The buffer's six floats fit the largest case, a cubic's three points; a
    // quad fills four of them and moves k on by two.
    const int n = op == Shape::kCubic ? 3 : op == Shape::kQuad ? 2 : 1;
    float c[6];
    for (int i = 0; i < n; ++i) c[2 * i] = shape.pts[k + i].x, c[2 * i + 1] = shape.pts[k + i].y;
    k += n;
    const uint8_t command = op == Shape::kMove ? VG_MOVE_TO_ABS : op == Shape::kLine ? VG_LINE_TO_ABS
                          : op == Shape::kQuad ? VG_QUAD_TO_ABS : VG_CUBIC_TO_ABS;
    // The last argument counts floats, not points, hence 2 * n.
    vge::path_push(p, command, c, 2 * n);
  }
  return p;
}

void set_labels(benchmark::State& state, int size) {
  static const char* names[] = {"cubics", "dashed glyphs"};
  state.SetLabel(names[state.range(0)]);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(size) * size * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_VgStroke(benchmark::State& state) {
  vgbench::use_host_heap();
  const int size = static_cast<int>(state.range(1));
  const StrokeScene s = scene_for(static_cast<int>(state.range(0)), size);
  std::vector<vge::Path*> paths;
  for (const vgbench::Fill& f : s.scene) paths.push_back(path_of(f.shape));
  std::vector<uint32_t> pixels(size * size, 0xFFFFFFFF);
  vgbench::SolidSink sink(pixels.data(), size);
  vge::Rasterizer r;
  vge::Stroker stroker;
  // The style points into s.dashes instead of holding a copy, so s must stay alive and unchanged
  // through the loop. No dashes are passed as a null pointer with a count of zero.
  const vge::StrokeStyle style{s.width, vge::Cap::kButt, s.join, 4,
                               s.dashes.empty() ? nullptr : s.dashes.data(), static_cast<int32_t>(s.dashes.size()),
                               0, false};
  for (auto _ : state) {
    for (size_t i = 0; i < paths.size(); ++i) {
      // The order matters: reset empties the rasteriser, the stroker feeds it the outline, and
      // render draws that through the sink in the colour set just before. Path i and scene entry i
      // are the same shape.
      r.reset({0, 0, size, size});
      stroker.stroke(*paths[i], vge::Affine{}, kTolerance, style, r);
      sink.set_colour(s.scene[i].argb);
      // Non-zero whatever the shape's own rule: where parts of a stroke's outline overlap in the
      // same direction, even-odd would leave holes.
      r.render(vge::FillRule::kNonZero, vge::Coverage::kExactArea, sink);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  // Drops the references taken in path_of, once the timed loop is done with the paths.
  for (vge::Path* p : paths) vge::path_unref(p);
  set_labels(state, size);
}

void BM_CairoStroke(benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  StrokeScene s = scene_for(static_cast<int>(state.range(0)), size);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, s.width);
  cairo_set_line_join(cr, s.join == vge::Join::kRound ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  std::vector<double> dashes(s.dashes.begin(), s.dashes.end());
  // A count of zero turns dashing off, which is what the cubics need.
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  for (auto _ : state) {
    // The last argument asks for stroking in place of filling.
    vgbench::cairo_draw(cr, s.scene, true);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  set_labels(state, size);
}

void scenes(benchmark::internal::Benchmark* b) {
  for (int which : {0, 1}) {
    // Two scenes at two sizes, four runs for each benchmark; the scene number also picks the label
    // in set_labels.
    for (int size : {512, 2048}) b->Args({which, size});
  }
}

BENCHMARK(BM_VgStroke)->Apply(scenes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoStroke)->Apply(scenes)->Unit(benchmark::kMillisecond);

}  // namespace
