// Paint objects and their parameters (OpenVG 1.1, sections 9.1 to 9.3).
#include "common/firmware/graphics/vge/vge_paint.h"

#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_draw.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_params.h"

namespace vge {

namespace {

// Paint objects live here from creation to their last release, counted by references. Parameter
// access arrives through the function table in paint_params, which the generic parameter code
// calls with the paint as owner; the ndk entry points look the handle up themselves and work on
// the same fields. The context's fill and stroke slots share paints with the handle table, so
// destroying a handle and freeing the paint are separate events. New ramp stops advance a version
// number, by which the paint generator knows that its cached ramp is stale.
bool in_range(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }

void release_handle(VGEContext* ctx, void* object) {
  auto* paint = static_cast<Paint*>(object);
  // Cleared before the reference is dropped, because paint_unref may free the paint. While a
  // context slot still holds it, vgGetPaint reports VG_INVALID_HANDLE for it.
  paint->handle = VG_INVALID_HANDLE;
  paint_unref(ctx, paint);
}

// The shape decides which calls get through: scalar calls refuse a Vector parameter, and vector
// setters take a Scalar one only with a count of 1. A new parameter needs a case here, in
// paint_set and in paint_get, and one in paint_vector_size unless its size is 1.
ParamShape paint_shape(int32_t param) {
  switch (param) {
    case VG_PAINT_TYPE:
    case VG_PAINT_COLOR_RAMP_SPREAD_MODE:
    case VG_PAINT_COLOR_RAMP_PREMULTIPLIED:
    case VG_PAINT_PATTERN_TILING_MODE:
      return ParamShape::Scalar;
    case VG_PAINT_COLOR:
    case VG_PAINT_COLOR_RAMP_STOPS:
    case VG_PAINT_LINEAR_GRADIENT:
    case VG_PAINT_RADIAL_GRADIENT:
      return ParamShape::Vector;
    default:
      return ParamShape::Unknown;
  }
}

int32_t paint_vector_size(VGEContext*, void* owner, int32_t param) {
  const auto* p = static_cast<const Paint*>(owner);
  switch (param) {
    case VG_PAINT_COLOR:
    case VG_PAINT_LINEAR_GRADIENT: return 4;
    case VG_PAINT_RADIAL_GRADIENT: return 5;
    // Follows the stops stored: two stops give 10. Without stops it is 0, so param_get_vector
    // refuses every count and a null ramp_stops is not read.
    case VG_PAINT_COLOR_RAMP_STOPS: return p->ramp_values;
    default: return 1;
  }
}

VGErrorCode paint_set(VGEContext* ctx, void* owner, int32_t param, const ParamIn& in) {
  auto* p = static_cast<Paint*>(owner);
  // The count must match exactly and is checked before the first write, so a refused call leaves
  // the old values whole.
  auto floats = [&in](float* to, int32_t count) {
    if (in.count != count) return VG_ILLEGAL_ARGUMENT_ERROR;
    for (int32_t k = 0; k < count; ++k) to[k] = in.get_float(k);
    return VG_NO_ERROR;
  };
  switch (param) {
    case VG_PAINT_TYPE: {
      int32_t v = in.get_int(0);
      // A range test is enough because OpenVG numbers the constants of each of these enumerations
      // consecutively.
      if (!in_range(v, VG_PAINT_TYPE_COLOR, VG_PAINT_TYPE_PATTERN)) return VG_ILLEGAL_ARGUMENT_ERROR;
      p->type = static_cast<VGPaintType>(v);
      return VG_NO_ERROR;
    }
    case VG_PAINT_COLOR_RAMP_SPREAD_MODE: {
      int32_t v = in.get_int(0);
      if (!in_range(v, VG_COLOR_RAMP_SPREAD_PAD, VG_COLOR_RAMP_SPREAD_REFLECT)) return VG_ILLEGAL_ARGUMENT_ERROR;
      p->spread_mode = static_cast<VGColorRampSpreadMode>(v);
      return VG_NO_ERROR;
    }
    case VG_PAINT_PATTERN_TILING_MODE: {
      int32_t v = in.get_int(0);
      if (!in_range(v, VG_TILE_FILL, VG_TILE_REFLECT)) return VG_ILLEGAL_ARGUMENT_ERROR;
      p->tiling_mode = static_cast<VGTilingMode>(v);
      return VG_NO_ERROR;
    }
    case VG_PAINT_COLOR_RAMP_PREMULTIPLIED:
      p->ramp_premultiplied = bool_from(in.get_int(0));
      return VG_NO_ERROR;
    case VG_PAINT_COLOR: return floats(p->color, 4);
    case VG_PAINT_LINEAR_GRADIENT: return floats(p->linear_gradient, 4);
    case VG_PAINT_RADIAL_GRADIENT: return floats(p->radial_gradient, 5);
    case VG_PAINT_COLOR_RAMP_STOPS: {
      // Five values make a stop: 10 is two stops, 12 is refused, and 0 passes and removes the
      // stops.
      if (in.count % 5 != 0) return VG_ILLEGAL_ARGUMENT_ERROR;
      // Stops beyond the maximum are dropped without an error; the vector size then reports the
      // shortened length.
      int32_t n = in.count < 5 * MAX_COLOR_RAMP_STOPS ? in.count : 5 * MAX_COLOR_RAMP_STOPS;
      float* stops = nullptr;
      if (n > 0) {
        // The new block is filled before the old one is freed, so running out of memory leaves the
        // paint's stops and version as they were.
        stops = static_cast<float*>(alloc(ctx, n * sizeof(float), "vgSetParameterfv", "vgePaintRampSet"));
        if (stops == nullptr) return VG_OUT_OF_MEMORY_ERROR;
        for (int32_t k = 0; k < n; ++k) stops[k] = in.get_float(k);
      }
      free_block(p->ramp_stops);
      p->ramp_stops = stops;
      p->ramp_values = n;
      // ramp_of compares this with the version in its key; without the step, draws would go on
      // using the old ramp words.
      ++p->version;
      return VG_NO_ERROR;
    }
    default:
      return VG_ILLEGAL_ARGUMENT_ERROR;
  }
}

void paint_get(VGEContext*, void* owner, int32_t param, const ParamOut& out) {
  const auto* p = static_cast<const Paint*>(owner);
  // The count may be smaller than the parameter's size and then yields the first values only.
  // param_get_vector has already held it to paint_vector_size, which keeps the reads inside v.
  auto floats = [&out](const float* v) {
    for (int32_t k = 0; k < out.count; ++k) out.put_float(k, v[k]);
  };
  switch (param) {
    case VG_PAINT_TYPE: out.put_int(0, p->type); return;
    case VG_PAINT_COLOR_RAMP_SPREAD_MODE: out.put_int(0, p->spread_mode); return;
    case VG_PAINT_PATTERN_TILING_MODE: out.put_int(0, p->tiling_mode); return;
    case VG_PAINT_COLOR_RAMP_PREMULTIPLIED: out.put_int(0, p->ramp_premultiplied); return;
    case VG_PAINT_COLOR: floats(p->color); return;
    case VG_PAINT_LINEAR_GRADIENT: floats(p->linear_gradient); return;
    case VG_PAINT_RADIAL_GRADIENT: floats(p->radial_gradient); return;
    case VG_PAINT_COLOR_RAMP_STOPS: floats(p->ramp_stops); return;
    default: return;
  }
}

const ParamFamily paint_params = {paint_shape, paint_vector_size, paint_set, paint_get};
const ObjectKind paint_kind = {VGE_PAINT_HANDLE_ID, release_handle, &paint_params};

Paint* paint_of(VGEContext* ctx, VGPaint handle) {
  auto* p = static_cast<Paint*>(handle_object(ctx, handle, VGE_PAINT_HANDLE_ID));
  if (p == nullptr) set_error(ctx, VG_BAD_HANDLE_ERROR);
  return p;
}

}  // namespace

// Built once, on the first call, and not reference counted. Its type must remain plain colour:
// paint_source_setup returns early for colour, and past that point it dereferences the context's
// paint object, which is null when this one is in use.
const Paint& default_paint() {
  static const Paint p = [] {
    Paint d{};
    set_paint_defaults(&d);
    return d;
  }();
  return p;
}

// Sets the parameters only. The reference count, pointers, version and ramp length must already be
// zero, which both callers here ensure by starting from Paint{}.
void set_paint_defaults(Paint* p) {
  p->type = VG_PAINT_TYPE_COLOR;
  const float black[4] = {0, 0, 0, 1};
  std::memcpy(p->color, black, sizeof black);
  p->spread_mode = VG_COLOR_RAMP_SPREAD_PAD;
  p->ramp_premultiplied = true;
  const float linear[4] = {0, 0, 1, 0};
  std::memcpy(p->linear_gradient, linear, sizeof linear);
  const float radial[5] = {0, 0, 0, 0, 1};
  std::memcpy(p->radial_gradient, radial, sizeof radial);
  p->tiling_mode = VG_TILE_FILL;
}

void paint_unref(VGEContext* ctx, Paint* paint) {
  // The members are released before the block that holds their pointers.
  if (paint == nullptr || --paint->refs != 0) return;
  image_unref(ctx, paint->pattern);
  free_block(paint->ramp_stops);
  free_block(paint->ramp_words);
  free_block(paint);
}

Paint* current_paint(const State& s, VGPaintMode mode) {
  // Any mode other than VG_STROKE_PATH selects the fill paint.
  return mode == VG_STROKE_PATH ? s.stroke_paint : s.fill_paint;
}

}  // namespace vge

