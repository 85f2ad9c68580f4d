// glGetString and its four process-wide caches: one device call per name,
// one address per name for the life of the process, and what an empty,
// failed or overlong answer leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inc/DDIOpenGL.h"
#include "opengl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace opengl_test;

sim::OpenGLAnswer string_answer(GLenum name, std::string bytes, int32_t result = 0) {
  return {OPENGL_FN_glGetString, name, std::move(bytes), result};
}
std::string text(const GLubyte* s) { return s == nullptr ? "null" : reinterpret_cast<const char*>(s); }

TEST(OpenGLStrings, EachNameAsksTheDeviceOnceAndKeepsItsAddress) {
  harness::Boot b = traced([](u2r_thunk_table* t) {
    const GLubyte* version = t->glGetString(GL_VERSION);
    const GLubyte* again = t->glGetString(GL_VERSION);
    const GLubyte* vendor = t->glGetString(GL_VENDOR);
    harness::note(text(version) + "|" + text(vendor) + "|" + text(t->glGetString(0x1F04)));
    harness::note(version == again ? "same" : "moved");
    harness::note(version != vendor ? "apart" : "shared");
  });
  b.system.opengl.answers = {string_answer(GL_VERSION, std::string("OpenGL ES-CM 1.1") + '\0'),
                             string_answer(GL_VENDOR, std::string("the maker") + '\0')};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"OpenGL ES-CM 1.1|the maker|null", "same", "apart"}));
  // A name outside the four logs nothing beyond its entry line.
  EXPECT_EQ(lines_with_severity(r), std::vector<std::string>(4, "2 glGetString entry."));
  std::vector<sim::JournalEntry> calls = gl_calls(r);
  ASSERT_EQ(calls.size(), 2u);
  for (const sim::JournalEntry& e : calls) {
    EXPECT_EQ(e.shape, 6);
    ASSERT_EQ(e.out.size(), 1u);
    EXPECT_EQ(e.out[0].length, GL_STRING_MAX_SIZE);
  }
  EXPECT_EQ(calls[0].words, (std::vector<uint32_t>{GL_VERSION}));
  EXPECT_EQ(calls[1].words, (std::vector<uint32_t>{GL_VENDOR}));
}

// A filled cache is the answer whatever the handle: a thread that cannot open
// the device still reads it, and gets a null pointer for a name not filled.
TEST(OpenGLStrings, AFilledCacheAnswersAThreadWithoutAHandle) {
  harness::Boot b = traced([](u2r_thunk_table* t) {
    const GLubyte* version = t->glGetString(GL_VERSION);
    sim::add_fault(open_fails());  // every open from now on
    on_other_thread(t, [t, version] {
      harness::note(t->glGetString(GL_VERSION) == version ? "same" : "other");
      harness::note(text(t->glGetString(GL_RENDERER)));
    });
  });
  b.system.opengl.answers = {string_answer(GL_VERSION, std::string("1.1") + '\0'),
                             string_answer(GL_RENDERER, std::string("r") + '\0')};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"same", "null"}));
  EXPECT_EQ(gl_calls(r).size(), 1u);
  std::vector<std::string> lines;
  for (const sim::LogLine& l : r.logs()) {
    if (l.text().find("glGetString - ") == 0) lines.push_back(l.text());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"glGetString - Error getting handle"}));
}

// An empty answer or a failed call fills nothing, and what a failed call left
// in the cache is gone: the next call asks the device again.
TEST(OpenGLStrings, EmptyAndFailedAnswersLeaveTheCacheToBeAskedAgain) {
  harness::Boot b = traced([](u2r_thunk_table* t) {
    sim::set_opengl_answer(string_answer(GL_EXTENSIONS, std::string("\0left", 5)));
    harness::note("[" + text(t->glGetString(GL_EXTENSIONS)) + "]");
    sim::set_opengl_answer(string_answer(GL_EXTENSIONS, "a long half-written answer", 3));
    harness::note(text(t->glGetString(GL_EXTENSIONS)));
    sim::set_opengl_answer(string_answer(GL_EXTENSIONS, std::string("ok") + '\0'));
    const GLubyte* filled = t->glGetString(GL_EXTENSIONS);
    harness::note(text(filled) + " " + reinterpret_cast<const char*>(filled + 3));
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"[]", "null", "ok "}));
  EXPECT_EQ(gl_calls(r).size(), 3u);
  EXPECT_EQ(lines_with_severity(r),
            (std::vector<std::string>{"2 glGetString entry.", "2 glGetString entry.",
                                      "1 Error calling glGetString DAL", "2 glGetString entry."}));
}

// An answer that fills all 64 bytes without a terminator is cut at its last.
TEST(OpenGLStrings, AnAnswerOfSixtyFourBytesEndsAtTheLastByte) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) { harness::note(text(t->glGetString(GL_RENDERER))); });
  b.system.opengl.answers = {string_answer(GL_RENDERER, std::string(80, 'x'))};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{std::string(63, 'x')}));
}

}  // namespace
}  // namespace ndk
