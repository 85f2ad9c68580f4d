// The path entry points: handles, parameters, capabilities and their errors,
// the current matrix in transforms and bounds, and the memory retry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vg_app.h"
#include "vg_engine.h"

namespace ndk {

using test::Engine;
using test::with_engine;

namespace {

// Scale 1 and bias 0 keep coordinates as given, and all capabilities are on by default, so a test
// that wants a capability error has to take one away itself.
VGPath make_path(VGbitfield caps = VG_PATH_CAPABILITY_ALL, VGPathDatatype type = VG_PATH_DATATYPE_F) {
  return vgCreatePath(VG_PATH_FORMAT_STANDARD, type, 1, 0, 0, 0, caps);
}

// Appends a closed 10 by 10 square as five segments and five coordinates: the move takes two, each
// line one, the close none. The pen goes (1, 2), (11, 2), (11, 12), (1, 12) and back, a perimeter
// of 40. The data are floats, so the shape holds for a path of datatype F; a path of another
// datatype reads the same bytes as its own type, and there just the counts mean anything.
void append_square(VGPath p) {
  const VGubyte cmds[] = {VG_MOVE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_HLINE_TO_REL, VG_CLOSE_PATH};
  const float data[] = {1, 2, 10, 10, -10};
  vgAppendPathData(p, 5, cmds, data);
}

}  // namespace

// vgGetError returns the pending error and resets it, so reading it after each refused creation
// keeps one case from hiding the next.
TEST(VgPath, CreationParametersAndReadOnlyness) {
  with_engine([](Engine&) {
    EXPECT_EQ(vgCreatePath(1, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_UNSUPPORTED_PATH_FORMAT_ERROR);
    // The datatypes run from 0 to 3, so 7 names none of them. The format is valid here, which
    // leaves the datatype as the reason for the refusal.
    EXPECT_EQ(vgCreatePath(0, static_cast<VGPathDatatype>(7), 1, 0, 0, 0, 0), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // A scale of zero would collapse every coordinate onto the bias.
    EXPECT_EQ(vgCreatePath(0, VG_PATH_DATATYPE_F, 0, 0, 0, 0, 0), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    // The hints 10 and 20 differ from the 5 segments and 5 coordinates appended next, so the
    // counts read below must come from the data and not from the hints. The capability argument
    // has every bit set, to show that undefined bits are dropped.
    const VGPath p = vgCreatePath(0, VG_PATH_DATATYPE_S_16, 0.5f, 3, 10, 20, 0xFFFFFFFF);
    ASSERT_NE(p, VG_INVALID_HANDLE);
    append_square(p);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_FORMAT), VG_PATH_FORMAT_STANDARD);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_DATATYPE), VG_PATH_DATATYPE_S_16);
    EXPECT_FLOAT_EQ(vgGetParameterf(p, VG_PATH_SCALE), 0.5f);
    EXPECT_FLOAT_EQ(vgGetParameterf(p, VG_PATH_BIAS), 3);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 5);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_COORDS), 5);
    EXPECT_EQ(vgGetParameterVectorSize(p, VG_PATH_NUM_COORDS), 1);
    vgSetParameteri(p, VG_PATH_NUM_SEGMENTS, 99);  // read-only: no effect, no error
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 5);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGetPathCapabilities(p), static_cast<VGbitfield>(VG_PATH_CAPABILITY_ALL));

    // Clearing keeps format and datatype, takes the new capabilities.
    vgClearPath(p, VG_PATH_CAPABILITY_APPEND_TO | 0x10000);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 0);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_DATATYPE), VG_PATH_DATATYPE_S_16);
    // The bit 0x10000 passed to vgClearPath is not a defined capability and must not be reported
    // back.
    EXPECT_EQ(vgGetPathCapabilities(p), static_cast<VGbitfield>(VG_PATH_CAPABILITY_APPEND_TO));
    // Removing is for good; unknown bits are ignored.
    vgRemovePathCapabilities(p, VG_PATH_CAPABILITY_APPEND_TO | 0x80000000);
    EXPECT_EQ(vgGetPathCapabilities(p), 0u);
    vgDestroyPath(p);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

