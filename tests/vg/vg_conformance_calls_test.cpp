// The errors that each entry point lists in the text of OpenVG 1.1 and VGU 1.1
// (besides the bad handles of vg_conformance_objects_test.cpp), as tables:
// each refused call answers its error and changes nothing; an image that is a
// rendering target is refused by every call but vgGetParameter and
// vgDestroyImage, before any argument check.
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
using test::World;
using test::with_engine;

namespace {

// These are the wanted codes of the ErrorCase rows below. VGU calls return codes of their own
// enumeration, so the VGU table spells its codes out in full instead of using these names.
constexpr VGErrorCode ILLEGAL = VG_ILLEGAL_ARGUMENT_ERROR;
constexpr VGErrorCode CAPABILITY = VG_PATH_CAPABILITY_ERROR;
constexpr VGErrorCode IN_USE = VG_IMAGE_IN_USE_ERROR;
constexpr VGErrorCode UNSUPPORTED = VG_UNSUPPORTED_IMAGE_FORMAT_ERROR;

// An 8 x 8 surface that has a mask. make_world needs the mask: it creates mask layers and then
// expects no pending error, and without a surface mask vgCreateMaskLayer answers
// VG_INVALID_HANDLE. The surface is larger than the 4 x 4 objects, so small rectangles stay inside
// both.
const test::EngineSetup with_mask{8, 8, false, true};

// Image format values outside the enumeration (section 10.2). (Negative
// values are not values of these C++ enumerations at all.)
const VGImageFormat bad_formats[] = {
    static_cast<VGImageFormat>(15),       static_cast<VGImageFormat>(0x7FFFFFFF),        static_cast<VGImageFormat>(3 | 0x40),
    static_cast<VGImageFormat>(6 | 0x40), static_cast<VGImageFormat>(10 | 0x80), static_cast<VGImageFormat>(12 | 0xC0),
    static_cast<VGImageFormat>(0x100),    static_cast<VGImageFormat>(0x2000)};

// The three buffers have static storage, so they start as zeros and lambdas use them without
// capturing them. They also outlive every table. As the path data of the accepted and refused
// rows, these zeros give points at the origin.
alignas(4) float floats[64];
// Used both as pixel source and as pixel destination. The largest transfer is 4 rows at a stride
// of 16 bytes, 64 bytes in all, well inside its 1024 bytes.
alignas(4) uint32_t words[256];
// The 4-byte alignment of the start makes the offsets meaningful: bytes + 1 is off for floats and
// for 16-bit data, while bytes + 2 is off for floats only. Without alignas a char array could
// begin anywhere, and bytes + 1 might happen to be aligned.
alignas(4) char bytes[256];

}  // namespace

// Sections 7.2 and 7.3.
TEST(VgConformanceCalls, MaskAndClearCallsRefuseTheirListedArguments) {
  // The table is only described first; nothing in it runs until expect_errors walks it. After that
  // come the size limits of vgCreateMaskLayer, which are checked directly because the returned
  // handle matters too.
  with_engine(with_mask, [](Engine& e) {
    // Pair every make_world with an end_world in the same lambda: the world holds a locked image,
    // a pbuffer and a second context that end_world takes down again.
    World w = make_world(e);
    // The limits are asked of the implementation, so the cases just past them and exactly on them
    // stay right if the limits change.
    const VGint max_w = vgGeti(VG_MAX_IMAGE_WIDTH), max_h = vgGeti(VG_MAX_IMAGE_HEIGHT);
    const VGint max_pixels = vgGeti(VG_MAX_IMAGE_PIXELS);
    // Operations 0x14FF and 0x1506 lie just outside either end of the mask operations. The layer
    // is 4 x 4, so x 3 with width 2 ends at 5 and is refused, while the single pixel at 3,3 is
    // accepted. The clipped vgCopyMask starts at 2,2 in the layer and 6,6 in the 8 x 8 mask, which
    // leaves 2 x 2 of the 100 x 100. Clear and fill take a handle that was never made, since those
    // operations do not use it, yet a width of 0 is still refused.
    std::vector<ErrorCase> cases = {
        {"vgMask with an unknown operation", [&] { vgMask(w.image, static_cast<VGMaskOperation>(0x1506), 0, 0, 2, 2); }, ILLEGAL},
        {"vgMask with operation 0x14FF", [&] { vgMask(w.layer, static_cast<VGMaskOperation>(0x14FF), 0, 0, 2, 2); }, ILLEGAL},
        {"vgMask of width 0", [&] { vgMask(w.image, VG_SET_MASK, 0, 0, 0, 2); }, ILLEGAL},
        {"vgMask of height -1", [&] { vgMask(w.layer, VG_UNION_MASK, 0, 0, 2, -1); }, ILLEGAL},
        {"vgMask clear of width 0, any handle", [&] { vgMask(test::never_made, VG_CLEAR_MASK, 0, 0, 0, 2); }, ILLEGAL},
        {"vgMask with an image in use", [&] { vgMask(w.in_use, VG_SET_MASK, 0, 0, 2, 2); }, IN_USE},
        {"vgMask with an image in use and a bad size", [&] { vgMask(w.in_use, VG_SET_MASK, 0, 0, -2, 2); }, IN_USE},
        {"vgRenderToMask with paint mode 4", [&] { vgRenderToMask(w.path, 4, VG_SET_MASK); }, ILLEGAL},
        {"vgRenderToMask with paint modes 0x13", [&] { vgRenderToMask(w.path, 0x13, VG_SET_MASK); }, ILLEGAL},
        {"vgRenderToMask with operation 0x1506", [&] { vgRenderToMask(w.path, VG_FILL_PATH, static_cast<VGMaskOperation>(0x1506)); }, ILLEGAL},
        {"vgFillMaskLayer with value -0.01", [&] { vgFillMaskLayer(w.layer, 0, 0, 2, 2, -0.01f); }, ILLEGAL},
        {"vgFillMaskLayer with value 1.01", [&] { vgFillMaskLayer(w.layer, 0, 0, 2, 2, 1.01f); }, ILLEGAL},
        {"vgFillMaskLayer of width 0", [&] { vgFillMaskLayer(w.layer, 0, 0, 0, 2, 0.5f); }, ILLEGAL},
        {"vgFillMaskLayer of height 0", [&] { vgFillMaskLayer(w.layer, 0, 0, 2, 0, 0.5f); }, ILLEGAL},
        {"vgFillMaskLayer at x -1", [&] { vgFillMaskLayer(w.layer, -1, 0, 2, 2, 0.5f); }, ILLEGAL},
        {"vgFillMaskLayer at y -1", [&] { vgFillMaskLayer(w.layer, 0, -1, 2, 2, 0.5f); }, ILLEGAL},
        {"vgFillMaskLayer past the right", [&] { vgFillMaskLayer(w.layer, 3, 0, 2, 2, 0.5f); }, ILLEGAL},
        {"vgFillMaskLayer past the top", [&] { vgFillMaskLayer(w.layer, 0, 1, 2, 4, 0.5f); }, ILLEGAL},
        {"vgCopyMask of width 0", [&] { vgCopyMask(w.layer, 0, 0, 0, 0, 0, 2); }, ILLEGAL},
        {"vgCopyMask of height -3", [&] { vgCopyMask(w.layer, 0, 0, 0, 0, 2, -3); }, ILLEGAL},
        {"vgClear of width 0", [] { vgClear(0, 0, 0, 2); }, ILLEGAL},
        {"vgClear of height -1", [] { vgClear(0, 0, 2, -1); }, ILLEGAL},
        // Within the bounds, ends included: accepted.
        {"vgFillMaskLayer of the whole layer", [&] { vgFillMaskLayer(w.layer, 0, 0, 4, 4, 1.0f); }, VG_NO_ERROR},
        {"vgFillMaskLayer of value 0", [&] { vgFillMaskLayer(w.layer, 3, 3, 1, 1, 0.0f); }, VG_NO_ERROR},
        {"vgMask fill ignores its handle", [&] { vgMask(test::never_made, VG_FILL_MASK, 0, 0, 2, 2); }, VG_NO_ERROR},
        {"vgCopyMask clipped to both", [&] { vgCopyMask(w.layer, 2, 2, 6, 6, 100, 100); }, VG_NO_ERROR},
    };
    // The lambda is called anew before each row and again after a refused one. That is why
    // accepted rows may alter the surface mask or the layer without disturbing the rows that
    // follow.
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });

    // A width and height to be refused by vgCreateMaskLayer.
    struct Size {
      VGint width, height;
    };
    // Most rows have just one bad side, so each limit is tested by itself. The INT_MIN pair has a
    // product far outside 32 bits, which would trip a size check that multiplied the sides before
    // looking at their signs.
    std::vector<Size> sizes = {{0, 1}, {1, 0}, {-1, 4}, {4, -1}, {max_w + 1, 1}, {1, max_h + 1}, {INT_MIN, INT_MIN}};
    // Both sides are legal here and only the area is too large. The height is the smallest that
    // passes the pixel limit: with a width limit of 100 and 250 pixels it is 250 / 100 + 1 = 3,
    // and 300 exceeds 250. The condition guarantees that this height is still within max_h, and
    // the 64-bit product keeps the test itself from overflowing.
    if (static_cast<int64_t>(max_w) * max_h > max_pixels) sizes.push_back({max_w, max_pixels / max_w + 1});
    for (const Size& s : sizes) {
      EXPECT_EQ(vgCreateMaskLayer(s.width, s.height), VG_INVALID_HANDLE) << s.width << " x " << s.height;
      // Reading the error also clears it, so each size starts from a clean state and cannot pass
      // on the error of the one before.
      EXPECT_EQ(vgGetError(), ILLEGAL) << s.width << " x " << s.height;
    }
    // The largest legal sizes are taken; a new layer is all ones.
    VGMaskLayer wide = vgCreateMaskLayer(max_w, 1), tall = vgCreateMaskLayer(1, max_h);
    EXPECT_NE(wide, VG_INVALID_HANDLE);
    EXPECT_NE(tall, VG_INVALID_HANDLE);
    // One check covers both creations, because an error stays recorded until vgGetError reads it.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDestroyMaskLayer(wide);
    vgDestroyMaskLayer(tall);
    // Switches away from this engine's context to destroy the second one and its surface, then
    // makes this engine current again, so with_engine gets back the state it handed over.
    end_world(e, w);
  });
}

