// Fonts and glyphs (OpenVG 1.1, chapter 11): a font maps glyph indices to a
// path or an image (each holding a reference on it) with the glyph's origin
// and escapement; drawing places the glyph's origin at VG_GLYPH_ORIGIN through
// the glyph-user-to-surface matrix and then moves VG_GLYPH_ORIGIN on by the
// escapement and the adjustment.
#include <cstdint>
#include <new>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_array.h"
#include "common/firmware/graphics/vge/vge_draw.h"
#include "common/firmware/graphics/vge/vge_geometry_work.h"
#include "common/firmware/graphics/vge/vge_image.h"
#include "common/firmware/graphics/vge/vge_params.h"

namespace vge {

namespace {

// Copying a Glyph leaves the reference count alone. The array shifts its entries by plain
// assignment, so each stored reference must be given back exactly once, through drop.
struct Glyph {
  enum Kind : uint8_t { kEmpty, kPath, kImage };
  uint32_t index;
  Kind kind;
  void* object;  // Path or VGEImage, holding a reference; null for kEmpty
  float origin[2];
  float escapement[2];
};

struct Font {
  // An index appears at most once, since set_glyph replaces an existing entry in place. The binary
  // search in lower_bound relies on this order.
  Array<Glyph> glyphs;  // sorted by index
};

// A capacity hint is only a hint: a silly one costs nothing.
constexpr int32_t kMaxHint = 1 << 14;

// The entry is left empty with a null object, so a second drop on it does nothing. The entry
// itself stays in the array.
void drop(VGEContext* ctx, Glyph& g) {
  if (g.kind == Glyph::kPath) path_unref(static_cast<Path*>(g.object));
  if (g.kind == Glyph::kImage) image_unref(ctx, static_cast<VGEImage*>(g.object));
  g.kind = Glyph::kEmpty;
  g.object = nullptr;
}

// The glyphs' references go back first, because destroying the array would not return them: Glyph
// has no destructor. The Font was built by placement new in an allocated block, hence the explicit
// destructor call before the block is freed. The handle table is not touched here.
void release_handle(VGEContext* ctx, void* object) {
  auto* font = static_cast<Font*>(object);
  for (Glyph& g : font->glyphs) drop(ctx, g);
  font->~Font();
  kdFree(font);
}

ParamShape font_shape(int32_t param) { return param == VG_FONT_NUM_GLYPHS ? ParamShape::Scalar : ParamShape::Unknown; }
int32_t font_vector_size(VGEContext*, void*, int32_t) { return 1; }
VGErrorCode font_set(VGEContext*, void*, int32_t, const ParamIn&) { return VG_NO_ERROR; }  // read-only
void font_get(VGEContext*, void* owner, int32_t, const ParamOut& out) {
  out.put_int(0, static_cast<int32_t>(static_cast<const Font*>(owner)->glyphs.size()));
}

const ParamFamily font_params = {font_shape, font_vector_size, font_set, font_get};
// handles_destroy calls release_handle through this record for fonts that are still in the table
// when it runs.
const ObjectKind font_kind = {VGE_FONT_HANDLE_ID, release_handle, &font_params};

// A live handle of another kind of object also ends as a bad handle, since handle_object compares
// the type.
Font* font_from_handle(VGEContext* ctx, VGFont handle) {
  auto* font = static_cast<Font*>(handle_object(ctx, handle, VGE_FONT_HANDLE_ID));
  if (font == nullptr) set_error(ctx, VG_BAD_HANDLE_ERROR);
  return font;
}

// The first glyph whose index is not below `index`.
uint32_t lower_bound(const Font& font, uint32_t index) {
  // With indices 2, 5, 9, a search for 5 narrows [0, 3) to [0, 1) and then to slot 1. A search for
  // 10 ends at 3, the size, so callers must check the result before using it as a slot.
  uint32_t lo = 0, hi = font.glyphs.size();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (font.glyphs[mid].index < index) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The pointer goes into the array's own storage, so it must not be kept across a call that inserts
// or removes glyphs.
Glyph* find(Font& font, uint32_t index) {
  const uint32_t at = lower_bound(font, index);
  return at < font.glyphs.size() && font.glyphs[at].index == index ? &font.glyphs[at] : nullptr;
}

// A null pointer passes, so callers that need an array test for null separately, while
// vgDrawGlyphs can leave out its adjustments.
bool aligned4(const void* p) { return reinterpret_cast<uintptr_t>(p) % 4 == 0; }

// Sets glyph `index` to the object (whose reference the caller has taken);
// false when memory ran out.
bool set_glyph(VGEContext* ctx, Font& font, uint32_t index, Glyph::Kind kind, void* object, const float* origin,
               const float* escapement) {
  // A null object makes the glyph empty whatever kind was asked for. It still has its escapement,
  // as a space character needs.
  Glyph g{index, object != nullptr ? kind : Glyph::kEmpty, object, {origin[0], origin[1]}, {escapement[0], escapement[1]}};
  if (Glyph* old = find(font, index)) {
    // The caller took the new reference beforehand, so setting the same object again cannot bring
    // its count to zero here.
    drop(ctx, *old);
    *old = g;
    return true;
  }
  const uint32_t at = lower_bound(font, index);
  const uint32_t n = font.glyphs.size();
  // On failure nothing has been stored, and the reference stays with the caller to give back.
  if (!font.glyphs.resize(n + 1)) return false;
  // Runs from the end down so that no entry is overwritten before it is copied. Inserting 7 into
  // 2, 5, 9 moves 9 to slot 3 and frees slot 2.
  for (uint32_t i = n; i > at; --i) font.glyphs[i] = font.glyphs[i - 1];
  font.glyphs[at] = g;
  return true;
}

// Zero is accepted: nothing is drawn, but the origin still moves on.
bool glyph_modes_valid(VGbitfield modes) {
  return (modes & ~static_cast<VGbitfield>(VG_FILL_PATH | VG_STROKE_PATH)) == 0;
}

// Draws one glyph at VG_GLYPH_ORIGIN and moves the origin on.
void draw_glyph(const Current& cur, const Glyph& g, VGbitfield modes, float adjust_x, float adjust_y,
                const char* call) {
  State& s = cur.ctx->state;
  // Only the drawing is skipped for an empty glyph or zero modes; the escapement below applies
  // regardless.
  if (g.kind != Glyph::kEmpty && modes != 0) {
    Matrix place;  // the glyph's origin onto VG_GLYPH_ORIGIN
    // With VG_GLYPH_ORIGIN at (10, 0) and a glyph origin of (2, 1) the shift is (8, -1), which
    // puts the glyph's point (2, 1) at (10, 0).
    place.tx = s.glyph_origin[0] - g.origin[0];
    place.ty = s.glyph_origin[1] - g.origin[1];
    const Matrix m = multiply(s.matrices[matrix_index(VG_MATRIX_GLYPH_USER_TO_SURFACE)], place);
    if (g.kind == Glyph::kPath) draw_path(cur, *static_cast<const Path*>(g.object), modes, m, call);
    else if (!static_cast<VGEImage*>(g.object)->inUseByEgl) draw_image(cur, static_cast<VGEImage*>(g.object), m, call);
  }
  // Done after drawing, so it places the next glyph. From x = 10, an escapement of 6 with an
  // adjustment of -1 gives 15.
  s.glyph_origin[0] += g.escapement[0] + adjust_x;
  s.glyph_origin[1] += g.escapement[1] + adjust_y;
}

}  // namespace

}  // namespace vge

namespace ndk {

using vge::Current;
using vge::Font;

// OpenVG 1.1, section 11.4.2.
VGFont vgCreateFont(VGint glyphCapacityHint) {
  Current cur;
  if (!vge::current(&cur)) return VG_INVALID_HANDLE;
  if (glyphCapacityHint < 0) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
  }
  void* block = vge::alloc(cur.ctx, sizeof(Font), "vgCreateFont", "vgeFontInit");
  if (block == nullptr) return VG_INVALID_HANDLE;
  Font* font = new (block) Font{};
  // A hint of 100000 reserves 16384 entries. The outcome is not checked, because set_glyph grows
  // the array itself when a glyph is added.
  if (glyphCapacityHint > 0) font->glyphs.reserve(glyphCapacityHint < vge::kMaxHint ? glyphCapacityHint : vge::kMaxHint);
  const VGFont handle = vge::handle_add(cur.ctx, &vge::font_kind, font, "vgCreateFont");
  // Without a table entry nothing else could reach the font, so it is released directly.
  if (handle == VG_INVALID_HANDLE) vge::release_handle(cur.ctx, font);
  return handle;
}

void vgDestroyFont(VGFont font) {
  Current cur;
  if (!vge::current(&cur)) return;
  Font* f = vge::font_from_handle(cur.ctx, font);
  if (f == nullptr) return;
  // Removing the handle only clears its table entry and does not call the kind's release, so the
  // font is released separately.
  vge::handle_remove(cur.ctx, font);
  vge::release_handle(cur.ctx, f);
}

// OpenVG 1.1, section 11.4.4.
void vgSetGlyphToPath(VGFont font, VGuint glyphIndex, VGPath path, VGboolean isHinted, const VGfloat glyphOrigin[2],
                      const VGfloat escapement[2]) {
  Current cur;
  if (!vge::current(&cur)) return;
  Font* f = vge::font_from_handle(cur.ctx, font);
  if (f == nullptr) return;
  vge::Path* p = nullptr;
  // VG_INVALID_HANDLE is a valid argument here: p stays null and the glyph becomes empty. Another
  // handle must name a path.
  if (path != VG_INVALID_HANDLE && (p = vge::path_from_handle(cur.ctx, path)) == nullptr) return;
  if (glyphOrigin == nullptr || escapement == nullptr || !vge::aligned4(glyphOrigin) || !vge::aligned4(escapement)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  // Taken before set_glyph, which stores the pointer without counting it.
  if (p != nullptr) ++p->refs;
  if (!vge::set_glyph(cur.ctx, *f, glyphIndex, vge::Glyph::kPath, p, glyphOrigin, escapement)) {
    vge::path_unref(p);
    vge::set_error(cur.ctx, VG_OUT_OF_MEMORY_ERROR);
  }
}

void vgSetGlyphToImage(VGFont font, VGuint glyphIndex, VGImage image, const VGfloat glyphOrigin[2],
                       const VGfloat escapement[2]) {
  Current cur;
  if (!vge::current(&cur)) return;
  Font* f = vge::font_from_handle(cur.ctx, font);
  if (f == nullptr) return;
  VGEImage* img = nullptr;
  if (image != VG_INVALID_HANDLE) {
    img = static_cast<VGEImage*>(vge::handle_object(cur.ctx, image, VGE_IMAGE_HANDLE_ID));
    if (img == nullptr) {
      vge::set_error(cur.ctx, VG_BAD_HANDLE_ERROR);
      return;
    }
  }
  if (glyphOrigin == nullptr || escapement == nullptr || !vge::aligned4(glyphOrigin) || !vge::aligned4(escapement)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  // Tested after the pointer arguments, so a call wrong in both ways reports the illegal argument.
  // draw_glyph tests the flag again at drawing time, as it may have changed by then.
  if (img != nullptr && img->inUseByEgl) {
    vge::set_error(cur.ctx, VG_IMAGE_IN_USE_ERROR);
    return;
  }
  if (img != nullptr) vge::image_ref(img);
  if (!vge::set_glyph(cur.ctx, *f, glyphIndex, vge::Glyph::kImage, img, glyphOrigin, escapement)) {
    vge::image_unref(cur.ctx, img);
    vge::set_error(cur.ctx, VG_OUT_OF_MEMORY_ERROR);
  }
}

void vgClearGlyph(VGFont font, VGuint glyphIndex) {
  Current cur;
  if (!vge::current(&cur)) return;
  Font* f = vge::font_from_handle(cur.ctx, font);
  if (f == nullptr) return;
  vge::Glyph* g = vge::find(*f, glyphIndex);
  if (g == nullptr) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  // Must come before the shift, which overwrites this entry and with it the only pointer to the
  // object held here.
  vge::drop(cur.ctx, *g);
  const uint32_t at = static_cast<uint32_t>(g - f->glyphs.data());
  // Clearing 5 from 2, 5, 9 copies 9 into slot 1. The last slot is then a duplicate that owns no
  // reference of its own, so it is cut off without drop.
  for (uint32_t i = at; i + 1 < f->glyphs.size(); ++i) f->glyphs[i] = f->glyphs[i + 1];
  f->glyphs.resize(f->glyphs.size() - 1);
}

// OpenVG 1.1, section 11.5.
void vgDrawGlyph(VGFont font, VGuint glyphIndex, VGbitfield paintModes, VGboolean allowAutoHinting) {
  Current cur;
  if (!vge::current(&cur)) return;
  Font* f = vge::font_from_handle(cur.ctx, font);
  if (f == nullptr) return;
  const vge::Glyph* g = vge::find(*f, glyphIndex);
  if (g == nullptr || !vge::glyph_modes_valid(paintModes)) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  vge::draw_glyph(cur, *g, paintModes, 0, 0, "vgDrawGlyph");
}

// Every index is checked before anything is drawn; the adjustment of glyph i
// is added to its escapement.
void vgDrawGlyphs(VGFont font, VGint glyphCount, const VGuint* glyphIndices, const VGfloat* adjustments_x,
                  const VGfloat* adjustments_y, VGbitfield paintModes, VGboolean allowAutoHinting) {
  Current cur;
  if (!vge::current(&cur)) return;
  Font* f = vge::font_from_handle(cur.ctx, font);
  if (f == nullptr) return;
  bool valid = glyphCount > 0 && glyphIndices != nullptr && vge::aligned4(glyphIndices) &&
               vge::aligned4(adjustments_x) && vge::aligned4(adjustments_y) && vge::glyph_modes_valid(paintModes);
  // Stops at the first index the font lacks, and reads no indices when an earlier check has
  // failed.
  for (VGint i = 0; valid && i < glyphCount; ++i) valid = vge::find(*f, glyphIndices[i]) != nullptr;
  if (!valid) {
    vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  for (VGint i = 0; i < glyphCount; ++i) {
    // A missing adjustment array counts as zeros, independently for x and y.
    vge::draw_glyph(cur, *vge::find(*f, glyphIndices[i]), paintModes, adjustments_x ? adjustments_x[i] : 0,
                    adjustments_y ? adjustments_y[i] : 0, "vgDrawGlyphs");
  }
}

}  // namespace ndk
