// The ten configurations through the table: matching and sorting as a table of
// requests with the exact order of ids, the caller's array and its size,
// displays other than 0, listing, and the attribute query's error order and
// routing to the back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "egl_test_util.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::own_texts;
using test::run_graphics;
using test::start_egl;

// A configuration's handle is its id held as a pointer value, so the ids come back by a cast. A
// count of 0 or less, such as the -1 that the tests put in n, gives an empty list without reading
// the array.
std::vector<int> ids(const EGLConfig* configs, EGLint count) {
  std::vector<int> out;
  for (EGLint i = 0; i < count; ++i) out.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(configs[i])));
  return out;
}

// One request with the ids that it must give. The lists are compared whole, so the order counts as
// well as the members.
struct ChooseCase {
  const char* name;
  std::vector<EGLint> attributes;  // EGL_NONE is appended; empty: a null list
  std::vector<int> expected;
};

TEST(EglChooseConfig, MatchesAndSortsAsTheTableSays) {
  // The eight RGB configurations in sorted order. 3, 4, 6 and 8 are those with at least 8 red bits
  // and come after the others; within each half the ones with a depth buffer come last. 9 and 10
  // are absent because the default colour buffer type is RGB and they are luminance
  // configurations.
  const std::vector<int> all_rgb = {1, 2, 5, 7, 3, 4, 6, 8};
  // Attributes that a request does not name are still tested with their defaults, among them the
  // window bit and the RGB buffer type. So id 3 alone is found but id 9 alone is not, and a
  // luminance request has to name its buffer type. Naming a surface type replaces the default:
  // with the pixmap bit, only 1, 2 and 4 remain of the RGB ones.
  const std::vector<ChooseCase> cases = {
      {"no list", {}, all_rgb},
      {"empty list", {EGL_NONE}, all_rgb},
      {"OpenVG renderable", {EGL_RENDERABLE_TYPE, EGL_OPENVG_BIT}, {2, 4}},
      {"OpenVG luminance", {EGL_RENDERABLE_TYPE, EGL_OPENVG_BIT, EGL_COLOR_BUFFER_TYPE, EGL_LUMINANCE_BUFFER},
       {10, 9}},
      {"the pixmap bit replaces the window bit", {EGL_SURFACE_TYPE, EGL_PIXMAP_BIT}, {1, 2, 4}},
      {"any colour buffer", {EGL_COLOR_BUFFER_TYPE, EGL_DONT_CARE}, {1, 2, 5, 7, 3, 4, 6, 8, 10, 9}},
      {"a config id alone", {EGL_CONFIG_ID, 3}, {3}},
      {"a luminance config id alone fails the defaults", {EGL_CONFIG_ID, 9}, {}},
      {"0x3030 is ignored", {EGL_PRESERVED_RESOURCES, 5}, all_rgb},
      {"at least 8 red bits", {EGL_RED_SIZE, 8}, {3, 4, 6, 8}},
      {"a depth buffer", {EGL_DEPTH_SIZE, 1}, {5, 7, 6, 8}},
      {"a later pair wins", {EGL_RED_SIZE, 8, EGL_RED_SIZE, 0}, all_rgb},
      {"32 bits and an alpha mask", {EGL_BUFFER_SIZE, 32, EGL_ALPHA_MASK_SIZE, 8}, {4}},
      {"OpenGL ES 2", {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT}, {7, 8}},
      {"natively renderable pbuffers", {EGL_NATIVE_RENDERABLE, 1, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT}, {1, 2, 3, 4}},
      {"no surface type wanted", {EGL_SURFACE_TYPE, 0, EGL_COLOR_BUFFER_TYPE, EGL_LUMINANCE_BUFFER}, {10, 9}},
      {"nothing has 9 alpha bits", {EGL_ALPHA_SIZE, 9}, {}},
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    for (const ChooseCase& c : cases) {
      std::vector<EGLint> list = c.attributes;
      // An empty vector must stay empty, because that is what selects the null list below.
      if (!list.empty()) list.push_back(EGL_NONE);
      // Two elements more than the ten configurations, so configs[n] can be read even when all ten
      // match. That it stays null shows that nothing is written past the count.
      EGLConfig configs[12] = {};
      EGLint n = -1;
      // A request that matches nothing is no error either: the call succeeds with a count of 0.
      EXPECT_EQ(t->eglChooseConfig(dpy, list.empty() ? nullptr : list.data(), configs, 12, &n), EGL_TRUE)
          << c.name;
      EXPECT_EQ(t->eglGetError(), EGL_SUCCESS) << c.name;
      EXPECT_EQ(ids(configs, n), c.expected) << c.name;
      EXPECT_EQ(configs[n], nullptr) << c.name;
    }
  });
  test::expect_exit(r);
}

