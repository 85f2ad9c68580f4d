// The steps around every OpenGL ES device call: each thread's handle, opened
// on its first call and tried again after a failure; the lines and results
// when there is no handle or the call fails; the three name checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inc/DDIOpenGL.h"
#include "inc/ndk.h"
#include "opengl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace opengl_test;

GLfloat fog[4] = {0.5f, 0.25f, 0.125f, 1.0f};

// The first call opens the device whatever it is (here one that sends
// nothing); the thread's later calls reuse the handle, which its storage slot
// holds; another thread opens a handle of its own.
TEST(OpenGLHandle, EachThreadOpensItsOwnOnItsFirstCall) {
  ChildResult r = harness::boot(boot_with([](u2r_thunk_table* t) {
    t->glFogfv(0x0B61, fog);
    t->glClear(GL_COLOR_BUFFER_BIT);
    t->glFlush();
    harness::note(std::to_string(*t->USYSLIB_TlsGetAddr(IDX_THREAD_OPENGL)));
    on_other_thread(t, [t] {
      t->glClear(GL_DEPTH_BUFFER_BIT);
      harness::note(std::to_string(*t->USYSLIB_TlsGetAddr(IDX_THREAD_OPENGL)));
    });
    t->glFinish();
  }));
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> opens = gl_opens(r);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].words, (std::vector<uint32_t>{0, 0}));  // access flags and mode 0
  EXPECT_NE(opens[0].result, opens[1].result);
  EXPECT_NE(opens[0].task, opens[1].task);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0], std::to_string(opens[0].result));
  EXPECT_EQ(r.notes[1], std::to_string(opens[1].result));

  std::vector<sim::JournalEntry> calls = gl_calls(r);
  ASSERT_EQ(calls.size(), 4u);
  const uint32_t expected_functions[] = {OPENGL_FN_glClear, OPENGL_FN_glFlush, OPENGL_FN_glClear,
                                         OPENGL_FN_glFinish};
  const int32_t expected_handles[] = {opens[0].result, opens[0].result, opens[1].result, opens[0].result};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].function, expected_functions[i]) << i;
    EXPECT_EQ(calls[i].handle, expected_handles[i]) << i;
  }
  EXPECT_TRUE(r.calls(DEVICE, sim::FN_CLOSE).empty());  // never closed
}

// Each way of having no handle: its own line first, then the entry line and
// the handle line; nothing is sent, the slot stays 0, and the next call of the
// thread tries again.
TEST(OpenGLHandle, WithoutAHandleTheCallLogsItsLinesAndTheNextOneTriesAgain) {
  sim::Fault tls_get;
  tls_get.device = std::string(sim::PLATFORM_LIBRARY);
  tls_get.function = sim::PC_TLS_GET;
  tls_get.first_word = IDX_THREAD_OPENGL;
  tls_get.nth = 1;
  tls_get.value = -1;
  sim::Fault tls_set = tls_get;
  tls_set.function = sim::PC_TLS_SET;
  tls_set.value = 7;
  const struct {
    sim::Fault fault;
    const char* line;
    std::size_t opens;  // by the failed call
  } cases[] = {
      {tls_get, "0 USYSLIB_TlsGet(IDX_THREAD_OPENGL) failed for the OpenGL driver.", 0},
      {open_fails(1), "0 Failed to open the OpenGL driver", 1},
      {tls_set, "0 Failed to set OpenGL handle in TLS", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    harness::Boot b = traced([](u2r_thunk_table* t) {
      t->glClear(GL_COLOR_BUFFER_BIT);
      harness::note(std::to_string(*t->USYSLIB_TlsGetAddr(IDX_THREAD_OPENGL)));
      t->glClear(GL_STENCIL_BUFFER_BIT);
    });
    b.faults.push_back(c.fault);
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    EXPECT_EQ(lines_with_severity(r),
              (std::vector<std::string>{c.line, "2 glClear entry.", "1 glClear - Error getting handle",
                                        "2 glClear entry."}));
    EXPECT_EQ(r.notes, (std::vector<std::string>{"0"}));
    std::vector<sim::JournalEntry> opens = gl_opens(r);
    ASSERT_EQ(opens.size(), c.opens + 1);
    std::vector<sim::JournalEntry> calls = gl_calls(r);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].words, (std::vector<uint32_t>{GL_STENCIL_BUFFER_BIT}));
    EXPECT_EQ(calls[0].handle, opens.back().result);
    // A handle that could not be stored is closed.
    std::vector<sim::JournalEntry> closes = r.calls(DEVICE, sim::FN_CLOSE);
    if (c.fault.function == sim::PC_TLS_SET) {
      ASSERT_EQ(closes.size(), 1u);
      EXPECT_EQ(closes[0].handle, opens[0].result);
    } else {
      EXPECT_TRUE(closes.empty());
    }
  }
}