namespace ndk {

VGPaint vgCreatePaint() {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  auto* p = static_cast<vge::Paint*>(vge::alloc(cur.ctx, sizeof(vge::Paint), "vgCreatePaint", "vgePaintInit"));
  if (p == nullptr) return VG_INVALID_HANDLE;
  *p = vge::Paint{};
  vge::set_paint_defaults(p);
  // The handle's own reference, which release_handle drops.
  p->refs = 1;
  p->handle = vge::handle_add(cur.ctx, &vge::paint_kind, p, "vgCreatePaint");
  VGPaint handle = p->handle;
  // Without a handle nothing could release the paint later. It owns no other block yet, so freeing
  // this one is enough.
  if (handle == VG_INVALID_HANDLE) vge::free_block(p);
  return handle;
}

// A paint that is set in the context stays in effect after its handle ends.
void vgDestroyPaint(VGPaint paint) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Paint* p = vge::paint_of(cur.ctx, paint);
  if (p == nullptr) return;
  // The table entry goes first, so the handle cannot lead to a paint that the next step may free.
  vge::handle_remove(cur.ctx, paint);
  vge::release_handle(cur.ctx, p);
}

void vgSetPaint(VGPaint paint, VGbitfield paintModes) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Paint* p = nullptr;
  // VG_INVALID_HANDLE leaves p null, which returns the chosen slots to the default paint. Both
  // arguments are checked before any slot changes, the handle first, so its error is the one
  // raised when both are bad.
  if (paint != VG_INVALID_HANDLE && (p = vge::paint_of(cur.ctx, paint)) == nullptr) return;
  if (!vge::paint_modes_valid(paintModes)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  vge::State& s = cur.ctx->state;
  for (vge::Paint** slot : {&s.fill_paint, &s.stroke_paint}) {
    VGbitfield mode = slot == &s.fill_paint ? VG_FILL_PATH : VG_STROKE_PATH;
    if ((paintModes & mode) == 0) continue;
    // Each slot counts separately: a new paint set for both modes goes from 1 reference to 3, and
    // destroying its handle leaves 2.
    if (p != nullptr) ++p->refs;
    vge::paint_unref(cur.ctx, *slot);
    *slot = p;
  }
}