TEST(EglChooseConfig, AttributesOutsideTheRangeAreRefused) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    // 0x301F is one below EGL_BUFFER_SIZE (0x3020), where the configuration attributes begin. The
    // other two, 0x3041 and 0x3057, lie above the accepted range.
    for (EGLint attribute : {EGL_MATCH_NATIVE_PIXMAP, 0x301F, EGL_WIDTH}) {
      // The valid pair comes first and would match by itself, so this shows that one bad attribute
      // refuses the whole request, with n set to 0 and the array untouched.
      const EGLint list[] = {EGL_RED_SIZE, 5, attribute, 1, EGL_NONE};
      EGLConfig configs[2] = {};
      EGLint n = -1;
      EXPECT_EQ(t->eglChooseConfig(dpy, list, configs, 2, &n), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_ATTRIBUTE);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(configs[0], nullptr);
    }
  });
  test::expect_exit(r);
}

TEST(EglChooseConfig, TheCallersArrayGetsAtMostItsSize) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    EGLint n = -1;
    // A null array asks only for the number of matches, whatever the size says.
    EXPECT_EQ(t->eglChooseConfig(dpy, nullptr, nullptr, 0, &n), EGL_TRUE);
    EXPECT_EQ(n, 8);
    // 99 is no configuration's id, so an untouched element differs from a written one and from a
    // cleared one.
    EGLConfig configs[4] = {config(99), config(99), config(99), config(99)};
    // With an array present the size counts: 0 gives a count of 0, not the eight matches.
    EXPECT_EQ(t->eglChooseConfig(dpy, nullptr, configs, 0, &n), EGL_TRUE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(configs[0], config(99));
    // The count is the number of ids written, not the number that match. The two written are the
    // first of the sorted order, so the sort comes before the cut.
    EXPECT_EQ(t->eglChooseConfig(dpy, nullptr, configs, 2, &n), EGL_TRUE);
    EXPECT_EQ(ids(configs, n), (std::vector<int>{1, 2}));
    EXPECT_EQ(configs[2], config(99));
    n = -1;
    // The display and the count pointer are both null, so the error tells which of them is checked
    // first.
    EXPECT_EQ(t->eglChooseConfig(nullptr, nullptr, configs, 2, nullptr), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);  // before the display test
    EXPECT_EQ(t->eglGetConfigs(nullptr, nullptr, 0, nullptr), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
  });
  test::expect_exit(r);
}

TEST(EglRegression, ANegativeConfigSizeWritesNothing) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    EGLConfig configs[10] = {};
    EGLint n = -1;
    // A size of -1 must act as 0. Taken as an unsigned number it would be a huge size, and all
    // eight matches would be written.
    EXPECT_EQ(t->eglChooseConfig(dpy, nullptr, configs, -1, &n), EGL_TRUE);
    EXPECT_EQ(n, 0);
    for (EGLConfig c : configs) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(t->eglGetConfigs(dpy, configs, -1, &n), EGL_TRUE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(configs[0], nullptr);
  });
  test::expect_exit(r);
}

