// Graphics start-up and the display-level EGL calls through the table: the
// application's allocators, the one display and its handle, initialise and
// terminate, strings, the per-thread error and API, and what answers before
// graphics is started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/include/egl_config.h"
#include "common/firmware/include/kd_usermode.h"
#include "egl_test_util.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::display_of_id;
using test::heap_a;
using test::heap_b;
using test::HeapA;
using test::HeapB;
using test::own_texts;
using test::run_graphics;
using test::start_egl;

// Counts how often the child made one platform call, from the calls recorded for the run.
size_t platform_calls(const ChildResult& r, uint32_t call) {
  return r.calls(std::string(sim::PLATFORM_LIBRARY), call).size();
}

bool has_line(const ChildResult& r, const std::string& text) { return test::contains(own_texts(r), text); }

TEST(GraphicsInit, TheApplicationsAllocatorsServeEglAndASecondCallKeepsWhatTheFirstMade) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    graphicsInit_t a{0, &HeapA::alloc, &HeapA::realloc, &HeapA::free, nullptr, nullptr};
    t->GraphicsInit(&a);
    // Exact counts show which step allocates: two blocks in GraphicsInit, none in eglGetDisplay
    // and one in eglInitialize.
    EXPECT_EQ(heap_a.allocs, 2);  // the surface and context mutexes
    EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
    ASSERT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
    EXPECT_EQ(heap_a.allocs, 3);  // the configuration map
    // Ten configurations, plus 8 bytes.
    EXPECT_EQ(heap_a.last_size, 8 + sizeof(EGLLocalConfig) * 10);

    // The first field becomes the log verbosity, which is how a second call can be seen to take
    // effect. Its allocators serve later allocations, while the mutexes, the display handle and
    // the map already made stay as they are.
    graphicsInit_t b{3, &HeapB::alloc, &HeapB::realloc, &HeapB::free, nullptr, nullptr};
    t->GraphicsInit(&b);
    EXPECT_EQ(logVerbosityLevel, 3);
    EXPECT_EQ(heap_b.allocs, 0);  // nothing is made again
    EXPECT_EQ(t->eglGetDisplay(EGL_DEFAULT_DISPLAY), dpy);
    ASSERT_EQ(t->eglTerminate(dpy), EGL_TRUE);
    // By now heap B serves new allocations, but the map came from A. Freeing it through B would
    // give a block to a heap that did not make it.
    EXPECT_EQ(heap_a.frees, 1);  // the map goes back to the heap that made it
    EXPECT_EQ(heap_b.frees, 0);
    ASSERT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
    EXPECT_EQ(heap_b.allocs, 1);
    // A made three blocks and got the map back, which leaves its two mutexes. B holds the new map.
    EXPECT_EQ(heap_a.live, 2);
    EXPECT_EQ(heap_b.live, 1);
  });
  test::expect_exit(r);
  // Two mutexes for two GraphicsInit calls: the second call made none.
  EXPECT_EQ(platform_calls(r, sim::PC_MUTEX_INIT), 2u);
  // Three of EGL's and three of the back end's, which gives its three back
  // and maps new ones when it starts over at eglTerminate.
  EXPECT_EQ(platform_calls(r, sim::PC_KEY_CREATE), 9u);
  EXPECT_EQ(platform_calls(r, sim::PC_KEY_DELETE), 3u);
  EXPECT_TRUE(has_line(r, "Log verbosity level 3 "));
}

TEST(GraphicsInit, AnAllocatorThatRefusesGivesBadAllocAndNoLine) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    // The third allocation is the configuration map, after the two mutexes. GraphicsInit therefore
    // succeeds and eglInitialize is the call that fails.
    heap_a.fail_at = 3;
    graphicsInit_t a{0, &HeapA::alloc, &HeapA::realloc, &HeapA::free, nullptr, nullptr};
    t->GraphicsInit(&a);
    EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // The markers bracket the failing call in the log, so its lines can be told from those of the
    // attempt after it.
    t->log_print(0, "-- initialise");
    EXPECT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ALLOC);
    t->log_print(0, "-- again");
    // The failure must leave the display ready for another try. The two mutexes and the map then
    // make three live blocks.
    EXPECT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
    EXPECT_EQ(heap_a.live, 3);
  });
  test::expect_exit(r);
  std::vector<std::string> lines = own_texts(r);
  auto first = std::find(lines.begin(), lines.end(), "-- initialise");
  auto again = std::find(lines.begin(), lines.end(), "-- again");
  ASSERT_NE(again, lines.end());
  // Only lines between the markers are searched: a failed eglInitialize must not log the "Vndr"
  // line of one that worked.
  for (auto l = first + 1; l != again; ++l) EXPECT_EQ(l->find("Vndr"), std::string::npos) << *l;
}