// Without a surface mask vgCreateMaskLayer answers VG_INVALID_HANDLE, and the
// calls on the mask have no effect.
TEST(VgConformanceCalls, WithoutASurfaceMaskLayersAreNotMadeAndMaskCallsDoNothing) {
  // make_world cannot be used here, as its mask layers could not be created. The test builds the
  // one path it needs itself.
  with_engine(test::EngineSetup{4, 4, false, false}, [](Engine& e) {
    EXPECT_EQ(vgCreateMaskLayer(2, 2), VG_INVALID_HANDLE);
    // Whether the failed creation also records an error is left open. Reading it here keeps it
    // from being taken for an error of the mask calls below.
    vgGetError();
    std::string before = test::surface_fingerprint(e);
    vgMask(VG_INVALID_HANDLE, VG_CLEAR_MASK, 0, 0, 4, 4);
    // A path with every capability and a real area, so that if vgRenderToMask changes nothing, the
    // reason is the surface and not the path.
    VGPath p = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    vgAppendPathData(p, 5, test::square_segments, test::square_coords);
    vgRenderToMask(p, VG_FILL_PATH, VG_SET_MASK);
    // Doing nothing is not an error: the null handle given to the clear and the render into no
    // mask both have to pass silently.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(test::surface_fingerprint(e), before);
    vgDestroyPath(p);
  });
}

// Chapter 8: capabilities, then the listed illegal arguments.
TEST(VgConformanceCalls, PathCallsRefuseMissingCapabilitiesAndTheirListedArguments) {
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    // The same calls need different alignment for different coordinate types. This path wants
    // 2-byte alignment, the next one none, and w.path, which holds floats, wants 4-byte alignment.
    VGPath p16 = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_16, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    VGPath p8 = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_8, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    // Two segments of two coordinates each, so four values are read wherever this is appended.
    // Lambdas that capture with [=] get a copy of the whole array.
    const VGubyte move_line[2] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    // Output targets, captured by reference. They live in this scope because the table runs after
    // it is built, and x, y, tx and ty are used again once it is done.
    float x = 0, y = 0, tx = 0, ty = 0, b[4];
    // Plain copies of the handles, so that the [=] lambdas capture two handles and not the whole
    // World.
    const VGPath path = w.path, bare = w.bare;
    // The ranges count on the path keeping its 5 segments, numbered 0 to 4: start 4 with 2
    // segments and start 3 with 3 both end at 6. No row may therefore append to it successfully;
    // the accepted rows use the 8-bit and 16-bit paths. If make_world had to fall back to an empty
    // bare path, segment 0 is out of range there too, and the capability error is still the one
    // wanted.
    std::vector<ErrorCase> cases = {
        // Capabilities.
        {"vgAppendPath from a path without APPEND_FROM", [=] { vgAppendPath(path, bare); }, CAPABILITY},
        {"vgAppendPath to a path without APPEND_TO", [=] { vgAppendPath(bare, path); }, CAPABILITY},
        {"vgAppendPathData without APPEND_TO", [=] { vgAppendPathData(bare, 5, test::square_segments, test::square_coords); }, CAPABILITY},
        {"vgModifyPathCoords without MODIFY", [=] { vgModifyPathCoords(bare, 0, 1, test::square_coords); }, CAPABILITY},
        {"vgTransformPath from a path without TRANSFORM_FROM", [=] { vgTransformPath(path, bare); }, CAPABILITY},
        {"vgTransformPath to a path without TRANSFORM_TO", [=] { vgTransformPath(bare, path); }, CAPABILITY},
        {"vgInterpolatePath to a path without INTERPOLATE_TO", [=] { vgInterpolatePath(bare, path, path, 0.5f); }, CAPABILITY},
        {"vgInterpolatePath from a start without INTERPOLATE_FROM", [=] { vgInterpolatePath(path, bare, path, 0.5f); }, CAPABILITY},
        {"vgInterpolatePath from an end without INTERPOLATE_FROM", [=] { vgInterpolatePath(path, path, bare, 0.5f); }, CAPABILITY},
        {"vgPathLength without PATH_LENGTH", [=] { EXPECT_EQ(vgPathLength(bare, 0, 1), -1.0f); }, CAPABILITY},
        {"vgPointAlongPath of a point without POINT_ALONG_PATH", [&] { vgPointAlongPath(bare, 0, 1, 0, &x, &y, nullptr, nullptr); }, CAPABILITY},
        {"vgPointAlongPath of a tangent without TANGENT_ALONG_PATH", [&] { vgPointAlongPath(bare, 0, 1, 0, nullptr, nullptr, &tx, &ty); }, CAPABILITY},
        {"vgPathBounds without PATH_BOUNDS", [&] { vgPathBounds(bare, &b[0], &b[1], &b[2], &b[3]); }, CAPABILITY},
        {"vgPathTransformedBounds without PATH_TRANSFORMED_BOUNDS", [&] { vgPathTransformedBounds(bare, &b[0], &b[1], &b[2], &b[3]); }, CAPABILITY},
        // vgCreatePath's.
        {"vgCreatePath of format 1", [] { EXPECT_EQ(vgCreatePath(1, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0), VG_INVALID_HANDLE); }, VG_UNSUPPORTED_PATH_FORMAT_ERROR},
        {"vgCreatePath of format 0x10000", [] { vgCreatePath(0x10000, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0); }, VG_UNSUPPORTED_PATH_FORMAT_ERROR},
        {"vgCreatePath of datatype 4", [] { EXPECT_EQ(vgCreatePath(0, static_cast<VGPathDatatype>(4), 1, 0, 0, 0, 0), VG_INVALID_HANDLE); }, ILLEGAL},
        {"vgCreatePath of datatype 0x7FFFFFFF", [] { vgCreatePath(0, static_cast<VGPathDatatype>(0x7FFFFFFF), 1, 0, 0, 0, 0); }, ILLEGAL},
        {"vgCreatePath of scale 0", [] { vgCreatePath(0, VG_PATH_DATATYPE_F, 0.0f, 0, 0, 0, 0); }, ILLEGAL},
        {"vgCreatePath of scale -0", [] { vgCreatePath(0, VG_PATH_DATATYPE_F, -0.0f, 0, 0, 0, 0); }, ILLEGAL},
        // vgAppendPathData's.
        {"vgAppendPathData of null segments", [=] { vgAppendPathData(path, 2, nullptr, test::square_coords); }, ILLEGAL},
        {"vgAppendPathData of null data", [=] { vgAppendPathData(path, 2, move_line, nullptr); }, ILLEGAL},
        {"vgAppendPathData of null data for a close", [=] { const VGubyte c = VG_CLOSE_PATH; vgAppendPathData(path, 1, &c, nullptr); }, ILLEGAL},
        {"vgAppendPathData of 0 segments", [=] { vgAppendPathData(path, 0, move_line, test::square_coords); }, ILLEGAL},
        {"vgAppendPathData of -1 segments", [=] { vgAppendPathData(path, -1, move_line, test::square_coords); }, ILLEGAL},
        {"vgAppendPathData of float data off by 1", [=] { vgAppendPathData(path, 2, move_line, bytes + 1); }, ILLEGAL},
        {"vgAppendPathData of float data off by 2", [=] { vgAppendPathData(path, 2, move_line, bytes + 2); }, ILLEGAL},
        {"vgAppendPathData of 16-bit data off by 1", [=] { vgAppendPathData(p16, 2, move_line, bytes + 1); }, ILLEGAL},
        {"vgModifyPathCoords of null data", [=] { vgModifyPathCoords(path, 0, 1, nullptr); }, ILLEGAL},
        {"vgModifyPathCoords of data off by 2", [=] { vgModifyPathCoords(path, 0, 1, bytes + 2); }, ILLEGAL},
        {"vgModifyPathCoords from -1", [=] { vgModifyPathCoords(path, -1, 1, floats); }, ILLEGAL},
        {"vgModifyPathCoords of 0 segments", [=] { vgModifyPathCoords(path, 0, 0, floats); }, ILLEGAL},
        {"vgModifyPathCoords past the end", [=] { vgModifyPathCoords(path, 4, 2, floats); }, ILLEGAL},
        {"vgModifyPathCoords from the end", [=] { vgModifyPathCoords(path, 5, 1, floats); }, ILLEGAL},
        {"vgPathLength from -1", [=] { EXPECT_EQ(vgPathLength(path, -1, 1), -1.0f); }, ILLEGAL},
        {"vgPathLength from past the last segment", [=] { EXPECT_EQ(vgPathLength(path, 5, 1), -1.0f); }, ILLEGAL},
        {"vgPathLength of 0 segments", [=] { EXPECT_EQ(vgPathLength(path, 0, 0), -1.0f); }, ILLEGAL},
        {"vgPathLength past the end", [=] { EXPECT_EQ(vgPathLength(path, 3, 3), -1.0f); }, ILLEGAL},
        {"vgPointAlongPath from -1", [&] { vgPointAlongPath(path, -1, 1, 0, &x, &y, &tx, &ty); }, ILLEGAL},
        {"vgPointAlongPath of 0 segments", [&] { vgPointAlongPath(path, 0, 0, 0, &x, &y, &tx, &ty); }, ILLEGAL},
        {"vgPointAlongPath past the end", [&] { vgPointAlongPath(path, 2, 4, 0, &x, &y, &tx, &ty); }, ILLEGAL},
        {"vgPointAlongPath into a misaligned x", [&] { vgPointAlongPath(path, 0, 5, 0, test::misaligned<float>(bytes), &y, nullptr, nullptr); }, ILLEGAL},
        {"vgPointAlongPath into a misaligned tangent", [&] { vgPointAlongPath(path, 0, 5, 0, nullptr, nullptr, &tx, test::misaligned<float>(bytes)); }, ILLEGAL},
        {"vgDrawPath with paint mode 4", [=] { vgDrawPath(path, 4); }, ILLEGAL},
        {"vgDrawPath with paint modes 0xFF", [=] { vgDrawPath(path, 0xFF); }, ILLEGAL},
    };
    // Breaks each of the four output pointers in turn, so a check that looks only at the first one
    // is caught.
    for (int k = 0; k < 4; ++k) {
      // k is captured by value because the lambda runs long after the loop variable is gone. The
      // outputs in b outlive the table and can be captured by reference.
      cases.push_back({"vgPathBounds into null " + std::to_string(k), [&, k] {
                         float* out[4] = {&b[0], &b[1], &b[2], &b[3]};
                         out[k] = nullptr;
                         vgPathBounds(path, out[0], out[1], out[2], out[3]);
                       }, ILLEGAL});
      // The other three pointers stay good, so the misaligned one is the only thing to refuse.
      // Position 2, for example, gets bytes + 1 in place of the width.
      cases.push_back({"vgPathTransformedBounds into a misaligned " + std::to_string(k), [&, k] {
                         float* out[4] = {&b[0], &b[1], &b[2], &b[3]};
                         out[k] = test::misaligned<float>(bytes);
                         vgPathTransformedBounds(path, out[0], out[1], out[2], out[3]);
                       }, ILLEGAL});
    }
    // Section 8.5.4: a command outside the enumeration, or with a reserved
    // bit, refuses the whole call even after good ones.
    for (VGubyte bad : {VGubyte(13 << 1), VGubyte((13 << 1) | 1), VGubyte(31), VGubyte(0x20 | VG_MOVE_TO_ABS),
                        VGubyte(0x40 | VG_LINE_TO_ABS), VGubyte(0x80 | VG_CLOSE_PATH), VGubyte(0xFF)}) {
      // The low bit of a command says relative, the next four give the segment type and the top
      // three are reserved. Types run from 0 to 12, so 13 << 1 = 26, the same with the relative
      // bit, 27, and 31 name no type. The next three are good commands with one reserved bit set.
      cases.push_back({"vgAppendPathData with command " + std::to_string(bad), [=] {
                         // The bad command comes last on purpose. Code that appended as it went
                         // along would leave two new segments behind, and the segment count in the
                         // fingerprint would show them.
                         const VGubyte segs[3] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, bad};
                         vgAppendPathData(path, 3, segs, floats);
                       }, ILLEGAL});
    }
    // Accepted: byte data has no alignment; the close command in either
    // form; a point with one of its two pointers null writes nothing.
    cases.push_back({"vgAppendPathData of byte data at any address", [=] { vgAppendPathData(p8, 2, move_line, bytes + 1); }, VG_NO_ERROR});
    // A close takes no coordinates, so the three segments read only the two 16-bit values of the
    // move. The data pointer still has to be non-null and aligned, which words is.
    cases.push_back({"vgAppendPathData of closes", [=] {
                       const VGubyte c[3] = {VG_MOVE_TO_REL, VG_CLOSE_PATH, VG_CLOSE_PATH | 1};
                       vgAppendPathData(p16, 3, c, words);
                     }, VG_NO_ERROR});
    // Adds the two extra paths to the world's own text, so a refused append to either of them is
    // noticed as well.
    auto fingerprint = [&] { return world_fingerprint(e, w) + test::path_text(p16) + test::path_text(p8); };
    test::expect_errors(cases, fingerprint);

    // 42 marks an output as untouched; no point or tangent of the square gives that value.
    x = y = tx = ty = 42;
    vgPointAlongPath(bare, 0, 1, 1, &x, nullptr, nullptr, &ty);  // neither pair whole: no capability needed
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(x, 42.0f);
    EXPECT_EQ(ty, 42.0f);
    // The square starts at (1, 1) and first runs 2 to the right, so distance 1 is the point (2,
    // 1). The tangent's x pointer is null, so its pair is not whole and ty has to keep its marker.
    vgPointAlongPath(path, 0, 5, 1, &x, &y, nullptr, &ty);  // only the point is written
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(ty, 42.0f);
    // Incompatible paths interpolate to VG_FALSE without an error and
    // without appending.
    VGPath line = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    vgAppendPathData(line, 2, move_line, floats);
    // Compared after the failed interpolation, as the path is also the destination and would grow
    // if anything were appended.
    VGint before = vgGetParameteri(w.path, VG_PATH_NUM_SEGMENTS);
    EXPECT_EQ(vgInterpolatePath(w.path, line, w.path, 0.5f), VG_FALSE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGetParameteri(w.path, VG_PATH_NUM_SEGMENTS), before);
    // The line is both ends and the destination at once. Its 2 segments have to be read as they
    // were before the call, giving 2 + 2 = 4 and not a path that grows while it is being read.
    EXPECT_EQ(vgInterpolatePath(line, line, line, 0.25f), VG_TRUE);
    EXPECT_EQ(vgGetParameteri(line, VG_PATH_NUM_SEGMENTS), 4);
    vgDestroyPath(line);
    vgDestroyPath(p16);
    vgDestroyPath(p8);
    end_world(e, w);
  });
}