TEST(EglChooseConfig, TheTraceNamesEachStepAndTheSortedOrder) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    // One id and a null array: the trace still runs through matching and sorting, though no id is
    // handed out.
    const EGLint list[] = {EGL_CONFIG_ID, 4, EGL_NONE};
    EGLint n = 0;
    // The marker separates the trace of the call from the lines that start-up wrote.
    t->log_print(0, "-- choose");
    t->eglChooseConfig(dpy, list, nullptr, 0, &n);
  });
  test::expect_exit(r);
  std::vector<std::string> lines = own_texts(r);
  auto from = std::find(lines.begin(), lines.end(), "-- choose");
  ASSERT_NE(from, lines.end());
  std::vector<std::string> tail(from + 1, lines.end());
  EXPECT_EQ(tail.front(), "eglChooseConfig is trying to match attribute list to our own config");
  // The trace counts attributes from EGL_BUFFER_SIZE: the config id is 0x3028 - 0x3020 = 8, and
  // the caveat is 0x3027 - 0x3020 = 7.
  EXPECT_TRUE(test::contains(tail, "Failed Exact attribute 8 0x3028"));  // config 1's id
  EXPECT_TRUE(test::contains(tail, "Ignoring DONT_CARE attribute 7"));   // the caveat
  // The request does not name EGL_SURFACE_TYPE (0x3033); this is its default, the window bit,
  // being tested.
  EXPECT_TRUE(test::contains(tail, "Attribute = 0x3033, value = 4"));
  EXPECT_TRUE(test::contains(tail, "Found matching EGL config 4"));
  // With a single match the sorted order is its heading and one line, and nothing follows them.
  std::vector<std::string> end(tail.end() - 2, tail.end());
  EXPECT_EQ(end, (std::vector<std::string>{"Configs sorted in the following order", "Config #4"}));
}

TEST(EglConfigs, ListsTheDisplaysConfigurationsInIdOrder) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    EGLint n = -1;
    EXPECT_EQ(t->eglGetConfigs(dpy, nullptr, 0, &n), EGL_TRUE);
    // The listing has no defaults to pass, so the two luminance configurations count as well.
    EXPECT_EQ(n, 10);
    EGLConfig configs[4] = {};
    EXPECT_EQ(t->eglGetConfigs(dpy, configs, 3, &n), EGL_TRUE);
    EXPECT_EQ(ids(configs, n), (std::vector<int>{1, 2, 3}));
    // The array has four elements but the call was told 3, so the last one must stay null.
    EXPECT_EQ(configs[3], nullptr);
    EXPECT_EQ(t->eglGetConfigs(dpy, configs, 0, &n), EGL_TRUE);
    EXPECT_EQ(n, 0);
    // The display handle keeps its value after this, but both calls must now refuse it.
    ASSERT_EQ(t->eglTerminate(dpy), EGL_TRUE);
    EXPECT_EQ(t->eglGetConfigs(dpy, nullptr, 0, &n), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_NOT_INITIALIZED);
    EXPECT_EQ(t->eglChooseConfig(dpy, nullptr, nullptr, 0, &n), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_NOT_INITIALIZED);
  });
  test::expect_exit(r);
  // Only the one eglGetConfigs call made after eglTerminate writes this line.
  EXPECT_EQ(test::count_lines(r, "eglGetConfigs : display not initialized"), 1);
}