// The failure results, with no handle and when the device call fails or
// cannot be delivered; the call line names the entry point.
TEST(OpenGLResults, FailuresAnswerTheFailureResultWithTheirLine) {
  const std::vector<uint32_t> functions = {OPENGL_FN_glGetError, OPENGL_FN_glIsEnabled,
                                           OPENGL_FN_glIsTexture, OPENGL_FN_glClear};
  auto each = [&](sim::FaultAction action, int32_t value) {
    std::vector<sim::Fault> faults;
    for (uint32_t fn : functions) faults.push_back(call_fails(fn, action, value));
    return faults;
  };
  const struct {
    const char* name;
    std::vector<sim::Fault> faults;
    bool no_handle;
  } failures[] = {
      {"no handle", {open_fails()}, true},
      {"device error", each(sim::FaultAction::Fail, 5), false},
      {"undelivered", each(sim::FaultAction::Undelivered, 0), false},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    harness::Boot b = boot_with([](u2r_thunk_table* t) {
      harness::note(std::to_string(t->glGetError()));
      harness::note(std::to_string(t->glIsEnabled(GL_BLEND)));
      harness::note(std::to_string(t->glIsTexture(3)));
      t->glClear(GL_COLOR_BUFFER_BIT);
    });
    b.log_level = 1;
    b.faults = failure.faults;
    b.system.opengl.answers = {word_answer(OPENGL_FN_glGetError, 0x500), word_answer(OPENGL_FN_glIsEnabled, 1),
                               word_answer(OPENGL_FN_glIsTexture, 1)};
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    EXPECT_EQ(r.notes, (std::vector<std::string>{"1282", "0", "0"}));  // GL_INVALID_OPERATION, GL_FALSE
    std::vector<std::string> expected;
    for (std::string name : {"glGetError", "glIsEnabled", "glIsTexture", "glClear"}) {
      if (failure.no_handle) {
        expected.push_back("0 Failed to open the OpenGL driver");
        expected.push_back("1 " + name + " - Error getting handle");
      } else {
        expected.push_back("1 Error calling " + name + " DAL");
      }
    }
    EXPECT_EQ(lines_with_severity(r), expected);
    EXPECT_EQ(gl_calls(r).size(), failure.no_handle ? 0u : 4u);
  }
}

// The values that do come back: the error word as it is, a boolean as the
// word's first byte.
TEST(OpenGLResults, ValuesComeFromTheDevicesWord) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    for (uint32_t word : {0x0u, 0x1u, 0x100u, 0x101u, 0xFFFFFF02u}) {
      sim::set_opengl_answer(word_answer(OPENGL_FN_glIsBuffer, word));
      sim::set_opengl_answer(word_answer(OPENGL_FN_glGetError, word));
      harness::note(std::to_string(t->glIsBuffer(1)) + " " + std::to_string(t->glGetError()));
    }
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"0 0", "1 1", "0 256", "1 257", "2 4294967042"}));
}

// glFogfv, glFogxv and glPointParameterxv check their name after the entry
// line and before the handle: a name outside their list is logged in decimal
// and nothing is sent, with or without a handle. glPointParameterfv checks none.
TEST(OpenGLNames, UnknownNamesAreLoggedAndNothingIsSent) {
  for (bool with_handle : {true, false}) {
    SCOPED_TRACE(with_handle ? "with a handle" : "without a handle");
    harness::Boot b = traced([](u2r_thunk_table* t) {
      GLfixed v[4] = {1, 2, 3, 4};
      t->glFogfv(0x0B61, fog);
      t->glFogxv(0x0B67, v);
      t->glPointParameterxv(0x8125, v);
      t->glPointParameterfv(0x8125, fog);
    });
    if (!with_handle) b.faults.push_back(open_fails());
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    std::vector<std::string> expected;
    auto open_line = [&] {
      if (!with_handle) expected.push_back("0 Failed to open the OpenGL driver");
    };
    open_line();
    expected.insert(expected.end(), {"2 glFogfv entry.", "1 glFogfv - unknown pname 2913"});
    open_line();
    expected.insert(expected.end(), {"2 glFogxv entry.", "1 glFogxv - unknown pname 2919"});
    open_line();
    expected.insert(expected.end(), {"2 glPointParameterxv entry.", "1 glPointParameterxv - unknown pname 33061"});
    open_line();
    expected.push_back("2 glPointParameterfv entry.");
    if (!with_handle) expected.push_back("1 glPointParameterfv - Error getting handle");
    EXPECT_EQ(lines_with_severity(r), expected);
    std::vector<sim::JournalEntry> calls = gl_calls(r);
    ASSERT_EQ(calls.size(), with_handle ? 1u : 0u);
    if (with_handle) {
      EXPECT_EQ(calls[0].function, OPENGL_FN_glPointParameterfv);
    }
  }
}

// Every name of the lists is sent, with the vector length of its name.
TEST(OpenGLNames, KnownNamesSendTheLengthOfTheirVector) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    static GLfixed v[4] = {1, 2, 3, 4};
    for (GLenum name : {GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END, GL_FOG_MODE, GL_FOG_COLOR}) {
      t->glFogfv(name, fog);
      t->glFogxv(name, v);
    }
    for (GLenum name : {GL_POINT_SIZE_MIN, GL_POINT_SIZE_MAX, GL_POINT_FADE_THRESHOLD_SIZE,
                        GL_POINT_DISTANCE_ATTENUATION}) {
      t->glPointParameterxv(name, v);
    }
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> sent;
  for (const sim::JournalEntry& e : gl_calls(r)) {
    ASSERT_EQ(e.in.size(), 1u);
    sent.push_back(e.name + " " + std::to_string(e.words.at(0) & 0xF) + ":" + std::to_string(e.in[0].length));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "IntglFogfv 2:4", "IntglFogxv 2:4", "IntglFogfv 3:4", "IntglFogxv 3:4",
                      "IntglFogfv 4:4", "IntglFogxv 4:4", "IntglFogfv 5:12", "IntglFogxv 5:12",
                      "IntglFogfv 6:16", "IntglFogxv 6:16", "IntglPointParameterxv 6:4",
                      "IntglPointParameterxv 7:4", "IntglPointParameterxv 8:4",
                      "IntglPointParameterxv 9:12"}));
}

}  // namespace
}  // namespace ndk