TEST(EglDisplay, TheDefaultDisplayIsThePrimaryOneAndOtherIdsFindNone) {
  // The id is tried as 0 and as 1, so that a lookup which simply assumes display 0 would fail the
  // second run.
  for (uint8_t primary : {0, 1}) {
    ChildResult r = run_graphics(
        [primary](u2r_thunk_table* t) {
          t->GraphicsInit(nullptr);
          EXPECT_EQ(t->eglGetDisplay(EGL_DEFAULT_DISPLAY), display_of_id(primary));
          EXPECT_EQ(t->eglGetDisplay(primary), display_of_id(primary));
          EXPECT_EQ(t->eglGetDisplay(static_cast<NativeDisplayType>(primary + 1)), EGL_NO_DISPLAY);
          // An id without a display is not an error: the caller gets EGL_NO_DISPLAY and a log
          // line, and the thread's error stays clear.
          EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
        },
        primary);
    test::expect_exit(r);
    EXPECT_TRUE(has_line(r, "No display found for display_id " + std::to_string(primary + 1)));
  }
}

TEST(EglDisplay, WithoutAPrimaryDisplayEveryHandleIsBad) {
  ChildResult r = run_graphics(
      [](u2r_thunk_table* t) {
        t->GraphicsInit(nullptr);
        // Without a primary display there is nothing for the default to stand for, and asking for
        // id 0 outright does not help.
        EXPECT_EQ(t->eglGetDisplay(EGL_DEFAULT_DISPLAY), EGL_NO_DISPLAY);
        EXPECT_EQ(t->eglGetDisplay(0), EGL_NO_DISPLAY);
        EXPECT_EQ(t->eglInitialize(EGL_NO_DISPLAY, nullptr, nullptr), EGL_FALSE);
        EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
        // A handle other than EGL_NO_DISPLAY must be refused as well, since no display was found
        // for it to match.
        EXPECT_EQ(t->eglInitialize(display_of_id(255), nullptr, nullptr), EGL_FALSE);
        EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      },
      std::nullopt);
  test::expect_exit(r);
  EXPECT_TRUE(has_line(r, "LcdGetDisplayId() failed."));
  EXPECT_TRUE(has_line(r, "Primary display not found"));
}

// Each display call refuses a handle that is not the one display's, with its line.
TEST(EglDisplay, BadHandlesAreRefusedByEveryDisplayCall) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay good = start_egl(t);
    // The good handle with its lowest bit set. It is almost right, so the whole value has to be
    // compared.
    auto shifted = reinterpret_cast<EGLDisplay>(reinterpret_cast<uintptr_t>(good) | 1);
    for (EGLDisplay bad : {EGL_NO_DISPLAY, shifted, display_of_id(1)}) {
      EGLint n = -1;
      EGLint value = -1;
      EXPECT_EQ(t->eglInitialize(bad, nullptr, nullptr), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      EXPECT_EQ(t->eglTerminate(bad), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      EXPECT_EQ(t->eglQueryString(bad, EGL_VERSION), nullptr);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      EXPECT_EQ(t->eglSwapInterval(bad, 1), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      EXPECT_EQ(t->eglGetConfigs(bad, nullptr, 0, &n), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      EXPECT_EQ(t->eglChooseConfig(bad, nullptr, nullptr, 0, &n), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      // The configuration is a valid one, leaving the display as the only cause, and value must
      // keep its -1.
      EXPECT_EQ(t->eglGetConfigAttrib(bad, test::config(1), EGL_BUFFER_SIZE, &value), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
      EXPECT_EQ(value, -1);
    }
  });
  test::expect_exit(r);
  for (const char* call : {"eglInitialize", "eglTerminate", "eglQueryString", "eglSwapInterval",
                           "eglGetConfigs", "eglChooseConfig", "eglGetConfigAttrib"}) {
    // Three bad handles, so three lines for each call.
    EXPECT_EQ(test::count_lines(r, std::string(call) + " : bad display"), 3) << call;
  }
}

TEST(EglDisplay, InitialiseTwiceTerminateAndInitialiseAgain) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    t->GraphicsInit(nullptr);
    EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // Succeeds without reaching the back end, which is why two terminates on a good handle give
    // one "Vndr eglTerminate" line below.
    EXPECT_EQ(t->eglTerminate(dpy), EGL_TRUE);  // not initialised: nothing to do
    EXPECT_EQ(t->eglQueryString(dpy, EGL_VENDOR), nullptr);
    EXPECT_EQ(t->eglGetError(), EGL_NOT_INITIALIZED);
    EGLint major = 0, minor = 0;
    EXPECT_EQ(t->eglInitialize(dpy, &major, &minor), EGL_TRUE);
    // Checks both numbers at once: version 1.2 gives 1 * 10 + 2 = 12.
    EXPECT_EQ(major * 10 + minor, 12);
    // Cleared so that the second eglInitialize has to fill them in again, even though the display
    // is already initialised.
    major = minor = 0;
    t->log_print(0, "-- second");
    EXPECT_EQ(t->eglInitialize(dpy, &major, &minor), EGL_TRUE);
    EXPECT_EQ(major * 10 + minor, 12);
    EXPECT_STREQ(t->eglQueryString(dpy, EGL_VENDOR), "NDK");
    EXPECT_EQ(t->eglTerminate(dpy), EGL_TRUE);
    EXPECT_EQ(t->eglQueryString(dpy, EGL_VENDOR), nullptr);
    EXPECT_EQ(t->eglGetError(), EGL_NOT_INITIALIZED);
    EXPECT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
    EXPECT_STREQ(t->eglQueryString(dpy, EGL_VENDOR), "NDK");
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
  });
  test::expect_exit(r);
  // Three initialises succeed but only two do the work. The one after "-- second" finds the
  // display initialised and logs no such line.
  EXPECT_EQ(test::count_lines(r, "Vndr eglInitialize"), 2);
  EXPECT_EQ(test::count_lines(r, "Vndr eglTerminate"), 1);
}

