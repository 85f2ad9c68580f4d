// Every OpenGL ES entry point through the u2r thunk table: the one device call
// it makes, with its function number, argument shape, words, and buffers (the
// records' bytes, the application's arrays by address and length, the filled
// ones and the empty third buffer), and what a value-returning one answers.
// The rows are written from the device protocol itself, not from the table
// that the entry points are made from.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "opengl_test_util.h"
#include "thunks/ndk_slot_table.h"

namespace ndk {
namespace {

using namespace opengl_test;

// The application's arrays. They are globals, so that the parent sees them at
// the addresses the child sent (a fork keeps them).
GLfloat vec_f[4] = {1.0f, -2.5f, 0.125f, 3.0f};
// GLfixed is 16.16 fixed point, so these are 1.0, -0.5, the largest value and 3 units of the last
// place. The rows that send this array take 12 or 16 bytes of it, three or four elements.
GLfixed vec_x[4] = {0x10000, -0x8000, 0x7FFFFFFF, 3};
GLint vec_i[4] = {7, -1, 0x2601, 4};
// Sixteen floats are the 64 bytes that the matrix rows expect. The elements all differ, so a
// matrix sent transposed or cut short shows up in the compared bytes.
GLfloat matrix_f[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
GLfixed matrix_x[16] = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 13, -14, 15, -16};
// Three names make the 12 bytes of glDeleteBuffers. glDeleteTextures passes the same array with a
// count of 0, and its row still expects the array's address, with length 0.
GLuint names[3] = {7, 8, 9};
GLushort indices[6] = {0, 1, 2, 2, 1, 3};
// Passed by address alone to the array-pointer calls, whose rows expect no bytes to be read, so
// its contents do not matter.
GLfloat vertices[12];
// The longest read of this array in the rows is 40 bytes, by glCompressedTexImage2D. The leading
// bytes are distinct and non-zero, so that data read from a wrong place does not match by chance.
uint8_t data[64] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA};
// Sized for the largest upload in the rows: 64 by 32 pixels of GL_UNSIGNED_SHORT_5_6_5 at 2 bytes
// each are 4096 bytes. The 8 by 4 update of glTexSubImage2D uses the first 64.
uint8_t pixels[4096] = {0x11, 0x22, 0x33};
// Room for the 64 bytes that the glGetFloatv row expects to be announced, which is one whole
// matrix. The calls that query a single light, material or texture parameter announce 16. The
// device fills the child's copy of these output arrays; the parent needs just their addresses.
GLfloat out_f[16];
GLfixed out_x[16];
GLint out_i[16];
GLboolean out_b[16];
GLuint out_names[3];
// The glReadPixels row asks for 10 by 10 pixels of 2 bytes, 200 bytes, which fit here.
uint8_t out_pixels[256];
GLvoid* out_pointer;

// The exponent bits are all set and the fraction is not zero, which makes it a NaN; bit 22, the
// quiet bit, is clear. A quieted copy would arrive as 0x7FE00001, so comparing words shows whether
// the value went through a floating-point conversion on its way.
constexpr uint32_t SNAN = 0x7FA00001;  // a signalling NaN
// Made from its bits in memory: a float constant of the compiler's, or one
// returned from a function (through the x87 stack on this processor), would
// come quieted.
struct SignallingNaN {
  GLfloat value;
  // memcpy moves the bits without loading them as a float.
  SignallingNaN() { std::memcpy(&value, &SNAN, sizeof value); }
} signalling_nan;
// Names the global itself, so a row's lambda takes the argument from memory and not from a
// function's return value.
#define SNAN_F signalling_nan.value
// The sign bit alone. As floats -0 and 0 compare equal, so a lost sign is visible just because the
// rows compare bit patterns.
constexpr uint32_t NEG_ZERO = 0x80000000;

// One buffer that the call sends, in order.
struct Sent {
  enum Kind {
    Record,  // built by the entry point: its bytes
    Array,   // the application's array, read: its address, length and bytes
    Address, // an array's address that the device keeps (array-pointer calls)
    Filled,  // the application's array (or a string cache), filled: address and length
    Empty,   // the empty third buffer: null, 0
  } kind;
  // Used by Record alone, whose expected length is the size of this string.
  std::string bytes;
  // For a Filled buffer null means that the address is not known beforehand and is not checked, as
  // with the cache behind glGetString.
  const void* at = nullptr;
  uint32_t length = 0;
};
// Used directly for records packed from single bytes. The glColorMask row must give its length of
// 4 explicitly, because its second byte is zero and a plain literal would end the string after one
// byte.
Sent rec(std::string bytes) { return {Sent::Record, std::move(bytes)}; }
Sent words(std::initializer_list<uint32_t> w) { return rec(le(w)); }
Sent arr(const void* at, uint32_t length) { return {Sent::Array, {}, at, length}; }
// The expected length is 4 whatever the size of the array, since these calls hand over the address
// and not the data.
Sent addr(const void* at) { return {Sent::Address, {}, at, 4}; }
Sent filled(const void* at, uint32_t length) { return {Sent::Filled, {}, at, length}; }
const Sent empty{Sent::Empty};

using Table = u2r_thunk_table*;

// One entry point with all that is expected of its call. The first seven members are given in each
// row; the last three have defaults and are filled in where the call gives a value back through
// the result word.
struct Row {
  // The index into u2r_slot_names. It is also tied to the function number, which is the slot less
  // 186.
  uint32_t slot;
  const char* name;
  uint32_t function;
  // In these rows shapes 0, 1 and 3 carry one, two and three words, and 2 carries one word and a
  // result. Shape 6 carries a word and a buffer, 5 and 9 a single buffer, 8 two buffers and 13
  // three.
  uint8_t shape;
  // Makes the call; gives what it returned as a word (0 for calls without a result).
  std::function<uint32_t(Table)> call;
  // Bit patterns, not values: 0.5f is 0x3F000000, and the -2 given to glClearStencil is
  // 0xFFFFFFFE. Calls without parameters such as glFinish still send one word, 0. The list stays
  // empty where the arguments travel in buffers.
  std::vector<uint32_t> words;
  // The position in this list is the buffer's index in the device call, counted over inputs and
  // outputs together. For glGetLightfv the record is buffer 0 and the filled array is buffer 1.
  std::vector<Sent> buffers;
  // Shape 2: the device's answer in the result word, and what the call returns.
  std::optional<uint32_t> answer = std::nullopt;
  // Compared for shape 2 alone. It can differ from answer: glIsEnabled is answered 0x101 and
  // returns 1, and glIsTexture is answered 0x100 and returns 0, because a GLboolean holds one
  // byte.
  uint32_t returns = 0;
  // Set for glGetPointerv, where the device's result lands in out_pointer. Where it is null, the
  // address of the result word is left unchecked.
  const void* result_at = nullptr;  // the result word when it is the application's
};

// Failures name the row.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The argument starts with the member's name, so that t-> in front of it makes a call through the
// table. The lambda captures nothing and runs in the child; its 0 becomes the note "0" that the
// test expects of calls without a result.
#define CALL(expr) [](Table t) -> uint32_t { t->expr; return 0; }
// A GLboolean or a GLenum is widened to the word, so the note holds what the application would see
// after the call's own narrowing.
#define VALUE(expr) [](Table t) -> uint32_t { return t->expr; }

// Built on first use and then shared, so the parameterised test and the check of slot coverage see
// the same rows in the same order. Anything added must keep the order of slots.
const std::vector<Row>& rows() {
  // The calls name their enumerants while the expected words are plain numbers, such as GL_GREATER
  // against 0x204, so a wrong value in the header fails too. A buffer's length follows from the
  // call and its arguments, but need not be what the parameter itself takes: glGetIntegerv is
  // expected to announce 64 bytes for GL_VIEWPORT, which is four integers.
  static const std::vector<Row> table = {
      {195, "glAlphaFunc", 9, 1, CALL(glAlphaFunc(GL_GREATER, f(0x3F000000))), {0x204, 0x3F000000}, {}},
      {196, "glClearColor", 10, 5, CALL(glClearColor(f(0x3E800000), f(0x3F000000), f(NEG_ZERO), f(0x3F800000))),
       {}, {words({0x3E800000, 0x3F000000, NEG_ZERO, 0x3F800000})}},
      {197, "glClearDepthf", 11, 0, CALL(glClearDepthf(SNAN_F)), {SNAN}, {}},
      {198, "glClipPlanef", 12, 6, CALL(glClipPlanef(GL_CLIP_PLANE0, vec_f)), {0x3000}, {arr(vec_f, 16)}},
      {199, "glColor4f", 13, 5, CALL(glColor4f(f(0x3F800000), f(0), f(0x3F000000), SNAN_F)),
       {}, {words({0x3F800000, 0, 0x3F000000, SNAN})}},
      {200, "glDepthRangef", 14, 1, CALL(glDepthRangef(f(0), f(0x3F800000))), {0, 0x3F800000}, {}},
      {201, "glFogf", 15, 1, CALL(glFogf(GL_FOG_DENSITY, f(0x3DCCCCCD))), {0xB62, 0x3DCCCCCD}, {}},
      {202, "glFogfv", 16, 6, CALL(glFogfv(GL_FOG_COLOR, vec_f)), {0xB66}, {arr(vec_f, 16)}},
      {203, "glFrustumf", 17, 5,
       CALL(glFrustumf(f(0xBF800000), f(0x3F800000), f(0xC0000000), f(0x40000000), f(0x3DCCCCCD), f(0x42C80000))),
       {}, {words({0xBF800000, 0x3F800000, 0xC0000000, 0x40000000, 0x3DCCCCCD, 0x42C80000})}},
      {204, "glGetClipPlanef", 18, 6, CALL(glGetClipPlanef(GL_CLIP_PLANE1, out_f)), {0x3001}, {filled(out_f, 16)}},
      {205, "glGetFloatv", 19, 6, CALL(glGetFloatv(GL_MODELVIEW_MATRIX, out_f)), {0xBA6}, {filled(out_f, 64)}},
      {206, "glGetLightfv", 20, 8, CALL(glGetLightfv(GL_LIGHT0, GL_AMBIENT, out_f)), {},
       {words({0x4000, 0x1200}), filled(out_f, 16)}},
      {207, "glGetMaterialfv", 21, 8, CALL(glGetMaterialfv(GL_FRONT, GL_DIFFUSE, out_f)), {},
       {words({0x404, 0x1201}), filled(out_f, 16)}},
      {208, "glGetTexEnvfv", 22, 8, CALL(glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, out_f)), {},
       {words({0x2300, 0x2201}), filled(out_f, 16)}},
      {209, "glGetTexParameterfv", 23, 8, CALL(glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, out_f)),
       {}, {words({0xDE1, 0x2801}), filled(out_f, 16)}},
      {210, "glLightModelf", 24, 1, CALL(glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, f(0x3F800000))), {0xB52, 0x3F800000}, {}},
      {211, "glLightModelfv", 25, 6, CALL(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, vec_f)), {0xB53}, {arr(vec_f, 16)}},
      {212, "glLightf", 26, 3, CALL(glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, f(0x41000000))), {0x4001, 0x1205, 0x41000000}, {}},
      {213, "glLightfv", 27, 8, CALL(glLightfv(GL_LIGHT2, GL_POSITION, vec_f)), {},
       {words({0x4002, 0x1203}), arr(vec_f, 16)}},
      {214, "glLineWidth", 28, 0, CALL(glLineWidth(f(0x40000000))), {0x40000000}, {}},
      {215, "glLoadMatrixf", 29, 5, CALL(glLoadMatrixf(matrix_f)), {}, {arr(matrix_f, 64)}},
      {216, "glMaterialf", 30, 3, CALL(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, f(0x42000000))), {0x408, 0x1601, 0x42000000}, {}},
      {217, "glMaterialfv", 31, 8, CALL(glMaterialfv(GL_BACK, GL_EMISSION, vec_f)), {},
       {words({0x405, 0x1600}), arr(vec_f, 16)}},
      {218, "glMultMatrixf", 32, 9, CALL(glMultMatrixf(matrix_f)), {}, {arr(matrix_f, 64)}},
      {219, "glMultiTexCoord4f", 33, 6, CALL(glMultiTexCoord4f(GL_TEXTURE0, f(0), f(0x3F000000), f(0), f(0x3F800000))),
       {0x84C0}, {words({0, 0x3F000000, 0, 0x3F800000})}},
      {220, "glNormal3f", 34, 3, CALL(glNormal3f(f(0), f(NEG_ZERO), f(0x3F800000))), {0, NEG_ZERO, 0x3F800000}, {}},
      {221, "glOrthof", 35, 5,
       CALL(glOrthof(f(0), f(0x43A00000), f(0x43700000), f(0), f(0xBF800000), f(0x3F800000))),
       {}, {words({0, 0x43A00000, 0x43700000, 0, 0xBF800000, 0x3F800000})}},
      {222, "glPointParameterf", 36, 1, CALL(glPointParameterf(GL_POINT_SIZE_MIN, f(0x3F800000))), {0x8126, 0x3F800000}, {}},
      {223, "glPointParameterfv", 37, 6, CALL(glPointParameterfv(GL_POINT_SIZE_MIN, vec_f)), {0x8126}, {arr(vec_f, 12)}},
      {224, "glPointSize", 38, 0, CALL(glPointSize(f(0x40400000))), {0x40400000}, {}},
      {225, "glPolygonOffset", 39, 1, CALL(glPolygonOffset(f(0x3F800000), f(0xC0000000))), {0x3F800000, 0xC0000000}, {}},
      {226, "glRotatef", 40, 5, CALL(glRotatef(f(0x42B40000), f(0), f(0), f(0x3F800000))), {},
       {words({0x42B40000, 0, 0, 0x3F800000})}},
      {227, "glScalef", 41, 3, CALL(glScalef(0.5f, -2.0f, 1.0f)), {0x3F000000, 0xC0000000, 0x3F800000}, {}},
      {228, "glTexEnvf", 42, 3, CALL(glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, f(0x46040000))), {0x2300, 0x2200, 0x46040000}, {}},
      {229, "glTexEnvfv", 43, 8, CALL(glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, vec_f)), {},
       {words({0x2300, 0x2201}), arr(vec_f, 16)}},
      {230, "glTexParameterf", 44, 3, CALL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f(0x461C0400))), {0xDE1, 0x2800, 0x461C0400}, {}},
      {231, "glTexParameterfv", 45, 8, CALL(glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, vec_f)), {},
       {words({0xDE1, 0x2802}), arr(vec_f, 16)}},
      {232, "glTranslatef", 46, 3, CALL(glTranslatef(SNAN_F, f(0x7F800000), f(0xFF800000))), {SNAN, 0x7F800000, 0xFF800000}, {}},
      {233, "glActiveTexture", 47, 0, CALL(glActiveTexture(GL_TEXTURE1)), {0x84C1}, {}},
      {234, "glAlphaFuncx", 48, 1, CALL(glAlphaFuncx(GL_LESS, 0x8000)), {0x201, 0x8000}, {}},
      {235, "glBindBuffer", 49, 1, CALL(glBindBuffer(GL_ARRAY_BUFFER, 5)), {0x8892, 5}, {}},
      {236, "glBindTexture", 50, 1, CALL(glBindTexture(GL_TEXTURE_2D, 6)), {0xDE1, 6}, {}},
      {237, "glBlendFunc", 51, 1, CALL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), {0x302, 0x303}, {}},
      {238, "glBufferData", 52, 13, CALL(glBufferData(GL_ARRAY_BUFFER, 24, data, GL_STATIC_DRAW)), {},
       {words({0x8892, 0x88E4}), arr(data, 24), empty}},
      {239, "glBufferSubData", 53, 13, CALL(glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 8, 12, data)), {},
       {words({0x8893, 8}), arr(data, 12), empty}},
      {240, "glClear", 54, 0, CALL(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)), {0x4100}, {}},
      {241, "glClearColorx", 55, 5, CALL(glClearColorx(0x10000, 0x8000, 0, -1)), {},
       {words({0x10000, 0x8000, 0, 0xFFFFFFFF})}},
      {242, "glClearDepthx", 56, 0, CALL(glClearDepthx(0x10000)), {0x10000}, {}},
      {243, "glClearStencil", 57, 0, CALL(glClearStencil(-2)), {0xFFFFFFFE}, {}},
      {244, "glClientActiveTexture", 58, 0, CALL(glClientActiveTexture(GL_TEXTURE2)), {0x84C2}, {}},
      {245, "glClipPlanex", 59, 6, CALL(glClipPlanex(GL_CLIP_PLANE2, vec_x)), {0x3002}, {arr(vec_x, 16)}},
      {246, "glColor4ub", 60, 5, CALL(glColor4ub(1, 2, 3, 4)), {}, {rec("\x01\x02\x03\x04")}},
      {247, "glColor4x", 61, 5, CALL(glColor4x(0x10000, 0, -0x10000, 0x8000)), {},
       {words({0x10000, 0, 0xFFFF0000, 0x8000})}},
      {248, "glColorMask", 62, 5, CALL(glColorMask(1, 0, 0x80, 1)), {}, {rec(std::string("\x01\x00\x80\x01", 4))}},
      {249, "glColorPointer", 63, 8, CALL(glColorPointer(4, GL_FLOAT, 16, vertices)), {},
       {words({4, 0x1406, 16}), addr(vertices)}},
      {250, "glCompressedTexImage2D", 64, 13,
       CALL(glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE4_RGB8_OES, 16, 8, 0, 40, data)), {},
       {words({0xDE1, 0, 0x8B90, 16, 8, 0}), arr(data, 40), empty}},
      {251, "glCompressedTexSubImage2D", 65, 13,
       CALL(glCompressedTexSubImage2D(GL_TEXTURE_2D, 1, 2, 3, 4, 5, GL_PALETTE4_RGBA8_OES, 20, data)), {},
       {words({0xDE1, 1, 2, 3, 4, 5, 0x8B91}), arr(data, 20), empty}},
      {252, "glCopyTexImage2D", 66, 5, CALL(glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 3, 4, 0)), {},
       {words({0xDE1, 0, 0x1907, 1, 2, 3, 4, 0})}},
      {253, "glCopyTexSubImage2D", 67, 5, CALL(glCopyTexSubImage2D(GL_TEXTURE_2D, 1, 2, 3, 4, 5, 6, 7)), {},
       {words({0xDE1, 1, 2, 3, 4, 5, 6, 7})}},
      {254, "glCullFace", 68, 0, CALL(glCullFace(GL_BACK)), {0x405}, {}},
      {255, "glDeleteBuffers", 69, 5, CALL(glDeleteBuffers(3, names)), {}, {arr(names, 12)}},
      {256, "glDeleteTextures", 70, 5, CALL(glDeleteTextures(0, names)), {}, {arr(names, 0)}},
      {257, "glDepthFunc", 71, 0, CALL(glDepthFunc(GL_LEQUAL)), {0x203}, {}},
      {258, "glDepthMask", 72, 0, CALL(glDepthMask(0x80)), {0x80}, {}},
      {259, "glDepthRangex", 73, 1, CALL(glDepthRangex(0, 0x10000)), {0, 0x10000}, {}},
      {260, "glDisable", 74, 0, CALL(glDisable(GL_DITHER)), {0xBD0}, {}},
      {261, "glDisableClientState", 75, 0, CALL(glDisableClientState(GL_COLOR_ARRAY)), {0x8076}, {}},
      {262, "glDrawArrays", 76, 3, CALL(glDrawArrays(GL_TRIANGLE_STRIP, 2, 4)), {5, 2, 4}, {}},
      // Six short indices: 12 bytes, 2 a piece.
      {263, "glDrawElements", 77, 13, CALL(glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices)), {},
       {words({4, 6, 0x1403}), arr(indices, 12), empty}},
      {264, "glEnable", 78, 0, CALL(glEnable(GL_BLEND)), {0xBE2}, {}},
      {265, "glEnableClientState", 79, 0, CALL(glEnableClientState(GL_VERTEX_ARRAY)), {0x8074}, {}},
      {266, "glFinish", 80, 0, CALL(glFinish()), {0}, {}},
      {267, "glFlush", 81, 0, CALL(glFlush()), {0}, {}},
      {268, "glFogx", 82, 1, CALL(glFogx(GL_FOG_MODE, GL_EXP)), {0xB65, 0x800}, {}},
      {269, "glFogxv", 83, 6, CALL(glFogxv(GL_FOG_MODE, vec_x)), {0xB65}, {arr(vec_x, 12)}},
      {270, "glFrontFace", 84, 0, CALL(glFrontFace(GL_CW)), {0x900}, {}},
      {271, "glFrustumx", 85, 5, CALL(glFrustumx(-0x10000, 0x10000, -1, 1, 0x1999, 0x640000)), {},
       {words({0xFFFF0000, 0x10000, 0xFFFFFFFF, 1, 0x1999, 0x640000})}},
      {272, "glGetBooleanv", 86, 6, CALL(glGetBooleanv(GL_COLOR_WRITEMASK, out_b)), {0xC23}, {filled(out_b, 16)}},
      {273, "glGetBufferParameteriv", 87, 8, CALL(glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, out_i)), {},
       {words({0x8892, 0x8764}), filled(out_i, 16)}},
      {274, "glGetClipPlanex", 88, 6, CALL(glGetClipPlanex(GL_CLIP_PLANE3, out_x)), {0x3003}, {filled(out_x, 16)}},
      {275, "glGenBuffers", 89, 9, CALL(glGenBuffers(2, out_names)), {}, {filled(out_names, 8)}},
      {276, "glGenTextures", 90, 9, CALL(glGenTextures(3, out_names)), {}, {filled(out_names, 12)}},
      {277, "glGetError", 91, 2, VALUE(glGetError()), {0}, {}, 0x505, 0x505},
      {278, "glGetFixedv", 92, 6, CALL(glGetFixedv(GL_PROJECTION_MATRIX, out_x)), {0xBA7}, {filled(out_x, 64)}},
      {279, "glGetIntegerv", 93, 6, CALL(glGetIntegerv(GL_VIEWPORT, out_i)), {0xBA2}, {filled(out_i, 64)}},
      {280, "glGetLightxv", 94, 8, CALL(glGetLightxv(GL_LIGHT3, GL_SPECULAR, out_x)), {},
       {words({0x4003, 0x1202}), filled(out_x, 16)}},
      {281, "glGetMaterialxv", 95, 8, CALL(glGetMaterialxv(GL_FRONT, GL_AMBIENT, out_x)), {},
       {words({0x404, 0x1200}), filled(out_x, 16)}},
      {282, "glGetPointerv", 96, 2,
       [](Table t) -> uint32_t {
         // Neither macro fits here, as the call returns nothing and gives its value through the
         // pointer. The pointer is read back after the call, in the child; the parent's own
         // out_pointer stays null.
         t->glGetPointerv(GL_VERTEX_ARRAY_POINTER, &out_pointer);
         return address(out_pointer);
       },
       {0x808E}, {}, 0x00CAFE00, 0x00CAFE00, &out_pointer},
      {283, "glGetString", 97, 6, [](Table t) -> uint32_t { return address(t->glGetString(GL_RENDERER)); },
       {0x1F01}, {filled(nullptr, 64)}},
      {284, "glGetTexEnviv", 98, 8, CALL(glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, out_i)), {},
       {words({0x2300, 0x2200}), filled(out_i, 16)}},
      {285, "glGetTexEnvxv", 99, 8, CALL(glGetTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, out_x)), {},
       {words({0x2300, 0x2201}), filled(out_x, 16)}},
      {286, "glGetTexParameteriv", 100, 8, CALL(glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, out_i)), {},
       {words({0xDE1, 0x2803}), filled(out_i, 16)}},
      {287, "glGetTexParameterxv", 101, 8, CALL(glGetTexParameterxv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, out_x)), {},
       {words({0xDE1, 0x8191}), filled(out_x, 16)}},
      {288, "glHint", 102, 1, CALL(glHint(GL_FOG_HINT, GL_NICEST)), {0xC54, 0x1102}, {}},
      {289, "glIsBuffer", 103, 2, VALUE(glIsBuffer(5)), {5}, {}, 1, 1},
      // A GLboolean is the first byte of the device's word.
      {290, "glIsEnabled", 104, 2, VALUE(glIsEnabled(GL_BLEND)), {0xBE2}, {}, 0x101, 1},
      {291, "glIsTexture", 105, 2, VALUE(glIsTexture(6)), {6}, {}, 0x100, 0},
      {292, "glLightModelx", 106, 1, CALL(glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 0x10000)), {0xB52, 0x10000}, {}},
      {293, "glLightModelxv", 107, 6, CALL(glLightModelxv(GL_LIGHT_MODEL_AMBIENT, vec_x)), {0xB53}, {arr(vec_x, 16)}},
      {294, "glLightx", 108, 3, CALL(glLightx(GL_LIGHT4, GL_SPOT_CUTOFF, 0x2D0000)), {0x4004, 0x1206, 0x2D0000}, {}},
      {295, "glLightxv", 109, 8, CALL(glLightxv(GL_LIGHT5, GL_SPOT_DIRECTION, vec_x)), {},
       {words({0x4005, 0x1204}), arr(vec_x, 16)}},
      {296, "glLineWidthx", 110, 0, CALL(glLineWidthx(0x20000)), {0x20000}, {}},
      {297, "glLoadIdentity", 111, 0, CALL(glLoadIdentity()), {0}, {}},
      {298, "glLoadMatrixx", 112, 5, CALL(glLoadMatrixx(matrix_x)), {}, {arr(matrix_x, 64)}},
      {299, "glLogicOp", 113, 0, CALL(glLogicOp(GL_XOR)), {0x1506}, {}},
      {300, "glMaterialx", 114, 3, CALL(glMaterialx(GL_FRONT, GL_SHININESS, 0x100000)), {0x404, 0x1601, 0x100000}, {}},
      {301, "glMaterialxv", 115, 8, CALL(glMaterialxv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, vec_x)), {},
       {words({0x404, 0x1602}), arr(vec_x, 16)}},
      {302, "glMatrixMode", 116, 0, CALL(glMatrixMode(GL_PROJECTION)), {0x1701}, {}},
      {303, "glMultMatrixx", 117, 9, CALL(glMultMatrixx(matrix_x)), {}, {arr(matrix_x, 64)}},
      {304, "glMultiTexCoord4x", 118, 6, CALL(glMultiTexCoord4x(GL_TEXTURE1, 1, 2, -3, 4)), {0x84C1},
       {words({1, 2, 0xFFFFFFFD, 4})}},
      {305, "glNormal3x", 119, 3, CALL(glNormal3x(0, -1, 0x10000)), {0, 0xFFFFFFFF, 0x10000}, {}},
      {306, "glNormalPointer", 120, 8, CALL(glNormalPointer(GL_FIXED, 12, vertices)), {},
       {words({0x140C, 12}), addr(vertices)}},
      {307, "glOrthox", 121, 5, CALL(glOrthox(0, 0x1400000, 0xF00000, 0, -0x10000, 0x10000)), {},
       {words({0, 0x1400000, 0xF00000, 0, 0xFFFF0000, 0x10000})}},
      {308, "glPixelStorei", 122, 1, CALL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1)), {0xCF5, 1}, {}},
      {309, "glPointParameterx", 123, 1, CALL(glPointParameterx(GL_POINT_SIZE_MAX, 0x40000)), {0x8127, 0x40000}, {}},
      {310, "glPointParameterxv", 124, 6, CALL(glPointParameterxv(GL_POINT_DISTANCE_ATTENUATION, vec_x)), {0x8129},
       {arr(vec_x, 12)}},
      {311, "glPointSizex", 125, 0, CALL(glPointSizex(0x30000)), {0x30000}, {}},
      {312, "glPolygonOffsetx", 126, 1, CALL(glPolygonOffsetx(0x10000, -0x20000)), {0x10000, 0xFFFE0000}, {}},
      {313, "glPopMatrix", 127, 0, CALL(glPopMatrix()), {0}, {}},
      {314, "glPushMatrix", 128, 0, CALL(glPushMatrix()), {0}, {}},
      {315, "glReadPixels", 129, 8, CALL(glReadPixels(1, 2, 10, 10, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, out_pixels)), {},
       {words({1, 2, 10, 10, 0x1907, 0x8363}), filled(out_pixels, 200)}},
      {316, "glRotatex", 130, 5, CALL(glRotatex(0x5A0000, 0, 0x10000, 0)), {}, {words({0x5A0000, 0, 0x10000, 0})}},
      {317, "glSampleCoverage", 131, 1, CALL(glSampleCoverage(f(0x3F000000), 1)), {0x3F000000, 1}, {}},
      {318, "glSampleCoveragex", 132, 1, CALL(glSampleCoveragex(0x8000, 0xFF)), {0x8000, 0xFF}, {}},
      {319, "glScalex", 133, 3, CALL(glScalex(0x10000, 0x20000, -0x10000)), {0x10000, 0x20000, 0xFFFF0000}, {}},
      {320, "glScissor", 134, 13, CALL(glScissor(1, 2, 3, 4)), {}, {words({1, 2}), words({3, 4}), empty}},
      {321, "glShadeModel", 135, 0, CALL(glShadeModel(GL_FLAT)), {0x1D00}, {}},
      {322, "glStencilFunc", 136, 3, CALL(glStencilFunc(GL_EQUAL, -1, 0xFF)), {0x202, 0xFFFFFFFF, 0xFF}, {}},
      {323, "glStencilMask", 137, 0, CALL(glStencilMask(0xF0)), {0xF0}, {}},
      {324, "glStencilOp", 138, 3, CALL(glStencilOp(GL_KEEP, GL_INCR, GL_REPLACE)), {0x1E00, 0x1E02, 0x1E01}, {}},
      {325, "glTexCoordPointer", 139, 8, CALL(glTexCoordPointer(2, GL_SHORT, 0, vertices)), {},
       {words({2, 0x1402, 0}), addr(vertices)}},
      {326, "glTexEnvi", 140, 3, CALL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)), {0x2300, 0x2200, 0x2100}, {}},
      {327, "glTexEnvx", 141, 3, CALL(glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)), {0x2300, 0x2200, 0x2101}, {}},
      {328, "glTexEnviv", 142, 8, CALL(glTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, vec_i)), {},
       {words({0x2300, 0x2201}), arr(vec_i, 16)}},
      {329, "glTexEnvxv", 143, 8, CALL(glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, vec_x)), {},
       {words({0x2300, 0x2201}), arr(vec_x, 16)}},
      {330, "glTexImage2D", 144, 13,
       CALL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels)), {},
       {words({0xDE1, 0, 0x1907, 64, 32, 0, 0x1907, 0x8363}), arr(pixels, 4096), empty}},
      {331, "glTexParameteri", 145, 3, CALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)), {0xDE1, 0x2801, 0x2601}, {}},
      {332, "glTexParameterx", 146, 3, CALL(glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)), {0xDE1, 0x2802, 0x2901}, {}},
      {333, "glTexParameteriv", 147, 8, CALL(glTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, vec_i)), {},
       {words({0xDE1, 0x8191}), arr(vec_i, 16)}},
      {334, "glTexParameterxv", 148, 8, CALL(glTexParameterxv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, vec_x)), {},
       {words({0xDE1, 0x2803}), arr(vec_x, 16)}},
      {335, "glTexSubImage2D", 149, 13,
       CALL(glTexSubImage2D(GL_TEXTURE_2D, 1, 2, 3, 8, 4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pixels)), {},
       {words({0xDE1, 1, 2, 3, 8, 4, 0x1908, 0x8033}), arr(pixels, 64), empty}},
      {336, "glTranslatex", 150, 3, CALL(glTranslatex(1, -2, 0x30000)), {1, 0xFFFFFFFE, 0x30000}, {}},
      {337, "glVertexPointer", 151, 13, CALL(glVertexPointer(3, GL_FLOAT, 12, vertices)), {},
       {words({3, 0x1406, 12}), addr(vertices), empty}},
      {338, "glViewport", 152, 13, CALL(glViewport(0, 0, 320, 240)), {}, {words({0, 0}), words({320, 240}), empty}},
  };
  return table;
}

