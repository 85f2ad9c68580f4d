// What the engine is (OpenVG 1.1, sections 14 and 15.3.2).
#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_context.h"
#include "common/firmware/graphics/vge/vge_pixfmt.h"

namespace ndk {

namespace {

// The extensions this engine implements, each followed by one blank.
constexpr char EXTENSIONS[] = "";

}  // namespace

// Answers with or without a current context.
const VGubyte* vgGetString(VGStringID name) {
  const char* s = "";
  switch (name) {
    case VG_VENDOR: s = "NDK"; break;
    case VG_RENDERER: s = "VGE software renderer 1.0 - OpenVG 1.1.0"; break;
    case VG_VERSION: s = "1.1"; break;
    case VG_EXTENSIONS: s = EXTENSIONS; break;
    default: break;
  }
  return reinterpret_cast<const VGubyte*>(s);
}

// Nothing is accelerated: the engine is software.
VGHardwareQueryResult vgHardwareQuery(VGHardwareQueryType key, VGint setting) {
  vge::Current cur;
  if (!vge::current(&cur)) return VG_HARDWARE_UNACCELERATED;
  bool valid = (key == VG_IMAGE_FORMAT_QUERY && vge::format_valid(setting)) ||
               (key == VG_PATH_DATATYPE_QUERY && setting >= VG_PATH_DATATYPE_S_8 && setting <= VG_PATH_DATATYPE_F);
  if (!valid) vge::set_error(cur.ctx, VG_ILLEGAL_ARGUMENT_ERROR);
  return VG_HARDWARE_UNACCELERATED;
}

}  // namespace ndk
