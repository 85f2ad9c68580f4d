// Helpers of the graphics start-up and EGL tests: allocators that count their
// calls (and can refuse the n-th), and a boot whose application's own lines the
// test reads at every severity.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inc/DDIRootGraphics.h"
#include "platform/sim/faults.h"
#include "root/app_run.h"

namespace ndk::test {

// Allocators over the host's heap that count what passes through them. Each
// test child starts with its own copy of these counters.
struct CountingHeap {
  std::atomic<int> allocs{0};
  std::atomic<int> reallocs{0};
  std::atomic<int> frees{0};
  std::atomic<int> null_frees{0};
  std::atomic<int> live{0};   // blocks handed out and not yet freed
  std::atomic<int> fail_at{0};  // refuse this allocation call (1-based); 0: never
  std::atomic<size_t> last_size{0};

  bool refuse() { return fail_at.load() != 0 && allocs.load() == fail_at.load(); }
};

inline CountingHeap heap_a, heap_b;

template <CountingHeap& H>
struct Counting {
  static void* alloc(size_t size) {
    ++H.allocs;
    H.last_size = size;
    if (H.refuse()) return nullptr;
    void* p = std::malloc(size);
    if (p == nullptr) return nullptr;
    ++H.live;
    std::memset(p, 0xA5, size);  // what a heap may leave in a new block
    return p;
  }
  static void* realloc(void* block, size_t size) {
    ++H.reallocs;
    H.last_size = size;
    void* p = std::realloc(block, size);
    if (block == nullptr && p != nullptr) ++H.live;
    return p;
  }
  static void free(void* block) {
    ++H.frees;
    if (block == nullptr) {
      ++H.null_frees;
      return;
    }
    --H.live;
    std::free(block);
  }
};

using HeapA = Counting<heap_a>;
using HeapB = Counting<heap_b>;

inline constexpr const char* APP_END = "-- the application ends";

// A boot whose application marks its start and its end in the log; trace
// lines (severity 2) reach the device.
inline harness::Boot traced_boot(std::function<void(u2r_thunk_table*)> app) {
  harness::Boot b = boot_with([app](u2r_thunk_table* t) {
    app(t);
    t->log_print(0, APP_END);
  });
  b.log_level = 2;
  return b;
}

inline harness::ChildResult run_traced(std::function<void(u2r_thunk_table*)> app) {
  return harness::boot(traced_boot(std::move(app)));
}

// The application returned and so ended the process.
inline void expect_exit(const harness::ChildResult& r) {
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
}

// The lines that the application's main thread logged between its marks, as
// "severity text" or as texts, without the life-cycle lines of threads it
// started.
inline std::vector<std::string> own_lines(const harness::ChildResult& r, bool with_severity = true) {
  std::vector<std::string> out;
  for (const sim::LogLine& l : app_logs(r)) {
    if (l.text() == APP_END) break;
    if (l.text().rfind("Creating thread", 0) == 0 || l.text().rfind("Entering thread", 0) == 0) continue;
    out.push_back(with_severity ? std::to_string(l.severity) + " " + l.text() : l.text());
  }
  return out;
}
inline std::vector<std::string> own_texts(const harness::ChildResult& r) { return own_lines(r, false); }

// A traced boot whose root graphics device answers this primary display
// (nullopt: the display query fails). Its LCD has 240 x 320 pixels of 150
// microns.
inline harness::Boot graphics_boot(std::function<void(u2r_thunk_table*)> app,
                                   std::optional<uint8_t> primary = 0) {
  harness::Boot b = traced_boot(std::move(app));
  b.system.rootgraphics.primary_display_word = primary.value_or(0);
  if (!primary.has_value()) {
    b.faults.push_back({ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_LCD_GET_DISPLAY_ID, 0, {},
                        sim::FaultAction::Fail, 1});
  }
  return b;
}

// From now on the LCD query fails, so the LCD reads as all zero.
inline void fail_lcd_queries() {
  sim::add_fault({ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_LCD_GET_CONFIG, 0, {}, sim::FaultAction::Fail, 1});
}

inline harness::ChildResult run_graphics(std::function<void(u2r_thunk_table*)> app,
                                         std::optional<uint8_t> primary = 0) {
  return harness::boot(graphics_boot(std::move(app), primary));
}

inline EGLDisplay display_of_id(uint8_t id) {
  return reinterpret_cast<EGLDisplay>(static_cast<uintptr_t>(0x36360000u | (uint32_t{id} << 8)));
}

inline EGLConfig config(uintptr_t id) { return reinterpret_cast<EGLConfig>(id); }

// Starts graphics without a record and initialises the default display.
inline EGLDisplay start_egl(u2r_thunk_table* t) {
  t->GraphicsInit(nullptr);
  EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EXPECT_NE(dpy, EGL_NO_DISPLAY);
  EXPECT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
  return dpy;
}

// Deferred deletion: what is destroyed while current (the context, the
// surface or both), and whether the next eglMakeCurrent releases or makes
// another pair current.
struct DeferredCase {
  bool context_gone;
  bool surface_gone;
  bool another_pair;
  std::string name() const {
    return std::string(context_gone ? "context" : "") + (surface_gone ? " surface" : "") +
           (another_pair ? ", another pair" : ", release");
  }
};
inline std::vector<DeferredCase> deferred_cases() {
  std::vector<DeferredCase> cases;
  for (int gone : {1, 2, 3}) {
    for (bool another : {false, true}) cases.push_back({(gone & 1) != 0, (gone & 2) != 0, another});
  }
  return cases;
}

// Starts graphics on heap_a and initialises the default display.
inline EGLDisplay start_counted(u2r_thunk_table* t) {
  graphicsInit_t a{0, &HeapA::alloc, &HeapA::realloc, &HeapA::free, nullptr, nullptr};
  t->GraphicsInit(&a);
  EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EXPECT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
  return dpy;
}

}  // namespace ndk::test
