// Private to the vector graphics engine.
// Path objects (OpenVG 1.1, section 8.6): segment commands and coordinates as
// the application gave them, in the path's datatype, read through its scale
// and bias; and the reading of a path as absolute segments.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_array.h"
#include "common/firmware/graphics/vge/vge_geometry.h"
#include "common/inc_pub/openvg.h"

namespace vge {

using ndk::VGbitfield;
using ndk::VGErrorCode;
using ndk::VGPathDatatype;

struct Path {
  uint32_t refs;  // its handle's, and one for each glyph that uses it
  int32_t format;
  VGPathDatatype datatype;
  float scale, bias;
  VGbitfield capabilities;
  Array<uint8_t> segments;  // commands as given (VG_CLOSE_PATH for either close)
  Array<uint8_t> data;      // coordinates, in the datatype
  uint32_t coords;          // number of coordinates in data
};

// Coordinates of each segment type (command >> 1); the types above 12 are
// not commands (command_valid) and count none.
constexpr uint8_t kSegmentCoords[16] = {0, 2, 2, 1, 1, 4, 6, 2, 4, 5, 5, 5, 5, 0, 0, 0};
inline int segment_coords(uint8_t command) { return kSegmentCoords[(command >> 1) & 15]; }
inline int datatype_bytes(VGPathDatatype t) { return t == ndk::VG_PATH_DATATYPE_S_8 ? 1 : t == ndk::VG_PATH_DATATYPE_S_16 ? 2 : 4; }
// A command of the standard format (reserved bits clear, a defined type).
inline bool command_valid(uint8_t command) { return (command >> 1) <= 12; }

// vgCreatePath's checks and record; null with *error set, or a path with one
// reference. The path's memory is the OpenKODE layer's.
Path* path_create(int32_t format, VGPathDatatype datatype, float scale, float bias, int32_t segment_hint,
                  int32_t coord_hint, VGbitfield capabilities, VGErrorCode* error);
void path_unref(Path* path);
void path_clear(Path* path, VGbitfield capabilities);

// The coordinate i as a value of user space (scale * stored + bias).
float path_coord(const Path& path, uint32_t i);

// The operations below check the path's capabilities and their arguments
// (not the handles) and return the error to record, VG_NO_ERROR on success.
// A failure changes nothing; VG_OUT_OF_MEMORY_ERROR when memory ran out.
VGErrorCode path_append_data(Path* path, int32_t segments, const uint8_t* commands, const void* data);
VGErrorCode path_append(Path* dst, const Path* src);
// path_append without the capability checks; false when memory ran out.
bool path_copy_into(Path* dst, const Path* src);
VGErrorCode path_modify_coords(Path* path, int32_t start, int32_t segments, const void* data);

// One segment of a path made absolute (OpenVG 1.1, section 8.5.2): smooth
// curves get their reflected control point, horizontal and vertical lines
// their other coordinate, relative coordinates (ox, oy) added.
struct PathSegment {
  enum Kind : uint8_t { kMove, kLine, kQuad, kCubic, kArc, kClose };
  Kind kind;
  uint8_t type;     // the command without its relative bit (VG_SCCWARC_TO...)
  uint32_t index;   // in the path
  Point from;       // (ox, oy) before the segment
  Point p[3];       // the control points, the end point last (close: the subpath's start)
  float rh, rv, rot;  // arcs: radii and rotation in degrees as stored
  Point end() const { return kind == kQuad ? p[1] : kind == kCubic ? p[2] : p[0]; }
};

// Reads a path's segments in order. Segments before `first` are read for
// their side effects only.
class PathReader {
 public:
  explicit PathReader(const Path& path) : path_(path) {}
  // The next segment, or false at the end.
  bool next(PathSegment& s);

 private:
  const Path& path_;
  uint32_t index_ = 0;
  uint32_t coord_ = 0;
  Point start_{0, 0};    // (sx, sy)
  Point last_{0, 0};     // (ox, oy)
  Point control_{0, 0};  // (px, py)
};

// Calls f(segment) for segments first .. first + count - 1.
template <typename F>
void for_each_segment(const Path& path, uint32_t first, uint32_t count, F&& f) {
  PathReader reader(path);
  PathSegment s;
  while (reader.next(s)) {
    if (s.index >= first + count) break;
    if (s.index >= first) f(s);
  }
}

// Appends one segment of coordinates (values of user space) to the path,
// converted to its datatype.
bool path_push(Path* path, uint8_t command, const float* coords, int count);

// A float path to collect new segments in, appended to their destination in
// one path_copy_into, so that a failure changes nothing.
struct ScratchPath {
  Path path{};
  ScratchPath() {
    path.refs = 1;
    path.datatype = ndk::VG_PATH_DATATYPE_F;
    path.scale = 1;
  }
};

}  // namespace vge
