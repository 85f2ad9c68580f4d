// The context parameters and vgSet*/vgGet* (OpenVG 1.1, sections 5.1 and
// 5.2).
#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_params.h"
#include "common/firmware/graphics/vge/vge_scissor.h"

namespace vge {

namespace {

// Both ends are inclusive, so a caller can pass the first and last enumerators of an enumeration
// whose values run without gaps.
bool in_range(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }

// Sorts a parameter by the kind of value it holds, read-only limits included. A new parameter
// needs an entry here as well as in context_set and context_get; one that is not listed is
// reported as Unknown. Vector covers both fixed lengths, such as the 4 floats of a colour, and
// lengths that vary with what was last set.
ParamShape context_shape(int32_t param) {
  switch (param) {
    case VG_SCISSOR_RECTS:
    case VG_COLOR_TRANSFORM_VALUES:
    case VG_STROKE_DASH_PATTERN:
    case VG_TILE_FILL_COLOR:
    case VG_CLEAR_COLOR:
    case VG_GLYPH_ORIGIN:
      return ParamShape::Vector;
    case VG_MATRIX_MODE:
    case VG_FILL_RULE:
    case VG_IMAGE_QUALITY:
    case VG_RENDERING_QUALITY:
    case VG_BLEND_MODE:
    case VG_IMAGE_MODE:
    case VG_COLOR_TRANSFORM:
    case VG_STROKE_LINE_WIDTH:
    case VG_STROKE_CAP_STYLE:
    case VG_STROKE_JOIN_STYLE:
    case VG_STROKE_MITER_LIMIT:
    case VG_STROKE_DASH_PHASE:
    case VG_STROKE_DASH_PHASE_RESET:
    case VG_MASKING:
    case VG_SCISSORING:
    case VG_PIXEL_LAYOUT:
    case VG_SCREEN_LAYOUT:
    case VG_FILTER_FORMAT_LINEAR:
    case VG_FILTER_FORMAT_PREMULTIPLIED:
    case VG_FILTER_CHANNEL_MASK:
    case VG_MAX_SCISSOR_RECTS:
    case VG_MAX_DASH_COUNT:
    case VG_MAX_KERNEL_SIZE:
    case VG_MAX_SEPARABLE_KERNEL_SIZE:
    case VG_MAX_COLOR_RAMP_STOPS:
    case VG_MAX_IMAGE_WIDTH:
    case VG_MAX_IMAGE_HEIGHT:
    case VG_MAX_IMAGE_PIXELS:
    case VG_MAX_IMAGE_BYTES:
    case VG_MAX_FLOAT:
    case VG_MAX_GAUSSIAN_STD_DEVIATION:
      return ParamShape::Scalar;
    default:
      return ParamShape::Unknown;
  }
}

// Counts single values, not groups: two scissor rectangles give 8, and an empty dash pattern gives
// 0. The variable sizes are the stored counts that replace_array keeps in step with their arrays,
// so they reflect any truncation done when setting. Scalars fall to the default of 1.
int32_t context_vector_size(VGEContext* ctx, void*, int32_t param) {
  const State& s = ctx->state;
  switch (param) {
    case VG_SCISSOR_RECTS: return s.scissor_values;
    case VG_COLOR_TRANSFORM_VALUES: return 8;
    case VG_STROKE_DASH_PATTERN: return s.stroke_dash_count;
    case VG_TILE_FILL_COLOR:
    case VG_CLEAR_COLOR: return 4;
    case VG_GLYPH_ORIGIN: return 2;
    default: return 1;
  }
}

// Replaces a stored array with n values read by get(k); false when memory ran
// out (the old array stays).
template <typename T, typename Get>
bool replace_array(VGEContext* ctx, T** array, int32_t* stored, int32_t n, Get get) {
  // With n of 0 this stays null, so setting an empty vector drops the old array and stores a count
  // of 0 without allocating.
  T* fresh = nullptr;
  if (n > 0) {
    fresh = static_cast<T*>(alloc(ctx, n * sizeof(T), "vgSetfv", "vgeStateArraySet"));
    if (fresh == nullptr) return false;
    for (int32_t k = 0; k < n; ++k) fresh[k] = get(k);
  }
  // The old block is released only after the new one is allocated and filled; freeing it earlier
  // would leave nothing to keep when allocation fails.
  free_block(*array);
  *array = fresh;
  *stored = n;
  return true;
}

// Writes in.count floats with no bound of its own, so the caller must first have checked the count
// against the size of the destination: 8, 4 or 2 in context_set.
void set_floats(float* to, const ParamIn& in) {
  for (int32_t k = 0; k < in.count; ++k) to[k] = in.get_float(k);
}

// Validates and stores one parameter. Each rejected value leaves the switch by break before the
// state is touched, and so reaches the illegal-argument return at the end with the old setting
// intact. Accepted values return from inside their case.
VGErrorCode context_set(VGEContext* ctx, void*, int32_t param, const ParamIn& in) {
  State& s = ctx->state;
  // The integer view of the first element serves the enumeration, boolean and bit-mask cases. An
  // empty vector has no first element to read, hence the 0; float parameters read their value
  // again with get_float, so no fraction is lost.
  const int32_t i = in.count > 0 ? in.get_int(0) : 0;
  switch (param) {
    case VG_MATRIX_MODE:
      if (!in_range(i, VG_MATRIX_PATH_USER_TO_SURFACE, VG_MATRIX_GLYPH_USER_TO_SURFACE)) break;
      s.matrix_mode = static_cast<VGMatrixMode>(i);
      return VG_NO_ERROR;
    case VG_FILL_RULE:
      if (i != VG_EVEN_ODD && i != VG_NON_ZERO) break;
      s.fill_rule = static_cast<VGFillRule>(i);
      return VG_NO_ERROR;
    case VG_IMAGE_QUALITY:
      // These enumerators are separate bits (1, 2 and 4), so a range test would wrongly let 3
      // through; each is compared by itself.
      if (i != VG_IMAGE_QUALITY_NONANTIALIASED && i != VG_IMAGE_QUALITY_FASTER && i != VG_IMAGE_QUALITY_BETTER)
        break;
      s.image_quality = static_cast<VGImageQuality>(i);
      return VG_NO_ERROR;
    case VG_RENDERING_QUALITY:
      if (!in_range(i, VG_RENDERING_QUALITY_NONANTIALIASED, VG_RENDERING_QUALITY_BETTER)) break;
      s.rendering_quality = static_cast<VGRenderingQuality>(i);
      return VG_NO_ERROR;
    case VG_BLEND_MODE:
      if (!in_range(i, VG_BLEND_SRC, VG_BLEND_ADDITIVE)) break;
      s.blend_mode = static_cast<VGBlendMode>(i);
      return VG_NO_ERROR;
    case VG_IMAGE_MODE:
      if (!in_range(i, VG_DRAW_IMAGE_NORMAL, VG_DRAW_IMAGE_STENCIL)) break;
      s.image_mode = static_cast<VGImageMode>(i);
      return VG_NO_ERROR;
    case VG_STROKE_CAP_STYLE:
      if (!in_range(i, VG_CAP_BUTT, VG_CAP_SQUARE)) break;
      s.stroke_cap_style = static_cast<VGCapStyle>(i);
      return VG_NO_ERROR;
    case VG_STROKE_JOIN_STYLE:
      if (!in_range(i, VG_JOIN_MITER, VG_JOIN_BEVEL)) break;
      s.stroke_join_style = static_cast<VGJoinStyle>(i);
      return VG_NO_ERROR;
    case VG_PIXEL_LAYOUT:
      if (!in_range(i, VG_PIXEL_LAYOUT_UNKNOWN, VG_PIXEL_LAYOUT_BGR_HORIZONTAL)) break;
      s.pixel_layout = static_cast<VGPixelLayout>(i);
      return VG_NO_ERROR;
    case VG_COLOR_TRANSFORM: s.color_transform = bool_from(i); return VG_NO_ERROR;
    case VG_STROKE_DASH_PHASE_RESET: s.stroke_dash_phase_reset = bool_from(i); return VG_NO_ERROR;
    case VG_MASKING: s.masking = bool_from(i); return VG_NO_ERROR;
    case VG_SCISSORING: s.scissoring = bool_from(i); return VG_NO_ERROR;
    case VG_FILTER_FORMAT_LINEAR: s.filter_format_linear = bool_from(i); return VG_NO_ERROR;
    case VG_FILTER_FORMAT_PREMULTIPLIED: s.filter_format_premultiplied = bool_from(i); return VG_NO_ERROR;
    // Any bit pattern is accepted and stored as given.
    case VG_FILTER_CHANNEL_MASK: s.filter_channel_mask = static_cast<VGbitfield>(i); return VG_NO_ERROR;
    // The three stroke floats are stored unchecked, so reading them back gives what was set. The
    // limits are applied when stroking: a width that is not above 0 draws nothing, a miter limit
    // below 1 counts as 1, and the phase is reduced modulo the pattern's length.
    case VG_STROKE_LINE_WIDTH: s.stroke_line_width = in.get_float(0); return VG_NO_ERROR;
    case VG_STROKE_MITER_LIMIT: s.stroke_miter_limit = in.get_float(0); return VG_NO_ERROR;
    case VG_STROKE_DASH_PHASE: s.stroke_dash_phase = in.get_float(0); return VG_NO_ERROR;
    case VG_SCISSOR_RECTS: {
      // A rectangle takes four values, so a count of 6 is refused, while 0 passes and clears the
      // list.
      if (in.count % 4 != 0) break;
      // Rectangles beyond the maximum are dropped without an error. The cap is itself a multiple
      // of 4, so no rectangle is cut in half.
      int32_t n = in.count < 4 * MAX_SCISSOR_RECTS ? in.count : 4 * MAX_SCISSOR_RECTS;
      if (!replace_array(ctx, &s.scissor_rects, &s.scissor_values, n, [&in](int32_t k) { return in.get_int(k); }))
        return VG_OUT_OF_MEMORY_ERROR;
      // The new version marks anything derived from the old rectangles as out of date. It is taken
      // only once the array has been replaced; after a failed allocation the old rectangles, and
      // so the old version, still hold.
      s.scissor_version = new_scissor_version();
      return VG_NO_ERROR;
    }
    case VG_STROKE_DASH_PATTERN: {
      // Entries past the maximum are dropped. An odd count is kept as set, and negative entries
      // too: the stroker ignores the last entry of an odd pattern (5 entries use 4) and takes
      // negative lengths as 0.
      int32_t n = in.count < MAX_DASH_COUNT ? in.count : MAX_DASH_COUNT;
      if (!replace_array(ctx, &s.stroke_dash_pattern, &s.stroke_dash_count, n,
                         [&in](int32_t k) { return in.get_float(k); }))
        return VG_OUT_OF_MEMORY_ERROR;
      return VG_NO_ERROR;
    }
    case VG_COLOR_TRANSFORM_VALUES:
      if (in.count != 8) break;
      set_floats(s.color_transform_values, in);
      return VG_NO_ERROR;
    case VG_TILE_FILL_COLOR:
    case VG_CLEAR_COLOR:
      if (in.count != 4) break;
      // Both colours have four floats, so they share the count check and differ only in their
      // destination.
      set_floats(param == VG_CLEAR_COLOR ? s.clear_color : s.tile_fill_color, in);
      return VG_NO_ERROR;
    case VG_GLYPH_ORIGIN:
      if (in.count != 2) break;
      set_floats(s.glyph_origin, in);
      return VG_NO_ERROR;
    default:
      return VG_NO_ERROR;  // read-only: no effect
  }
  return VG_ILLEGAL_ARGUMENT_ERROR;
}

// Writes the value through put_int or put_float according to how it is stored, not according to
// the type the application asked for. Vector cases copy out.count elements with no check of their
// own, so that count must not exceed what context_vector_size returns for the parameter.
void context_get(VGEContext* ctx, void*, int32_t param, const ParamOut& out) {
  const State& s = ctx->state;
  auto floats = [&out](const float* v) {
    for (int32_t k = 0; k < out.count; ++k) out.put_float(k, v[k]);
  };
  switch (param) {
    case VG_MATRIX_MODE: out.put_int(0, s.matrix_mode); return;
    case VG_FILL_RULE: out.put_int(0, s.fill_rule); return;
    case VG_IMAGE_QUALITY: out.put_int(0, s.image_quality); return;
    case VG_RENDERING_QUALITY: out.put_int(0, s.rendering_quality); return;
    case VG_BLEND_MODE: out.put_int(0, s.blend_mode); return;
    case VG_IMAGE_MODE: out.put_int(0, s.image_mode); return;
    case VG_STROKE_CAP_STYLE: out.put_int(0, s.stroke_cap_style); return;
    case VG_STROKE_JOIN_STYLE: out.put_int(0, s.stroke_join_style); return;
    case VG_PIXEL_LAYOUT: out.put_int(0, s.pixel_layout); return;
    // No state lies behind this one: the screen's layout is always reported as unknown.
    case VG_SCREEN_LAYOUT: out.put_int(0, VG_PIXEL_LAYOUT_UNKNOWN); return;
    case VG_COLOR_TRANSFORM: out.put_int(0, s.color_transform); return;
    case VG_STROKE_DASH_PHASE_RESET: out.put_int(0, s.stroke_dash_phase_reset); return;
    case VG_MASKING: out.put_int(0, s.masking); return;
    case VG_SCISSORING: out.put_int(0, s.scissoring); return;
    case VG_FILTER_FORMAT_LINEAR: out.put_int(0, s.filter_format_linear); return;
    case VG_FILTER_FORMAT_PREMULTIPLIED: out.put_int(0, s.filter_format_premultiplied); return;
    // The mask is stored unsigned; the cast hands its bits to the integer interface, mirroring the
    // cast in context_set.
    case VG_FILTER_CHANNEL_MASK: out.put_int(0, static_cast<int32_t>(s.filter_channel_mask)); return;
    case VG_STROKE_LINE_WIDTH: out.put_float(0, s.stroke_line_width); return;
    case VG_STROKE_MITER_LIMIT: out.put_float(0, s.stroke_miter_limit); return;
    case VG_STROKE_DASH_PHASE: out.put_float(0, s.stroke_dash_phase); return;
    case VG_SCISSOR_RECTS:
      for (int32_t k = 0; k < out.count; ++k) out.put_int(k, s.scissor_rects[k]);
      return;
    case VG_STROKE_DASH_PATTERN: floats(s.stroke_dash_pattern); return;
    case VG_COLOR_TRANSFORM_VALUES: floats(s.color_transform_values); return;
    case VG_TILE_FILL_COLOR: floats(s.tile_fill_color); return;
    case VG_CLEAR_COLOR: floats(s.clear_color); return;
    case VG_GLYPH_ORIGIN: floats(s.glyph_origin); return;
    case VG_MAX_SCISSOR_RECTS: out.put_int(0, MAX_SCISSOR_RECTS); return;
    case VG_MAX_DASH_COUNT: out.put_int(0, MAX_DASH_COUNT); return;
    case VG_MAX_KERNEL_SIZE: out.put_int(0, MAX_KERNEL_SIZE); return;
    case VG_MAX_SEPARABLE_KERNEL_SIZE: out.put_int(0, MAX_SEPARABLE_KERNEL_SIZE); return;
    case VG_MAX_COLOR_RAMP_STOPS: out.put_int(0, MAX_COLOR_RAMP_STOPS); return;
    case VG_MAX_IMAGE_WIDTH: out.put_int(0, MAX_IMAGE_WIDTH); return;
    case VG_MAX_IMAGE_HEIGHT: out.put_int(0, MAX_IMAGE_HEIGHT); return;
    case VG_MAX_IMAGE_PIXELS: out.put_int(0, MAX_IMAGE_PIXELS); return;
    case VG_MAX_IMAGE_BYTES: out.put_int(0, MAX_IMAGE_BYTES); return;
    case VG_MAX_FLOAT: out.put_float(0, MAX_FLOAT); return;
    case VG_MAX_GAUSSIAN_STD_DEVIATION: out.put_int(0, MAX_GAUSSIAN_STD_DEVIATION); return;
    default: return;
  }
}

}  // namespace

// The table through which the shared param_* functions reach the context's parameters. The entries
// are positional: shape, vector size, set, get. The callbacks ignore their void* argument, which
// is why the entry points below pass nullptr for it.
const ParamFamily context_params = {context_shape, context_vector_size, context_set, context_get};

}  // namespace vge

