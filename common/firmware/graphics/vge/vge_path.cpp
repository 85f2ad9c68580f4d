// Path objects: creation, storage of segments and coordinates, appending and
// modifying (OpenVG 1.1, sections 8.5 and 8.6.2 to 8.6.7), and reading a path
// as absolute segments.
#include "common/firmware/graphics/vge/vge_path.h"

#include <cmath>
#include <cstring>
#include <new>

namespace vge {

using namespace ndk;

namespace {

// A capacity hint is only a hint: a silly one costs nothing.
constexpr int32_t kMaxHint = 1 << 16;

// Tells whether the caller's coordinate array sits on a multiple of the datatype's size. Address
// 0x1002 passes for S_16 (2 bytes) and fails for S_32 or F (4 bytes); S_8 passes at any address.
bool aligned(const void* data, VGPathDatatype datatype) {
  return reinterpret_cast<uintptr_t>(data) % datatype_bytes(datatype) == 0;
}

// A range test, so it relies on the four datatypes having consecutive values. It takes an int32_t
// because the application can pass any number where the enum is expected.
bool datatype_valid(int32_t datatype) {
  return datatype >= VG_PATH_DATATYPE_S_8 && datatype <= VG_PATH_DATATYPE_F;
}

// The stored value for a user-space value: (v - bias) / scale, rounded to the
// nearest integer and held to the datatype's range for integer datatypes.
void encode(VGPathDatatype datatype, float scale, float bias, float v, uint8_t* out) {
  // Worked in double so that S_32 results keep all their digits before rounding. With scale 0.5
  // and bias 10, v = 160 gives (160 - 10) / 0.5 = 300, which path_coord turns back into 160.
  const double raw = (static_cast<double>(v) - bias) / scale;
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. The clamp must come before the
  // callers' casts, as converting a double outside the integer type's range is undefined in C++;
  // 300 stored as S_8 becomes 127.
  auto integer = [raw](double lo, double hi) {
    // NaN is stored as 0, since fmin and fmax would ignore it and yield a limit of the range
    // instead.
    if (std::isnan(raw)) return 0.0;
    return std::fmin(hi, std::fmax(lo, std::floor(raw + 0.5)));
  };
  switch (datatype) {
    case VG_PATH_DATATYPE_S_8: {
      const int8_t s = static_cast<int8_t>(integer(-128, 127));
      std::memcpy(out, &s, 1);
      break;
    }
    case VG_PATH_DATATYPE_S_16: {
      const int16_t s = static_cast<int16_t>(integer(-32768, 32767));
      std::memcpy(out, &s, 2);
      break;
    }
    case VG_PATH_DATATYPE_S_32: {
      const int32_t s = static_cast<int32_t>(integer(-2147483648.0, 2147483647.0));
      std::memcpy(out, &s, 4);
      break;
    }
    default: {
      const float f = static_cast<float>(raw);
      std::memcpy(out, &f, 4);
      break;
    }
  }
}

}  // namespace

Path* path_create(int32_t format, VGPathDatatype datatype, float scale, float bias, int32_t segment_hint,
                  int32_t coord_hint, VGbitfield capabilities, VGErrorCode* error) {
  if (format != VG_PATH_FORMAT_STANDARD) {
    *error = VG_UNSUPPORTED_PATH_FORMAT_ERROR;
    return nullptr;
  }
  // The enum parameter may hold any value the application passed, so it is checked before
  // datatype_bytes treats everything unknown as 4 bytes wide. A zero scale would make encode
  // divide by zero.
  if (!datatype_valid(datatype) || scale == 0) {
    *error = VG_ILLEGAL_ARGUMENT_ERROR;
    return nullptr;
  }
  void* block = kdMalloc(sizeof(Path));
  if (block == nullptr) {
    *error = VG_OUT_OF_MEMORY_ERROR;
    return nullptr;
  }
  // Value-initialised in place, so the arrays start empty and coords starts at 0. The memory is
  // kdMalloc's, which is why path_unref ends the object by hand rather than with delete.
  Path* path = new (block) Path{};
  path->refs = 1;
  path->format = format;
  path->datatype = datatype;
  path->scale = scale;
  path->bias = bias;
  // Bits outside VG_PATH_CAPABILITY_ALL are dropped here, so vgGetPathCapabilities does not report
  // them later.
  path->capabilities = capabilities & VG_PATH_CAPABILITY_ALL;
  if (segment_hint > 0) path->segments.reserve(segment_hint < kMaxHint ? segment_hint : kMaxHint);
  // The hint counts coordinates while data counts bytes: a hint of 100000 for S_16 is cut to 65536
  // and reserves 131072 bytes. The results of both reservations are ignored because each append
  // reserves its own room.
  if (coord_hint > 0) path->data.reserve((coord_hint < kMaxHint ? coord_hint : kMaxHint) * datatype_bytes(datatype));
  *error = VG_NO_ERROR;
  return path;
}

// Accepts null. The object goes only with its last reference, and the destructor must run before
// kdFree so that the arrays can release their own storage.
void path_unref(Path* path) {
  if (path == nullptr || --path->refs != 0) return;
  path->~Path();
  kdFree(path);
}

// Empties the path in place: format, datatype, scale, bias and the reference count stay. The
// capabilities are replaced, not merged, so this can give back ones removed earlier. coords must
// be reset together with data, whose size is coords times the datatype's size.
void path_clear(Path* path, VGbitfield capabilities) {
  path->segments.clear();
  path->data.clear();
  path->coords = 0;
  path->capabilities = capabilities & VG_PATH_CAPABILITY_ALL;
}

// The inverse of encode, up to rounding. There is no bounds check: i must be below path.coords.
// The values are copied out with memcpy because data is an array of bytes, not of the stored type.
float path_coord(const Path& path, uint32_t i) {
  const uint8_t* p = path.data.data();
  float v;
  switch (path.datatype) {
    case VG_PATH_DATATYPE_S_8:
      v = static_cast<int8_t>(p[i]);
      break;
    case VG_PATH_DATATYPE_S_16: {
      int16_t s;
      std::memcpy(&s, p + 2 * i, 2);
      v = s;
      break;
    }
    case VG_PATH_DATATYPE_S_32: {
      int32_t s;
      std::memcpy(&s, p + 4 * i, 4);
      v = static_cast<float>(s);
      break;
    }
    default:
      std::memcpy(&v, p + 4 * i, 4);
      break;
  }
  return v * path.scale + path.bias;
}

// OpenVG 1.1, section 8.6.6.
VGErrorCode path_append_data(Path* path, int32_t segments, const uint8_t* commands, const void* data) {
  // The capability is tested before the arguments, so a path lacking it reports
  // VG_PATH_CAPABILITY_ERROR even when the pointers are bad too.
  if ((path->capabilities & VG_PATH_CAPABILITY_APPEND_TO) == 0) return VG_PATH_CAPABILITY_ERROR;
  if (commands == nullptr || data == nullptr || !aligned(data, path->datatype) || segments <= 0) {
    return VG_ILLEGAL_ARGUMENT_ERROR;
  }
  // Every command is checked and counted before anything is stored, so one bad command rejects the
  // whole call. The sum is 64 bits wide because 800 million cubics already need 4.8 billion
  // coordinates. PathReader::next depends on the check: it takes any type it does not name for an
  // arc.
  uint64_t coords = 0;
  for (int32_t i = 0; i < segments; ++i) {
    if (!command_valid(commands[i])) return VG_ILLEGAL_ARGUMENT_ERROR;
    coords += segment_coords(commands[i]);
  }
  const uint64_t bytes = coords * datatype_bytes(path->datatype);
  // The size test must come first, as the byte count is cut to 32 bits for the append. Room for
  // the commands is reserved before the data is appended, so that no step after the data can fail
  // and leave coordinates without their commands.
  if (bytes > UINT32_MAX - path->data.size() ||
      !path->segments.reserve(path->segments.size() + segments) ||
      !path->data.append(static_cast<const uint8_t*>(data), static_cast<uint32_t>(bytes))) {
    return VG_OUT_OF_MEMORY_ERROR;
  }
  path->segments.append(commands, segments);  // reserved above
  path->coords += static_cast<uint32_t>(coords);
  return VG_NO_ERROR;
}

// OpenVG 1.1, section 8.6.5. The source may be the destination itself.
VGErrorCode path_append(Path* dst, const Path* src) {
  if ((src->capabilities & VG_PATH_CAPABILITY_APPEND_FROM) == 0 ||
      (dst->capabilities & VG_PATH_CAPABILITY_APPEND_TO) == 0) {
    return VG_PATH_CAPABILITY_ERROR;
  }
  return path_copy_into(dst, src) ? VG_NO_ERROR : VG_OUT_OF_MEMORY_ERROR;
}

bool path_copy_into(Path* dst, const Path* src) {
  // The counts are taken before dst grows. When src is dst, reading the size inside the loop would
  // chase the path's own growing end and never finish.
  const uint32_t segments = src->segments.size();
  const uint32_t coords = src->coords;
  const uint64_t bytes = static_cast<uint64_t>(coords) * datatype_bytes(dst->datatype);
  const uint32_t old_bytes = dst->data.size();
  // All memory is obtained here, before any command is added; the pushes below stay within the
  // reserved room. If the resize fails, the path has the same contents as before.
  if (bytes > UINT32_MAX - old_bytes || !dst->segments.reserve(dst->segments.size() + segments) ||
      !dst->data.resize(old_bytes + static_cast<uint32_t>(bytes))) {
    return false;
  }
  for (uint32_t i = 0; i < segments; ++i) dst->segments.push(src->segments[i]);
  const bool same_encoding =
      src->datatype == dst->datatype && src->scale == dst->scale && src->bias == dst->bias;
  if (same_encoding) {
    // The source pointer is fetched after the resize, which may have moved the storage when src is
    // dst. In that case the old bytes are duplicated right behind themselves: 8 bytes at 0 go to
    // 8.
    std::memmove(dst->data.data() + old_bytes, src->data.data(), bytes);
  } else {
    const int size = datatype_bytes(dst->datatype);
    for (uint32_t i = 0; i < coords; ++i) {
      // Differing encodings meet in user space: a 7 stored in S_8 at scale 1 becomes 14 in S_16 at
      // scale 0.5, both with bias 0. Values the destination cannot hold are rounded or clamped
      // without an error.
      encode(dst->datatype, dst->scale, dst->bias, path_coord(*src, i), dst->data.data() + old_bytes + i * size);
    }
  }
  dst->coords += coords;
  return true;
}

// OpenVG 1.1, section 8.6.7.
VGErrorCode path_modify_coords(Path* path, int32_t start, int32_t segments, const void* data) {
  if ((path->capabilities & VG_PATH_CAPABILITY_MODIFY) == 0) return VG_PATH_CAPABILITY_ERROR;
  // The sum is made in 64 bits, so a start near INT32_MAX cannot wrap round and pass the test.
  if (data == nullptr || !aligned(data, path->datatype) || start < 0 || segments <= 0 ||
      static_cast<int64_t>(start) + segments > path->segments.size()) {
    return VG_ILLEGAL_ARGUMENT_ERROR;
  }
  // Segments vary in length, so the position is found by counting from the beginning. For a move
  // and a cubic with start 1 and segments 1, first is 2 and count is 6; in S_16 that overwrites 12
  // bytes from byte 4.
  uint32_t first = 0, count = 0;
  for (int32_t i = 0; i < start + segments; ++i) {
    const int n = segment_coords(path->segments[i]);
    if (i < start) first += n;
    else count += n;
  }
  const int size = datatype_bytes(path->datatype);
  std::memcpy(path->data.data() + first * size, data, count * size);
  return VG_NO_ERROR;
}

// Neither the command nor count is checked here: count must equal segment_coords(command), or
// later segments would be read from the wrong coordinates. Both allocations precede the push, so
// false means that the contents are unchanged.
bool path_push(Path* path, uint8_t command, const float* coords, int count) {
  const int size = datatype_bytes(path->datatype);
  const uint32_t old_bytes = path->data.size();
  if (!path->segments.reserve(path->segments.size() + 1) || !path->data.resize(old_bytes + count * size)) {
    return false;
  }
  path->segments.push(command);
  for (int i = 0; i < count; ++i) {
    encode(path->datatype, path->scale, path->bias, coords[i], path->data.data() + old_bytes + i * size);
  }
  path->coords += count;
  return true;
}

// OpenVG 1.1, section 8.5.2, table 6.
bool PathReader::next(PathSegment& s) {
  if (index_ >= path_.segments.size()) return false;
  const uint8_t command = path_.segments[index_];
  const uint8_t type = command & 0x1E;
  // The low bit marks relative coordinates: command 5 is a line (type 4) relative to the current
  // point. A close has no coordinates, so its bit is ignored.
  const bool relative = (command & 1) != 0 && type != VG_CLOSE_PATH;
  float c[6];
  const int n = segment_coords(command);
  for (int i = 0; i < n; ++i) c[i] = path_coord(path_, coord_ + i);
  // Coordinates have no index of their own; this running position is the only link between a
  // command and its values. Segments can therefore not be skipped, only read and discarded.
  coord_ += n;
  s.index = index_++;
  s.type = type;
  s.from = last_;
  // A copy, so the cases below may change last_ and still compute further points from the old
  // origin.
  const Point o = relative ? last_ : Point{0, 0};
  auto at = [&](int i) { return Point{o.x + c[i], o.y + c[i + 1]}; };
  // Mirrors the last control point through the current point: control (10, 20) and current point
  // (30, 20) give (50, 20). Segments other than curves set control_ to their end point, so a
  // smooth curve after them gets the current point itself.
  auto reflect = [&] { return Point{2 * last_.x - control_.x, 2 * last_.y - control_.y}; };
  switch (type) {
    case VG_CLOSE_PATH:
      s.kind = PathSegment::kClose;
      s.p[0] = start_;
      last_ = control_ = start_;
      break;
    case VG_MOVE_TO:
      s.kind = PathSegment::kMove;
      s.p[0] = start_ = last_ = control_ = at(0);
      break;
    case VG_LINE_TO:
      s.kind = PathSegment::kLine;
      s.p[0] = last_ = control_ = at(0);
      break;
    case VG_HLINE_TO:
      s.kind = PathSegment::kLine;
      s.p[0] = last_ = control_ = Point{o.x + c[0], last_.y};
      break;
    case VG_VLINE_TO:
      s.kind = PathSegment::kLine;
      s.p[0] = last_ = control_ = Point{last_.x, o.y + c[0]};
      break;
    case VG_QUAD_TO:
      s.kind = PathSegment::kQuad;
      s.p[0] = control_ = at(0);
      s.p[1] = last_ = at(2);
      break;
    case VG_CUBIC_TO:
      s.kind = PathSegment::kCubic;
      s.p[0] = at(0);
      s.p[1] = control_ = at(2);
      s.p[2] = last_ = at(4);
      break;
    case VG_SQUAD_TO:
      s.kind = PathSegment::kQuad;
      // reflect() has to run before control_ and last_ are overwritten, here and in the smooth
      // cubic.
      s.p[0] = control_ = reflect();
      s.p[1] = last_ = at(0);
      break;
    case VG_SCUBIC_TO:
      s.kind = PathSegment::kCubic;
      s.p[0] = reflect();
      s.p[1] = control_ = at(0);
      s.p[2] = last_ = at(2);
      break;
    // An arc's first three values are radii and an angle, so the relative origin is added only to
    // the end point in c[3] and c[4].
    default:  // the four arcs
      s.kind = PathSegment::kArc;
      s.rh = c[0];
      s.rv = c[1];
      s.rot = c[2];
      s.p[0] = last_ = control_ = at(3);
      break;
  }
  return true;
}

}  // namespace vge
