// Scenes for the vector graphics benchmarks, in surface pixel space (y down),
// each drawn the same way by the engine's geometry and by cairo's image
// surface: random triangles, a 100-point star and a page of glyph outlines
// taken from a DejaVu TrueType font through FreeType.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace vgbench {

struct Pt {
  float x, y;
};

// One outline: moves, lines, quadratic and cubic curves.
struct Shape {
  enum Op : uint8_t { kMove, kLine, kQuad, kCubic };
  std::vector<Op> ops;
  std::vector<Pt> pts;  // 1, 1, 2 or 3 points an op
  void move(Pt p) { ops.push_back(kMove), pts.push_back(p); }
  void line(Pt p) { ops.push_back(kLine), pts.push_back(p); }
  void quad(Pt c, Pt p) { ops.push_back(kQuad), pts.push_back(c), pts.push_back(p); }
  void cubic(Pt c1, Pt c2, Pt p) { ops.push_back(kCubic), pts.push_back(c1), pts.push_back(c2), pts.push_back(p); }
};

struct Fill {
  Shape shape;
  bool even_odd = false;
  uint32_t argb = 0xFF000000;  // non-premultiplied
};

using Scene = std::vector<Fill>;

// 1,000 triangles of random colour (alpha 0.5 to 1), each within an eighth of
// the surface's side of a random centre.
inline Scene random_triangles(int size) {
  std::mt19937 rng(1000);
  std::uniform_real_distribution<float> where(0, static_cast<float>(size));
  std::uniform_real_distribution<float> spread(-size / 8.0f, size / 8.0f);
  std::uniform_int_distribution<uint32_t> channel(0, 255), alpha(128, 255);
  Scene scene;
  for (int i = 0; i < 1000; ++i) {
    Fill f;
    const Pt c{where(rng), where(rng)};
    f.shape.move({c.x + spread(rng), c.y + spread(rng)});
    f.shape.line({c.x + spread(rng), c.y + spread(rng)});
    f.shape.line({c.x + spread(rng), c.y + spread(rng)});
    f.argb = alpha(rng) << 24 | channel(rng) << 16 | channel(rng) << 8 | channel(rng);
    scene.push_back(f);
  }
  return scene;
}

// 1,000 open cubic curves of random colour, each within a sixth of the
// surface's side of a random centre (for stroking).
inline Scene random_cubics(int size) {
  std::mt19937 rng(18);
  std::uniform_real_distribution<float> where(0, static_cast<float>(size));
  std::uniform_real_distribution<float> spread(-size / 6.0f, size / 6.0f);
  std::uniform_int_distribution<uint32_t> channel(0, 255), alpha(128, 255);
  Scene scene;
  for (int i = 0; i < 1000; ++i) {
    Fill f;
    const Pt c{where(rng), where(rng)};
    auto near = [&] { return Pt{c.x + spread(rng), c.y + spread(rng)}; };
    f.shape.move(near());
    f.shape.cubic(near(), near(), near());
    f.argb = alpha(rng) << 24 | channel(rng) << 16 | channel(rng) << 8 | channel(rng);
    scene.push_back(f);
  }
  return scene;
}

// A self-intersecting star through 100 points on a circle filling the
// surface, each joined to the one 37 places on, filled even-odd.
inline Scene star(int size) {
  Fill f;
  f.even_odd = true;
  f.argb = 0xFF2040C0;
  const double r = size * 0.48, c = size / 2.0;
  for (int i = 0; i < 100; ++i) {
    const double a = 2 * M_PI * ((i * 37) % 100) / 100.0;
    const Pt p{static_cast<float>(c + r * std::cos(a)), static_cast<float>(c + r * std::sin(a))};
    if (i == 0) f.shape.move(p);
    else f.shape.line(p);
  }
  return {f};
}

// A page of text: lines of DejaVu Sans glyph outlines filling the surface,
// 10 pixels high at 512 and scaled with the surface, as one non-zero fill.
inline Scene glyph_page(int size) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) ||
      FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
    throw std::runtime_error("no DejaVu Sans");
  }
  const int pixel_size = 10 * size / 512;
  FT_Set_Pixel_Sizes(face, 0, pixel_size);
  const char* text =
      "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs! "
      "Sphinx of black quartz, judge my vow; 0123456789 (How vexingly quick daft zebras jump.) ";
  struct Pen {
    Shape* shape;
    float x, y;
    Pt at(const FT_Vector* v) const { return {x + v->x / 64.0f, y - v->y / 64.0f}; }
  };
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    pen->shape->move(pen->at(to));
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    pen->shape->line(pen->at(to));
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    pen->shape->quad(pen->at(c), pen->at(to));
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    pen->shape->cubic(pen->at(c1), pen->at(c2), pen->at(to));
    return 0;
  };
  Fill f;
  const float line_height = pixel_size * 1.2f;
  size_t next = 0;
  const size_t length = std::char_traits<char>::length(text);
  for (float y = line_height; y < size; y += line_height) {
    for (float x = 2; x < size - pixel_size;) {
      FT_Load_Char(face, text[next++ % length], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      Pen pen{&f.shape, x, y};
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &pen);
      x += face->glyph->advance.x / 64.0f;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return {f};
}

// Fills each shape, or strokes it with the line settings already on cr.
inline void cairo_draw(cairo_t* cr, const Scene& scene, bool stroke = false) {
  for (const Fill& f : scene) {
    const Shape& s = f.shape;
    size_t k = 0;
    Pt last{0, 0};
    for (Shape::Op op : s.ops) {
      switch (op) {
        case Shape::kMove:
          cairo_move_to(cr, s.pts[k].x, s.pts[k].y);
          last = s.pts[k++];
          break;
        case Shape::kLine:
          cairo_line_to(cr, s.pts[k].x, s.pts[k].y);
          last = s.pts[k++];
          break;
        case Shape::kQuad: {
          const Pt c = s.pts[k], p = s.pts[k + 1];
          cairo_curve_to(cr, last.x + 2 * (c.x - last.x) / 3, last.y + 2 * (c.y - last.y) / 3,
                         p.x + 2 * (c.x - p.x) / 3, p.y + 2 * (c.y - p.y) / 3, p.x, p.y);
          last = p;
          k += 2;
          break;
        }
        case Shape::kCubic:
          cairo_curve_to(cr, s.pts[k].x, s.pts[k].y, s.pts[k + 1].x, s.pts[k + 1].y, s.pts[k + 2].x,
                         s.pts[k + 2].y);
          last = s.pts[k + 2];
          k += 3;
          break;
      }
    }
    cairo_set_fill_rule(cr, f.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, (f.argb >> 16 & 255) / 255.0, (f.argb >> 8 & 255) / 255.0, (f.argb & 255) / 255.0,
                          (f.argb >> 24) / 255.0);
    if (stroke) cairo_stroke(cr);
    else cairo_fill(cr);
  }
}

}  // namespace vgbench
