// The simulated OpenGL device: what it never reads, and that it fills only
// what a test scripts.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "inc/DDIOpenGL.h"
#include "opengl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace opengl_test;

GLushort indices[3] = {0, 1, 2};

// Null data, the array-pointer calls' addresses and the indices of an element
// array buffer bound on the handle are never read: here they point at a page
// that cannot be read at all. Each handle has its own binding, which
// glBindBuffer(…, 0) and a glDeleteBuffers of the bound name end.
TEST(OpenGLDevice, NeverReadsNullDataAddressesOrBoundBufferOffsets) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    void* unreadable = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    harness::note(std::to_string(address(unreadable)));
    t->glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
    t->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    t->glVertexPointer(3, GL_FLOAT, 0, unreadable);
    t->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 3);
    t->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, unreadable);
    on_other_thread(t, [t] { t->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices); });
    static const GLuint others[2] = {5, 6};
    t->glDeleteBuffers(2, others);
    t->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, unreadable);
    static const GLuint bound[2] = {9, 3};
    t->glDeleteBuffers(2, bound);
    t->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
    t->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 4);
    t->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    t->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  const std::string unreadable = r.notes[0];
  std::vector<std::string> seen;
  for (const sim::JournalEntry& e : gl_calls(r)) {
    if (e.function == OPENGL_FN_glBindBuffer || e.function == OPENGL_FN_glDeleteBuffers) continue;
    const sim::JournalBuffer* data = buffer(e.in, 1);
    ASSERT_NE(data, nullptr);
    std::string at = std::to_string(data->address) == unreadable ? "unreadable" : std::to_string(data->address);
    seen.push_back(e.name + " " + at + " " + std::to_string(data->length) + " " +
                   std::to_string(data->bytes.size()));
  }
  const std::string client = std::to_string(address(indices));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "IntglBufferData 0 1024 0",
                      "IntglTexImage2D 0 1024 0",
                      "IntglVertexPointer unreadable 4 0",
                      "IntglDrawElements unreadable 6 0",
                      "IntglDrawElements " + client + " 6 6",  // the other thread's handle has none bound
                      "IntglDrawElements unreadable 6 0",      // other names deleted: still bound
                      "IntglDrawElements " + client + " 6 6",
                      "IntglDrawElements " + client + " 6 6",
                  }));
}

std::string hex(const void* data, std::size_t length) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(data)[i]);
    out += two;
  }
  return out;
}

// A filled buffer gets the scripted bytes, as many as its length holds, and
// nothing else; a call without an answer fills nothing.
TEST(OpenGLDevice, FillsOnlyTheScriptedBytes) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    uint8_t floats[64];
    std::memset(floats, 0xEE, sizeof floats);
    t->glGetFloatv(GL_MODELVIEW_MATRIX, reinterpret_cast<GLfloat*>(floats));
    harness::note(hex(floats, 12));
    uint8_t ints[64];
    std::memset(ints, 0xEE, sizeof ints);
    t->glGetIntegerv(GL_VIEWPORT, reinterpret_cast<GLint*>(ints));
    harness::note(hex(ints, 4));
    uint8_t names[8];
    std::memset(names, 0xEE, sizeof names);
    t->glGenTextures(1, reinterpret_cast<GLuint*>(names));
    harness::note(hex(names, 8));
    t->glGetPointerv(GL_VERTEX_ARRAY_POINTER, nullptr);
    harness::note(std::to_string(t->glIsBuffer(1)) + " " + std::to_string(t->glGetError()));
  });
  b.system.opengl.answers = {{OPENGL_FN_glGetFloatv, std::nullopt, le({0x3F800000, 0x40000000})},
                             {OPENGL_FN_glGenTextures, std::nullopt, le({7, 8})},
                             {OPENGL_FN_glGetPointerv, std::nullopt, le({0x1234})}};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"0000803f00000040eeeeeeee", "eeeeeeee", "07000000eeeeeeee",
                                               "0 0"}));
}

}  // namespace
}  // namespace ndk