TEST(EglRegression, InitialiseAfterTerminateFetchesTheBackEndsDisplayAgain) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    const char* before = t->eglQueryString(dpy, EGL_CLIENT_APIS);
    ASSERT_NE(before, nullptr);
    // Copied before the next calls, because the returned pointer leads to a buffer that later
    // queries overwrite.
    std::string apis = before;
    ASSERT_EQ(t->eglTerminate(dpy), EGL_TRUE);
    ASSERT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);  // no eglGetDisplay between
    const char* after = t->eglQueryString(dpy, EGL_CLIENT_APIS);
    ASSERT_NE(after, nullptr);
    // The back end answers this string. The same text again shows that eglInitialize alone
    // restored what eglTerminate dropped, with no help from eglGetDisplay.
    EXPECT_EQ(apis, after);
  });
  test::expect_exit(r);
  EXPECT_FALSE(has_line(r, "eglQueryStringOvg : bad display"));
}

TEST(EglDisplay, StringsShareOneBufferAndVersionKeepsAnEarlierError) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    const char* vendor = t->eglQueryString(dpy, EGL_VENDOR);
    EXPECT_STREQ(vendor, "NDK");
    EXPECT_STREQ(t->eglQueryString(dpy, EGL_EXTENSIONS), "eglLockSurfaceKHR eglUnlockSurfaceKHR");
    // The pointer from the first query now shows the second answer. A caller who needs a string
    // for longer has to copy it.
    EXPECT_STREQ(vendor, "eglLockSurfaceKHR eglUnlockSurfaceKHR");
    EXPECT_STREQ(t->eglQueryString(dpy, EGL_CLIENT_APIS), "OpenVG");
    EXPECT_EQ(t->eglQueryString(dpy, 0x3099), nullptr);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
    // Leaves EGL_BAD_DISPLAY pending on purpose. The version query below succeeds without clearing
    // it, so the later eglGetError still reports it.
    t->eglInitialize(nullptr, nullptr, nullptr);
    EXPECT_STREQ(t->eglQueryString(dpy, EGL_VERSION), "1.2");
    EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
    EXPECT_EQ(t->eglSwapInterval(dpy, 7), EGL_TRUE);
    EXPECT_EQ(t->eglWaitNative(EGL_CORE_NATIVE_ENGINE), EGL_TRUE);
  });
  test::expect_exit(r);
}

TEST(EglError, EachThreadHasItsOwnErrorAndReadingClearsIt) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);  // before graphics is started
    t->GraphicsInit(nullptr);
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
    // Leaves an error pending on this thread while the other one runs.
    EXPECT_EQ(t->eglBindAPI(0x30A3), EGL_FALSE);
    test::Threads threads(t);
    threads.start([t] {
      EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
      // The worker ends with an error of its own that it does not read. If the state were shared,
      // the first thread would see EGL_BAD_DISPLAY below instead of its own EGL_BAD_PARAMETER.
      EXPECT_EQ(t->eglInitialize(nullptr, nullptr, nullptr), EGL_FALSE);
    });
    threads.wait();
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
    // The read before this one cleared the error.
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
  });
  test::expect_exit(r);
}