// Chapter 9.
TEST(VgConformanceCalls, PaintCallsRefuseBadPaintModes) {
  // The table covers refused modes only. The steps after it follow one paint through being set,
  // replaced on one side and destroyed, and they depend on the table having changed nothing.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    std::vector<ErrorCase> cases;
    // Bits 1 and 2 are the two paint modes. 0x4 and 0x10 have only unknown bits, while 0x7 has
    // both good ones plus an unknown one: a single stray bit has to refuse the whole call.
    for (VGbitfield modes : {0x4u, 0x10u, 0x7u, 0xFFFFFFFFu}) {
      cases.push_back({"vgSetPaint with paint modes " + std::to_string(modes), [&w, modes] { vgSetPaint(w.paint, modes); }, ILLEGAL});
      // A null paint is legal and selects the default one, so the modes have to be checked on that
      // route too.
      cases.push_back({"vgSetPaint of none with paint modes " + std::to_string(modes),
                       [modes] { vgSetPaint(VG_INVALID_HANDLE, modes); }, ILLEGAL});
    }
    // A get names exactly one mode. 3 is both at once, which vgSetPaint accepts but vgGetPaint has
    // to refuse.
    for (VGint mode : {0, 3, 4, 0x7FFFFFFF}) {
      cases.push_back({"vgGetPaint of mode " + std::to_string(mode),
                       [mode] { EXPECT_EQ(vgGetPaint(static_cast<VGPaintMode>(mode)), VG_INVALID_HANDLE); }, ILLEGAL});
    }
    cases.push_back({"vgPaintPattern of an image in use", [&] { vgPaintPattern(w.paint, w.in_use); }, IN_USE});
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });
    vgSetPaint(w.paint, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), w.paint);
    EXPECT_EQ(vgGetPaint(VG_STROKE_PATH), w.paint);
    // Only the stroke side goes back to the default paint, which vgGetPaint reports as
    // VG_INVALID_HANDLE. The fill side has to keep its paint, and the destruction below relies on
    // that.
    vgSetPaint(VG_INVALID_HANDLE, VG_STROKE_PATH);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), w.paint);
    EXPECT_EQ(vgGetPaint(VG_STROKE_PATH), VG_INVALID_HANDLE);
    // A destroyed paint that is still set keeps its handle out of reach.
    vgDestroyPaint(w.paint);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The context still uses the paint for fills, but its handle stopped being valid when it was
    // destroyed, so a call that names it gets the bad handle error.
    vgSetColor(w.paint, 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    end_world(e, w);
  });
}

