/* The OpenGL device "/dev/OpenGL" (interface DalOpenGL): its function numbers,
 * its parameter records and one call wrapper per member, all from the rows of
 * thunks/u2r_opengl.def.
 *
 * Functions 0 to 8 are the nine common device functions (Attach, Detach, Init,
 * DeInit, Open, Close, Info, PowerEvent, SysRequest), which the root task does
 * not call. The member at position i after them, counted from 0, is function
 * 9 + i: Int<entry point> for each OpenGL ES entry point, in the order of the
 * u2r thunk table, so that the entry point in slot s calls function s - 186.
 *
 * Every function answers 0 on success and anything else on failure. It reads
 * the buffers of its call during the call and writes those it fills (an output
 * array, a string cache, the result word of shape 2) during the call; it keeps
 * the addresses of the four array-pointer calls for its later drawing. The
 * root task's own lengths are in root/root_opengl_wire.h. */
#ifndef NDK_DDIOPENGL_H
#define NDK_DDIOPENGL_H

#include <stddef.h>
#include <stdint.h>

#include "common/inc_pub/gl.h"
#include "platform/usyslib.h"

NDK_BEGIN_DECLS

#define OPENGL_DEVICE_NAME "/dev/OpenGL"

/* Interface version 1.1: the major number in the high half, the minor in the low. */
#define DALOPENGL_INTERFACE_VERSION 0x00010001u

/* The capacity of each of the four string caches that glGetString hands the
 * device, terminator included. */
#define GL_STRING_MAX_SIZE 64

/* The first member and the distance from a slot to its function. */
#define OPENGL_FN_FIRST 9
#define OPENGL_SLOT_FIRST 195
#define OPENGL_FN_OF_SLOT(slot) ((slot) - (OPENGL_SLOT_FIRST - OPENGL_FN_FIRST))
#define OPENGL_FUNCTION_COUNT 144

/* OPENGL_FN_<entry point>: the number of its member. */
enum {
#define NDK_GL(slot, name, ret, params, args, ph, shape, kind, sent) OPENGL_FN_##name = OPENGL_FN_OF_SLOT(slot),
#include "thunks/u2r_opengl.def"
#undef NDK_GL
};
NDK_STATIC_ASSERT(OPENGL_FN_glAlphaFunc == 9 && OPENGL_FN_glViewport == 152, "functions 9 to 152");

/* The named parameter records: wire formats, little-endian, every field 32
 * bits and no gaps; each field holds the entry point's argument of that name. */
