// The rasteriser and curve flattening on their own, blending a solid colour
// through the coverage spans into a premultiplied ARGB surface, beside
// cairo's image surface filling the same paths anti-aliased.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/vg_scenes.h"
#include "bench/vg_solid_sink.h"
#include "common/firmware/graphics/vge/vge_flatten.h"
#include "common/firmware/graphics/vge/vge_raster.h"

namespace {

using vgbench::Scene;
using vgbench::Shape;
using vgbench::SolidSink;

// The flattening tolerance the engine uses at its default curve quality.
constexpr float kTolerance = 0.0249f;

void draw_vge(vge::Rasterizer& r, SolidSink& sink, const Scene& scene, int size, std::vector<vge::Point>& line) {
  for (const vgbench::Fill& f : scene) {
    // Each shape has its own colour and fill rule, so the rasteriser is emptied, fed and rendered
    // once per shape, clipped to the surface.
    r.reset({0, 0, size, size});
    const Shape& s = f.shape;
    // Index of the next unread point. A move or line uses one, a quad two and a cubic three, so
    // shape.pts must match the ops exactly.
    size_t k = 0;
    vge::Point last{0, 0};
    for (Shape::Op op : s.ops) {
      auto pt = [&](size_t i) { return vge::Point{s.pts[i].x, s.pts[i].y}; };
      auto to_line = [&](vge::Point p) { line.push_back(p); };
      // The buffer belongs to the caller and keeps its capacity between shapes; without the clear,
      // the previous segment's points would be sent again.
      line.clear();
      switch (op) {
        case Shape::kMove:
          last = pt(k++);
          r.move_to(last);
          // Goes on to the next op, not just out of the switch: a move leaves the buffer empty,
          // and line.back() below needs at least one point.
          continue;
        case Shape::kLine:
          line.push_back(pt(k++));
          break;
        case Shape::kQuad:
          vge::flatten_quad(last, pt(k), pt(k + 1), kTolerance, to_line);
          k += 2;
          break;
        case Shape::kCubic:
          vge::flatten_cubic(last, pt(k), pt(k + 1), pt(k + 2), kTolerance, to_line);
          k += 3;
          break;
      }
      for (vge::Point p : line) r.line_to(p);
      // The end of this segment is where the next curve starts, so the flattener's final point
      // must be the curve's end.
      last = line.back();
    }
    // The colour has to be in the sink before render, which draws through it.
    sink.set_colour(f.argb);
    r.render(f.even_odd ? vge::FillRule::kEvenOdd : vge::FillRule::kNonZero, vge::Coverage::kExactArea, sink);
  }
}

Scene scene_for(int which, int size) {
  switch (which) {
    case 0: return vgbench::random_triangles(size);
    case 1: return vgbench::star(size);
    default: return vgbench::glyph_page(size);
  }
}

void set_labels(benchmark::State& state, int size) {
  // Indexed by the scene number, so the order must match scene_for.
  static const char* names[] = {"triangles", "star", "glyphs"};
  state.SetLabel(names[state.range(0)]);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(size) * size * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_VgRasterFill(benchmark::State& state) {
  vgbench::use_host_heap();
  const int size = static_cast<int>(state.range(1));
  const Scene scene = scene_for(static_cast<int>(state.range(0)), size);
  // Opaque white, as cairo's surface is painted below. It is not cleared between iterations, so
  // each one blends over the last: 4,194,304 words at size 2048.
  std::vector<uint32_t> pixels(size * size, 0xFFFFFFFF);
  // Rasteriser, sink and point buffer are made once outside the loop, so their construction is not
  // timed.
  vge::Rasterizer r;
  SolidSink sink(pixels.data(), size);
  std::vector<vge::Point> line;
  for (auto _ : state) {
    draw_vge(r, sink, scene, size, line);
    benchmark::DoNotOptimize(pixels.data());
  }
  set_labels(state, size);
}

void BM_CairoFill(benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  const Scene scene = scene_for(static_cast<int>(state.range(0)), size);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (auto _ : state) {
    vgbench::cairo_draw(cr, scene);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  set_labels(state, size);
}

void scenes(benchmark::internal::Benchmark* b) {
  for (int which : {0, 1, 2}) {
    // Scene then size, as range(0) and range(1) read them; three scenes at two sizes give six
    // runs.
    for (int size : {512, 2048}) b->Args({which, size});
  }
}

BENCHMARK(BM_VgRasterFill)->Apply(scenes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFill)->Apply(scenes)->Unit(benchmark::kMillisecond);

}  // namespace
