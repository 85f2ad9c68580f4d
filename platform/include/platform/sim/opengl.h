// The simulated OpenGL device "/dev/OpenGL" (its functions and records:
// inc/DDIOpenGL.h). It renders nothing: it takes every call, which the journal
// records, and answers with what a test scripts. It writes a filled buffer or
// result word only with the scripted bytes, never the rest of its stated
// length. It never reads a null buffer, the addresses of the array-pointer
// calls, nor the indices of glDrawElements while the handle has an element
// array buffer bound (they are an offset into that buffer then).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What the device writes at the start of the buffer that a call fills (or of
// its result word): bytes, cut to the call's length; and what it returns.
// Calls without an answer fill nothing and return 0.
struct OpenGLAnswer {
  uint32_t function = 0;
  std::optional<uint32_t> first_word;  // only calls whose first word is this (a string's name)
  std::string bytes;
  int32_t result = 0;
};

struct OpenGLConfig {
  std::vector<OpenGLAnswer> answers;
};

// Registers the device, replacing one installed before.
void install_opengl(const OpenGLConfig& config = {});
// Replaces the answer of the same function and first word, or adds it.
void set_opengl_answer(const OpenGLAnswer& answer);
// The little-endian bytes of a word, for answers in result words.
std::string opengl_word_bytes(uint32_t word);

// A hand-shake for tests: the next call of that function waits in the device,
// before it answers, until it is released.
void hold_next_opengl_call(uint32_t function);
// Waits until a held call is waiting; false on time-out.
bool wait_for_held_opengl_call(int timeout_ms);
void release_held_opengl_call();

}  // namespace sim
