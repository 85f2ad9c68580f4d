// The OpenGL ES entry points, each made from its row of thunks/u2r_opengl.def:
// the shared steps around one call of its member's wrapper, whose arguments
// are the row's `sent` items in order. Rows of kind OWN are in root_opengl.cpp.
#include "inc/DDIOpenGL.h"
#include "root/root_opengl.h"
#include "root/root_opengl_wire.h"
#include "thunks/ndk_thunk_results.h"

namespace ndk {

// The items of a row's `sent` column as pieces of the call.
#define ARG(x) ::ndk::gl::word(x)
#define FLT(x) ::ndk::gl::float_word(x)
#define ZERO ::ndk::gl::Word{0}
#define RESULT ::ndk::gl::ResultWord{&answer}
#define RESULT_AT(p) ::ndk::gl::ResultWord{reinterpret_cast<uint32_t*>(p)}
#define IN(p, length) ::ndk::gl::array(p, length)
#define OUT(p, length) ::ndk::gl::array(p, length)
#define EMPTY ::ndk::gl::empty()
#define WORDS(...) ::ndk::gl::words(__VA_ARGS__)
#define FLOATS(...) ::ndk::gl::floats(__VA_ARGS__)
#define BYTES(...) ::ndk::gl::bytes(__VA_ARGS__)
// A named record, each field designated by the argument of its name, so that
// the compiler checks the row's fields against the record's.
#define FIELDS(type, ...) ::ndk::gl::fields(type{NDK_GL_DESIGNATE(__VA_ARGS__)})
#define NDK_GL_D1(a) .a = a
#define NDK_GL_D2(a, ...) .a = a, NDK_GL_D1(__VA_ARGS__)
#define NDK_GL_D3(a, ...) .a = a, NDK_GL_D2(__VA_ARGS__)
#define NDK_GL_D4(a, ...) .a = a, NDK_GL_D3(__VA_ARGS__)
#define NDK_GL_D5(a, ...) .a = a, NDK_GL_D4(__VA_ARGS__)
#define NDK_GL_D6(a, ...) .a = a, NDK_GL_D5(__VA_ARGS__)
#define NDK_GL_D7(a, ...) .a = a, NDK_GL_D6(__VA_ARGS__)
#define NDK_GL_D8(a, ...) .a = a, NDK_GL_D7(__VA_ARGS__)
#define NDK_GL_PICK(_1, _2, _3, _4, _5, _6, _7, _8, pick, ...) pick
#define NDK_GL_DESIGNATE(...)                                                                     \
  NDK_GL_PICK(__VA_ARGS__, NDK_GL_D8, NDK_GL_D7, NDK_GL_D6, NDK_GL_D5, NDK_GL_D4, NDK_GL_D3, \
              NDK_GL_D2, NDK_GL_D1, )(__VA_ARGS__)
#define NDK_GL_ITEMS(...) __VA_ARGS__

// An entry point: the shared steps, then what the device answered in `answer`
// (for the rows that send RESULT), or the row's failure result.
#define NDK_GL_ENTRY(name, ret, params, ph, name_known, sent)                            \
  ret name params {                                                                      \
    [[maybe_unused]] uint32_t answer = 0;                                                \
    if (!gl::forward(#name, name_known, [&](int32_t handle) {                           \
          return gl::send(&DalOpenGL_Int##name, handle, NDK_GL_ITEMS sent);              \
        })) {                                                                            \
      using result [[maybe_unused]] = ret;                                               \
      ph;                                                                                \
    }                                                                                    \
    return gl::answer<ret>(answer);                                                      \
  }
#define NDK_GL_KIND_FORWARD(name, ret, params, ph, sent) \
  NDK_GL_ENTRY(name, ret, params, ph, gl::any_name, sent)
#define NDK_GL_KIND_FOG_NAME(name, ret, params, ph, sent) \
  NDK_GL_ENTRY(name, ret, params, ph, [&] { return gl::fog_name_known(#name, pname); }, sent)
#define NDK_GL_KIND_POINT_NAME(name, ret, params, ph, sent) \
  NDK_GL_ENTRY(name, ret, params, ph, [&] { return gl::point_name_known(#name, pname); }, sent)
#define NDK_GL_KIND_OWN(name, ret, params, ph, sent)
#define NDK_GL(slot, name, ret, params, args, ph, shape, kind, sent) \
  NDK_GL_KIND_##kind(name, ret, params, ph, sent)
#include "thunks/u2r_opengl.def"

}  // namespace ndk