VGPaint vgGetPaint(VGPaintMode paintMode) {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  if (paintMode != VG_FILL_PATH && paintMode != VG_STROKE_PATH) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
  }
  const vge::State& s = cur.ctx->state;
  const vge::Paint* p = paintMode == VG_FILL_PATH ? s.fill_paint : s.stroke_paint;
  return p != nullptr ? p->handle : VG_INVALID_HANDLE;
}

// OpenVG 1.1, section 9.2: each byte of the sRGBA_8888 value divided by 255.
void vgSetColor(VGPaint paint, VGuint rgba) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Paint* p = vge::paint_of(cur.ctx, paint);
  if (p == nullptr) return;
  // Red is in the top byte and alpha in the lowest: 0xFF8000FF gives 1, 128 / 255 (about 0.502), 0
  // and 1.
  for (int k = 0; k < 4; ++k) p->color[k] = static_cast<float>((rgba >> (24 - 8 * k)) & 0xFF) / 255.0f;
}

// Each value clamped to [0, 1], times 255, rounded.
VGuint vgGetColor(VGPaint paint) {
  vge::Current cur;
  if (!vge::current(&cur)) return 0;
  vge::Paint* p = vge::paint_of(cur.ctx, paint);
  if (p == nullptr) return 0;
  VGuint rgba = 0;
  for (int k = 0; k < 4; ++k) {
    // The clamp keeps each result within 0 to 255, so no channel spills into its neighbour's bits;
    // a NaN fails the first comparison and becomes 0. Adding 0.5 before truncation rounds: 128 /
    // 255 gives 128.5 and so 128 again.
    float v = p->color[k] > 0.0f ? (p->color[k] < 1.0f ? p->color[k] : 1.0f) : 0.0f;
    rgba |= static_cast<VGuint>(v * 255.0f + 0.5f) << (24 - 8 * k);
  }
  return rgba;
}

// OpenVG 1.1, section 9.4: the paint holds the image; VG_INVALID_HANDLE
// removes it.
void vgPaintPattern(VGPaint paint, VGImage pattern) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  vge::Paint* p = vge::paint_of(cur.ctx, paint);
  if (p == nullptr) return;
  VGEImage* image = nullptr;
  if (pattern != VG_INVALID_HANDLE && (image = vge::image_for_use(cur.ctx, pattern)) == nullptr) return;
  // Referenced before the old pattern is released, so setting the same image again cannot drop its
  // last reference in between.
  if (image != nullptr) vge::image_ref(image);
  vge::image_unref(cur.ctx, p->pattern);
  p->pattern = image;
}

}  // namespace ndk