// Runs each path entry point with four kinds of bad handle. Calls that take several paths have a
// row for a bad destination and a row for a bad source; the other paths are good, so the error can
// come from the one handle alone.
TEST(VgPath, EveryCallRefusesABadHandle) {
  with_engine([](Engine&) {
    const VGPath good = make_path();
    append_square(good);
    const VGPath destroyed = make_path();
    vgDestroyPath(destroyed);
    const VGImage image = vgCreateImage(VG_sRGBA_8888, 2, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    float f[4];
    const VGubyte cmd = VG_MOVE_TO_ABS;
    const std::vector<std::pair<const char*, std::function<void(VGPath)>>> calls = {
        {"clear", [](VGPath p) { vgClearPath(p, 0); }},
        {"destroy", [](VGPath p) { vgDestroyPath(p); }},
        {"remove capabilities", [](VGPath p) { vgRemovePathCapabilities(p, 1); }},
        {"get capabilities", [](VGPath p) { EXPECT_EQ(vgGetPathCapabilities(p), 0u); }},
        {"append to", [&](VGPath p) { vgAppendPath(p, good); }},
        {"append from", [&](VGPath p) { vgAppendPath(good, p); }},
        {"append data", [&](VGPath p) { vgAppendPathData(p, 1, &cmd, f); }},
        {"modify", [&](VGPath p) { vgModifyPathCoords(p, 0, 1, f); }},
        {"transform to", [&](VGPath p) { vgTransformPath(p, good); }},
        {"transform from", [&](VGPath p) { vgTransformPath(good, p); }},
        {"interpolate to", [&](VGPath p) { EXPECT_EQ(vgInterpolatePath(p, good, good, 0), VG_FALSE); }},
        {"interpolate from", [&](VGPath p) { EXPECT_EQ(vgInterpolatePath(good, good, p, 0), VG_FALSE); }},
        {"length", [](VGPath p) { EXPECT_EQ(vgPathLength(p, 0, 1), -1.0f); }},
        {"point along", [&](VGPath p) { vgPointAlongPath(p, 0, 1, 0, f, f + 1, f + 2, f + 3); }},
        {"bounds", [&](VGPath p) { vgPathBounds(p, f, f + 1, f + 2, f + 3); }},
        {"transformed bounds", [&](VGPath p) { vgPathTransformedBounds(p, f, f + 1, f + 2, f + 3); }},
        {"parameter", [](VGPath p) { EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 0); }},
    };
    // The null handle, a path that is gone, a live object of another type, and an arbitrary
    // number. The image shows that being a valid handle is not enough: its type is checked too.
    for (VGPath bad : {VGPath{VG_INVALID_HANDLE}, destroyed, VGPath{image}, VGPath{0xDEAD}}) {
      for (const auto& [name, call] : calls) {
        // An image's parameters are asked of the image: an unknown one is illegal.
        if (bad == image && std::string(name) == "parameter") continue;
        call(bad);
        // Reading the error also resets it, so each row starts clean and a call that fails to
        // report shows up under its own name.
        EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR) << name << " " << bad;
      }
    }
    // The "from" rows use this path as their destination, so a call that wrote before checking its
    // source would change the count of 5.
    EXPECT_EQ(vgGetParameteri(good, VG_PATH_NUM_SEGMENTS), 5);  // untouched throughout
  });
}

