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

}  // namespace ndk::test
