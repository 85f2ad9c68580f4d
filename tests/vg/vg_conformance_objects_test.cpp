// Handles and object parameters, from the text of OpenVG 1.1 (sections 3.6, 4,
// 5.3, 8.6.3, 9.1.3, 10.4, 11.4.3): every call that takes a handle refuses a
// handle that is null, never made, of another type, destroyed or of another
// context with VG_BAD_HANDLE_ERROR before any other error, and changes
// nothing; the parameters of paths, paints, images, fonts and mask layers are
// typed, sized and defaulted as the standard's tables say.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vg_conformance.h"

namespace ndk {

using test::Engine;
using test::ErrorCase;
using test::with_engine;
using test::World;
using test::Type;
using test::never_made;
using test::make_world;
using test::end_world;
using test::world_fingerprint;
using test::bad_handles;
using test::dead_or_foreign;
using test::paint_text;
using test::square_segments;
using test::square_coords;

namespace {

// A call with one handle parameter: args_bad makes every other argument
// illegal too, where the call has such arguments.
struct HandleCall {
  // Used in the failure text. Where a call takes several handles, the part in brackets tells which
  // one is being replaced.
  const char* name;
  // The type of object the call wants in this position. bad_handles uses it to pick the handles
  // that the call must refuse.
  Type type;
  // Makes the call with the given handle. With args_bad false, the other arguments are legal, so
  // the handle is the only thing to refuse; with true, a second error competes with it. Calls
  // without such arguments ignore the flag.
  std::function<void(VGHandle, bool args_bad)> call;
  // Set where a null handle legally means "none", as in vgSetPaint. It is passed to bad_handles,
  // since null is then not a bad handle for this call.
  bool null_accepted = false;
};

}  // namespace

TEST(VgConformanceHandles, EveryCallRefusesHandlesThatAreNotLiveObjectsOfItsTypeFirst) {
  with_engine(test::EngineSetup{8, 8, false, true}, [](Engine& e) {
    // Holds live and destroyed objects of this context together with objects of a second one, so
    // the tables below can name each kind of bad handle. end_world closes it at the end of the
    // test.
    World w = make_world(e);
    // These buffers are static so that lambdas without a capture can use them, and aligned to 4
    // bytes so that a pointer to them is not an error of its own.
    alignas(4) static float f4[16] = {0, 0, 1, 0, 0, 1, 1, 1};
    alignas(4) static uint32_t data[64];
    alignas(4) static VGshort kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    alignas(4) static VGubyte lut[256];
    alignas(4) static VGuint lut32[256];
    static const VGuint glyphs[2] = {1, 2};
    const VGint bad = -1;  // an illegal size or index, where one is checked
    // Plain copies of the handles let the [=] lambdas keep just these values instead of the whole
    // World.
    const VGPath path = w.path;
    const VGImage image = w.image;
    const VGFont font = w.font;
    const float* nul = nullptr;
    // Calls with two or three handles have one row for each position, and the other positions hold
    // live objects, so only the tested one is wrong. Some rows also check what a refused call
    // returns: 0 for capabilities, -1 for a path length, and the null handle for a child image.
    const std::vector<HandleCall> calls = {
        // Masks.
        {"vgRenderToMask", Type::Path,
         [](VGHandle h, bool b) { vgRenderToMask(h, b ? 0x10 : VG_FILL_PATH, b ? static_cast<VGMaskOperation>(0x1506) : VG_SET_MASK); }},
        {"vgDestroyMaskLayer", Type::Layer, [](VGHandle h, bool) { vgDestroyMaskLayer(h); }},
        {"vgFillMaskLayer", Type::Layer, [=](VGHandle h, bool b) { vgFillMaskLayer(h, b ? bad : 0, 0, 2, 2, b ? 2.0f : 0.5f); }},
        {"vgCopyMask", Type::Layer, [=](VGHandle h, bool b) { vgCopyMask(h, 0, 0, 0, 0, b ? bad : 2, 2); }},
        // Paths.
        {"vgClearPath", Type::Path, [](VGHandle h, bool) { vgClearPath(h, VG_PATH_CAPABILITY_ALL); }},
        {"vgDestroyPath", Type::Path, [](VGHandle h, bool) { vgDestroyPath(h); }},
        {"vgRemovePathCapabilities", Type::Path, [](VGHandle h, bool) { vgRemovePathCapabilities(h, VG_PATH_CAPABILITY_ALL); }},
        {"vgGetPathCapabilities", Type::Path, [](VGHandle h, bool) { EXPECT_EQ(vgGetPathCapabilities(h), 0u); }},
        {"vgAppendPath (destination)", Type::Path, [=](VGHandle h, bool) { vgAppendPath(h, path); }},
        {"vgAppendPath (source)", Type::Path, [=](VGHandle h, bool) { vgAppendPath(path, h); }},
        {"vgAppendPathData", Type::Path,
         [=](VGHandle h, bool b) { vgAppendPathData(h, b ? 0 : 5, b ? nullptr : square_segments, square_coords); }},
        {"vgModifyPathCoords", Type::Path, [=](VGHandle h, bool b) { vgModifyPathCoords(h, b ? bad : 0, 1, b ? nul : f4); }},
        {"vgTransformPath (destination)", Type::Path, [=](VGHandle h, bool) { vgTransformPath(h, path); }},
        {"vgTransformPath (source)", Type::Path, [=](VGHandle h, bool) { vgTransformPath(path, h); }},
        {"vgInterpolatePath (destination)", Type::Path, [=](VGHandle h, bool) { vgInterpolatePath(h, path, path, 0.5f); }},
        {"vgInterpolatePath (start)", Type::Path, [=](VGHandle h, bool) { vgInterpolatePath(path, h, path, 0.5f); }},
        {"vgInterpolatePath (end)", Type::Path, [=](VGHandle h, bool) { vgInterpolatePath(path, path, h, 0.5f); }},
        {"vgPathLength", Type::Path, [=](VGHandle h, bool b) { EXPECT_EQ(vgPathLength(h, b ? bad : 0, 1), -1.0f); }},
        {"vgPointAlongPath", Type::Path,
         [](VGHandle h, bool b) { float x, y, tx, ty; vgPointAlongPath(h, 0, b ? 0 : 1, 1, &x, &y, &tx, &ty); }},
        {"vgPathBounds", Type::Path,
         [](VGHandle h, bool b) { float v[4]; vgPathBounds(h, b ? nullptr : &v[0], &v[1], &v[2], &v[3]); }},
        {"vgPathTransformedBounds", Type::Path,
         [](VGHandle h, bool b) { float v[4]; vgPathTransformedBounds(h, b ? nullptr : &v[0], &v[1], &v[2], &v[3]); }},
        {"vgDrawPath", Type::Path, [](VGHandle h, bool b) { vgDrawPath(h, b ? 0x10 : VG_FILL_PATH | VG_STROKE_PATH); }},
        // Paints.
        {"vgDestroyPaint", Type::Paint, [](VGHandle h, bool) { vgDestroyPaint(h); }},
        {"vgSetPaint", Type::Paint, [](VGHandle h, bool b) { vgSetPaint(h, b ? 0x10 : VG_FILL_PATH); }, true},
        {"vgSetColor", Type::Paint, [](VGHandle h, bool) { vgSetColor(h, 0x11223344); }},
        {"vgGetColor", Type::Paint, [](VGHandle h, bool) { vgGetColor(h); }},
        {"vgPaintPattern (paint)", Type::Paint, [=](VGHandle h, bool) { vgPaintPattern(h, image); }},
        // Images.
        {"vgDestroyImage", Type::Image, [](VGHandle h, bool) { vgDestroyImage(h); }},
        {"vgClearImage", Type::Image, [=](VGHandle h, bool b) { vgClearImage(h, 0, 0, b ? bad : 2, 2); }},
        {"vgImageSubData", Type::Image,
         [](VGHandle h, bool b) { vgImageSubData(h, data, 16, b ? static_cast<VGImageFormat>(15) : VG_sRGBA_8888, 0, 0, 2, b ? 0 : 2); }},
        {"vgGetImageSubData", Type::Image,
         [](VGHandle h, bool b) { vgGetImageSubData(h, b ? nullptr : data, 16, b ? static_cast<VGImageFormat>(15) : VG_sRGBA_8888, 0, 0, 2, 2); }},
        {"vgChildImage", Type::Image, [=](VGHandle h, bool b) { EXPECT_EQ(vgChildImage(h, b ? bad : 0, 0, 2, 2), VG_INVALID_HANDLE); }},
        {"vgGetParent", Type::Image, [](VGHandle h, bool) { vgGetParent(h); }},
        {"vgCopyImage (destination)", Type::Image, [=](VGHandle h, bool b) { vgCopyImage(h, 0, 0, image, 0, 0, b ? bad : 2, 2, VG_FALSE); }},
        {"vgCopyImage (source)", Type::Image, [=](VGHandle h, bool b) { vgCopyImage(image, 0, 0, h, 0, 0, 2, b ? bad : 2, VG_FALSE); }},
        {"vgDrawImage", Type::Image, [](VGHandle h, bool) { vgDrawImage(h); }},
        {"vgSetPixels", Type::Image, [=](VGHandle h, bool b) { vgSetPixels(0, 0, h, 0, 0, b ? bad : 2, 2); }},
        {"vgGetPixels", Type::Image, [=](VGHandle h, bool b) { vgGetPixels(h, 0, 0, 0, 0, 2, b ? bad : 2); }},
        {"vgPaintPattern (pattern)", Type::Image, [&w](VGHandle h, bool) { vgPaintPattern(w.paint, h); }, true},
        // Fonts.
        {"vgDestroyFont", Type::Font, [](VGHandle h, bool) { vgDestroyFont(h); }},
        {"vgSetGlyphToPath (font)", Type::Font,
         [=](VGHandle h, bool b) { vgSetGlyphToPath(h, 5, path, VG_FALSE, b ? nul : f4, f4); }},
        {"vgSetGlyphToPath (path)", Type::Path,
         [=](VGHandle h, bool b) { vgSetGlyphToPath(font, 5, h, VG_FALSE, b ? nul : f4, f4); }, true},
        {"vgSetGlyphToImage (font)", Type::Font, [=](VGHandle h, bool b) { vgSetGlyphToImage(h, 5, image, f4, b ? nul : f4); }},
        {"vgSetGlyphToImage (image)", Type::Image, [=](VGHandle h, bool b) { vgSetGlyphToImage(font, 5, h, f4, b ? nul : f4); }, true},
        {"vgClearGlyph", Type::Font, [](VGHandle h, bool b) { vgClearGlyph(h, b ? 77 : 1); }},
        {"vgDrawGlyph", Type::Font, [](VGHandle h, bool b) { vgDrawGlyph(h, b ? 77 : 1, b ? 0x10 : VG_FILL_PATH, VG_FALSE); }},
        {"vgDrawGlyphs", Type::Font,
         [](VGHandle h, bool b) { vgDrawGlyphs(h, b ? 0 : 2, glyphs, nullptr, nullptr, VG_FILL_PATH, VG_FALSE); }},
        // Filters, each image in turn.
        {"vgColorMatrix (destination)", Type::Image, [=](VGHandle h, bool b) { vgColorMatrix(h, image, b ? nul : f4); }},
        {"vgColorMatrix (source)", Type::Image, [=](VGHandle h, bool b) { vgColorMatrix(image, h, b ? nul : f4); }},
        {"vgConvolve (destination)", Type::Image,
         [=](VGHandle h, bool b) { vgConvolve(h, image, b ? 0 : 3, 3, 0, 0, kernel, 1, 0, VG_TILE_PAD); }},
        {"vgConvolve (source)", Type::Image,
         [=](VGHandle h, bool b) { vgConvolve(image, h, 3, b ? 0 : 3, 0, 0, kernel, 1, 0, VG_TILE_PAD); }},
        {"vgSeparableConvolve (destination)", Type::Image,
         [=](VGHandle h, bool b) { vgSeparableConvolve(h, image, 3, 3, 0, 0, kernel, kernel, 1, 0, b ? static_cast<VGTilingMode>(0) : VG_TILE_PAD); }},
        {"vgSeparableConvolve (source)", Type::Image,
         [=](VGHandle h, bool b) { vgSeparableConvolve(image, h, 3, 3, 0, 0, b ? nullptr : kernel, kernel, 1, 0, VG_TILE_PAD); }},
        {"vgGaussianBlur (destination)", Type::Image, [=](VGHandle h, bool b) { vgGaussianBlur(h, image, b ? 0.0f : 1.0f, 1, VG_TILE_PAD); }},
        {"vgGaussianBlur (source)", Type::Image, [=](VGHandle h, bool b) { vgGaussianBlur(image, h, 1, b ? -1.0f : 1.0f, VG_TILE_PAD); }},
        {"vgLookup (destination)", Type::Image,
         [=](VGHandle h, bool b) { vgLookup(h, image, b ? nullptr : lut, lut, lut, lut, VG_FALSE, VG_FALSE); }},
        {"vgLookup (source)", Type::Image, [=](VGHandle h, bool b) { vgLookup(image, h, lut, lut, lut, b ? nullptr : lut, VG_FALSE, VG_FALSE); }},
        {"vgLookupSingle (destination)", Type::Image,
         [=](VGHandle h, bool b) { vgLookupSingle(h, image, b ? nullptr : lut32, VG_RED, VG_FALSE, VG_FALSE); }},
        {"vgLookupSingle (source)", Type::Image,
         [=](VGHandle h, bool b) { vgLookupSingle(image, h, lut32, b ? static_cast<VGImageChannel>(3) : VG_RED, VG_FALSE, VG_FALSE); }},
    };
    // The table is multiplied out here: each call, with each bad handle for its type, once with
    // good and once with bad arguments. All of them expect the same code, which is how the handle
    // check is shown to come first.
    std::vector<ErrorCase> cases;
    for (const HandleCall& c : calls) {
      for (const auto& [what, handle] : bad_handles(w, c.type, c.null_accepted)) {
        for (bool args_bad : {false, true}) {
          std::string name = std::string(c.name) + " with " + what + (args_bad ? " and bad arguments" : "");
          // A structured binding cannot be captured by a lambda before C++20, so the handle is
          // copied into a plain variable. The case then holds its own copies of the handle and the
          // call.
          VGHandle h = handle;
          auto call = c.call;
          cases.push_back({name, [call, h, args_bad] { call(h, args_bad); }, VG_BAD_HANDLE_ERROR});
        }
      }
    }
    // vgMask takes an image or a mask layer, for every operation but clear
    // and fill.
    for (const auto& [what, handle] : std::vector<std::pair<std::string, VGHandle>>{
             {"null", VG_INVALID_HANDLE}, {"never made", never_made}, {"a path", w.path}, {"a paint", w.paint},
             {"a font", w.font}, {"destroyed image", w.dead_image}, {"destroyed mask layer", w.dead_layer},
             {"another context's image", w.other_image}, {"another context's mask layer", w.other_layer}}) {
      // vgMask does not fit the table above, because it takes handles of two types. Live images
      // and live layers are therefore left out of this list, which names the bad ones by hand.
      VGHandle h = handle;
      for (VGMaskOperation op : {VG_SET_MASK, VG_UNION_MASK, VG_INTERSECT_MASK, VG_SUBTRACT_MASK}) {
        cases.push_back({"vgMask with " + what, [h, op] { vgMask(h, op, 0, 0, 2, 2); }, VG_BAD_HANDLE_ERROR});
      }
      // A width of 0 is an error in itself, and the bad handle must still be the one reported.
      cases.push_back({"vgMask with " + what + " and a bad size", [h] { vgMask(h, VG_SET_MASK, 0, 0, 0, 2); },
                       VG_BAD_HANDLE_ERROR});
    }
    // Object parameters take any live object, and only a live object.
    for (const auto& [what, handle] : dead_or_foreign(w)) {
      // A path or a font is a legal handle for these calls, so handles of another type are no use
      // here. Only dead objects and those of another context are tried.
      VGHandle h = handle;
      const std::string with = " with " + what;
      cases.push_back({"vgSetParameteri" + with, [h] { vgSetParameteri(h, VG_PAINT_TYPE, VG_PAINT_TYPE_COLOR); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgSetParameterf" + with, [h] { vgSetParameterf(h, 0x7777, 1); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgSetParameterfv" + with, [h] { vgSetParameterfv(h, VG_PAINT_COLOR, 4, f4); }, VG_BAD_HANDLE_ERROR});
      // A count of -1 and a null pointer are both illegal too, so this case also shows that the
      // handle is checked before them.
      cases.push_back({"vgSetParameteriv" + with, [h] { vgSetParameteriv(h, VG_PAINT_COLOR, -1, nullptr); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgGetParameteri" + with, [h] { vgGetParameteri(h, VG_IMAGE_WIDTH); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgGetParameterf" + with, [h] { vgGetParameterf(h, VG_PATH_SCALE); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgGetParameterVectorSize" + with, [h] { vgGetParameterVectorSize(h, VG_PAINT_COLOR); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgGetParameterfv" + with, [h] { float v[4]; vgGetParameterfv(h, VG_PAINT_COLOR, 4, v); }, VG_BAD_HANDLE_ERROR});
      cases.push_back({"vgGetParameteriv" + with, [h] { vgGetParameteriv(h, 0x7777, 0, nullptr); }, VG_BAD_HANDLE_ERROR});
    }
    // The fingerprint is passed as a function and not as a value, so the state can be taken afresh
    // while the cases run and a refused call that changed something can be noticed.
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });
    // The null handle is a legal "none" for these, and clears what was set.
    vgSetPaint(w.paint, VG_FILL_PATH);
    // A real paint is set on the line before, so reading back null shows that this call removed it
    // and not that none was ever set.
    vgSetPaint(VG_INVALID_HANDLE, VG_FILL_PATH);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), VG_INVALID_HANDLE);
    vgPaintPattern(w.paint, VG_INVALID_HANDLE);
    vgSetGlyphToPath(w.font, 9, VG_INVALID_HANDLE, VG_FALSE, f4, f4);
    vgSetGlyphToImage(w.font, 10, VG_INVALID_HANDLE, f4, f4);
    // Fill and clear do not use the handle, so null is no error here, unlike for the four
    // operations in the list above.
    vgMask(VG_INVALID_HANDLE, VG_FILL_MASK, 0, 0, 2, 2);
    vgMask(VG_INVALID_HANDLE, VG_CLEAR_MASK, 0, 0, 2, 2);
    // Glyphs 9 and 10 count although they are empty, so two glyphs were there before them. A glyph
    // left at index 5 by one of the refused calls would make the count too large.
    EXPECT_EQ(vgGetParameteri(w.font, VG_FONT_NUM_GLYPHS), 4);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    end_world(e, w);
  });
}

