// The OpenGL ES device handle of each thread, the lengths and name checks of
// the entry points, and the two entry points written by hand: glGetString with
// its four string caches, and glPixelStorei, which keeps the alignments that
// the pixel lengths follow.
#include "root/root_opengl.h"

#include <atomic>
#include <cstring>

#include "inc/DDIOpenGL.h"
#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root_lock.h"
#include "root/root_log.h"
#include "root/root_opengl_wire.h"

namespace ndk {
namespace {

constexpr int64_t MAX_LENGTH = 0x7FFFFFFF;
constexpr GLint DEFAULT_ALIGNMENT = 4;

// The alignments of the calling thread's pixel rows: the pixel store of its
// current context, as far as the root task can see it.
struct PixelStore {
  GLint unpack = DEFAULT_ALIGNMENT;
  GLint pack = DEFAULT_ALIGNMENT;
};
thread_local PixelStore pixel_store;

// A byte count, or 0 when it is negative or does not fit a length.
uint32_t length_of(int64_t bytes) { return bytes < 0 || bytes > MAX_LENGTH ? 0 : static_cast<uint32_t>(bytes); }

// Bytes per pixel of a format and type, 0 when the combination has no known size.
int64_t pixel_size(GLenum format, GLenum type) {
  switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
      return 2;
    case GL_UNSIGNED_BYTE:
      switch (format) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_LUMINANCE:
        case GL_ALPHA: return 1;
        default: return 0;
      }
    default:
      return 0;
  }
}

uint32_t pixels_length(GLsizei width, GLsizei height, GLenum format, GLenum type, GLint alignment) {
  if (width < 0 || height < 0) return 0;
  int64_t size = pixel_size(format, type);
  if (size == 0) return length_of(int64_t{width} * height * 2);
  if (width == 0 || height == 0) return 0;
  int64_t row = width * size;
  int64_t padded = (row + alignment - 1) / alignment * alignment;
  return length_of((height - 1) * padded + row);
}

bool is_alignment(GLint value) { return value == 1 || value == 2 || value == 4 || value == 8; }

// The four process-wide string caches. A cache is written only by the device,
// under string_cache_lock, while it is not filled; `filled` publishes it, and
// from then on it is only read.
struct StringCache {
  GLubyte* text;
  std::atomic<bool> filled;
};
GLubyte vendorString[GL_STRING_MAX_SIZE];
GLubyte rendererString[GL_STRING_MAX_SIZE];
GLubyte versionString[GL_STRING_MAX_SIZE];
GLubyte extensionsString[GL_STRING_MAX_SIZE];
StringCache string_caches[] = {
    {vendorString, false}, {rendererString, false}, {versionString, false}, {extensionsString, false}};
RootLock string_cache_lock{STRING_CACHE_LOCK_UID};

StringCache* cache_of(GLenum name) {
  if (name < GL_VENDOR || name > GL_EXTENSIONS) return nullptr;
  return &string_caches[name - GL_VENDOR];
}

// An empty answer fills no cache; what the caller gets is an empty string that
// no later fill rewrites under it.
constexpr GLubyte EMPTY_STRING[1] = {0};

}  // namespace

int32_t getOpenGLHandle() {
  uint32_t stored = usys::USYSLIB_TlsGet(IDX_THREAD_OPENGL);
  if (stored == usys::USYSLIB_TLS_BAD_SLOT) {
    log_print(0, "USYSLIB_TlsGet(IDX_THREAD_OPENGL) failed for the OpenGL driver.");
    return -1;
  }
  if (stored != 0) return static_cast<int32_t>(stored);
  int32_t handle = usys::USYSLIB_open(OPENGL_DEVICE_NAME, 0, 0);
  if (handle == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, "Failed to open the OpenGL driver");
    return -1;
  }
  if (usys::USYSLIB_TlsSet(IDX_THREAD_OPENGL, static_cast<uint32_t>(handle)) != 0) {
    usys::USYSLIB_close(handle);
    log_print(0, "Failed to set OpenGL handle in TLS");
    return -1;
  }
  return handle;
}

namespace gl {

bool fog_name_known(const char* entry, GLenum pname) {
  if (pname >= GL_FOG_DENSITY && pname <= GL_FOG_COLOR) return true;
  log_printf(1, "%s - unknown pname %d", entry, static_cast<int>(pname));
  return false;
}

bool point_name_known(const char* entry, GLenum pname) {
  if (pname >= GL_POINT_SIZE_MIN && pname <= GL_POINT_DISTANCE_ATTENUATION) return true;
  log_printf(1, "%s - unknown pname %d", entry, static_cast<int>(pname));
  return false;
}

uint32_t names_length(GLsizei n) { return length_of(int64_t{n} * 4); }

uint32_t size_length(GLsizeiptr size) { return length_of(size); }

uint32_t index_length(GLsizei count, GLenum type) {
  int64_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
  return count < 0 ? 0 : length_of(count * size);
}

uint32_t unpacked_length(GLsizei width, GLsizei height, GLenum format, GLenum type) {
  return pixels_length(width, height, format, type, pixel_store.unpack);
}

uint32_t packed_length(GLsizei width, GLsizei height, GLenum format, GLenum type) {
  return pixels_length(width, height, format, type, pixel_store.pack);
}

// GL_FOG_MODE takes 12 bytes, not 4: the device reads that many.
uint32_t fog_length(GLenum pname) {
  switch (pname) {
    case GL_FOG_MODE: return 12;
    case GL_FOG_COLOR: return 16;
    default: return 4;
  }
}

uint32_t point_parameter_length(GLenum pname) { return pname == GL_POINT_DISTANCE_ATTENUATION ? 12 : 4; }

void note_pixel_store(GLenum pname, GLint param) {
  if (!is_alignment(param)) return;  // the device refuses it and keeps its alignment
  if (pname == GL_UNPACK_ALIGNMENT) pixel_store.unpack = param;
  if (pname == GL_PACK_ALIGNMENT) pixel_store.pack = param;
}

}  // namespace gl

void glPixelStorei(GLenum pname, GLint param) {
  bool taken = gl::forward("glPixelStorei", gl::any_name, [&](int32_t handle) {
    return gl::send(&DalOpenGL_IntglPixelStorei, handle, gl::word(pname), gl::word(param));
  });
  if (taken) gl::note_pixel_store(pname, param);
}

// A filled cache is answered without the device and whatever the handle. A
// cache is filled under the lock, tested again there, so that one thread asks
// the device and the others wait and read what it delivered.
const GLubyte* glGetString(GLenum name) {
  int32_t handle = getOpenGLHandle();
  log_print(2, "glGetString entry.");
  StringCache* cache = cache_of(name);
  if (cache == nullptr) return nullptr;
  if (cache->filled.load(std::memory_order_acquire)) return cache->text;
  if (handle == -1) {
    log_print(1, "glGetString - Error getting handle");
    return nullptr;
  }
  Hold hold(string_cache_lock.get());
  if (cache->filled.load(std::memory_order_relaxed)) return cache->text;
  int32_t r = gl::send(&DalOpenGL_IntglGetString, handle, gl::word(name),
                       gl::array(cache->text, GL_STRING_MAX_SIZE));
  if (r != 0 || cache->text[0] == 0) {
    std::memset(cache->text, 0, GL_STRING_MAX_SIZE);
    if (r == 0) return EMPTY_STRING;
    log_print(1, "Error calling glGetString DAL");
    return nullptr;
  }
  cache->text[GL_STRING_MAX_SIZE - 1] = 0;
  cache->filled.store(true, std::memory_order_release);
  return cache->text;
}

}  // namespace ndk