// Display 1 is served by configuration 1 only; a display id of 32 or more by none.
TEST(EglConfigs, OtherDisplaysHaveFewerConfigurations) {
  struct Case {
    uint8_t display;
    std::vector<int> expected;
  };
  for (const Case& c : {Case{1, {1}}, Case{40, {}}}) {
    ChildResult r = run_graphics(
        [&c](u2r_thunk_table* t) {
          EGLDisplay dpy = start_egl(t);
          EGLConfig configs[10] = {};
          EGLint n = -1;
          EXPECT_EQ(t->eglGetConfigs(dpy, configs, 10, &n), EGL_TRUE);
          EXPECT_EQ(ids(configs, n), c.expected);
          // Choosing gives the same list as listing, since configuration 1 also passes the default
          // request.
          EXPECT_EQ(t->eglChooseConfig(dpy, nullptr, configs, 10, &n), EGL_TRUE);
          EXPECT_EQ(ids(configs, n), c.expected);
          EGLint value = -1;
          // Configuration 2 exists but does not serve this display, so the error is the display's
          // and not EGL_BAD_CONFIG.
          EXPECT_EQ(t->eglGetConfigAttrib(dpy, config(2), EGL_BUFFER_SIZE, &value), EGL_FALSE);
          EXPECT_EQ(t->eglGetError(), EGL_BAD_DISPLAY);
          EXPECT_EQ(value, -1);
        },
        c.display);
    test::expect_exit(r);
    EXPECT_EQ(test::count_lines(r, "eglGetConfigAttrib : egl bad display"), 1);
  }
}

TEST(EglGetConfigAttrib, RefusesInTheOrderOfItsChecks) {
  struct Case {
    const char* name;
    bool initialised;
    uintptr_t config;
    EGLint attribute;
    bool null_value;
    EGLint error;
    const char* line;
  };
  // Several cases break more than one rule, so that the error shows which check comes first:
  // display, configuration, attribute, then the value pointer. 0x3030 and EGL_NONE (0x3038) lie
  // within the range and are refused all the same, although eglChooseConfig ignores 0x3030.
  const std::vector<Case> cases = {
      {"not initialised before a bad config", false, 0, 0x301F, false, EGL_NOT_INITIALIZED,
       "eglGetConfigAttrib : display not initialized"},
      {"config 0 before a bad attribute", true, 0, 0x301F, true, EGL_BAD_CONFIG, "eglGetConfigAttrib : invalid config"},
      {"config 11", true, 11, EGL_BUFFER_SIZE, false, EGL_BAD_CONFIG, "eglGetConfigAttrib : invalid config"},
      {"below the range", true, 1, 0x301F, true, EGL_BAD_ATTRIBUTE, "eglGetConfigAttrib : egl bad attribute"},
      {"above the range", true, 1, 0x3041, false, EGL_BAD_ATTRIBUTE, "eglGetConfigAttrib : egl bad attribute"},
      {"0x3030", true, 1, EGL_PRESERVED_RESOURCES, false, EGL_BAD_ATTRIBUTE, "eglGetConfigAttrib : egl bad attribute"},
      {"EGL_NONE", true, 2, EGL_NONE, false, EGL_BAD_ATTRIBUTE, "eglGetConfigAttrib : egl bad attribute"},
      {"a null value", true, 2, EGL_ALPHA_MASK_SIZE, true, EGL_BAD_PARAMETER, "eglGetConfigAttrib : value is NULL"},
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    // The display is fetched by hand and left uninitialised, which the first case needs.
    t->GraphicsInit(nullptr);
    EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
    bool initialised = false;
    for (const Case& c : cases) {
      // Initialised once, at the first case that asks for it, and never undone. A case that needs
      // an uninitialised display must therefore stand before all those that do not.
      if (c.initialised && !initialised) initialised = t->eglInitialize(dpy, nullptr, nullptr) == EGL_TRUE;
      EGLint value = -1;
      // The name serves as a marker: the refusal's own line has to be the next one in the trace.
      t->log_print(0, c.name);
      EXPECT_EQ(t->eglGetConfigAttrib(dpy, config(c.config), c.attribute, c.null_value ? nullptr : &value),
                EGL_FALSE)
          << c.name;
      EXPECT_EQ(t->eglGetError(), c.error) << c.name;
      // A refused query leaves the caller's value alone; where the pointer passed was null this
      // holds in any case.
      EXPECT_EQ(value, -1) << c.name;
    }
  });
  test::expect_exit(r);
  std::vector<std::string> lines = own_texts(r);
  for (const Case& c : cases) {
    auto at = std::find(lines.begin(), lines.end(), c.name);
    ASSERT_NE(at, lines.end()) << c.name;
    // Guards the read of the following line when a case's name is the last line of the trace.
    ASSERT_NE(at + 1, lines.end()) << c.name;
    EXPECT_EQ(*(at + 1), c.line) << c.name;
  }
}

