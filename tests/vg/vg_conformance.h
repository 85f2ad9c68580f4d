// Helpers of the conformance tables: error cases run one after another, each
// checked for its error code and, when it is refused, for leaving the whole
// observable state as it was (OpenVG 1.1, section 4.1: "the context state is
// not modified and no drawing takes place").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vg_engine.h"

namespace ndk::test {

// Every context parameter of OpenVG 1.1, table 4, and the read-only limits.
inline const std::vector<VGParamType>& all_context_params() {
  static const std::vector<VGParamType> params = {
      VG_MATRIX_MODE, VG_FILL_RULE, VG_IMAGE_QUALITY, VG_RENDERING_QUALITY, VG_BLEND_MODE, VG_IMAGE_MODE,
      VG_SCISSOR_RECTS, VG_COLOR_TRANSFORM, VG_COLOR_TRANSFORM_VALUES, VG_STROKE_LINE_WIDTH,
      VG_STROKE_CAP_STYLE, VG_STROKE_JOIN_STYLE, VG_STROKE_MITER_LIMIT, VG_STROKE_DASH_PATTERN,
      VG_STROKE_DASH_PHASE, VG_STROKE_DASH_PHASE_RESET, VG_TILE_FILL_COLOR, VG_CLEAR_COLOR, VG_GLYPH_ORIGIN,
      VG_MASKING, VG_SCISSORING, VG_PIXEL_LAYOUT, VG_SCREEN_LAYOUT, VG_FILTER_FORMAT_LINEAR,
      VG_FILTER_FORMAT_PREMULTIPLIED, VG_FILTER_CHANNEL_MASK, VG_MAX_SCISSOR_RECTS, VG_MAX_DASH_COUNT,
      VG_MAX_KERNEL_SIZE, VG_MAX_SEPARABLE_KERNEL_SIZE, VG_MAX_COLOR_RAMP_STOPS, VG_MAX_IMAGE_WIDTH,
      VG_MAX_IMAGE_HEIGHT, VG_MAX_IMAGE_PIXELS, VG_MAX_IMAGE_BYTES, VG_MAX_FLOAT,
      VG_MAX_GAUSSIAN_STD_DEVIATION};
  return params;
}

inline std::string floats_text(const float* v, int n) {
  std::string s;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", v[i]);
    s += buf;
  }
  return s;
}

// The context's parameters and its five matrices as text, one line each.
inline std::string context_fingerprint() {
  std::string s;
  char name[16];
  for (VGParamType p : all_context_params()) {
    int n = vgGetVectorSize(p);
    std::vector<float> v(n > 0 ? n : 1);
    if (n > 0) vgGetfv(p, n, v.data());
    std::snprintf(name, sizeof name, "%#x:", p);
    s += name + floats_text(v.data(), n) + "\n";
  }
  VGint mode = vgGeti(VG_MATRIX_MODE);
  for (VGint m = VG_MATRIX_PATH_USER_TO_SURFACE; m <= VG_MATRIX_GLYPH_USER_TO_SURFACE; ++m) {
    float matrix[9];
    vgSeti(VG_MATRIX_MODE, m);
    vgGetMatrix(matrix);
    std::snprintf(name, sizeof name, "matrix %#x:", m);
    s += name + floats_text(matrix, 9) + "\n";
  }
  vgSeti(VG_MATRIX_MODE, mode);
  s += "fill paint " + std::to_string(vgGetPaint(VG_FILL_PATH)) + ", stroke paint " +
       std::to_string(vgGetPaint(VG_STROKE_PATH)) + "\n";
  return s;
}

// The surface's pixels and mask, as the engine holds them.
inline std::string surface_fingerprint(const Engine& e) {
  std::string s(reinterpret_cast<const char*>(e.surface->pixels), 4u * e.surface->width * e.surface->height);
  if (e.surface->alphaMaskPixels != nullptr)
    s.append(reinterpret_cast<const char*>(e.surface->alphaMaskPixels), 1u * e.surface->width * e.surface->height);
  return s;
}

struct ErrorCase {
  std::string what;
  std::function<void()> call;
  VGErrorCode want;
};

// Runs each case; a refused one must leave the fingerprint as it was. The
// fingerprint must itself raise no error.
inline void expect_errors(const std::vector<ErrorCase>& cases, const std::function<std::string()>& fingerprint) {
  ASSERT_EQ(vgGetError(), VG_NO_ERROR) << "an error was pending before the cases";
  for (const ErrorCase& c : cases) {
    std::string before = fingerprint();
    ASSERT_EQ(vgGetError(), VG_NO_ERROR) << "the fingerprint raised an error";
    c.call();
    VGErrorCode got = vgGetError();
    EXPECT_EQ(got, c.want) << c.what;
    if (c.want != VG_NO_ERROR && got == c.want) {
      EXPECT_EQ(fingerprint(), before) << c.what << " changed the state";
    }
    vgGetError();
  }
}