namespace ndk {

// The scalar setters pass the address of their own argument as an array of one. The two trailing
// flags say whether the values are floats and whether the call is the vector form. With no current
// context nothing is set.
void vgSetf(VGParamType type, VGfloat value) {
  vge::Current cur;
  if (vge::current(&cur)) vge::param_set(cur.ctx, vge::context_params, nullptr, type, 1, &value, true, false);
}

void vgSeti(VGParamType type, VGint value) {
  vge::Current cur;
  if (vge::current(&cur)) vge::param_set(cur.ctx, vge::context_params, nullptr, type, 1, &value, false, false);
}

// The count and pointer go on unexamined; this function does not read the array itself.
void vgSetfv(VGParamType type, VGint count, const VGfloat* values) {
  vge::Current cur;
  if (vge::current(&cur)) vge::param_set(cur.ctx, vge::context_params, nullptr, type, count, values, true, true);
}

void vgSetiv(VGParamType type, VGint count, const VGint* values) {
  vge::Current cur;
  if (vge::current(&cur)) vge::param_set(cur.ctx, vge::context_params, nullptr, type, count, values, false, true);
}

// Without a current context the result is 0, which a caller cannot tell from a parameter whose
// value is 0.
VGfloat vgGetf(VGParamType type) {
  vge::Current cur;
  return vge::current(&cur) ? vge::param_get_float(cur.ctx, vge::context_params, nullptr, type) : 0.0f;
}

VGint vgGeti(VGParamType type) {
  vge::Current cur;
  return vge::current(&cur) ? vge::param_get_int(cur.ctx, vge::context_params, nullptr, type) : 0;
}

// For the scissor rectangles and the dash pattern the answer changes with each successful set, so
// a caller sizing a buffer should ask again after setting.
VGint vgGetVectorSize(VGParamType type) {
  vge::Current cur;
  return vge::current(&cur) ? vge::param_vector_size(cur.ctx, vge::context_params, nullptr, type) : 0;
}

// The last flag gives the element type of the caller's array, float here and integer in vgGetiv;
// it must match the pointer, which is passed on untyped. Without a current context the array is
// left untouched.
void vgGetfv(VGParamType type, VGint count, VGfloat* values) {
  vge::Current cur;
  if (vge::current(&cur)) vge::param_get_vector(cur.ctx, vge::context_params, nullptr, type, count, values, true);
}

void vgGetiv(VGParamType type, VGint count, VGint* values) {
  vge::Current cur;
  if (vge::current(&cur)) vge::param_get_vector(cur.ctx, vge::context_params, nullptr, type, count, values, false);
}

}  // namespace ndk