TEST(EglRegression, GetConfigAttribWithANullValueIsABadParameter) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    // Configuration 1 is the front layer's own and 2 is the back end's, so the null pointer is
    // tried with one of each.
    for (uintptr_t id : {1, 2}) {
      EXPECT_EQ(t->eglGetConfigAttrib(dpy, config(id), EGL_BUFFER_SIZE, nullptr), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
    }
  });
  test::expect_exit(r);
}

// The front layer answers its own configurations, and for the back end's the
// attributes that it keeps itself; every other answer comes from the back end.
TEST(EglGetConfigAttrib, AnswersTheTablesValuesThroughTheRightLayer) {
  struct Case {
    uintptr_t config;
    EGLint attribute;
    EGLint value;
    // Whether the back end's trace line must appear for this query, or must be absent.
    bool through_back_end;
  };
  // 2, 9 and 10 are the back end's: their buffer, mask and luminance sizes come from there, while
  // their surface and renderable types are answered in front. The surface types 0x87 and 0x85
  // differ in the pixmap bit (2), which is why configuration 3 is missing from the pixmap
  // request's matches.
  const std::vector<Case> cases = {
      {1, EGL_BUFFER_SIZE, 16, false},       {3, EGL_SURFACE_TYPE, 0x85, false},
      {2, EGL_ALPHA_MASK_SIZE, 8, true},     {2, EGL_SURFACE_TYPE, 0x87, false},
      {10, EGL_BUFFER_SIZE, 12, true},       {10, EGL_COLOR_BUFFER_TYPE, EGL_LUMINANCE_BUFFER, true},
      {9, EGL_RENDERABLE_TYPE, EGL_OPENVG_BIT, false}, {4, EGL_CONFIG_ID, 4, false},
      {7, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, false}, {5, EGL_BIND_TO_TEXTURE_RGB, 1, false},
      {6, EGL_NATIVE_RENDERABLE, 0, false},  {9, EGL_LUMINANCE_SIZE, 8, true},
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    EGLDisplay dpy = start_egl(t);
    for (const Case& c : cases) {
      EGLint value = -1;
      t->log_print(0, "-- case");
      EXPECT_EQ(t->eglGetConfigAttrib(dpy, config(c.config), c.attribute, &value), EGL_TRUE);
      EXPECT_EQ(value, c.value) << c.config << " " << c.attribute;
      EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
    }
  });
  test::expect_exit(r);
  std::vector<std::string> lines = own_texts(r);
  size_t i = 0;
  // Cuts the trace into stretches, one from each marker to the next or to the end. The queries ran
  // in table order, so stretch i belongs to case i.
  for (auto l = std::find(lines.begin(), lines.end(), "-- case"); l != lines.end(); ++i) {
    auto next = std::find(l + 1, lines.end(), "-- case");
    ASSERT_LT(i, cases.size());
    // The search stops at the next marker, so a line of a later case is not counted for this one.
    bool vendor = std::find(l + 1, next, "Vndr eglGetConfigAttrib") != next;
    EXPECT_EQ(vendor, cases[i].through_back_end) << cases[i].config << " " << cases[i].attribute;
    l = next;
  }
  // Without this, a trace with too few markers would pass with the last cases unchecked.
  EXPECT_EQ(i, cases.size());
}

}  // namespace
}  // namespace ndk