// Section 3.6: live handles of distinct objects differ; destroying one object
// leaves the others valid; a handle is never valid in a context that did not
// make it, even while the two are made current in turn.
TEST(VgConformanceHandles, HandlesAreDistinctAndBelongToTheirContext) {
  with_engine([](Engine& e) {
    World w = make_world(e);
    // Six handles of this context and five of the other are compared in pairs, so two contexts may
    // not give out the same value either. If they did, a foreign handle could pass for a live one.
    std::vector<VGHandle> live = {w.path, w.paint, w.image, w.image2, w.layer, w.font,
                                  w.other_path, w.other_paint, w.other_image, w.other_layer, w.other_font};
    for (size_t i = 0; i < live.size(); ++i)
      for (size_t j = i + 1; j < live.size(); ++j) EXPECT_NE(live[i], live[j]) << i << " " << j;
    // With the other context current the roles swap: its own image answers with its width of 4,
    // and the image of the first context is now the foreign one.
    vgMakeCurrent(w.other_ctx, w.other_surface);
    EXPECT_EQ(vgGetParameteri(w.other_image, VG_IMAGE_WIDTH), 4);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The value returned is ignored, as only the error matters. Reading the error on the next line
    // also clears it for the checks that follow.
    vgGetParameteri(w.image, VG_IMAGE_WIDTH);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // The first context must be current again before its objects are used, or the calls below
    // would be refused as foreign.
    vgMakeCurrent(e.ctx, e.surface);
    vgDestroyImage(w.image2);
    EXPECT_EQ(vgGetParameteri(w.image, VG_IMAGE_HEIGHT), 4);
    vgDestroyImage(w.image2);  // twice: the second is refused
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    end_world(e, w);
  });
}

