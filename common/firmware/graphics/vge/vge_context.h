// Private to the vector graphics engine.
// The engine context (OpenVG 1.1, chapter 4): its state, its error, its
// objects; and what every entry point does first.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "common/firmware/graphics/vge/vge_array.h"
#include "common/firmware/graphics/vge/vge_handles.h"
#include "common/firmware/graphics/vge/vge_matrix.h"
#include "common/firmware/include/kd_usermode.h"
#include "common/inc_pub/openvg.h"

namespace ndk {

struct VGEDrawingSurface;

}  // namespace ndk

namespace vge {

// Implementation limits, answered by vgGet.
constexpr int32_t MAX_SCISSOR_RECTS = 256;
constexpr int32_t MAX_DASH_COUNT = 256;
constexpr int32_t MAX_KERNEL_SIZE = 15;
constexpr int32_t MAX_SEPARABLE_KERNEL_SIZE = 63;
constexpr int32_t MAX_COLOR_RAMP_STOPS = 256;
constexpr int32_t MAX_IMAGE_WIDTH = 4096;
constexpr int32_t MAX_IMAGE_HEIGHT = 4096;
constexpr int32_t MAX_IMAGE_PIXELS = MAX_IMAGE_WIDTH * MAX_IMAGE_HEIGHT;
constexpr int32_t MAX_IMAGE_BYTES = 4 * MAX_IMAGE_PIXELS;
constexpr int32_t MAX_GAUSSIAN_STD_DEVIATION = 16;
constexpr float MAX_FLOAT = FLT_MAX;

// Index of a matrix in State::matrices: its VGMatrixMode minus this.
constexpr int32_t MATRIX_MODE_BASE = VG_MATRIX_PATH_USER_TO_SURFACE;
constexpr int32_t MATRIX_COUNT = 5;
inline int32_t matrix_index(VGMatrixMode mode) { return mode - MATRIX_MODE_BASE; }

struct Paint;
struct GeometryWork;

// The context parameters of OpenVG 1.1, section 5.2, as vgSet left them
// (values that are clamped when used are kept as set, for vgGet), and the
// current paints and matrices.
struct State {
  VGMatrixMode matrix_mode;
  VGFillRule fill_rule;
  VGImageQuality image_quality;
  VGRenderingQuality rendering_quality;
  VGBlendMode blend_mode;
  VGImageMode image_mode;

  int32_t* scissor_rects;  // 4 values a rectangle: x, y, width, height (kdMalloc)
  int32_t scissor_values;  // 4 x rectangles
  uint32_t scissor_version;  // changes with every vgSet of the rectangles
  bool scissoring;

  bool color_transform;
  float color_transform_values[8];  // Sr Sg Sb Sa Br Bg Bb Ba

  float stroke_line_width;
  VGCapStyle stroke_cap_style;
  VGJoinStyle stroke_join_style;
  float stroke_miter_limit;
  float* stroke_dash_pattern;  // kdMalloc
  int32_t stroke_dash_count;
  float stroke_dash_phase;
  bool stroke_dash_phase_reset;

  float tile_fill_color[4];  // non-premultiplied sRGBA
  float clear_color[4];
  float glyph_origin[2];
  bool masking;
  VGPixelLayout pixel_layout;
  bool filter_format_linear;
  bool filter_format_premultiplied;
  VGbitfield filter_channel_mask;

  Matrix matrices[MATRIX_COUNT];
  Paint* fill_paint;  // null: the default paint
  Paint* stroke_paint;
};

// One buffer of working memory per context, grown on demand and given back
// when memory runs short.
struct Scratch {
  void* data;
  size_t size;
};

}  // namespace vge

namespace ndk {

struct VGEContextConfParams {
  float curvesQuality;
};

struct VGEContext {
  uint32_t initialized;  // the binding clears it before vgeCtxInit
  VGErrorCode error;     // oldest unreported error
  float curvesQuality;
  vge::State state;
  vge::HandleTable handles;
  vge::Scratch scratch;
  vge::GeometryWork* geometry;  // the rasteriser's and stroker's memory, or null
  // The pixels of a draw's pattern and of the image that vgDrawImage draws,
  // converted for sampling; cached memory, freed when memory runs short.
  vge::Array<uint32_t> patternTexels;
  vge::Array<uint32_t> imageTexels;
};

// Sets a context up with the default state; non-zero on success. Sharing with
// another context is not supported: shared must be null.
int32_t vgeCtxInit(VGEContext* context, VGEContext* shared, const VGEContextConfParams* params);
// Releases everything the context holds (nothing when it is not initialised);
// the caller frees the record.
void vgeCtxDestroy(VGEContext* context);
// The type of a live handle of the context (VGE_*_HANDLE_ID), or 0.
uint32_t vgeCtxHandleValid(VGEContext* context, VGHandle handle);

}  // namespace ndk

namespace vge {

// The calling thread's context and drawing surface, as every entry point that
// works on a context finds them first.
struct Current {
  VGEContext* ctx;
  VGEDrawingSurface* surface;
};
// False when the thread has no context and surface that are both set up; the
// entry point then does nothing.
bool current(Current* cur);

// Records an error unless an older one is still unreported.
inline void set_error(VGEContext* ctx, VGErrorCode error) {
  if (ctx->error == VG_NO_ERROR) ctx->error = error;
}

// Memory through the OpenKODE layer with the engine's one retry: when an
// allocation fails, the trace "<call> (<step> fail, now try to recover memory)"
// is written, the context's cached memory is freed and the allocation tried
// again; a second failure records VG_OUT_OF_MEMORY_ERROR and gives null.
void* alloc(VGEContext* ctx, size_t size, const char* call, const char* step);
void* realloc_block(VGEContext* ctx, void* block, size_t size, const char* call, const char* step);
// kdFree for a block that may be null (a null block is not handed on).
inline void free_block(void* block) {
  if (block != nullptr) kdFree(block);
}

// Frees what the context caches and can make again.
void recover_memory(VGEContext* ctx);
// The trace line of the retry: "<call> (<step> fail, now try to recover memory)".
void trace_recovery(const char* call, const char* step);

// Room for n elements in a, with the engine's one retry as for
// realloc_block; false with VG_OUT_OF_MEMORY_ERROR recorded, a then
// unchanged (or emptied, when it is memory the retry frees).
template <typename T>
bool reserve(VGEContext* ctx, Array<T>& a, uint32_t n, const char* call) {
  if (a.reserve(n)) return true;
  trace_recovery(call, "vgeGrowArrayReserve");
  recover_memory(ctx);
  if (a.reserve(n)) return true;
  set_error(ctx, VG_OUT_OF_MEMORY_ERROR);
  return false;
}

// The context's working buffer of at least size bytes (its content is not
// kept), or null with VG_OUT_OF_MEMORY_ERROR recorded.
void* scratch(VGEContext* ctx, size_t size, const char* call);

// OpenVG 1.1, section 5.2: a float given for an integer is floored and the
// nearest representable integer substituted (NaN counts as 0).
int32_t int_from_float(float v);

}  // namespace vge