// A pointer that is one byte off the alignment of T.
template <typename T>
T* misaligned(void* buffer) {
  return reinterpret_cast<T*>(static_cast<char*>(buffer) + 1);
}

// ---- a context full of objects ----------------------------------------------

inline const VGubyte square_segments[] = {VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_HLINE_TO_REL, VG_CLOSE_PATH};
inline const float square_coords[] = {1, 1, 2, 2, -2};

// The objects of one context, and handles that must be refused.
struct World {
  VGPath path = 0;  // float, every capability, a square
  VGPaint paint = 0;
  VGImage image = 0, image2 = 0;  // 4 x 4, sRGBA_8888, distinct pixels
  VGMaskLayer layer = 0;
  VGFont font = 0;  // glyph 1 a path, glyph 2 an image
  VGPath bare = 0;  // float, no capability, a square
  VGImage in_use = 0;  // 4 x 4, the rendering target of an EGL pbuffer
  VGSurface pbuffer = nullptr;
  // Handles of a second context, and destroyed handles of this one.
  VGPath other_path = 0, dead_path = 0;
  VGPaint other_paint = 0, dead_paint = 0;
  VGImage other_image = 0, dead_image = 0;
  VGMaskLayer other_layer = 0, dead_layer = 0;
  VGFont other_font = 0, dead_font = 0;
  VGContext other_ctx = nullptr;
  VGSurface other_surface = nullptr;
};

inline const VGHandle never_made = 0x7FFF1234;

inline void make_objects(World& w) {
  w.path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  vgAppendPathData(w.path, 5, square_segments, square_coords);
  w.paint = vgCreatePaint();
  w.image = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
  w.image2 = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
  uint32_t pixels[16];
  for (int i = 0; i < 16; ++i) pixels[i] = 0x10203040u * (i + 1) | 0xFF;
  vgImageSubData(w.image, pixels, 16, VG_sRGBA_8888, 0, 0, 4, 4);
  vgImageSubData(w.image2, pixels, 16, VG_sRGBA_8888, 0, 0, 4, 4);
  w.layer = vgCreateMaskLayer(4, 4);
  w.font = vgCreateFont(0);
  const float origin[2] = {0, 0}, escapement[2] = {3, 0};
  vgSetGlyphToPath(w.font, 1, w.path, VG_FALSE, origin, escapement);
  vgSetGlyphToImage(w.font, 2, w.image2, origin, escapement);
}

// A second context makes the foreign handles; this one makes and destroys
// the dead ones.
inline World make_world(Engine& e) {
  World w;
  make_objects(w);
  w.bare = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
  vgAppendPathData(w.bare, 5, square_segments, square_coords);
  vgRemovePathCapabilities(w.bare, VG_PATH_CAPABILITY_ALL);
  if (vgGetPathCapabilities(w.bare) != 0) {
    vgDestroyPath(w.bare);  // the removal was ignored (the standard allows it): make one without
    w.bare = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0);
  }
  w.in_use = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
  w.pbuffer = vgCreateSurfaceFromClient(w.in_use, 4, 4, EGL_VG_COLORSPACE_sRGB, VG_FALSE);
  vgPrivImageLock(e.ctx, w.in_use, w.pbuffer);
  w.other_ctx = vgCreateContext();
  w.other_surface = vgCreateSurface(4, 4, EGL_VG_COLORSPACE_sRGB, VG_TRUE);
  vgMakeCurrent(w.other_ctx, w.other_surface);
  World foreign;
  make_objects(foreign);
  w.other_path = foreign.path;
  w.other_paint = foreign.paint;
  w.other_image = foreign.image;
  w.other_layer = foreign.layer;
  w.other_font = foreign.font;
  vgMakeCurrent(e.ctx, e.surface);
  World dead;
  make_objects(dead);
  vgDestroyPath(dead.path);
  vgDestroyPaint(dead.paint);
  vgDestroyImage(dead.image);
  vgDestroyMaskLayer(dead.layer);
  vgDestroyFont(dead.font);
  vgDestroyImage(dead.image2);
  w.dead_path = dead.path;
  w.dead_paint = dead.paint;
  w.dead_image = dead.image;
  w.dead_layer = dead.layer;
  w.dead_font = dead.font;
  EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  return w;
}