// Each row names the one capability its call needs. The path under test has all the others, so the
// expected error can only stem from the one removed.
TEST(VgPath, CapabilityErrorsOfEachOperation) {
  with_engine([](Engine&) {
    const VGPath full = make_path();
    append_square(full);
    float f[4] = {};
    const VGubyte cmd = VG_MOVE_TO_ABS;
    struct Case {
      const char* name;
      VGbitfield needed;
      std::function<void(VGPath)> call;
    };
    // vgPointAlongPath serves two rows: the position and the tangent have separate capabilities,
    // and passing null for the other pair makes the call depend on one of them.
    const std::vector<Case> cases = {
        {"append to", VG_PATH_CAPABILITY_APPEND_TO, [&](VGPath p) { vgAppendPath(p, full); }},
        {"append from", VG_PATH_CAPABILITY_APPEND_FROM, [&](VGPath p) { vgAppendPath(full, p); }},
        {"append data", VG_PATH_CAPABILITY_APPEND_TO, [&](VGPath p) { vgAppendPathData(p, 1, &cmd, f); }},
        {"modify", VG_PATH_CAPABILITY_MODIFY, [&](VGPath p) { vgModifyPathCoords(p, 0, 1, f); }},
        {"transform to", VG_PATH_CAPABILITY_TRANSFORM_TO, [&](VGPath p) { vgTransformPath(p, full); }},
        {"transform from", VG_PATH_CAPABILITY_TRANSFORM_FROM, [&](VGPath p) { vgTransformPath(full, p); }},
        {"interpolate to", VG_PATH_CAPABILITY_INTERPOLATE_TO, [&](VGPath p) { vgInterpolatePath(p, full, full, 0); }},
        {"interpolate from", VG_PATH_CAPABILITY_INTERPOLATE_FROM, [&](VGPath p) { vgInterpolatePath(full, p, full, 0); }},
        {"length", VG_PATH_CAPABILITY_PATH_LENGTH, [](VGPath p) { EXPECT_EQ(vgPathLength(p, 0, 1), -1.0f); }},
        {"point", VG_PATH_CAPABILITY_POINT_ALONG_PATH, [&](VGPath p) { vgPointAlongPath(p, 0, 1, 0, f, f + 1, nullptr, nullptr); }},
        {"tangent", VG_PATH_CAPABILITY_TANGENT_ALONG_PATH, [&](VGPath p) { vgPointAlongPath(p, 0, 1, 0, nullptr, nullptr, f, f + 1); }},
        {"bounds", VG_PATH_CAPABILITY_PATH_BOUNDS, [&](VGPath p) { vgPathBounds(p, f, f + 1, f + 2, f + 3); }},
        {"transformed bounds", VG_PATH_CAPABILITY_PATH_TRANSFORMED_BOUNDS, [&](VGPath p) { vgPathTransformedBounds(p, f, f + 1, f + 2, f + 3); }},
    };
    for (const Case& c : cases) {
      // Removing a capability cannot be undone, so each row needs a fresh path.
      const VGPath p = make_path();
      append_square(p);
      vgRemovePathCapabilities(p, c.needed);
      c.call(p);
      EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR) << c.name;
      vgDestroyPath(p);
    }
  });
}