// ---- object parameters ----------------------------------------------------

// Section 8.6.3, table 8: the six path parameters are read-only scalars.
TEST(VgConformanceObjectParams, PathParametersDescribeThePathAndAreReadOnly) {
  with_engine([](Engine&) {
    // The last two numbers, 3 segments and 9 coordinates, are only hints. The path gets 14
    // segments and 42 coordinates below, and the append must still succeed.
    VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_16, 2.5f, -1.5f, 3, 9, VG_PATH_CAPABILITY_ALL);
    // Coordinates per table 6: move 2, line 2, hline 1, vline 1, quad 4, cubic
    // 6, squad 2, scubic 4, each arc 5, close 0.
    const VGubyte segs[] = {VG_MOVE_TO_ABS, VG_LINE_TO_REL, VG_HLINE_TO_ABS, VG_VLINE_TO_REL, VG_QUAD_TO_ABS,
                            VG_CUBIC_TO_REL, VG_SQUAD_TO_ABS, VG_SCUBIC_TO_REL, VG_SCCWARC_TO_ABS, VG_SCWARC_TO_REL,
                            VG_LCCWARC_TO_ABS, VG_LCWARC_TO_REL, VG_CLOSE_PATH, VG_CLOSE_PATH | 1};
    // 22 coordinates for the segments before the arcs and 20 for the four arcs make 42. The close
    // segments add none, and that includes the one with the relative bit set.
    const int coords = 2 + 2 + 1 + 1 + 4 + 6 + 2 + 4 + 4 * 5;
    // The element type must match the path's datatype, S_16, because vgAppendPathData reads the
    // memory as that type.
    std::vector<VGshort> data(coords, 1);
    vgAppendPathData(p, 14, segs, data.data());
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    struct Row {
      VGint param;
      float value;
    };
    // Floats can hold all six expected values exactly, the integers and enumerated values
    // included, so they can be compared with EXPECT_EQ.
    const Row rows[] = {{VG_PATH_FORMAT, VG_PATH_FORMAT_STANDARD}, {VG_PATH_DATATYPE, VG_PATH_DATATYPE_S_16},
                        {VG_PATH_SCALE, 2.5f}, {VG_PATH_BIAS, -1.5f}, {VG_PATH_NUM_SEGMENTS, 14},
                        {VG_PATH_NUM_COORDS, static_cast<float>(coords)}};
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << "parameter 0x" << r.param);
      EXPECT_EQ(vgGetParameterVectorSize(p, r.param), 1);
      EXPECT_EQ(vgGetParameterf(p, r.param), r.value);
      // Integer reads round down: the scale 2.5 gives 2 and the bias -1.5 gives -2, where cutting
      // off the fraction would give -1.
      EXPECT_EQ(vgGetParameteri(p, r.param), static_cast<VGint>(std::floor(r.value)));
      float f = 0;
      vgGetParameterfv(p, r.param, 1, &f);
      EXPECT_EQ(f, r.value);
      // Writing a read-only parameter is ignored without an error. Both the integer and the float
      // setter are tried, and the value is read again to show that neither got through.
      vgSetParameteri(p, r.param, 7);
      vgSetParameterf(p, r.param, 7);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      EXPECT_EQ(vgGetParameterf(p, r.param), r.value);
      // Asking for two values of a parameter that has one is an error and not a short read.
      float two[2];
      vgGetParameterfv(p, r.param, 2, two);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    }
    // Parameters of other object types are refused on a path, and so are the two numbers just
    // outside the range of path parameters, 0x15FF below and 0x1606 above.
    for (VGint foreign : std::initializer_list<VGint>{VG_PAINT_TYPE, VG_IMAGE_WIDTH, VG_FONT_NUM_GLYPHS, 0x1606, 0x15FF}) {
      vgGetParameteri(p, foreign);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << foreign;
      vgGetParameterVectorSize(p, foreign);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << foreign;
    }
    // Clearing keeps the format and datatype and ends the data.
    vgClearPath(p, VG_PATH_CAPABILITY_APPEND_TO | 0xF000);
    // The scale and the datatype outlive the clearing, so data appended later would still be read
    // as 16-bit values with a scale of 2.5.
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 0);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_COORDS), 0);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_DATATYPE), VG_PATH_DATATYPE_S_16);
    EXPECT_EQ(vgGetParameterf(p, VG_PATH_SCALE), 2.5f);
    // The capabilities are replaced by the argument of vgClearPath and not added to the old ones.
    // The path had all of them before; now only the append bit is left, and the undefined bits
    // 0xF000 are dropped.
    EXPECT_EQ(vgGetPathCapabilities(p), static_cast<VGbitfield>(VG_PATH_CAPABILITY_APPEND_TO));
    vgDestroyPath(p);
    // Undefined capability bits at creation have no effect.
    p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(vgGetPathCapabilities(p), static_cast<VGbitfield>(VG_PATH_CAPABILITY_ALL));
    vgDestroyPath(p);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

