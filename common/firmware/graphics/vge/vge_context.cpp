// The engine context: set-up with the default state (OpenVG 1.1, section
// 5.2.1), destruction, the current pair, errors (section 4.1) and memory.
#include "common/firmware/graphics/vge/vge_context.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/firmware/graphics/vge/vg_priv.h"
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "common/firmware/graphics/vge/vge_paint.h"
#include "common/firmware/graphics/vge/vge_scissor.h"
#include "common/firmware/graphics/vge/vge_surface.h"

namespace ndk {

namespace {

// State{} zeroes the record first, so the lines after it write only what differs from zero. Its
// owned pointers (scissor rectangles, dash pattern, paints) become null without being freed, so
// the state passed in must own nothing.
void set_defaults(vge::State& s) {
  s = vge::State{};
  s.matrix_mode = VG_MATRIX_PATH_USER_TO_SURFACE;
  s.fill_rule = VG_EVEN_ODD;
  s.image_quality = VG_IMAGE_QUALITY_FASTER;
  s.rendering_quality = VG_RENDERING_QUALITY_BETTER;
  s.blend_mode = VG_BLEND_SRC_OVER;
  s.image_mode = VG_DRAW_IMAGE_NORMAL;
  // Four scales of 1, then four biases of 0: each channel gives c * 1 + 0 = c.
  const float identity_transform[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  std::memcpy(s.color_transform_values, identity_transform, sizeof identity_transform);
  s.stroke_line_width = 1.0f;
  s.stroke_cap_style = VG_CAP_BUTT;
  s.stroke_join_style = VG_JOIN_MITER;
  s.stroke_miter_limit = 4.0f;
  s.pixel_layout = VG_PIXEL_LAYOUT_UNKNOWN;
  s.filter_channel_mask = VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA;
  for (vge::Matrix& m : s.matrices) m = vge::Matrix{};
}

}  // namespace

// A refusal (0) leaves the record untouched. Nothing already in the record is released, so a
// context that is set up must go through vgeCtxDestroy before it comes here again.
int32_t vgeCtxInit(VGEContext* context, VGEContext* shared, const VGEContextConfParams* params) {
  if (context == nullptr || shared != nullptr) return 0;
  context->error = VG_NO_ERROR;
  context->curvesQuality = params != nullptr ? params->curvesQuality : VGE_CURVES_QUALITY;
  set_defaults(context->state);
  // Must follow set_defaults, which leaves the version at 0.
  context->state.scissor_version = vge::new_scissor_version();
  context->handles = vge::HandleTable{};
  context->scratch = vge::Scratch{};
  context->geometry = nullptr;
  // The record comes from kdMalloc uninitialised.
  new (&context->patternTexels) vge::Array<uint32_t>;
  new (&context->imageTexels) vge::Array<uint32_t>;
  // Set last: current(), vgeCtxHandleValid and vgeCtxDestroy take this flag to mean that the
  // fields above hold valid values.
  context->initialized = 1;
  return 1;
}

// The state's two paint references are dropped while the handle table still exists, then the table
// goes, then the blocks the state owns. Clearing the flag at the end makes a second call return at
// once.
void vgeCtxDestroy(VGEContext* context) {
  if (context == nullptr || context->initialized == 0) return;
  vge::State& s = context->state;
  vge::paint_unref(context, s.fill_paint);
  vge::paint_unref(context, s.stroke_paint);
  s.fill_paint = s.stroke_paint = nullptr;
  vge::handles_destroy(context);
  vge::free_block(s.scissor_rects);
  vge::free_block(s.stroke_dash_pattern);
  s.scissor_rects = nullptr;
  s.stroke_dash_pattern = nullptr;
  // Frees the scratch buffer, the geometry memory and the texel arrays. The arrays were built by
  // placement new, and no destructor is run for them here.
  vge::recover_memory(context);
  context->initialized = 0;
}

uint32_t vgeCtxHandleValid(VGEContext* context, VGHandle handle) {
  if (context == nullptr || context->initialized == 0) return VGE_INVALID_HANDLE_ID;
  vge::HandleEntry* e = vge::handle_find(context, handle);
  return e != nullptr ? e->kind->type : VGE_INVALID_HANDLE_ID;
}

// OpenVG 1.1, section 4.1.
VGErrorCode vgGetError() {
  // Without a current pair there is no context to read, so the code is returned directly and no
  // stored error is cleared.
  vge::Current cur;
  if (!vge::current(&cur)) return VG_NO_CONTEXT_ERROR;
  VGErrorCode e = cur.ctx->error;
  // Reopens the slot: set_error stores only over VG_NO_ERROR, so of two errors between calls the
  // first is reported and the second dropped.
  cur.ctx->error = VG_NO_ERROR;
  return e;
}

// OpenVG 1.1, section 4.3: every call completes before it returns.
void vgFlush() {}
void vgFinish() {}

}  // namespace ndk

namespace vge {

// Both fields are filled in even when the result is false, so callers must test the result, not
// the pointers.
bool current(Current* cur) {
  VGContext ctx = nullptr;
  VGSurface surface = nullptr;
  vgeCtxSrfCurrentGet(&ctx, &surface);
  cur->ctx = ctx;
  cur->surface = surface;
  return ctx != nullptr && surface != nullptr && ctx->initialized != 0 && surface->initialized != 0;
}

void trace_recovery(const char* call, const char* step) {
  if (!kd_verbose()) return;
  char line[128];
  std::snprintf(line, sizeof line, "%s (%s fail, now try to recover memory)", call, step);
  kdLogMessage(line);
}

void* alloc(VGEContext* ctx, size_t size, const char* call, const char* step) {
  // A zero size becomes one byte, so that null can only mean failure.
  if (size == 0) size = 1;
  void* p = kdMalloc(size);
  if (p != nullptr) return p;
  trace_recovery(call, step);
  // After this, pointers into the scratch buffer, geometry memory or texel arrays are dead, so a
  // caller must not hold one across an allocation.
  recover_memory(ctx);
  p = kdMalloc(size);
  if (p == nullptr) set_error(ctx, VG_OUT_OF_MEMORY_ERROR);
  return p;
}

void* realloc_block(VGEContext* ctx, void* block, size_t size, const char* call, const char* step) {
  if (size == 0) size = 1;
  if (block == nullptr) return alloc(ctx, size, call, step);
  void* p = kdRealloc(block, size);
  if (p != nullptr) return p;
  trace_recovery(call, step);
  // The failed kdRealloc left block intact, so it can be tried again. That requires block not to
  // be memory that recover_memory frees. After a second failure the caller still owns the old
  // block.
  recover_memory(ctx);
  p = kdRealloc(block, size);
  if (p == nullptr) set_error(ctx, VG_OUT_OF_MEMORY_ERROR);
  return p;
}

void recover_memory(VGEContext* ctx) {
  free_block(ctx->scratch.data);
  ctx->scratch = Scratch{};
  geometry_work_release(ctx);
  ctx->patternTexels.release();
  ctx->imageTexels.release();
}

void* scratch(VGEContext* ctx, size_t size, const char* call) {
  if (ctx->scratch.size >= size) return ctx->scratch.data;
  free_block(ctx->scratch.data);
  // Cleared before alloc, whose retry runs recover_memory and would otherwise free the old buffer
  // a second time.
  ctx->scratch = Scratch{};
  void* p = alloc(ctx, size, call, "vgeScratchGet");
  if (p != nullptr) ctx->scratch = {p, size};
  return p;
}

int32_t int_from_float(float v) {
  if (std::isnan(v)) return 0;
  float f = std::floor(v);
  // INT32_MAX has no exact float, so the test uses 2^31, the next float above it. Values from
  // there on would overflow the cast. In range, -1.5 floors to -2.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

}  // namespace vge
