// Helpers of the rendering conformance tests: the surface read back through
// vgReadPixels in OpenVG's orientation (row 0 at the bottom), cairo drawing
// the same scene as an independent reference, path objects from segment
// lists, and comparisons that write the pictures as a PNG beside the test's
// output when they fail (or always, when NDK_VG_PICTURES is set).
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/firmware/graphics/vge/vge_api.h"
#include "vg_png.h"

namespace ndk::test {

// Premultiplied ARGB words, row 0 at the bottom.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;

  Picture() = default;
  Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
};

inline int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 255); }
inline int alpha_of(uint32_t p) { return channel(p, 24); }

// A premultiplied word from values in [0, 1] (colour not yet multiplied).
inline uint32_t premultiplied(double r, double g, double b, double a) {
  auto q = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return q(a) << 24 | q(r * a) << 16 | q(g * a) << 8 | q(b * a);
}

// OpenVG 1.1, section 3.4.2.
inline double gamma_inverse(double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.0556) / 1.0556, 2.4); }
inline double gamma_forward(double x) { return x <= 0.00304 ? 12.92 * x : 1.0556 * std::pow(x, 1 / 2.4) - 0.0556; }

// The current surface, read in format (VG_sARGB_8888_PRE unless the linear
// values themselves are wanted).
inline Picture read_surface(int width, int height, VGImageFormat format = VG_sARGB_8888_PRE) {
  Picture p(width, height);
  vgReadPixels(p.px.data(), width * 4, format, 0, 0, width, height);
  return p;
}

// cairo drawing into a width x height image whose user space has y up, as
// OpenVG's surface coordinates (the flattening tolerance 0.01 pixel).
inline Picture cairo_picture(int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, 0, height);
  cairo_scale(cr, 1, -1);
  cairo_set_tolerance(cr, 0.01);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  Picture p(width, height);
  const auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(height - 1 - y) * stride);
    for (int x = 0; x < width; ++x) p.at(x, y) = row[x];
  }
  cairo_surface_destroy(s);
  return p;
}

// The pictures side by side, top row first, each enlarged to at least 192
// pixels across, as NAME.png.
inline void write_panels(const std::string& name, const std::vector<const Picture*>& panels) {
  int w = 0, h = 0;
  for (const Picture* p : panels) w = std::max(w, p->width), h = std::max(h, p->height);
  const int zoom = std::max(1, 192 / std::max(w, 1));
  const int gap = 4, pw = w * zoom, ph = h * zoom, total = static_cast<int>(panels.size()) * (pw + gap) - gap;
  std::vector<uint32_t> out(static_cast<size_t>(total) * ph, 0xFF808080u);
  for (size_t k = 0; k < panels.size(); ++k) {
    const Picture& p = *panels[k];
    for (int y = 0; y < p.height * zoom; ++y)
      for (int x = 0; x < p.width * zoom; ++x)
        out[static_cast<size_t>(ph - 1 - y) * total + k * (pw + gap) + x] = p.at(x / zoom, y / zoom);
  }
  write_png_argb(name, total, ph, out.data());
}

inline bool pictures_wanted() { return std::getenv("NDK_VG_PICTURES") != nullptr; }

// |got - want| of the channel that differs most, times four, as grey.
inline Picture difference_picture(const Picture& got, const Picture& want) {
  Picture d(got.width, got.height);
  for (size_t i = 0; i < got.px.size(); ++i) {
    int m = 0;
    for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(channel(got.px[i], s) - channel(want.px[i], s)));
    const uint32_t v = static_cast<uint32_t>(std::min(255, m * 4));
    d.px[i] = 0xFF000000u | v << 16 | v << 8 | v;
  }
  return d;
}

inline void write_comparison(const std::string& name, const Picture& got, const Picture& want) {
  const Picture d = difference_picture(got, want);
  write_panels("vgconf_" + name, {&got, &want, &d});
}

// Anti-aliased pictures of two renderers: every channel of every pixel within
// max_tolerance, and the mean difference (over all channels) within
// mean_tolerance.
inline void expect_alike(const std::string& name, const Picture& got, const Picture& want, int max_tolerance,
                         double mean_tolerance) {
  ASSERT_EQ(got.px.size(), want.px.size());
  int worst = 0, wx = 0, wy = 0;
  double sum = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      for (int s = 0; s < 32; s += 8) {
        const int d = std::abs(channel(got.at(x, y), s) - channel(want.at(x, y), s));
        sum += d;
        if (d > worst) worst = d, wx = x, wy = y;
      }
  const double mean = sum / (4.0 * got.px.size());
  EXPECT_LE(worst, max_tolerance) << name << ": at " << wx << "," << wy << std::hex << " got " << got.at(wx, wy)
                                  << " want " << want.at(wx, wy) << std::dec << " (mean " << mean << ")";
  EXPECT_LE(mean, mean_tolerance) << name;
  if (worst > max_tolerance || mean > mean_tolerance || pictures_wanted()) write_comparison(name, got, want);
}

// Pixels against values worked out in the test: each channel within the
// pixel's tolerance (a negative one leaves the pixel open).
inline void expect_each(const std::string& name, const Picture& got, const Picture& want,
                        const std::vector<int>& tolerance) {
  ASSERT_EQ(got.px.size(), want.px.size());
  int failures = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      const int t = tolerance[static_cast<size_t>(y) * got.width + x];
      if (t < 0) continue;
      bool ok = true;
      for (int s = 0; s < 32; s += 8) ok = ok && std::abs(channel(got.at(x, y), s) - channel(want.at(x, y), s)) <= t;
      if (!ok && ++failures <= 3)
        ADD_FAILURE() << name << ": at " << x << "," << y << std::hex << " got " << got.at(x, y) << " want "
                      << want.at(x, y) << std::dec << " (tolerance " << t << ")";
    }
  EXPECT_EQ(failures, 0) << name << ": pixels out of tolerance";
  if (failures > 0 || pictures_wanted()) write_comparison(name, got, want);
}

inline void expect_each(const std::string& name, const Picture& got, const Picture& want, int tolerance) {
  expect_each(name, got, want, std::vector<int>(got.px.size(), tolerance));
}

// A float path of the standard format holding the segments and coordinates.
inline VGPath vg_path(const std::vector<VGubyte>& segments, const std::vector<float>& coords) {
  const VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  vgAppendPathData(p, static_cast<VGint>(segments.size()), segments.data(), coords.data());
  return p;
}

inline VGPaint vg_color_paint(VGuint rgba, VGbitfield modes) {
  const VGPaint paint = vgCreatePaint();
  vgSetColor(paint, rgba);
  vgSetPaint(paint, modes);
  return paint;
}

inline void vg_clear(int width, int height, float r, float g, float b, float a) {
  const float c[4] = {r, g, b, a};
  vgSetfv(VG_CLEAR_COLOR, 4, c);
  vgClear(0, 0, width, height);
}

inline void vg_load(VGMatrixMode mode, const std::vector<float>& m) {
  vgSeti(VG_MATRIX_MODE, mode);
  vgLoadMatrix(m.data());
}

}  // namespace ndk::test