TEST(VgPath, QueriesUseTheCurrentMatrixAndWriteOnlyWhatIsAskedFor) {
  with_engine([](Engine&) {
    const VGPath p = make_path();
    append_square(p);  // (1, 2) to (11, 12)
    float b[4];
    vgPathBounds(p, b, b + 1, b + 2, b + 3);
    // Bounds come back as minimum x, minimum y, width and height. These whole numbers are exact in
    // float, so plain equality is enough.
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{1, 2, 10, 10}));
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    vgTranslate(100, 200);
    // The scale is multiplied on the right, so points are scaled first and then moved: x is 1 * 2
    // + 100 = 102, y is 2 * 3 + 200 = 206, and the size becomes 20 by 30. In the reverse order x
    // would be (1 + 100) * 2 = 202.
    vgScale(2, 3);
    vgPathTransformedBounds(p, b, b + 1, b + 2, b + 3);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{102, 206, 20, 30}));
    // Unlike the pairs of vgPointAlongPath, all four bounds pointers are required.
    vgPathBounds(p, b, b + 1, b + 2, nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    const VGPath moved = make_path();
    // The matrix is applied to the coordinates as they are copied, so moved keeps the result after
    // the matrix goes back to identity.
    vgTransformPath(moved, p);
    vgLoadIdentity();
    vgPathBounds(moved, b, b + 1, b + 2, b + 3);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{102, 206, 20, 30}));
    // The closing segment counts towards the length: four sides of 10. Asking for six segments of
    // a five segment path runs past the end and gives -1 with an error.
    EXPECT_NEAR(vgPathLength(p, 0, 5), 40, 1e-5);
    EXPECT_EQ(vgPathLength(p, 0, 6), -1.0f);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    // No expected result is -1, so a value left at -1 was not written.
    float x = -1, y = -1, tx = -1, ty = -1;
    vgPointAlongPath(p, 0, 5, 15, &x, nullptr, &tx, &ty);  // half a pair: the point is not written
    EXPECT_EQ(x, -1);
    EXPECT_FLOAT_EQ(tx, 0);
    EXPECT_FLOAT_EQ(ty, 1);
    // A distance of 15 uses up the 10 of the bottom side and goes 5 up the right side: 2 + 5 gives
    // (11, 7), with the tangent pointing up.
    vgPointAlongPath(p, 0, 5, 15, &x, &y, nullptr, nullptr);
    EXPECT_FLOAT_EQ(x, 11);
    EXPECT_FLOAT_EQ(y, 7);
    // The buffer is aligned to 4, so bytes + 1 is certain to be misaligned for a float.
    alignas(4) char bytes[8];
    vgPointAlongPath(p, 0, 5, 15, reinterpret_cast<float*>(bytes + 1), &y, nullptr, nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
  });
}

TEST(VgPath, AppendingRetriesOnceWhenMemoryRunsOut) {
  with_engine([](Engine&) {
    const VGPath p = make_path();
    append_square(p);
    std::vector<VGubyte> cmds(1000, VG_LINE_TO_REL);
    std::vector<float> data(2000, 1);
    test::engine_heap.refuse(1, 1);  // the first try fails, the retry succeeds
    vgAppendPathData(p, 1000, cmds.data(), data.data());
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 1005);
    // Here the retry is refused as well, so the append has to give up and report the error.
    test::engine_heap.refuse(1, 1000);
    std::vector<VGubyte> more(100000, VG_LINE_TO_REL);
    std::vector<float> more_data(200000, 1);
    vgAppendPathData(p, 100000, more.data(), more_data.data());
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    // A failed append leaves the path as it was: 5 + 1000 segments and 5 + 2000 coordinates from
    // the calls that succeeded.
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_SEGMENTS), 1005);
    EXPECT_EQ(vgGetParameteri(p, VG_PATH_NUM_COORDS), 2005);
    // engine_heap outlives this test, so the refusal is lifted before the engine is torn down and
    // other tests run.
    test::engine_heap.refuse(0, 0);
  });
}

// Calls go through the function table handed to the application instead of the linked entry
// points. The line from (0, 0) to (3, 4) has length 5, and the unit square mapped to a square of
// side 2 gives an x scale of 2 in m[0].
TEST(VgPath, AnApplicationMeasuresAPathThroughTheTable) {
  test::run_app_with_pair(8, 8, [](u2r_thunk_table* t, VGSurface srf) {
    const VGPath p = t->vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_8, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    const VGubyte cmds[] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    const int8_t data[] = {0, 0, 3, 4};
    t->vgAppendPathData(p, 2, cmds, data);
    EXPECT_FLOAT_EQ(t->vgPathLength(p, 0, 2), 5);
    float m[9];
    EXPECT_EQ(t->vguComputeWarpSquareToQuad(0, 0, 2, 0, 0, 2, 2, 2, m), VGU_NO_ERROR);
    EXPECT_FLOAT_EQ(m[0], 2);
    t->vgDestroyPath(p);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
  });
}

}  // namespace ndk