TEST(EglApi, TheStartingThreadHasTheBitmapApiAndOthersNoneUntilTheyBind) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    t->GraphicsInit(nullptr);
    EXPECT_EQ(t->eglQueryAPI(), static_cast<EGLenum>(EGL_BITMAP_API_NDK));
    test::Threads threads(t);
    threads.start([t] {
      // GraphicsInit gave the bitmap API only to the thread that called it; here the query answers
      // 0 until the first bind.
      EXPECT_EQ(t->eglQueryAPI(), 0u);
      EXPECT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
      EXPECT_EQ(t->eglQueryAPI(), static_cast<EGLenum>(EGL_OPENVG_API));
      // A refused bind must leave the earlier choice in place.
      EXPECT_EQ(t->eglBindAPI(0x30A3), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
      EXPECT_EQ(t->eglQueryAPI(), static_cast<EGLenum>(EGL_OPENVG_API));
    });
    threads.wait();
    EXPECT_EQ(t->eglQueryAPI(), static_cast<EGLenum>(EGL_BITMAP_API_NDK));
    EXPECT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    EXPECT_EQ(t->eglQueryAPI(), static_cast<EGLenum>(EGL_OPENGL_ES_API));
    // The two markers enclose the bitmap bind, so that a line logged by the back end would show up
    // between them.
    t->log_print(0, "-- bitmap");
    EXPECT_EQ(t->eglBindAPI(EGL_BITMAP_API_NDK), EGL_TRUE);
    t->log_print(0, "-- release");
    EXPECT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    // OpenVG was bound just before, so the bitmap API seen afterwards comes from the release
    // putting the thread back to its start.
    EXPECT_EQ(eglReleaseThread(), EGL_TRUE);
    EXPECT_EQ(t->eglQueryAPI(), static_cast<EGLenum>(EGL_BITMAP_API_NDK));
  });
  test::expect_exit(r);
  std::vector<std::string> lines = own_texts(r);
  EXPECT_EQ(test::count_lines(r, "Setting EGL current API to unsupported 0x30a3"), 1);
  // The bitmap API does not reach the back end.
  auto bitmap = std::find(lines.begin(), lines.end(), "-- bitmap");
  ASSERT_NE(bitmap, lines.end());
  // The markers are neighbours, so nothing was logged in between.
  EXPECT_EQ(*(bitmap + 1), "-- release");
}

TEST(EglRegression, CallsBeforeGraphicsInitAnswerInsteadOfCallingNullEntries) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    // GraphicsInit is not called in this test. The bind reports success but records nothing, as
    // the eglQueryAPI answer of 0 at the end shows.
    EXPECT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    EXPECT_EQ(t->eglWaitClient(), EGL_TRUE);
    EXPECT_EQ(t->eglWaitGL(), EGL_TRUE);
    EXPECT_EQ(t->eglGetDisplay(EGL_DEFAULT_DISPLAY), EGL_NO_DISPLAY);
    EXPECT_EQ(t->eglQueryAPI(), 0u);
  });
  test::expect_exit(r);
}

TEST(EglStart, AnInconsistentConfigurationTableStopsTheProcess) {
  ChildResult r = run_graphics([](u2r_thunk_table*) {
    // A copy, so that the shared table stays intact.
    EGLConfigDescriptor broken[TOTAL_NUMBER_OF_CONFIGS];
    std::copy(eglConfigDescriptors, eglConfigDescriptors + TOTAL_NUMBER_OF_CONFIGS, broken);
    check_config_ids(broken);
    // Noted only if the intact copy passed, which ties the abort to the change that follows.
    harness::note("consistent");
    // Entry 6 should carry id 7, one more than its index. With 8 there, the check names Config 7
    // in its message.
    broken[6].ourConfig.values[CONFIG_ELEMENT(EGL_CONFIG_ID)] = 8;
    check_config_ids(broken);
  });
  // The second check does not return, so the child ends by aborting and expect_exit does not apply
  // here.
  EXPECT_EQ(r.end, ChildResult::End::Aborted);
  EXPECT_EQ(r.notes, std::vector<std::string>{"consistent"});
  EXPECT_EQ(test::own_lines(r), (std::vector<std::string>{"1 Please check the EGL Config ID for Config 7",
                                                          "1 Inconsistent EGL Config IDs"}));
}

}  // namespace
}  // namespace ndk
