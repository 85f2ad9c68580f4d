// What the OpenGL ES entry points share: the steps around their one device
// call, the pieces that the call is made of (the items of the `sent` column of
// thunks/u2r_opengl.def) and the rules for the lengths of the application's
// arrays. Private to root_opengl*.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "common/inc_pub/gl.h"
#include "root/root_log.h"
#include "root/root_opengl.h"

namespace ndk::gl {

// ---------------------------------------------------------------------------
// The pieces of a device call. Records are values of the call's own full
// expression, so they live on the entry point's stack until the call returns.

// One 32-bit word.
struct Word {
  uint32_t value;
};
// An application's array: its own address and the bytes the device may touch.
struct Array {
  void* data;
  uint32_t length;
};
// A record that travels as a buffer of its own size.
template <class T>
struct Record {
  T value;
};
// The word that the device writes its answer into.
struct ResultWord {
  uint32_t* at;
};

// Integers, enums, bitfields, booleans and fixed-point values travel as their
// value (a boolean or byte zero-extended, a signed value as its two's complement).
template <class T>
Word word(T value) {
  static_assert(std::is_integral_v<T>, "a word holds an integer, enum, boolean or fixed-point value");
  return {static_cast<uint32_t>(value)};
}
// A float travels as its bit pattern, unchanged (a signalling NaN included):
// it is read from memory and never passes through a floating-point register.
inline Word float_word(const GLfloat& value) { return {std::bit_cast<uint32_t>(value)}; }

template <class... T>
Record<std::array<uint32_t, sizeof...(T)>> words(T... fields) {
  return {{word(fields).value...}};
}
template <class... T>
Record<std::array<uint32_t, sizeof...(T)>> floats(const T&... fields) {
  static_assert((std::is_same_v<T, GLfloat> && ...), "a record of floats");
  return {{float_word(fields).value...}};
}
template <class... T>
Record<std::array<uint8_t, sizeof...(T)>> bytes(T... fields) {
  static_assert((std::is_same_v<T, GLubyte> && ...), "a record of single bytes");
  return {{fields...}};
}
template <class T>
Record<T> fields(const T& record) {
  return {record};
}

inline Array array(const void* data, uint32_t length) { return {const_cast<void*>(data), length}; }
inline Array empty() { return {nullptr, 0}; }

// A piece as the arguments of the wrapper's shape.
inline std::tuple<uint32_t> flat(Word w) { return {w.value}; }
inline std::tuple<void*, uint32_t> flat(Array a) { return {a.data, a.length}; }
template <class T>
std::tuple<void*, uint32_t> flat(Record<T>& r) {
  return {&r.value, static_cast<uint32_t>(sizeof(T))};
}
inline std::tuple<uint32_t*> flat(ResultWord r) { return {r.at}; }

// Calls the member's wrapper (inc/DDIOpenGL.h) with the pieces in order; a
// piece that does not fit the wrapper's shape does not compile.
template <class Wrapper, class... Pieces>
int32_t send(Wrapper wrapper, int32_t handle, Pieces&&... pieces) {
  return std::apply(wrapper, std::tuple_cat(std::tuple<int32_t>(handle), flat(pieces)...));
}

// ---------------------------------------------------------------------------
// The steps of every entry point: the handle first (so that a thread's first
// call opens the device whatever it is), the entry line, the name check, then
// exactly one device call. False when the call was not made or failed; the
// lines name the entry point.
template <class NameCheck, class Call>
bool forward(const char* name, NameCheck name_known, Call call) {
  int32_t handle = getOpenGLHandle();
  log_printf(2, "%s entry.", name);
  if (!name_known()) return false;
  if (handle == -1) {
    log_printf(1, "%s - Error getting handle", name);
    return false;
  }
  if (call(handle) != 0) {
    log_printf(1, "Error calling %s DAL", name);
    return false;
  }
  return true;
}
inline bool any_name() { return true; }

// The names that glFogfv and glFogxv, and glPointParameterxv, accept; any
// other is logged with the entry point's name.
bool fog_name_known(const char* entry, GLenum pname);
bool point_name_known(const char* entry, GLenum pname);

// What a value-returning entry point makes of the device's word.
template <class R>
R answer(uint32_t word);
template <>
inline void answer<void>(uint32_t) {}
template <>
inline GLenum answer<GLenum>(uint32_t word) {
  return word;
}
// A GLboolean is the word's first byte, its least significant one.
template <>
inline GLboolean answer<GLboolean>(uint32_t word) {
  return static_cast<GLboolean>(word & 0xFF);
}

// ---------------------------------------------------------------------------
// Lengths of the application's arrays. Each is computed in 64 bits: a
// negative count, size or dimension, or a length above 0x7FFFFFFF, gives 0,
// so that the device reports the error instead of touching up to 4 GB.

// n names of 4 bytes (glGenBuffers, glGenTextures, glDeleteBuffers, glDeleteTextures).
uint32_t names_length(GLsizei n);
// A byte count as given (buffer data, compressed image data).
uint32_t size_length(GLsizeiptr size);
// count indices of the type's size: 1 for GL_UNSIGNED_BYTE, 2 for
// GL_UNSIGNED_SHORT, 4 for any other.
uint32_t index_length(GLsizei count, GLenum type);
// Pixel data that the device reads (glTexImage2D, glTexSubImage2D: rows padded
// to the calling thread's GL_UNPACK_ALIGNMENT) or fills (glReadPixels:
// GL_PACK_ALIGNMENT); the last row is not padded. Bytes per pixel follow
// format and type; a combination without a known size takes width x height x 2.
uint32_t unpacked_length(GLsizei width, GLsizei height, GLenum format, GLenum type);
uint32_t packed_length(GLsizei width, GLsizei height, GLenum format, GLenum type);
// The vectors of glFogfv and glFogxv, and of glPointParameterxv, by name.
uint32_t fog_length(GLenum pname);
uint32_t point_parameter_length(GLenum pname);

// The pixel-store alignments that the calling thread last set with a
// glPixelStorei that the device took (4 until then).
void note_pixel_store(GLenum pname, GLint param);

}  // namespace ndk::gl