#define NDK_GL_RECORD(name, bytes, fields)                               \
  typedef struct name {                                                  \
    fields                                                               \
  } name;                                                                \
  NDK_STATIC_ASSERT(sizeof(name) == (bytes), #name " is " #bytes " bytes"); \
  NDK_STATIC_ASSERT(sizeof(name) % 4 == 0 && alignof(name) == 4, #name " is made of words");

NDK_GL_RECORD(BufferDataparam_t, 8, GLenum target; GLenum usage;)
NDK_GL_RECORD(BufferSubDataparam_t, 8, GLenum target; GLintptr offset;)
NDK_GL_RECORD(ColorPointerparam_t, 12, GLint size; GLenum type; GLsizei stride;)
NDK_GL_RECORD(TexCoordPointerparam_t, 12, GLint size; GLenum type; GLsizei stride;)
NDK_GL_RECORD(VertexPointerparam_t, 12, GLint size; GLenum type; GLsizei stride;)
NDK_GL_RECORD(NormalPointerparam_t, 8, GLenum type; GLsizei stride;)
NDK_GL_RECORD(DrawElementsparam_t, 12, GLenum mode; GLsizei count; GLenum type;)
NDK_GL_RECORD(CompressedTexImage2Dparam_t, 24, GLenum target; GLint level; GLenum internalformat;
              GLsizei width; GLsizei height; GLint border;)
NDK_GL_RECORD(CompressedTexSubImage2Dparam_t, 28, GLenum target; GLint level; GLint xoffset;
              GLint yoffset; GLsizei width; GLsizei height; GLenum format;)
NDK_GL_RECORD(CopyTexImage2Dparam_t, 32, GLenum target; GLint level; GLenum internalformat;
              GLint x; GLint y; GLsizei width; GLsizei height; GLint border;)
NDK_GL_RECORD(CopyTexSubImage2Dparam_t, 32, GLenum target; GLint level; GLint xoffset;
              GLint yoffset; GLint x; GLint y; GLsizei width; GLsizei height;)
NDK_GL_RECORD(ReadPixelsparam_t, 24, GLint x; GLint y; GLsizei width; GLsizei height;
              GLenum format; GLenum type;)
NDK_GL_RECORD(TexImage2Dparam_t, 32, GLenum target; GLint level; GLint internalformat;
              GLsizei width; GLsizei height; GLint border; GLenum format; GLenum type;)
NDK_GL_RECORD(TexSubImage2Dparam_t, 32, GLenum target; GLint level; GLint xoffset; GLint yoffset;
              GLsizei width; GLsizei height; GLenum format; GLenum type;)
#undef NDK_GL_RECORD

/* What each argument shape carries after the function number and the handle:
 * words w, buffers b with their lengths l in bytes, and the result word. */
#define NDK_GL_PARAMS_0 uint32_t w0
#define NDK_GL_PARAMS_1 uint32_t w0, uint32_t w1
#define NDK_GL_PARAMS_2 uint32_t w0, uint32_t* result
#define NDK_GL_PARAMS_3 uint32_t w0, uint32_t w1, uint32_t w2
#define NDK_GL_PARAMS_5 void* b0, uint32_t l0
#define NDK_GL_PARAMS_6 uint32_t w0, void* b0, uint32_t l0
#define NDK_GL_PARAMS_8 void* b0, uint32_t l0, void* b1, uint32_t l1
#define NDK_GL_PARAMS_9 void* b0, uint32_t l0
#define NDK_GL_PARAMS_13 void* b0, uint32_t l0, void* b1, uint32_t l1, void* b2, uint32_t l2
#define NDK_GL_ARGS_0 w0
#define NDK_GL_ARGS_1 w0, w1
#define NDK_GL_ARGS_2 w0, result
#define NDK_GL_ARGS_3 w0, w1, w2
#define NDK_GL_ARGS_5 b0, l0
#define NDK_GL_ARGS_6 w0, b0, l0
#define NDK_GL_ARGS_8 b0, l0, b1, l1
#define NDK_GL_ARGS_9 b0, l0
#define NDK_GL_ARGS_13 b0, l0, b1, l1, b2, l2

/* DalOpenGL_Int<entry point>(handle, ...): the device call of that member, with
 * the arguments of its shape. */
#define NDK_GL(slot, name, ret, params, args, ph, shape, kind, sent)                      \
  inline int32_t DalOpenGL_Int##name(int32_t handle, NDK_GL_PARAMS_##shape) {             \
    return ::usys::usys_call_fcn_##shape(OPENGL_FN_##name, handle, NDK_GL_ARGS_##shape); \
  }
#include "thunks/u2r_opengl.def"
#undef NDK_GL

#undef NDK_GL_PARAMS_0
#undef NDK_GL_PARAMS_1
#undef NDK_GL_PARAMS_2
#undef NDK_GL_PARAMS_3
#undef NDK_GL_PARAMS_5
#undef NDK_GL_PARAMS_6
#undef NDK_GL_PARAMS_8
#undef NDK_GL_PARAMS_9
#undef NDK_GL_PARAMS_13
#undef NDK_GL_ARGS_0
#undef NDK_GL_ARGS_1
#undef NDK_GL_ARGS_2
#undef NDK_GL_ARGS_3
#undef NDK_GL_ARGS_5
#undef NDK_GL_ARGS_6
#undef NDK_GL_ARGS_8
#undef NDK_GL_ARGS_9
#undef NDK_GL_ARGS_13

NDK_END_DECLS

#endif
