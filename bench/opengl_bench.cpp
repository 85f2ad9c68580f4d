// OpenGL ES calls through the u2r thunk table beside the bare device call that
// each of them makes: what the handle, the entry line's test, the records and
// the lengths add; and glGetString answered from its cache.
#include <benchmark/benchmark.h>

#include <string>

#include "inc/DDIOpenGL.h"
#include "platform/sim/opengl.h"
#include "platform/usyslib.h"
#include "root_task.h"

namespace {

void BM_OpenGLClearThroughTheTable(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  for (auto _ : state) t->glClear(GL_COLOR_BUFFER_BIT);
}
BENCHMARK(BM_OpenGLClearThroughTheTable);

void BM_OpenGLClearBareDeviceCall(benchmark::State& state) {
  bench::root_task();
  int32_t handle = usys::USYSLIB_open(OPENGL_DEVICE_NAME, 0, 0);
  for (auto _ : state) usys::usys_call_fcn_0(ndk::OPENGL_FN_glClear, handle, GL_COLOR_BUFFER_BIT);
  usys::USYSLIB_close(handle);
}
BENCHMARK(BM_OpenGLClearBareDeviceCall);

// A record of four floats on the stack.
void BM_OpenGLMultiTexCoord4fThroughTheTable(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  for (auto _ : state) t->glMultiTexCoord4f(GL_TEXTURE0, 0.0f, 0.5f, 0.0f, 1.0f);
}
BENCHMARK(BM_OpenGLMultiTexCoord4fThroughTheTable);

// A length from format, type and the thread's alignment, and a record of eight words.
void BM_OpenGLTexSubImage2DThroughTheTable(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  static uint8_t pixels[16 * 16 * 3];
  for (auto _ : state) {
    t->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  }
}
BENCHMARK(BM_OpenGLTexSubImage2DThroughTheTable);

void BM_OpenGLGetStringFromItsCache(benchmark::State& state) {
  ndk::u2r_thunk_table* t = bench::root_task();
  sim::set_opengl_answer({ndk::OPENGL_FN_glGetString, GL_VERSION, std::string("OpenGL ES-CM 1.1") + '\0'});
  t->glGetString(GL_VERSION);
  for (auto _ : state) benchmark::DoNotOptimize(t->glGetString(GL_VERSION));
}
BENCHMARK(BM_OpenGLGetStringFromItsCache);

}  // namespace