#undef CALL
#undef VALUE

// Each row is a test of its own and boots its own process, so the journal holds the one open and
// the one call of that row, and a failure in one row leaves the others running.
class EveryEntryPoint : public testing::TestWithParam<Row> {};

// Eleven bytes with its terminator, well within the 64 bytes that the glGetString row expects to
// be announced.
constexpr const char* RENDERER = "a renderer";

// The row's call runs in the child, which sends back its returned word as a note and the device
// call through the journal; the checks on the call are then made in the parent. Expected addresses
// and bytes can be taken from the parent's own globals, because the fork keeps their addresses and
// the calls that read an array leave it unchanged.
TEST_P(EveryEntryPoint, MakesItsOneDeviceCallWithExactlyTheseArguments) {
  const Row& row = GetParam();
  harness::Boot b;
  if (row.answer) b.system.opengl.answers.push_back(word_answer(row.function, *row.answer));
  // Added for all rows, since 97 is the function number of glGetString and a row that makes
  // another call does not use it. The terminator is appended explicitly because the device fills
  // in exactly the scripted bytes.
  b.system.opengl.answers.push_back({97, GL_RENDERER, std::string(RENDERER) + '\0'});
  // Capturing the row by reference works across the fork: the child has a copy of the parent's
  // memory, and the parent waits in boot while the row is in use.
  b.app = [&row](u2r_thunk_table* t) {
    // A mismatch here is found in the child and reaches this test through the forwarded failures.
    EXPECT_EQ(u2r_slot_names[row.slot].name, std::string(row.name));
    harness::note(std::to_string(row.call(t)));
  };
  harness::ChildResult r = harness::boot(b);
  // Returning from the application ends the process, so this is the expected end. With a different
  // one the journal may be incomplete, and the checks below would only add noise.
  ASSERT_EQ(r.end, harness::ChildResult::End::ProcessExit);

  std::vector<sim::JournalEntry> opens = gl_opens(r);
  std::vector<sim::JournalEntry> calls = gl_calls(r);
  // Both counts are asserted, not merely expected, because the first element of each list is used
  // next.
  ASSERT_EQ(opens.size(), 1u);
  ASSERT_EQ(calls.size(), 1u);
  const sim::JournalEntry& e = calls[0];
  // The call has to go to the handle that the open gave.
  EXPECT_EQ(e.handle, opens[0].result);
  EXPECT_EQ(e.function, row.function);
  EXPECT_EQ(e.name, std::string("Int") + row.name);
  EXPECT_EQ(e.shape, row.shape);
  // The status of the device call itself. What the entry point returns to the application is
  // checked through the note further down.
  EXPECT_EQ(e.result, 0);
  // Compares the whole list, so a word too many fails as well as a wrong one.
  EXPECT_EQ(e.words, row.words);

  for (std::size_t i = 0; i < row.buffers.size(); ++i) {
    const Sent& want = row.buffers[i];
    SCOPED_TRACE("buffer " + std::to_string(i));
    // The same index serves both lists, because the device numbers a call's buffers in one
    // sequence whichever way they go.
    const sim::JournalBuffer* got = buffer(want.kind == Sent::Filled ? e.out : e.in, static_cast<uint8_t>(i));
    // Stops here when the buffer is missing, since the checks below dereference it.
    ASSERT_NE(got, nullptr);
    switch (want.kind) {
      case Sent::Record:
        // The entry point builds the record in memory of its own, so its address cannot be
        // foreseen; it just must not be null.
        EXPECT_NE(got->address, 0u);
        EXPECT_EQ(got->length, want.bytes.size());
        EXPECT_EQ(got->bytes, want.bytes);
        break;
      case Sent::Array:
        EXPECT_EQ(got->address, address(want.at));
        EXPECT_EQ(got->length, want.length);
        // Equal bytes at the application's own address show that the array was passed on as it is
        // and not through a copy.
        EXPECT_EQ(got->bytes, raw(want.at, want.length));
        break;
      case Sent::Address:
        EXPECT_EQ(got->address, address(want.at));
        EXPECT_EQ(got->length, 4u);
        EXPECT_EQ(got->bytes, "");  // the device keeps the address; it reads nothing now
        break;
      case Sent::Filled:
        // Skipped for glGetString, whose cache address is compared with the returned pointer after
        // the loop.
        if (want.at != nullptr) {
          EXPECT_EQ(got->address, address(want.at));
        }
        // The contents are not compared here: the rows for filled arrays script no answer, and the
        // text of glGetString is checked below.
        EXPECT_EQ(got->length, want.length);
        break;
      case Sent::Empty:
        EXPECT_EQ(got->address, 0u);
        EXPECT_EQ(got->length, 0u);
        break;
    }
  }
  // No buffer beyond those listed.
  for (const sim::JournalBuffer& b : e.in) EXPECT_LT(b.index, row.buffers.size());

  ASSERT_EQ(r.notes.size(), 1u);
  // The result word is recorded as the call's single output although the row lists no buffer for
  // it. For glGetError the scripted 0x505 has to come back as the note "1285", its decimal form.
  if (row.shape == 2) {
    ASSERT_EQ(e.out.size(), 1u);
    EXPECT_EQ(e.out[0].source, sim::BufferSource::Result);
    if (row.result_at != nullptr) {
      EXPECT_EQ(e.out[0].address, address(row.result_at));
    }
    EXPECT_EQ(r.notes[0], std::to_string(row.returns));
  } else if (row.function == 97) {
    // The string cache that the device filled is what glGetString returns.
    ASSERT_EQ(e.out.size(), 1u);
    // The note is the returned pointer in decimal, so equal texts mean that the application was
    // given the address of the filled buffer.
    EXPECT_EQ(r.notes[0], std::to_string(e.out[0].address));
    // Compares the first eleven bytes, terminator included, and leaves whatever the record holds
    // after them aside.
    EXPECT_EQ(e.out[0].bytes.substr(0, std::strlen(RENDERER) + 1), std::string(RENDERER) + '\0');
  } else {
    EXPECT_EQ(r.notes[0], "0");
  }
}

// GoogleTest needs distinct names of letters, digits and underscores, which the function names
// are. They let a single entry point be picked with a filter.
INSTANTIATE_TEST_SUITE_P(OpenGL, EveryEntryPoint, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The rows cover the 144 slots, in order, each calling its slot's function.
TEST(OpenGLEntryPoints, RowsCoverSlots195To338) {
  // Slots 195 to 338 inclusive are 144. Together with the loop this catches a row that is missing,
  // repeated or out of place.
  ASSERT_EQ(rows().size(), 144u);
  for (std::size_t i = 0; i < rows().size(); ++i) {
    EXPECT_EQ(rows()[i].slot, 195 + i);
    // The device's function numbers run parallel to the slots: slot 195 is function 9 and slot 338
    // is function 152.
    EXPECT_EQ(rows()[i].function, rows()[i].slot - 186);
  }
}

}  // namespace
}  // namespace ndk