namespace {

// What a new paint must answer for one parameter. The length of defaults is also the expected
// vector size, and a length of exactly 1 marks the parameter as a scalar.
struct PaintRow {
  VGint param;
  std::vector<float> defaults;  // table 10
  // Must be in rising order and without gaps, since the test takes the value before the first and
  // the one after the last as illegal. Empty means that no set and refuse checks are made for the
  // row.
  std::vector<VGint> legal = {};  // for enumerated parameters
};

// Built on the first call and then shared, so callers get a reference that stays valid.
const std::vector<PaintRow>& table10() {
  static const std::vector<PaintRow> rows = {
      {VG_PAINT_TYPE, {VG_PAINT_TYPE_COLOR}, {0x1B00, 0x1B01, 0x1B02, 0x1B03}},
      {VG_PAINT_COLOR, {0, 0, 0, 1}},
      {VG_PAINT_COLOR_RAMP_SPREAD_MODE, {VG_COLOR_RAMP_SPREAD_PAD}, {0x1C00, 0x1C01, 0x1C02}},
      {VG_PAINT_COLOR_RAMP_STOPS, {}},
      {VG_PAINT_COLOR_RAMP_PREMULTIPLIED, {VG_TRUE}},
      {VG_PAINT_LINEAR_GRADIENT, {0, 0, 1, 0}},
      {VG_PAINT_RADIAL_GRADIENT, {0, 0, 0, 0, 1}},
      {VG_PAINT_PATTERN_TILING_MODE, {VG_TILE_FILL}, {0x1D00, 0x1D01, 0x1D02, 0x1D03}},
  };
  return rows;
}

// Reads a parameter of any length by asking for its size first. An empty one is returned without a
// get, because a get with a count of 0 is an error, as a case below checks.
std::vector<float> paint_vector(VGPaint p, VGint param) {
  std::vector<float> v(vgGetParameterVectorSize(p, param));
  if (!v.empty()) vgGetParameterfv(p, param, static_cast<VGint>(v.size()), v.data());
  return v;
}

}  // namespace

