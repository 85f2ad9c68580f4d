// One test for each mended fault of the OpenGL ES forwarding: pixel lengths by
// format, type and alignment; index lengths by type; lengths computed in 64
// bits; string caches filled by one thread at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inc/DDIOpenGL.h"
#include "opengl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace opengl_test;

uint8_t pixels[8192];
GLuint names[4] = {1, 2, 3, 4};

// The length of the pixel buffer of each glTexImage2D and glReadPixels call.
std::vector<uint32_t> pixel_lengths(const ChildResult& r) {
  std::vector<uint32_t> lengths;
  for (const sim::JournalEntry& e : gl_calls(r)) {
    if (e.function == OPENGL_FN_glTexImage2D) lengths.push_back(buffer(e.in, 1)->length);
    if (e.function == OPENGL_FN_glReadPixels) lengths.push_back(buffer(e.out, 1)->length);
  }
  return lengths;
}

// Bytes per pixel follow format and type; rows are padded to the alignment
// the thread last set (4 until then), the last row not. Each case runs on a
// thread of its own, which starts with the alignments at 4.
TEST(OpenGLRegression, PixelLengthsFollowFormatTypeAndTheThreadsAlignment) {
  const struct Case {
    GLenum format, type;
    GLsizei width, height;
    GLint alignment;  // 0: not set
    uint32_t length;
  } cases[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, 64, 32, 0, 8192},  // was 64 x 32 x 2 = 4096
      {GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 0, 12 + 9},
      {GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 1, 9 + 9},
      {GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 8, 16 + 9},
      {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 3, 2, 0, 8 + 6},
      {GL_LUMINANCE, GL_UNSIGNED_BYTE, 5, 3, 0, 8 + 8 + 5},
      {GL_ALPHA, GL_UNSIGNED_BYTE, 5, 3, 2, 6 + 6 + 5},
      {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3, 3, 0, 8 + 8 + 6},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 2, 0, 4 + 4},
      {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 1, 1, 0, 2},
      {GL_RGBA, GL_FLOAT, 3, 2, 8, 3 * 2 * 2},  // no known size: width x height x 2, unpadded
      {GL_RGBA, GL_UNSIGNED_BYTE, 0, 5, 0, 0},
  };
  harness::Boot b = boot_with([&cases](u2r_thunk_table* t) {
    for (const Case& c : cases) {
      on_other_thread(t, [t, c] {
        if (c.alignment != 0) {
          t->glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
          t->glPixelStorei(GL_PACK_ALIGNMENT, c.alignment);
        }
        t->glTexImage2D(GL_TEXTURE_2D, 0, c.format, c.width, c.height, 0, c.format, c.type, pixels);
        t->glReadPixels(0, 0, c.width, c.height, c.format, c.type, pixels);
      });
    }
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<uint32_t> expected;
  for (const Case& c : cases) expected.insert(expected.end(), {c.length, c.length});
  EXPECT_EQ(pixel_lengths(r), expected);
}

// The alignments are the calling thread's own, and only those that the device
// took count: a refused call or a value that is no alignment changes nothing.
TEST(OpenGLRegression, PixelAlignmentsArePerThreadAndOnlyThoseTheDeviceTook) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    t->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // refused
    t->glPixelStorei(GL_PACK_ALIGNMENT, 3);    // no alignment
    t->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    t->glReadPixels(0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    t->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    on_other_thread(t, [t] {
      t->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    });
    t->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  });
  sim::Fault refused = call_fails(OPENGL_FN_glPixelStorei, sim::FaultAction::Fail, 1);
  refused.nth = 1;
  b.faults.push_back(refused);
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(pixel_lengths(r), (std::vector<uint32_t>{21, 21, 21, 18}));
}

// count indices of the type's size: 1, 2, else 4 (6 unsigned bytes were 24).
TEST(OpenGLRegression, DrawElementsSendsTheSizeOfItsIndexType) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    for (GLenum type : {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, 0x1405 /* GL_UNSIGNED_INT */, GL_FLOAT}) {
      t->glDrawElements(GL_TRIANGLES, 6, type, pixels);
    }
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<uint32_t> lengths;
  for (const sim::JournalEntry& e : gl_calls(r)) lengths.push_back(buffer(e.in, 1)->length);
  EXPECT_EQ(lengths, (std::vector<uint32_t>{6, 12, 24, 24}));
}

