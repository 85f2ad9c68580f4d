// Test helper: a path object of the engine made and freed in scope, with
// float segment data appended in one call.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/firmware/graphics/vge/vge_path.h"

namespace vgtest {

using namespace ndk;
using vge::Path;

struct PathRef {
  Path* p;
  explicit PathRef(VGPathDatatype type = VG_PATH_DATATYPE_F, float scale = 1, float bias = 0,
                   VGbitfield caps = VG_PATH_CAPABILITY_ALL) {
    VGErrorCode e;
    p = vge::path_create(VG_PATH_FORMAT_STANDARD, type, scale, bias, 0, 0, caps, &e);
  }
  ~PathRef() { vge::path_unref(p); }
  Path* operator->() { return p; }
  // Appends float data (the path must be of the F datatype).
  void add(std::vector<uint8_t> commands, std::vector<float> coords) {
    ASSERT_EQ(vge::path_append_data(p, commands.size(), commands.data(), coords.data()), VG_NO_ERROR);
  }
};


}  // namespace vgtest