inline void end_world(Engine& e, World& w) {
  vgPrivImageUnlock(e.ctx, w.in_use, w.pbuffer);
  vgDestroySurface(w.pbuffer);
  vgMakeCurrent(nullptr, nullptr);
  vgDestroySurface(w.other_surface);
  vgDestroyContext(w.other_ctx);
  vgMakeCurrent(e.ctx, e.surface);
}

inline std::string path_text(VGPath p) {
  std::string s;
  for (VGint t = VG_PATH_FORMAT; t <= VG_PATH_NUM_COORDS; ++t) s += std::to_string(vgGetParameterf(p, t)) + " ";
  float b[4];
  vgPathBounds(p, &b[0], &b[1], &b[2], &b[3]);
  return s + test::floats_text(b, 4) + " caps " + std::to_string(vgGetPathCapabilities(p));
}

inline std::string paint_text(VGPaint p) {
  std::string s;
  for (VGint t : {VG_PAINT_TYPE, VG_PAINT_COLOR, VG_PAINT_COLOR_RAMP_SPREAD_MODE, VG_PAINT_COLOR_RAMP_STOPS,
                  VG_PAINT_COLOR_RAMP_PREMULTIPLIED, VG_PAINT_LINEAR_GRADIENT, VG_PAINT_RADIAL_GRADIENT,
                  VG_PAINT_PATTERN_TILING_MODE}) {
    float v[64];
    int n = vgGetParameterVectorSize(p, t);
    if (n > 0 && n <= 64) vgGetParameterfv(p, t, n, v);
    s += test::floats_text(v, n > 64 ? 0 : n) + ";";
  }
  return s;
}

inline std::string image_text(VGImage img) {
  uint32_t px[16];
  vgGetImageSubData(img, px, 16, VG_sRGBA_8888, 0, 0, 4, 4);
  return std::string(reinterpret_cast<const char*>(px), sizeof px);
}

// Everything the cases could touch.
inline std::string world_fingerprint(const Engine& e, const World& w) {
  return test::context_fingerprint() + test::surface_fingerprint(e) + path_text(w.path) + paint_text(w.paint) +
         image_text(w.image) + image_text(w.image2) + std::to_string(vgGetParameteri(w.font, VG_FONT_NUM_GLYPHS)) +
         " bare " + std::to_string(vgGetParameteri(w.bare, VG_PATH_NUM_SEGMENTS)) + " " +
         std::to_string(vgGetParameteri(w.bare, VG_PATH_NUM_COORDS)) +
         std::string(reinterpret_cast<const char*>(w.pbuffer->pixels), 64);
}

enum class Type { Path, Paint, Image, Layer, Font };

// Handles that a parameter of the given type must refuse: null (unless the
// call accepts it), a value never made, each other type's live handle, this
// type's destroyed handle and another context's.
inline std::vector<std::pair<std::string, VGHandle>> bad_handles(const World& w, Type type, bool null_accepted = false) {
  std::vector<std::pair<std::string, VGHandle>> out;
  if (!null_accepted) out.push_back({"null", VG_INVALID_HANDLE});
  out.push_back({"never made", never_made});
  const std::pair<Type, std::string> names[] = {{Type::Path, "path"}, {Type::Paint, "paint"}, {Type::Image, "image"},
                                                {Type::Layer, "mask layer"}, {Type::Font, "font"}};
  const VGHandle live[] = {w.path, w.paint, w.image, w.layer, w.font};
  const VGHandle dead[] = {w.dead_path, w.dead_paint, w.dead_image, w.dead_layer, w.dead_font};
  const VGHandle other[] = {w.other_path, w.other_paint, w.other_image, w.other_layer, w.other_font};
  for (int k = 0; k < 5; ++k) {
    if (names[k].first == type) {
      out.push_back({"destroyed " + names[k].second, dead[k]});
      out.push_back({"another context's " + names[k].second, other[k]});
    } else {
      out.push_back({"a " + names[k].second, live[k]});
    }
  }
  return out;
}

// Handles that no object call accepts: not a live object of this context.
inline std::vector<std::pair<std::string, VGHandle>> dead_or_foreign(const World& w) {
  return {{"null", VG_INVALID_HANDLE}, {"never made", never_made},
          {"destroyed path", w.dead_path}, {"destroyed paint", w.dead_paint},
          {"destroyed image", w.dead_image}, {"destroyed mask layer", w.dead_layer},
          {"destroyed font", w.dead_font}, {"another context's path", w.other_path},
          {"another context's image", w.other_image}, {"another context's font", w.other_font},
          {"another context's mask layer", w.other_layer}, {"another context's paint", w.other_paint}};
}

}  // namespace ndk::test