// A negative count, size or dimension, or a length above 0x7FFFFFFF, is sent
// as length 0 with the words and records as the application gave them, so
// that the device reports the error rather than touching up to 4 GB.
TEST(OpenGLRegression, LengthsOutOfRangeAreSentAsZeroWithEverythingElseUnchanged) {
  using Table = u2r_thunk_table*;
  const struct Case {
    const char* name;
    std::function<void(Table)> call;
    uint8_t buffer;      // which buffer carries the length
    std::string record;  // buffer 0, when the call has a record there
  } cases[] = {
      {"glGenTextures", [](Table t) { t->glGenTextures(-1, names); }, 0, ""},
      {"glDeleteBuffers", [](Table t) { t->glDeleteBuffers(0x20000000, names); }, 0, ""},
      {"glBufferData", [](Table t) { t->glBufferData(GL_ARRAY_BUFFER, -1, pixels, GL_STATIC_DRAW); }, 1,
       le({GL_ARRAY_BUFFER, GL_STATIC_DRAW})},
      {"glBufferSubData", [](Table t) { t->glBufferSubData(GL_ARRAY_BUFFER, 4, -8, pixels); }, 1,
       le({GL_ARRAY_BUFFER, 4})},
      {"glCompressedTexImage2D",
       [](Table t) { t->glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE4_RGB8_OES, 4, 4, 0, -5, pixels); },
       1, le({GL_TEXTURE_2D, 0, GL_PALETTE4_RGB8_OES, 4, 4, 0})},
      {"glDrawElements 2^32 bytes",
       [](Table t) { t->glDrawElements(GL_TRIANGLES, 0x40000000, 0x1405, pixels); }, 1,
       le({GL_TRIANGLES, 0x40000000, 0x1405})},
      {"glDrawElements negative",
       [](Table t) { t->glDrawElements(GL_TRIANGLES, -3, GL_UNSIGNED_BYTE, pixels); }, 1,
       le({GL_TRIANGLES, 0xFFFFFFFD, GL_UNSIGNED_BYTE})},
      {"glTexImage2D 2^34 bytes",
       [](Table t) {
         t->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0x10000, 0x10000, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
       },
       1, le({GL_TEXTURE_2D, 0, GL_RGBA, 0x10000, 0x10000, 0, GL_RGBA, GL_UNSIGNED_BYTE})},
      {"glTexImage2D negative width",
       [](Table t) {
         t->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, -2, -3, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
       },
       1, le({GL_TEXTURE_2D, 0, GL_RGB, 0xFFFFFFFE, 0xFFFFFFFD, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5})},
      {"glTexSubImage2D 2^31 bytes",
       [](Table t) { t->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0x8000, 0x8000, GL_RGBA, GL_FLOAT, pixels); },
       1, le({GL_TEXTURE_2D, 0, 0, 0, 0x8000, 0x8000, GL_RGBA, GL_FLOAT})},
      {"glReadPixels negative height",
       [](Table t) { t->glReadPixels(1, 2, 3, -1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, 1,
       le({1, 2, 3, 0xFFFFFFFF, GL_RGBA, GL_UNSIGNED_BYTE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Boot b = boot_with([&c](Table t) { c.call(t); });
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    std::vector<sim::JournalEntry> calls = gl_calls(r);
    ASSERT_EQ(calls.size(), 1u);
    const sim::JournalEntry& e = calls[0];
    const sim::JournalBuffer* sized = buffer(e.in, c.buffer);
    if (sized == nullptr) sized = buffer(e.out, c.buffer);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->address, address(c.buffer == 0 ? static_cast<const void*>(names) : pixels));
    EXPECT_EQ(sized->length, 0u);
    if (!c.record.empty()) {
      EXPECT_EQ(buffer(e.in, 0)->bytes, c.record);
    }
  }
}

// Two threads ask for the same string at once. The first is held inside the
// device; the second must wait for it rather than call the device itself, and
// both get the one cache with the whole string.
TEST(OpenGLRegression, AStringCacheIsFilledByOneThreadWhileTheOthersWait) {
  harness::Boot b = traced([](u2r_thunk_table* t) {
    struct Shared {
      u2r_thunk_table* t;
      pthread_t main;
    };
    static Shared shared;
    shared = {t, t->pthread_self()};
    auto ask = [](void*) -> void* {
      const GLubyte* s = shared.t->glGetString(GL_VERSION);
      harness::note(s == nullptr ? "null" : reinterpret_cast<const char*>(s));
      message_t done{};
      done.Data[0] = address(s);
      shared.t->post_mesg(shared.main, &done);
      return nullptr;
    };
    sim::hold_next_opengl_call(OPENGL_FN_glGetString);
    pthread_t first = 0, second = 0;
    ASSERT_EQ(t->pthread_create(&first, nullptr, ask, nullptr), 0);
    ASSERT_TRUE(sim::wait_for_held_opengl_call(10000));
    ASSERT_EQ(t->pthread_create(&second, nullptr, ask, nullptr), 0);
    int entries = 0;
    ASSERT_TRUE(sim::journal().wait_for(
        [&](const sim::JournalEntry& e) {
          std::vector<sim::LogLine> line = sim::log_lines({e});
          return !line.empty() && line[0].text() == "glGetString entry." && ++entries == 2;
        },
        10000));
    // Give a second device call the chance to show before the first returns:
    // a correct second thread waits for the cache's lock and never arrives.
    EXPECT_FALSE(sim::journal().wait_for(
        [](const sim::JournalEntry& e) { return e.function == OPENGL_FN_glGetString; }, 200));
    sim::release_held_opengl_call();
    message_t done[2] = {};
    t->get_mesg(&done[0]);
    t->get_mesg(&done[1]);
    EXPECT_EQ(done[0].Data[0], done[1].Data[0]);
  });
  b.system.opengl.answers = {{OPENGL_FN_glGetString, GL_VERSION, std::string("OpenGL ES-CM 1.1") + '\0'}};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"OpenGL ES-CM 1.1", "OpenGL ES-CM 1.1"}));
  EXPECT_EQ(gl_calls(r).size(), 1u);
}

}  // namespace
}  // namespace ndk