// Chapter 10: formats, sizes, qualities, pointers and rectangles.
TEST(VgConformanceCalls, ImageAndPixelCallsRefuseTheirListedArguments) {
  // The rows are generated: each bad format, rectangle or pointer is combined with every call that
  // takes one, with the other arguments kept good so that only one thing can be refused.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    const VGImage image = w.image;
    std::vector<ErrorCase> cases;
    // Each value goes to the five entry points that take a format. The pointer, stride and 2 x 2
    // rectangle are good, so the unsupported format error cannot be confused with an illegal
    // argument.
    for (VGImageFormat f : bad_formats) {
      const std::string n = std::to_string(f);
      cases.push_back({"vgCreateImage of format " + n,
                       [f] { EXPECT_EQ(vgCreateImage(f, 2, 2, VG_IMAGE_QUALITY_FASTER), VG_INVALID_HANDLE); }, UNSUPPORTED});
      cases.push_back({"vgImageSubData of format " + n, [=] { vgImageSubData(image, words, 16, f, 0, 0, 2, 2); }, UNSUPPORTED});
      cases.push_back({"vgGetImageSubData of format " + n, [=] { vgGetImageSubData(image, words, 16, f, 0, 0, 2, 2); }, UNSUPPORTED});
      cases.push_back({"vgWritePixels of format " + n, [=] { vgWritePixels(words, 16, f, 0, 0, 2, 2); }, UNSUPPORTED});
      cases.push_back({"vgReadPixels of format " + n, [=] { vgReadPixels(words, 16, f, 0, 0, 2, 2); }, UNSUPPORTED});
    }
    const VGint max_w = vgGeti(VG_MAX_IMAGE_WIDTH), max_h = vgGeti(VG_MAX_IMAGE_HEIGHT);
    const VGint max_pixels = vgGeti(VG_MAX_IMAGE_PIXELS), max_bytes = vgGeti(VG_MAX_IMAGE_BYTES);
    // The arguments of one vgCreateImage call that has to be refused.
    struct Create {
      VGImageFormat format;
      VGint width, height;
      VGbitfield quality;
    };
    // The size rows change one side at a time, and those past a side limit use the small sL_8
    // format. The quality rows take 8, the first bit after the three known ones, a known bit
    // joined by an unknown one, and the top bit.
    std::vector<Create> creates = {
        {VG_sRGBA_8888, 0, 1, VG_IMAGE_QUALITY_FASTER},          {VG_sRGBA_8888, 1, 0, VG_IMAGE_QUALITY_FASTER},
        {VG_A_1, -1, 1, VG_IMAGE_QUALITY_FASTER},                {VG_A_1, 1, INT_MIN, VG_IMAGE_QUALITY_FASTER},
        {VG_sL_8, max_w + 1, 1, VG_IMAGE_QUALITY_FASTER},        {VG_sL_8, 1, max_h + 1, VG_IMAGE_QUALITY_FASTER},
        {VG_sRGBA_8888, 1, 1, 8},                                {VG_sRGBA_8888, 1, 1, VG_IMAGE_QUALITY_BETTER | 0x10},
        {VG_sRGBA_8888, 1, 1, 0x80000000u},
    };
    // The same smallest excess as for mask layers, with both sides legal. A_1 needs only one bit
    // per pixel, which keeps the byte count low and leaves the pixel limit as the one that is
    // passed.
    if (static_cast<int64_t>(max_w) * max_h > max_pixels) creates.push_back({VG_A_1, max_w, max_pixels / max_w + 1, 1});
    if (static_cast<int64_t>(max_pixels) * 4 > max_bytes) {
      // Finds a size just past the byte limit at 4 bytes per pixel. With a limit of 4000 bytes,
      // 1000 pixels fit; if the width limit is 256, the height is 1000 / 256 + 1 = 4, and 1024
      // pixels need 4096 bytes. If the width limit is larger than 1000, one row of 1001 is enough.
      VGint width = std::min(max_w, max_bytes / 4 + 1), height = (max_bytes / 4) / width + 1;
      // Added only when the pixel and height limits are kept, so that the byte limit alone can be
      // the reason for the refusal.
      if (static_cast<int64_t>(width) * height <= max_pixels && height <= max_h) creates.push_back({VG_sRGBA_8888, width, height, 1});
    }
    for (const Create& c : creates) {
      cases.push_back({"vgCreateImage " + std::to_string(c.width) + " x " + std::to_string(c.height) + " quality " +
                           std::to_string(c.quality),
                       [c] { EXPECT_EQ(vgCreateImage(c.format, c.width, c.height, c.quality), VG_INVALID_HANDLE); }, ILLEGAL});
    }
    // Used twice: for sizes that the pixel calls refuse, where x and y are 0, and for places
    // outside the parent of a child image.
    struct Rect {
      VGint x, y, width, height;
    };
    // Zero and negative sizes on either side. INT_MIN is included because it has no positive
    // counterpart in an int, so code that negates or subtracts from it can overflow.
    for (const Rect& r : {Rect{0, 0, 0, 1}, Rect{0, 0, 1, 0}, Rect{0, 0, -1, 1}, Rect{0, 0, 1, INT_MIN}}) {
      const std::string n = " " + std::to_string(r.width) + " x " + std::to_string(r.height);
      cases.push_back({"vgClearImage" + n, [=] { vgClearImage(image, r.x, r.y, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgImageSubData" + n, [=] { vgImageSubData(image, words, 16, VG_sRGBA_8888, 0, 0, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgGetImageSubData" + n, [=] { vgGetImageSubData(image, words, 16, VG_sRGBA_8888, 0, 0, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgCopyImage" + n, [=] { vgCopyImage(image, 0, 0, w.image2, 0, 0, r.width, r.height, VG_FALSE); }, ILLEGAL});
      cases.push_back({"vgSetPixels" + n, [=] { vgSetPixels(0, 0, image, 0, 0, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgWritePixels" + n, [=] { vgWritePixels(words, 16, VG_sRGBA_8888, 0, 0, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgGetPixels" + n, [=] { vgGetPixels(image, 0, 0, 0, 0, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgReadPixels" + n, [=] { vgReadPixels(words, 16, VG_sRGBA_8888, 0, 0, r.width, r.height); }, ILLEGAL});
      cases.push_back({"vgCopyPixels" + n, [=] { vgCopyPixels(0, 0, 1, 1, r.width, r.height); }, ILLEGAL});
    }
    // Data pointers: null, and off the pixel size for whole-byte formats.
    struct Pointer {
      // A pixel format and a byte offset that is not a multiple of its pixel size.
      VGImageFormat format;
      int offset;
    };
    // The first three formats have 4-byte pixels and the last three 2-byte pixels. Offset 2 on a
    // 4-byte format catches a check that asks only for an even address, and offset 3 on a 2-byte
    // format one that looks only for an offset of 1.
    for (const Pointer& p : {Pointer{VG_sRGBA_8888, 1}, Pointer{VG_lABGR_8888_PRE, 2}, Pointer{VG_sXRGB_8888, 3},
                             Pointer{VG_sRGB_565, 1}, Pointer{VG_sBGRA_4444, 1}, Pointer{VG_sARGB_1555, 3}}) {
      const std::string n = " format " + std::to_string(p.format) + " off by " + std::to_string(p.offset);
      // Since bytes starts on a 4-byte boundary, the offset alone decides the alignment.
      void* data = bytes + p.offset;
      cases.push_back({"vgImageSubData" + n, [=] { vgImageSubData(image, data, 16, p.format, 0, 0, 1, 1); }, ILLEGAL});
      cases.push_back({"vgGetImageSubData" + n, [=] { vgGetImageSubData(image, data, 16, p.format, 0, 0, 1, 1); }, ILLEGAL});
      cases.push_back({"vgWritePixels" + n, [=] { vgWritePixels(data, 16, p.format, 0, 0, 1, 1); }, ILLEGAL});
      cases.push_back({"vgReadPixels" + n, [=] { vgReadPixels(data, 16, p.format, 0, 0, 1, 1); }, ILLEGAL});
    }
    // Null is refused for every kind of format. The 1-bit and 8-bit ones may lie at any address,
    // so an alignment check alone would let null through there, and it would for the others as
    // well, as null counts as aligned.
    cases.push_back({"vgImageSubData of null", [=] { vgImageSubData(image, nullptr, 16, VG_sRGBA_8888, 0, 0, 1, 1); }, ILLEGAL});
    cases.push_back({"vgGetImageSubData into null", [=] { vgGetImageSubData(image, nullptr, 16, VG_A_1, 0, 0, 1, 1); }, ILLEGAL});
    cases.push_back({"vgWritePixels of null", [] { vgWritePixels(nullptr, 0, VG_BW_1, 0, 0, 1, 1); }, ILLEGAL});
    cases.push_back({"vgReadPixels into null", [] { vgReadPixels(nullptr, 4, VG_sL_8, 0, 0, 1, 1); }, ILLEGAL});
    // vgChildImage's rectangle must lie inside its parent (4 x 4).
    for (const Rect& r : {Rect{-1, 0, 1, 1}, Rect{4, 0, 1, 1}, Rect{0, -1, 1, 1}, Rect{0, 4, 1, 1}, Rect{0, 0, 0, 1},
                          Rect{0, 0, 1, 0}, Rect{1, 0, 4, 1}, Rect{0, 2, 1, 3}, Rect{0, 0, INT_MAX, 1}, Rect{3, 3, 1, INT_MAX}}) {
      // 1 + 4 and 2 + 3 both end at 5, one past the 4 x 4 parent. The rows with INT_MAX are there
      // for checks that add: 3 + INT_MAX does not fit an int, while comparing the height with 4 -
      // y does.
      cases.push_back({"vgChildImage at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                           " x " + std::to_string(r.height),
                       [=] { vgChildImage(image, r.x, r.y, r.width, r.height); }, ILLEGAL});
    }
    // Accepted: 8-bit and sub-byte formats at any address.
    for (VGImageFormat f : {VG_sL_8, VG_lL_8, VG_A_8, VG_BW_1, VG_A_1, VG_A_4}) {
      // Two rows of at most 2 bytes at a stride of 3 start at bytes + 1 and bytes + 4, so the rows
      // do not overlap.
      cases.push_back({"vgGetImageSubData of format " + std::to_string(f) + " at an odd address",
                       [=] { vgGetImageSubData(image, bytes + 1, 3, f, 0, 0, 2, 2); }, VG_NO_ERROR});
      // A negative stride goes backwards through memory: the first row is at bytes + 3 and the
      // second at bytes + 0. Starting at 3 keeps the second row inside the buffer.
      cases.push_back({"vgReadPixels of format " + std::to_string(f) + " at an odd address",
                       [=] { vgReadPixels(bytes + 3, -3, f, 0, 0, 2, 2); }, VG_NO_ERROR});
    }
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });

    // The largest legal sizes are taken.
    VGImage wide = vgCreateImage(VG_A_1, max_w, 1, VG_IMAGE_QUALITY_NONANTIALIASED);
    VGImage tall = vgCreateImage(VG_A_1, 1, max_h, VG_IMAGE_QUALITY_NONANTIALIASED);
    EXPECT_NE(wide, VG_INVALID_HANDLE);
    EXPECT_NE(tall, VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDestroyImage(wide);
    vgDestroyImage(tall);
    end_world(e, w);
  });
}

// Chapter 4: an image that is a rendering target is refused by every call but
// vgGetParameter and vgDestroyImage, before its other arguments are checked.
TEST(VgConformanceCalls, AnImageInUseIsRefusedBeforeAnyArgument) {
  // Each call is written once with a switch for its other arguments and then run twice. If both
  // runs give the in-use error, the image is being looked at before the rest.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    // u is the image locked to the pbuffer and ok an ordinary one of the same size and format, so
    // in calls with two images only u can be the reason for a refusal.
    const VGImage u = w.in_use, ok = w.image;
    // Static and aligned, so the lambdas need not capture the tables, and the pointers are good
    // unless a row replaces one on purpose.
    alignas(4) static VGshort kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    alignas(4) static VGubyte lut[256];
    alignas(4) static VGuint lut32[256];
    const float zero2[2] = {0, 0};
    // The flag says whether to spoil a further argument as well. Calls with two images appear
    // twice, with u once as destination and once as source, because checking only one of them
    // would pass half the rows. Calls that have nothing else to spoil ignore the flag.
    const std::vector<std::pair<std::string, std::function<void(bool)>>> calls = {
        {"vgClearImage", [=](bool b) { vgClearImage(u, 0, 0, b ? 0 : 1, 1); }},
        {"vgImageSubData", [=](bool b) { vgImageSubData(u, b ? nullptr : words, 16, b ? bad_formats[0] : VG_sRGBA_8888, 0, 0, 1, 1); }},
        {"vgGetImageSubData", [=](bool b) { vgGetImageSubData(u, words, 16, b ? bad_formats[0] : VG_sRGBA_8888, 0, 0, b ? 0 : 1, 1); }},
        {"vgChildImage", [=](bool b) { vgChildImage(u, b ? -1 : 0, 0, 1, 1); }},
        {"vgGetParent", [=](bool) { vgGetParent(u); }},
        {"vgCopyImage (destination)", [=](bool b) { vgCopyImage(u, 0, 0, ok, 0, 0, b ? 0 : 1, 1, VG_FALSE); }},
        {"vgCopyImage (source)", [=](bool b) { vgCopyImage(ok, 0, 0, u, 0, 0, 1, b ? -1 : 1, VG_FALSE); }},
        {"vgDrawImage", [=](bool) { vgDrawImage(u); }},
        {"vgSetPixels", [=](bool b) { vgSetPixels(0, 0, u, 0, 0, b ? 0 : 1, 1); }},
        {"vgGetPixels", [=](bool b) { vgGetPixels(u, 0, 0, 0, 0, 1, b ? 0 : 1); }},
        {"vgMask", [=](bool b) { vgMask(u, b ? static_cast<VGMaskOperation>(0x1506) : VG_SET_MASK, 0, 0, 1, b ? 0 : 1); }},
        {"vgPaintPattern", [&](bool) { vgPaintPattern(w.paint, u); }},
        {"vgColorMatrix (destination)", [=](bool b) { vgColorMatrix(u, ok, b ? nullptr : floats); }},
        {"vgColorMatrix (source)", [=](bool b) { vgColorMatrix(ok, u, b ? nullptr : floats); }},
        {"vgConvolve (destination)", [=](bool b) { vgConvolve(u, ok, b ? 0 : 3, 3, 0, 0, kernel, 1, 0, VG_TILE_PAD); }},
        {"vgConvolve (source)", [=](bool b) { vgConvolve(ok, u, 3, 3, 0, 0, b ? nullptr : kernel, 1, 0, VG_TILE_PAD); }},
        {"vgSeparableConvolve (destination)", [=](bool b) { vgSeparableConvolve(u, ok, b ? 0 : 3, 3, 0, 0, kernel, kernel, 1, 0, VG_TILE_PAD); }},
        {"vgSeparableConvolve (source)", [=](bool b) { vgSeparableConvolve(ok, u, 3, 3, 0, 0, kernel, kernel, 1, 0, b ? static_cast<VGTilingMode>(0) : VG_TILE_PAD); }},
        {"vgGaussianBlur (destination)", [=](bool b) { vgGaussianBlur(u, ok, b ? 0.0f : 1.0f, 1, VG_TILE_PAD); }},
        {"vgGaussianBlur (source)", [=](bool b) { vgGaussianBlur(ok, u, 1, b ? -1.0f : 1.0f, VG_TILE_PAD); }},
        {"vgLookup (destination)", [=](bool b) { vgLookup(u, ok, b ? nullptr : lut, lut, lut, lut, VG_FALSE, VG_FALSE); }},
        {"vgLookup (source)", [=](bool b) { vgLookup(ok, u, lut, b ? nullptr : lut, lut, lut, VG_FALSE, VG_FALSE); }},
        {"vgLookupSingle (destination)", [=](bool b) { vgLookupSingle(u, ok, b ? nullptr : lut32, VG_RED, VG_FALSE, VG_FALSE); }},
        {"vgLookupSingle (source)", [=](bool b) { vgLookupSingle(ok, u, lut32, b ? static_cast<VGImageChannel>(0) : VG_RED, VG_FALSE, VG_FALSE); }},
    };
    std::vector<ErrorCase> cases;
    for (const auto& [name, call] : calls) {
      // C++17 does not let a lambda capture a structured binding, so the function is copied into
      // an ordinary variable first. The copy also frees the rows from the lifetime of the list.
      auto c = call;
      cases.push_back({name, [c] { c(false); }, IN_USE});
      cases.push_back({name + " with bad arguments", [c] { c(true); }, IN_USE});
    }
    // Where the call's own list puts its argument errors first (section
    // 11.4.4) or lists no in-use error (section 5.3), only the in-use error of
    // an otherwise good call is pinned.
    cases.push_back({"vgSetGlyphToImage", [&] { vgSetGlyphToImage(w.font, 7, u, zero2, zero2); }, IN_USE});
    // Setting is refused although getting is allowed. The parameter is one the image has and the
    // value is harmless, so the use as a target is what remains to refuse.
    cases.push_back({"vgSetParameteri", [=] { vgSetParameteri(u, VG_IMAGE_WIDTH, 1); }, IN_USE});
    cases.push_back({"vgSetParameterfv", [=] { vgSetParameterfv(u, VG_IMAGE_WIDTH, 1, floats); }, IN_USE});
    // The fingerprint includes the pbuffer's 64 bytes of pixels, so a call that reports the error
    // but has already written to u is caught.
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });
    // The parameter gets answer it.
    EXPECT_EQ(vgGetParameteri(u, VG_IMAGE_WIDTH), 4);
    EXPECT_EQ(vgGetParameterf(u, VG_IMAGE_HEIGHT), 4.0f);
    EXPECT_EQ(vgGetParameterVectorSize(u, VG_IMAGE_FORMAT), 1);
    // Starts at 0 so that a get which writes nothing cannot pass by accident.
    VGint format = 0;
    vgGetParameteriv(u, VG_IMAGE_FORMAT, 1, &format);
    EXPECT_EQ(format, VG_sRGBA_8888);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    end_world(e, w);
  });
}

// Chapter 11.
TEST(VgConformanceCalls, FontCallsRefuseTheirListedArguments) {
  // make_objects defines glyph 1 as a path and glyph 2 as an image, both with escapement (3, 0).
  // The rows for undefined glyphs and the sums after the table rest on this.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    const VGFont font = w.font;
    const VGPath path = w.path;
    const VGImage image = w.image;
    // A valid origin or escapement, used for whichever of the two the row is not testing.
    const float two[2] = {1, 2};
    // The undefined index sits between two good ones. Drawing glyph by glyph would paint the first
    // and move the origin before reaching it; the fingerprint holds both the pixels and the glyph
    // origin.
    const VGuint defined[3] = {1, 2, 1}, one_undefined[3] = {1, 77, 2};
    // Several rows use paint modes 0, under which nothing is drawn: the index and the pointers
    // have to be checked all the same. The setters aim at glyph 5, which does not exist, so a
    // definition that slipped through would raise the glyph count in the fingerprint.
    std::vector<ErrorCase> cases = {
        {"vgCreateFont of capacity -1", [] { EXPECT_EQ(vgCreateFont(-1), VG_INVALID_HANDLE); }, ILLEGAL},
        {"vgSetGlyphToPath with a null origin", [=] { vgSetGlyphToPath(font, 5, path, VG_FALSE, nullptr, two); }, ILLEGAL},
        {"vgSetGlyphToPath with a null escapement", [=] { vgSetGlyphToPath(font, 5, path, VG_FALSE, two, nullptr); }, ILLEGAL},
        {"vgSetGlyphToPath with a misaligned origin", [=] { vgSetGlyphToPath(font, 5, path, VG_TRUE, test::misaligned<const float>(bytes), two); }, ILLEGAL},
        {"vgSetGlyphToImage with a null origin", [=] { vgSetGlyphToImage(font, 5, image, nullptr, two); }, ILLEGAL},
        {"vgSetGlyphToImage with a misaligned escapement", [=] { vgSetGlyphToImage(font, 5, image, two, test::misaligned<const float>(bytes)); }, ILLEGAL},
        {"vgSetGlyphToImage of an image in use", [&] { vgSetGlyphToImage(font, 5, w.in_use, two, two); }, IN_USE},
        {"vgClearGlyph of an undefined glyph", [=] { vgClearGlyph(font, 77); }, ILLEGAL},
        {"vgDrawGlyph of an undefined glyph", [=] { vgDrawGlyph(font, 77, VG_FILL_PATH, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyph of an undefined glyph, paint modes 0", [=] { vgDrawGlyph(font, 0, 0, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyph with paint mode 4", [=] { vgDrawGlyph(font, 1, 4, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyph with paint modes 0x13", [=] { vgDrawGlyph(font, 2, 0x13, VG_TRUE); }, ILLEGAL},
        {"vgDrawGlyphs of 0 glyphs", [=] { vgDrawGlyphs(font, 0, defined, nullptr, nullptr, VG_FILL_PATH, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs of -1 glyphs", [=] { vgDrawGlyphs(font, -1, defined, nullptr, nullptr, VG_FILL_PATH, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs of null indices", [=] { vgDrawGlyphs(font, 2, nullptr, nullptr, nullptr, VG_FILL_PATH, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs of misaligned indices", [=] { vgDrawGlyphs(font, 1, test::misaligned<const VGuint>(bytes), nullptr, nullptr, 0, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs with misaligned x adjustments", [=] { vgDrawGlyphs(font, 3, defined, test::misaligned<const float>(bytes), nullptr, 0, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs with misaligned y adjustments", [=] { vgDrawGlyphs(font, 3, defined, floats, test::misaligned<const float>(bytes), 0, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs with one undefined glyph", [=] { vgDrawGlyphs(font, 3, one_undefined, nullptr, nullptr, VG_FILL_PATH, VG_FALSE); }, ILLEGAL},
        {"vgDrawGlyphs with paint mode 8", [=] { vgDrawGlyphs(font, 3, defined, nullptr, nullptr, 8, VG_FALSE); }, ILLEGAL},
    };
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });

    // Paint modes 0 draws nothing and moves the origin by the escapements
    // (each glyph's is (3, 0)) and the adjustments.
    std::string surface = test::surface_fingerprint(e);
    // A start other than zero shows that the calls add to the origin and do not replace it. The
    // single glyph below takes it from (10, 20) to (13, 20).
    const float start[2] = {10, 20};
    vgSetfv(VG_GLYPH_ORIGIN, 2, start);
    vgDrawGlyph(font, 1, 0, VG_FALSE);
    // The x adjustments add up to 1.5 and the y ones to 0.75. With three escapements of (3, 0) the
    // origin goes from (13, 20) to (23.5, 20.75).
    const float ax[3] = {0.5f, -1, 2}, ay[3] = {1, 0, -0.25f};
    vgDrawGlyphs(font, 3, defined, ax, ay, 0, VG_TRUE);
    float origin[2];
    vgGetfv(VG_GLYPH_ORIGIN, 2, origin);
    EXPECT_FLOAT_EQ(origin[0], 10 + 3 + 9 + 1.5f);
    EXPECT_FLOAT_EQ(origin[1], 20 + 0.75f);
    // Two glyphs advance x by 6, and only the first two y adjustments, 1 and 0, are read. The
    // origin ends at (29.5, 21.75).
    vgDrawGlyphs(font, 2, defined, nullptr, ay, 0, VG_FALSE);  // null x adjustments are zeros
    vgGetfv(VG_GLYPH_ORIGIN, 2, origin);
    EXPECT_FLOAT_EQ(origin[0], 10 + 3 + 9 + 1.5f + 6);
    EXPECT_FLOAT_EQ(origin[1], 20 + 0.75f + 1);
    EXPECT_EQ(test::surface_fingerprint(e), surface);
    // Clearing a glyph makes its index undefined.
    vgClearGlyph(font, 1);
    // Paint modes 0 leave the index as the only possible objection. The same call with the same
    // glyph was accepted above.
    vgDrawGlyph(font, 1, 0, VG_FALSE);
    EXPECT_EQ(vgGetError(), ILLEGAL);
    end_world(e, w);
  });
}

// Chapter 12: the listed illegal arguments of the six filters.
TEST(VgConformanceCalls, FilterCallsRefuseTheirListedArguments) {
  // Refused rows come first and the accepted ones, which overwrite dst, last. dst and src are
  // separate images of equal size and format, so overlap is an issue only in rows that create it.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    const VGImage dst = w.image, src = w.image2;
    // A child shares its parent's pixels, here the middle 2 x 2. Its handle differs from dst, so
    // comparing handles is not enough to find the overlap.
    VGImage child = vgChildImage(dst, 1, 1, 2, 2);
    // A source with a single luminance channel, for the vgLookupSingle rule that differs from the
    // one for RGB sources.
    VGImage grey = vgCreateImage(VG_sL_8, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
    const VGint max_kernel = vgGeti(VG_MAX_KERNEL_SIZE), max_separable = vgGeti(VG_MAX_SEPARABLE_KERNEL_SIZE);
    const float max_deviation = vgGetf(VG_MAX_GAUSSIAN_STD_DEVIATION);
    // Room for the largest kernel the accepted vgConvolve row passes, max_kernel x max_kernel
    // values.
    alignas(4) static VGshort kernel[64 * 64];
    // With a larger limit that row would read past the end of the array. The assertion stops the
    // lambda before the table is built; raise the array size along with the limit.
    ASSERT_LE(max_kernel, 64);
    alignas(4) static VGubyte lut[256];
    alignas(4) static VGuint lut32[256];
    // The value right after the last tiling mode. Other rows use 0, so both sides of the valid
    // range are tried.
    const VGTilingMode bad_tiling = static_cast<VGTilingMode>(VG_TILE_REFLECT + 1);
    std::vector<ErrorCase> cases = {
        {"vgColorMatrix onto itself", [=] { vgColorMatrix(dst, dst, floats); }, ILLEGAL},
        {"vgColorMatrix onto an overlapping child", [=] { vgColorMatrix(child, dst, floats); }, ILLEGAL},
        {"vgColorMatrix of null", [=] { vgColorMatrix(dst, src, nullptr); }, ILLEGAL},
        {"vgColorMatrix misaligned", [=] { vgColorMatrix(dst, src, test::misaligned<const float>(bytes)); }, ILLEGAL},
        {"vgConvolve onto itself", [=] { vgConvolve(dst, dst, 3, 3, 0, 0, kernel, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgConvolve of width 0", [=] { vgConvolve(dst, src, 0, 3, 0, 0, kernel, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgConvolve of height past the maximum", [=] { vgConvolve(dst, src, 3, max_kernel + 1, 0, 0, kernel, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgConvolve of a null kernel", [=] { vgConvolve(dst, src, 3, 3, 0, 0, nullptr, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgConvolve of a misaligned kernel", [=] { vgConvolve(dst, src, 3, 3, 0, 0, test::misaligned<const VGshort>(bytes), 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgConvolve with a bad tiling mode", [=] { vgConvolve(dst, src, 3, 3, 0, 0, kernel, 1, 0, bad_tiling); }, ILLEGAL},
        {"vgSeparableConvolve of height 0", [=] { vgSeparableConvolve(dst, src, 3, 0, 0, 0, kernel, kernel, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgSeparableConvolve of width past the maximum", [=] { vgSeparableConvolve(dst, src, max_separable + 1, 3, 0, 0, kernel, kernel, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgSeparableConvolve of a null x kernel", [=] { vgSeparableConvolve(dst, src, 3, 3, 0, 0, nullptr, kernel, 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgSeparableConvolve of a misaligned y kernel", [=] { vgSeparableConvolve(dst, src, 3, 3, 0, 0, kernel, test::misaligned<const VGshort>(bytes), 1, 0, VG_TILE_PAD); }, ILLEGAL},
        {"vgSeparableConvolve with tiling 0", [=] { vgSeparableConvolve(dst, src, 3, 3, 0, 0, kernel, kernel, 1, 0, static_cast<VGTilingMode>(0)); }, ILLEGAL},
        {"vgGaussianBlur of deviation 0", [=] { vgGaussianBlur(dst, src, 0, 1, VG_TILE_PAD); }, ILLEGAL},
        {"vgGaussianBlur of deviation -1", [=] { vgGaussianBlur(dst, src, 1, -1, VG_TILE_PAD); }, ILLEGAL},
        {"vgGaussianBlur past the maximum", [=] { vgGaussianBlur(dst, src, max_deviation * 1.01f, 1, VG_TILE_PAD); }, ILLEGAL},
        {"vgGaussianBlur with a bad tiling mode", [=] { vgGaussianBlur(dst, src, 1, 1, bad_tiling); }, ILLEGAL},
        {"vgLookup onto itself", [=] { vgLookup(src, src, lut, lut, lut, lut, VG_FALSE, VG_FALSE); }, ILLEGAL},
        {"vgLookupSingle onto itself", [=] { vgLookupSingle(src, src, lut32, VG_RED, VG_FALSE, VG_FALSE); }, ILLEGAL},
        {"vgLookupSingle of a null table", [=] { vgLookupSingle(dst, src, nullptr, VG_RED, VG_FALSE, VG_FALSE); }, ILLEGAL},
        {"vgLookupSingle of a misaligned table", [=] { vgLookupSingle(dst, src, test::misaligned<const VGuint>(bytes), VG_RED, VG_FALSE, VG_FALSE); }, ILLEGAL},
    };
    for (int k = 0; k < 4; ++k) {
      // The table array is built afresh in each call, so exactly one of the four channel tables is
      // null: k = 2, for example, leaves red, green and alpha good.
      cases.push_back({"vgLookup with null table " + std::to_string(k), [=] {
                         const VGubyte* t[4] = {lut, lut, lut, lut};
                         t[k] = nullptr;
                         vgLookup(dst, src, t[0], t[1], t[2], t[3], VG_FALSE, VG_FALSE);
                       }, ILLEGAL});
    }
    // For an RGB source the channel has to be exactly one of the four bits 1, 2, 4 and 8. 0 has
    // none, 3 and red with green have two, and 16 is the first bit beyond them.
    for (VGint channel : {0, 3, VG_RED | VG_GREEN, 16, 0x7FFFFFFF}) {
      cases.push_back({"vgLookupSingle of an RGB source through channel " + std::to_string(channel),
                       [=] { vgLookupSingle(dst, src, lut32, static_cast<VGImageChannel>(channel), VG_FALSE, VG_FALSE); }, ILLEGAL});
    }
    // Sizes at the maxima, and any channel of a grey source, are accepted.
    cases.push_back({"vgConvolve at the largest kernel", [=] { vgConvolve(dst, src, max_kernel, max_kernel, 0, 0, kernel, 1, 0, VG_TILE_FILL); }, VG_NO_ERROR});
    // The counterpart of the refused row at 1.01 times the limit: the limit itself is still legal,
    // in both directions.
    cases.push_back({"vgGaussianBlur at the largest deviation", [=] { vgGaussianBlur(dst, src, max_deviation, max_deviation, VG_TILE_REPEAT); }, VG_NO_ERROR});
    // Channel 0 is refused above for an RGB source. A luminance source has only one value to look
    // up, so the channel is not consulted.
    cases.push_back({"vgLookupSingle of a grey source", [=] { vgLookupSingle(dst, grey, lut32, static_cast<VGImageChannel>(0), VG_FALSE, VG_FALSE); }, VG_NO_ERROR});
    test::expect_errors(cases, [&] { return world_fingerprint(e, w); });
    vgDestroyImage(child);
    vgDestroyImage(grey);
    end_world(e, w);
  });
}

// Chapter 17: each VGU call answers its error, appends nothing when it
// fails, and checks its handle first.
TEST(VgConformanceCalls, VguCallsAnswerTheirListedErrorsAndAppendNothing) {
  // Each row is run against a usable path, against paths that may not be appended to and against
  // bad handles. VGU calls return their error, so expect_errors, which reads the context's error,
  // does not fit here.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    const VGPath path = w.path, bare = w.bare;
    // Lacks nothing but APPEND_TO, while bare has no capability at all. Together they show that
    // this one capability decides.
    VGPath from_only = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0,
                                    VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_APPEND_TO);
    struct Case {
      std::string what;
      // Takes the path as a parameter so that one row can be repeated on different handles.
      std::function<VGUErrorCode(VGPath)> call;
      VGUErrorCode want;  // on a path that may be appended to
    };
    // vguRoundRect with corner sizes -1 and 9 succeeds, as VGU clamps them to the range from 0 to
    // the rectangle's size. Arc type 0xF103 is the value after the last one, VGU_ARC_PIE. The
    // lambdas capture nothing, since the buffers they use have static storage.
    const std::vector<Case> vgu = {
        {"vguLine", [](VGPath p) { return vguLine(p, 0, 0, 1, 1); }, VGU_NO_ERROR},
        {"vguPolygon", [](VGPath p) { return vguPolygon(p, floats, 3, VG_TRUE); }, VGU_NO_ERROR},
        {"vguPolygon of null points", [](VGPath p) { return vguPolygon(p, nullptr, 3, VG_TRUE); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguPolygon of misaligned points", [](VGPath p) { return vguPolygon(p, test::misaligned<const float>(bytes), 2, VG_FALSE); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguPolygon of 0 points", [](VGPath p) { return vguPolygon(p, floats, 0, VG_FALSE); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguPolygon of -1 points", [](VGPath p) { return vguPolygon(p, floats, -1, VG_TRUE); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguRect", [](VGPath p) { return vguRect(p, 0, 0, 2, 3); }, VGU_NO_ERROR},
        {"vguRect of width 0", [](VGPath p) { return vguRect(p, 0, 0, 0, 3); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguRect of height -1", [](VGPath p) { return vguRect(p, 0, 0, 2, -1); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguRoundRect", [](VGPath p) { return vguRoundRect(p, 0, 0, 2, 3, -1, 9); }, VGU_NO_ERROR},
        {"vguRoundRect of width -2", [](VGPath p) { return vguRoundRect(p, 0, 0, -2, 3, 1, 1); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguRoundRect of height 0", [](VGPath p) { return vguRoundRect(p, 0, 0, 2, 0, 1, 1); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguEllipse", [](VGPath p) { return vguEllipse(p, 0, 0, 2, 3); }, VGU_NO_ERROR},
        {"vguEllipse of width 0", [](VGPath p) { return vguEllipse(p, 0, 0, 0, 3); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguEllipse of height -3", [](VGPath p) { return vguEllipse(p, 0, 0, 2, -3); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguArc", [](VGPath p) { return vguArc(p, 0, 0, 2, 2, 0, 270, VGU_ARC_PIE); }, VGU_NO_ERROR},
        {"vguArc of width 0", [](VGPath p) { return vguArc(p, 0, 0, 0, 2, 0, 90, VGU_ARC_OPEN); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguArc of height -1", [](VGPath p) { return vguArc(p, 0, 0, 2, -1, 0, 90, VGU_ARC_CHORD); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguArc of type 0xF103", [](VGPath p) { return vguArc(p, 0, 0, 2, 2, 0, 90, static_cast<VGUArcType>(0xF103)); }, VGU_ILLEGAL_ARGUMENT_ERROR},
        {"vguArc of type 0", [](VGPath p) { return vguArc(p, 0, 0, 2, 2, 0, 90, static_cast<VGUArcType>(0)); }, VGU_ILLEGAL_ARGUMENT_ERROR},
    };
    auto segments = [](VGPath p) { return vgGetParameteri(p, VG_PATH_NUM_SEGMENTS); };
    for (const Case& c : vgu) {
      SCOPED_TRACE(c.what);
      // Read again for each row because accepted rows make the path longer and longer.
      VGint before = segments(path);
      EXPECT_EQ(c.call(path), c.want);
      if (c.want != VGU_NO_ERROR) {
        EXPECT_EQ(segments(path), before);
      } else {
        EXPECT_GT(segments(path), before);
      }
      vgGetError();  // VGU calls may set the context's error: left open
      // A path without APPEND_TO: the capability error, whatever else is wrong
      // is left open unless only the capability is.
      if (c.want == VGU_NO_ERROR) {
        EXPECT_EQ(c.call(from_only), VGU_PATH_CAPABILITY_ERROR);
        EXPECT_EQ(c.call(bare), VGU_PATH_CAPABILITY_ERROR);
      }
      // The path was created empty, so any segment would have come from one of these calls.
      EXPECT_EQ(segments(from_only), 0);
      // Bad handles come first.
      for (const auto& [what, handle] : bad_handles(w, test::Type::Path)) {
        EXPECT_EQ(c.call(handle), VGU_BAD_HANDLE_ERROR) << what;
      }
      vgGetError();
    }
    // The warps: null or misaligned matrices; degenerate quads leave the
    // matrix as it was.
    float m[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(vguComputeWarpQuadToSquare(0, 0, 1, 0, 0, 1, 1, 1, nullptr), VGU_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vguComputeWarpSquareToQuad(0, 0, 1, 0, 0, 1, 1, 1, test::misaligned<float>(bytes)), VGU_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vguComputeWarpQuadToQuad(0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, nullptr), VGU_ILLEGAL_ARGUMENT_ERROR);
    // Points (0, 0), (1, 1), (2, 2) and (3, 3) enclose no area, so no invertible warp exists. The
    // pointer is good, which separates this from the illegal arguments above.
    EXPECT_EQ(vguComputeWarpQuadToSquare(0, 0, 1, 1, 2, 2, 3, 3, m), VGU_BAD_WARP_ERROR);  // all on a line
    EXPECT_EQ(vguComputeWarpSquareToQuad(1, 1, 1, 1, 1, 1, 1, 1, m), VGU_BAD_WARP_ERROR);  // one point
    // Here the source is the proper unit square and only the destination collapses, onto two
    // points. Both quads have to be checked.
    EXPECT_EQ(vguComputeWarpQuadToQuad(0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, m), VGU_BAD_WARP_ERROR);
    // All three failed calls were given m, so the sevens prove that none of them wrote even part
    // of a result.
    EXPECT_EQ(std::vector<float>(m, m + 9), std::vector<float>(9, 7.0f));
    EXPECT_EQ(vguComputeWarpSquareToQuad(0, 0, 2, 0, 0, 2, 3, 3, m), VGU_NO_ERROR);
    // Each corner of the unit square lands on its point (homogeneous division).
    const float corners[4][4] = {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, 1, 0, 2}, {1, 1, 3, 3}};
    for (const auto& c : corners) {
      // The matrix is stored by columns, so m[2], m[5] and m[8] form the bottom row that gives the
      // divisor. With m[8] taken as 1, the other two come out as -0.25 and m[0] as 1.5. Corner (1,
      // 1) then has d = 0.5 and x = 1.5 / 0.5 = 3. Dividing by d also makes the check independent
      // of the overall scale of the matrix.
      float d = c[0] * m[2] + c[1] * m[5] + m[8];
      EXPECT_NEAR((c[0] * m[0] + c[1] * m[3] + m[6]) / d, c[2], 1e-5f);
      EXPECT_NEAR((c[0] * m[1] + c[1] * m[4] + m[7]) / d, c[3], 1e-5f);
    }
    vgGetError();
    vgDestroyPath(from_only);
    end_world(e, w);
  });
}

// Chapter 4: without a current context every call has no effect (a handle
// made would be one), and records no error anywhere.
TEST(VgConformanceCalls, WithoutACurrentContextEveryCallDoesNothing) {
  // Calls every entry point once with arguments that would mostly have a visible effect, then
  // makes the context current again and compares it with the state from before. The arguments are
  // live handles of that context, so only the lack of a current context can stop the calls.
  with_engine(with_mask, [](Engine& e) {
    World w = make_world(e);
    // Has to be taken while the context is still current, as the fingerprint itself is made of
    // OpenVG gets.
    const std::string before = world_fingerprint(e, w);
    alignas(4) static VGshort kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    alignas(4) static VGubyte lut[256];
    alignas(4) static VGuint lut32[256];
    const float m[9] = {2, 0, 0, 0, 2, 0, 1, 1, 1}, two[2] = {1, 1}, four[4] = {1, 0, 0, 1};
    const VGint rect[4] = {0, 0, 1, 1};
    const VGuint glyphs[1] = {1};
    // Large enough for the longest float result asked for below, the 9 values of a matrix. The
    // gets may leave it as it is, so nothing is concluded from its contents.
    float out[16];
    VGint iout[4];
    // From here until the context is made current again, vgGetError cannot report on it. A wrongly
    // recorded error shows up only after the switch back.
    vgMakeCurrent(nullptr, nullptr);
    vgSetf(VG_STROKE_LINE_WIDTH, 5);
    vgSeti(VG_FILL_RULE, VG_NON_ZERO);
    vgSetfv(VG_CLEAR_COLOR, 4, four);
    vgSetiv(VG_SCISSOR_RECTS, 4, rect);
    vgGetf(VG_STROKE_LINE_WIDTH);
    vgGeti(VG_FILL_RULE);
    vgGetVectorSize(VG_CLEAR_COLOR);
    vgGetfv(VG_CLEAR_COLOR, 4, out);
    vgGetiv(VG_SCISSOR_RECTS, 1, iout);
    vgSetParameteri(w.paint, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
    vgSetParameterf(w.paint, VG_PAINT_COLOR_RAMP_SPREAD_MODE, VG_COLOR_RAMP_SPREAD_REPEAT);
    vgSetParameterfv(w.paint, VG_PAINT_COLOR, 4, four);
    vgSetParameteriv(w.paint, VG_PAINT_PATTERN_TILING_MODE, 1, iout);
    vgGetParameterf(w.path, VG_PATH_SCALE);
    vgGetParameteri(w.image, VG_IMAGE_WIDTH);
    vgGetParameterVectorSize(w.paint, VG_PAINT_COLOR);
    vgGetParameterfv(w.paint, VG_PAINT_COLOR, 4, out);
    vgGetParameteriv(w.paint, VG_PAINT_COLOR, 4, iout);
    vgLoadIdentity();
    // The fingerprint lists all five matrices, so an effect of any of the matrix calls on the
    // current one would be seen.
    vgLoadMatrix(m);
    vgGetMatrix(out);
    vgMultMatrix(m);
    vgTranslate(1, 1);
    vgScale(2, 2);
    vgShear(1, 1);
    vgRotate(10);
    vgMask(w.image, VG_SET_MASK, 0, 0, 4, 4);
    vgClear(0, 0, 8, 8);
    vgRenderToMask(w.path, VG_FILL_PATH, VG_CLEAR_MASK);
    // Creating calls are checked on the spot: an object made here would not appear in the
    // fingerprint, and its handle would be lost.
    EXPECT_EQ(vgCreateMaskLayer(2, 2), VG_INVALID_HANDLE);
    vgFillMaskLayer(w.layer, 0, 0, 1, 1, 0);
    vgCopyMask(w.layer, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0), VG_INVALID_HANDLE);
    vgClearPath(w.path, 0);
    vgRemovePathCapabilities(w.path, VG_PATH_CAPABILITY_ALL);
    vgGetPathCapabilities(w.path);
    // Appending the path to itself would double its segment count, which the fingerprint prints.
    vgAppendPath(w.path, w.path);
    vgAppendPathData(w.path, 5, test::square_segments, test::square_coords);
    vgModifyPathCoords(w.path, 0, 1, m);
    vgTransformPath(w.path, w.path);
    vgInterpolatePath(w.path, w.path, w.path, 0.5f);
    vgPathLength(w.path, 0, 1);
    vgPointAlongPath(w.path, 0, 1, 0, &out[0], &out[1], &out[2], &out[3]);
    vgPathBounds(w.path, &out[0], &out[1], &out[2], &out[3]);
    vgPathTransformedBounds(w.path, &out[0], &out[1], &out[2], &out[3]);
    vgDrawPath(w.path, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(vgCreatePaint(), VG_INVALID_HANDLE);
    vgSetPaint(w.paint, VG_FILL_PATH);
    vgGetPaint(VG_FILL_PATH);
    vgSetColor(w.paint, 0xFFFFFFFF);
    vgGetColor(w.paint);
    vgPaintPattern(w.paint, w.image);
    EXPECT_EQ(vgCreateImage(VG_sRGBA_8888, 2, 2, VG_IMAGE_QUALITY_FASTER), VG_INVALID_HANDLE);
    vgClearImage(w.image, 0, 0, 4, 4);
    vgImageSubData(w.image, words, 16, VG_sRGBA_8888, 0, 0, 4, 4);
    vgGetImageSubData(w.image, words, 16, VG_sRGBA_8888, 0, 0, 4, 4);
    EXPECT_EQ(vgChildImage(w.image, 0, 0, 1, 1), VG_INVALID_HANDLE);
    vgGetParent(w.image);
    vgCopyImage(w.image, 0, 0, w.image2, 1, 1, 4, 4, VG_FALSE);
    vgDrawImage(w.image);
    vgSetPixels(0, 0, w.image, 0, 0, 4, 4);
    vgWritePixels(words, 16, VG_sRGBA_8888, 0, 0, 4, 4);
    vgGetPixels(w.image, 0, 0, 0, 0, 4, 4);
    vgReadPixels(words, 16, VG_sRGBA_8888, 0, 0, 4, 4);
    vgCopyPixels(1, 1, 0, 0, 4, 4);
    EXPECT_EQ(vgCreateFont(1), VG_INVALID_HANDLE);
    vgSetGlyphToPath(w.font, 1, VG_INVALID_HANDLE, VG_FALSE, two, two);
    vgSetGlyphToImage(w.font, 3, w.image, two, two);
    vgClearGlyph(w.font, 2);
    vgDrawGlyph(w.font, 1, VG_FILL_PATH, VG_FALSE);
    vgDrawGlyphs(w.font, 1, glyphs, nullptr, nullptr, VG_FILL_PATH, VG_FALSE);
    vgColorMatrix(w.image, w.image2, m);
    vgConvolve(w.image, w.image2, 3, 3, 0, 0, kernel, 1, 0, VG_TILE_PAD);
    vgSeparableConvolve(w.image, w.image2, 3, 3, 0, 0, kernel, kernel, 1, 0, VG_TILE_PAD);
    vgGaussianBlur(w.image, w.image2, 1, 1, VG_TILE_PAD);
    vgLookup(w.image, w.image2, lut, lut, lut, lut, VG_FALSE, VG_FALSE);
    vgLookupSingle(w.image, w.image2, lut32, VG_RED, VG_FALSE, VG_FALSE);
    vgHardwareQuery(VG_IMAGE_FORMAT_QUERY, VG_sRGBA_8888);
    // An unknown query type is tried as well; it too has to pass without leaving an error on the
    // context.
    vgHardwareQuery(static_cast<VGHardwareQueryType>(0), 0);
    vguLine(w.path, 0, 0, 1, 1);
    vguPolygon(w.path, m, 3, VG_TRUE);
    vguRect(w.path, 0, 0, 1, 1);
    vguRoundRect(w.path, 0, 0, 1, 1, 0.5f, 0.5f);
    vguEllipse(w.path, 0, 0, 1, 1);
    vguArc(w.path, 0, 0, 1, 1, 0, 90, VGU_ARC_PIE);
    // The destroying calls come last so that the calls above still name live objects. If one of
    // them took effect, the fingerprint below would meet a dead handle.
    vgDestroyPath(w.path);
    vgDestroyPaint(w.paint);
    vgDestroyImage(w.image);
    vgDestroyMaskLayer(w.layer);
    vgDestroyFont(w.font);
    vgFlush();
    vgFinish();
    // Without a context there is nowhere to record an error, so vgGetError answers with this code
    // of its own.
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    vgMakeCurrent(e.ctx, e.surface);
    // Read before the fingerprint is taken, so that an error found here can only come from the
    // calls made without a context.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(world_fingerprint(e, w), before);
    // The fingerprint reads the path, paint, images and font. No error from it means that these
    // handles survived the destroying calls.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    end_world(e, w);
  });
}

}  // namespace ndk