// Section 9.1.3, table 10: a new paint's defaults, sizes and types; legal
// enumerated values only; vectors of their fixed counts; ramp stops in fives,
// truncated to the maximum; every value kept as set.
TEST(VgConformanceObjectParams, PaintParametersFollowTable10) {
  with_engine([](Engine&) {
    VGPaint p = vgCreatePaint();
    // All rows use the same paint. A row's defaults are read before the row changes anything, and
    // an enumerated row puts its default back at the end.
    for (const PaintRow& r : table10()) {
      SCOPED_TRACE(testing::Message() << std::hex << "parameter 0x" << r.param);
      EXPECT_EQ(vgGetParameterVectorSize(p, r.param), static_cast<VGint>(r.defaults.size()));
      EXPECT_EQ(paint_vector(p, r.param), r.defaults);
      // Parameters with one value can be read through the scalar calls. The others, including the
      // ramp stops with their empty default, must refuse both the scalar get and the scalar set.
      if (r.defaults.size() == 1) {
        EXPECT_EQ(vgGetParameteri(p, r.param), static_cast<VGint>(r.defaults[0]));
        EXPECT_EQ(vgGetParameterf(p, r.param), r.defaults[0]);
      } else {
        vgGetParameteri(p, r.param);  // a vector through a scalar get
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
        vgSetParameterf(p, r.param, 0);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
      }
      for (VGint v : r.legal) {
        vgSetParameteri(p, r.param, v);
        EXPECT_EQ(vgGetParameteri(p, r.param), v);
        // A float is rounded down before it is matched with the enumeration, so 0x1B01 and a half
        // still means 0x1B01.
        vgSetParameterf(p, r.param, static_cast<float>(v) + 0.5f);
        EXPECT_EQ(vgGetParameteri(p, r.param), v);
        vgSetParameteriv(p, r.param, 1, &v);
        EXPECT_EQ(vgGetParameteri(p, r.param), v);
      }
      if (!r.legal.empty()) {
        // For the paint type these are 0x1AFF, 0x1B04, 0 and -1. The error is read after each one,
        // so none can hide behind another.
        for (VGint v : {r.legal.front() - 1, r.legal.back() + 1, 0, -1}) {
          vgSetParameteri(p, r.param, v);
          EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << v;
        }
        // The loop over legal values ended on the last of them, so that value must still be there
        // after four refused writes.
        EXPECT_EQ(vgGetParameteri(p, r.param), r.legal.back());
        vgSetParameteri(p, r.param, static_cast<VGint>(r.defaults[0]));
      }
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }
    // Booleans take any non-zero value as true.
    vgSetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, VG_FALSE);
    EXPECT_EQ(vgGetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED), VG_FALSE);
    vgSetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, 5);
    // Compared with VG_FALSE and not with VG_TRUE, so the engine may keep the 5 or turn it into 1.
    EXPECT_NE(vgGetParameteri(p, VG_PAINT_COLOR_RAMP_PREMULTIPLIED), VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    // Vectors: kept as set, out-of-range values too (they are clamped when used).
    const float colour[4] = {1.5f, -0.25f, 0.5f, 2};
    // Three of the four components lie outside 0 to 1, and the read must give them back unclamped.
    // The same values serve for the integer read further down.
    vgSetParameterfv(p, VG_PAINT_COLOR, 4, colour);
    EXPECT_EQ(paint_vector(p, VG_PAINT_COLOR), std::vector<float>(colour, colour + 4));
    const float linear[4] = {-5, 3.5f, 100, -0.125f};
    vgSetParameterfv(p, VG_PAINT_LINEAR_GRADIENT, 4, linear);
    EXPECT_EQ(paint_vector(p, VG_PAINT_LINEAR_GRADIENT), std::vector<float>(linear, linear + 4));
    const float radial[5] = {10, 20, 15, 25, -3};
    vgSetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 5, radial);
    EXPECT_EQ(paint_vector(p, VG_PAINT_RADIAL_GRADIENT), std::vector<float>(radial, radial + 5));
    const VGint radial_i[5] = {1, 2, 3, 4, 5};
    // Integers are converted to floats on the way in, so the vector reads back as 1 to 5 and
    // replaces the float values set before.
    vgSetParameteriv(p, VG_PAINT_RADIAL_GRADIENT, 5, radial_i);
    EXPECT_EQ(paint_vector(p, VG_PAINT_RADIAL_GRADIENT), (std::vector<float>{1, 2, 3, 4, 5}));
    VGint colour_i[4];
    // 1.5 becomes 1, -0.25 becomes -1, 0.5 becomes 0 and 2 stays 2. The negative component is the
    // one that tells rounding down from cutting off, which would give 0.
    vgGetParameteriv(p, VG_PAINT_COLOR, 4, colour_i);  // floored
    EXPECT_EQ(std::vector<VGint>(colour_i, colour_i + 4), (std::vector<VGint>{1, -1, 0, 2}));
    const float stops[10] = {0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f};
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
    EXPECT_EQ(paint_vector(p, VG_PAINT_COLOR_RAMP_STOPS), std::vector<float>(stops, stops + 10));
    float first_stop[5];
    // A count below the full size is legal and gives the leading values. The fifth is the alpha of
    // the first stop, 1, while the second stop has 0.5.
    vgGetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 5, first_stop);
    EXPECT_EQ(first_stop[4], 1.0f);
    const int max_stops = vgGeti(VG_MAX_COLOR_RAMP_STOPS);
    // Guards the allocation that follows, since an engine may report a very large maximum.
    ASSERT_LT(max_stops, 1 << 16);
    std::vector<float> many(5 * (max_stops + 2));
    // Every fifth value is an offset, rising from 0 and staying below 1, so the stops are in
    // order. Stop k gets k / (max_stops + 2), and the colours are all 0.5.
    for (size_t i = 0; i < many.size(); ++i) many[i] = (i % 5 == 0) ? static_cast<float>(i) / many.size() : 0.5f;
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(many.size()), many.data());
    // The two stops past the maximum are dropped without an error, and the first max_stops are
    // kept unchanged.
    EXPECT_EQ(paint_vector(p, VG_PAINT_COLOR_RAMP_STOPS), std::vector<float>(many.begin(), many.begin() + 5 * max_stops));
    many.push_back(0.5f);  // past the maximum, and not a multiple of 5: refused
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, static_cast<VGint>(many.size()), many.data());
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // Stops out of order or out of range are ignored when used, kept as set.
    const float odd_stops[10] = {0.8f, 2, -1, 0.5f, 1, 0.2f, 0, 0, 1, 3};
    // The offsets fall from 0.8 to 0.2, and the colours include 2, -1 and an alpha of 3. The
    // setter stores them all the same.
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 10, odd_stops);
    EXPECT_EQ(paint_vector(p, VG_PAINT_COLOR_RAMP_STOPS), std::vector<float>(odd_stops, odd_stops + 10));
    // A count of 0 with a null pointer is legal for the stops and removes them. The case that
    // reads from empty stops below depends on this.
    vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 0, nullptr);
    EXPECT_EQ(vgGetParameterVectorSize(p, VG_PAINT_COLOR_RAMP_STOPS), 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    // Refused counts, pointers and parameters change nothing.
    alignas(4) char bytes[64] = {};
    // Six floats cover the largest legal pointer read any of the refused counts could ask for, so
    // a call that wrongly went ahead would not run past the array.
    const float six[6] = {};
    // Gives the refused calls a colour other than the default, so a reset to the default would
    // show up as a change.
    vgSetParameterfv(p, VG_PAINT_COLOR, 4, colour);
    // Each case has one thing wrong. The negative count is -5, a multiple of five, so only its
    // sign can be the reason, and the counts of 4 and 6 for the stops lie on either side of a
    // whole stop.
    std::vector<ErrorCase> cases = {
        {"colour of 3", [&] { vgSetParameterfv(p, VG_PAINT_COLOR, 3, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"colour of 5", [&] { vgSetParameterfv(p, VG_PAINT_COLOR, 5, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"linear of 5", [&] { vgSetParameterfv(p, VG_PAINT_LINEAR_GRADIENT, 5, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"radial of 4", [&] { vgSetParameterfv(p, VG_PAINT_RADIAL_GRADIENT, 4, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"stops of 6", [&] { vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 6, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"stops of 4", [&] { vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 4, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"type through a count of 2", [&] { vgSetParameterfv(p, VG_PAINT_TYPE, 2, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"type through a count of 0", [&] { vgSetParameterfv(p, VG_PAINT_TYPE, 0, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"negative count", [&] { vgSetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, -5, six); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"null values", [&] { vgSetParameterfv(p, VG_PAINT_COLOR, 4, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"misaligned values", [&] { vgSetParameterfv(p, VG_PAINT_COLOR, 4, test::misaligned<const float>(bytes)); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"unknown parameter", [&] { vgSetParameteri(p, 0x1A08, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"a path parameter", [&] { vgSetParameteri(p, VG_PATH_DATATYPE, 0); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get of an unknown parameter", [&] { vgGetParameterf(p, 0x1A08); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get into null", [&] { vgGetParameterfv(p, VG_PAINT_COLOR, 4, nullptr); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get misaligned", [&] { vgGetParameteriv(p, VG_PAINT_COLOR, 4, test::misaligned<VGint>(bytes)); },
         VG_ILLEGAL_ARGUMENT_ERROR},
        {"get of count 0", [&] { float v[4]; vgGetParameterfv(p, VG_PAINT_COLOR, 0, v); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get past the size", [&] { float v[5]; vgGetParameterfv(p, VG_PAINT_COLOR, 5, v); }, VG_ILLEGAL_ARGUMENT_ERROR},
        {"get of empty stops", [&] { float v[5]; vgGetParameterfv(p, VG_PAINT_COLOR_RAMP_STOPS, 5, v); }, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    // paint_text is called through a function, so the paint's state can be compared around the
    // refused calls.
    test::expect_errors(cases, [&] { return paint_text(p); });
    // A refused get must not fill part of the buffer: the colour has four values and five are
    // asked for, and the first element must still be 9.
    float untouched[5] = {9, 9, 9, 9, 9};
    vgGetParameterfv(p, VG_PAINT_COLOR, 5, untouched);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(untouched[0], 9.0f);
    vgDestroyPaint(p);
  });
}

// Section 9.2: vgSetColor is vgSetParameterfv of the four bytes over 255;
// vgGetColor clamps, scales by 255 and rounds.
TEST(VgConformanceObjectParams, SetColorAndGetColorPackNonPremultipliedBytes) {
  with_engine([](Engine&) {
    VGPaint p = vgCreatePaint();
    EXPECT_EQ(vgGetColor(p), 0x000000FFu);  // the default opaque black
    // Red is in the highest byte and alpha in the lowest, so 0x12345678 gives a red of 18 / 255
    // and an alpha of 120 / 255. Packing these floats again must return the same number.
    vgSetColor(p, 0x12345678);
    std::vector<float> c = paint_vector(p, VG_PAINT_COLOR);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_FLOAT_EQ(c[0], 0x12 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 0x34 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0x56 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 0x78 / 255.0f);
    EXPECT_EQ(vgGetColor(p), 0x12345678u);
    struct Case {
      float rgba[4];
      VGuint packed;
    };
    // In the second row 0.002 times 255 is 0.51, which rounds to 1, and 0.998 gives 254.49, which
    // rounds to 254. In the third, 0.1 and 0.9 land on 25.5 and 229.5 and round up to 0x1A and
    // 0xE6, while 100 and -100 are clamped to 0xFF and 0.
    const Case cases[] = {
        {{1.5f, -0.5f, 0.5f, 0.25f}, 0xFF008040u},  // 127.5 + 0.5 -> 128, 63.75 + 0.5 -> 64
        {{0.002f, 0.998f, 1.0f, 0.0f}, 0x01FEFF00u},
        {{100, -100, 0.1f, 0.9f}, 0xFF001AE6u},
    };
    for (const Case& k : cases) {
      // Set as floats and not through vgSetColor, because packed bytes cannot carry a value
      // outside 0 to 1.
      vgSetParameterfv(p, VG_PAINT_COLOR, 4, k.rgba);
      EXPECT_EQ(vgGetColor(p), k.packed) << std::hex << k.packed;
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDestroyPaint(p);
  });
}

// Section 10.4: width, height and format are read-only integers; a child has
// its own size and its parent's format. Section 11.4.3: the glyph count.
// Mask layers have no parameters at all.
TEST(VgConformanceObjectParams, ImageFontAndMaskLayerParameters) {
  with_engine([](Engine&) {
    VGImage img = vgCreateImage(VG_lABGR_8888_PRE, 7, 5, VG_IMAGE_QUALITY_BETTER);
    // The child starts at (2, 1) and is 3 by 4, so it ends at column 5 of 7 and exactly at the top
    // row, 1 + 4 = 5. Its size differs from the parent's in both directions, so a mix-up would
    // show.
    VGImage child = vgChildImage(img, 2, 1, 3, 4);
    struct Row {
      VGImage image;
      VGint param, value;
    };
    const Row rows[] = {{img, VG_IMAGE_FORMAT, VG_lABGR_8888_PRE}, {img, VG_IMAGE_WIDTH, 7}, {img, VG_IMAGE_HEIGHT, 5},
                        {child, VG_IMAGE_FORMAT, VG_lABGR_8888_PRE}, {child, VG_IMAGE_WIDTH, 3},
                        {child, VG_IMAGE_HEIGHT, 4}};
    for (const Row& r : rows) {
      EXPECT_EQ(vgGetParameterVectorSize(r.image, r.param), 1);
      EXPECT_EQ(vgGetParameteri(r.image, r.param), r.value);
      EXPECT_EQ(vgGetParameterf(r.image, r.param), static_cast<float>(r.value));
      // Accepted without an error and without effect, like the read-only parameters of a path.
      vgSetParameteri(r.image, r.param, 1);
      EXPECT_EQ(vgGetError(), VG_NO_ERROR);
      EXPECT_EQ(vgGetParameteri(r.image, r.param), r.value);
    }
    vgGetParameteri(img, VG_PATH_FORMAT);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The number just after the image parameters, where the enumeration ends.
    vgGetParameteri(img, 0x1E03);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    VGFont font = vgCreateFont(3);
    // Made with no capabilities at all, which does not stop it from being used as a glyph.
    VGPath glyph = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0);
    const float zero[2] = {0, 0};
    EXPECT_EQ(vgGetParameterVectorSize(font, VG_FONT_NUM_GLYPHS), 1);
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 0);
    vgSetGlyphToPath(font, 10, glyph, VG_TRUE, zero, zero);
    // Any 32-bit number may be a glyph index, the largest included. The 3 given to vgCreateFont is
    // a hint about the count and does not limit the index.
    vgSetGlyphToImage(font, 0xFFFFFFFFu, img, zero, zero);
    vgSetGlyphToPath(font, 11, VG_INVALID_HANDLE, VG_FALSE, zero, zero);
    // The glyph at index 11 has a null path and still counts, so three calls make three glyphs.
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 3);
    vgSetGlyphToImage(font, 10, img, zero, zero);  // a replacement is not a new glyph
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 3);
    // Clearing removes the entry itself, so the count drops from 3 to 2, even though this glyph
    // had no outline.
    vgClearGlyph(font, 11);
    EXPECT_EQ(vgGetParameterf(font, VG_FONT_NUM_GLYPHS), 2.0f);
    vgSetParameteri(font, VG_FONT_NUM_GLYPHS, 9);  // read-only
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGetParameteri(font, VG_FONT_NUM_GLYPHS), 2);
    vgGetParameteri(font, VG_IMAGE_WIDTH);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    VGMaskLayer layer = vgCreateMaskLayer(4, 4);
    ASSERT_NE(layer, VG_INVALID_HANDLE);
    for (VGint param : std::initializer_list<VGint>{VG_IMAGE_WIDTH, VG_PATH_FORMAT, VG_FONT_NUM_GLYPHS, 0}) {
      vgGetParameteri(layer, param);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << param;
      vgGetParameterVectorSize(layer, param);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << param;
      // Here a write is an error too, unlike the ignored writes to images and fonts above: a mask
      // layer does not have the parameter at all, so there is nothing to be read-only.
      vgSetParameteri(layer, param, 1);
      EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << param;
    }
    vgDestroyMaskLayer(layer);
    vgDestroyFont(font);
    vgDestroyPath(glyph);
    vgDestroyImage(child);
    vgDestroyImage(img);
    // Also covers the destroy calls: a handle that was no longer live would leave a bad handle
    // error here.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
