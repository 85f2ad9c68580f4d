// Helpers of the OpenGL ES tests: what reached the OpenGL device, the bytes
// of words, floats from their bit patterns, and the application's own lines.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/sim/opengl.h"
#include "root/app_run.h"

namespace ndk::opengl_test {

using test::app_logs;
using test::boot_with;

inline constexpr const char* DEVICE = "/dev/OpenGL";

inline GLfloat f(uint32_t bits) { return std::bit_cast<GLfloat>(bits); }

// Little-endian bytes of words.
inline std::string le(std::initializer_list<uint32_t> words) {
  std::string bytes;
  for (uint32_t w : words) bytes.append(reinterpret_cast<const char*>(&w), 4);
  return bytes;
}
inline std::string raw(const void* data, std::size_t length) {
  return std::string(static_cast<const char*>(data), length);
}

inline uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The device calls (not the opens and closes), in order.
inline std::vector<sim::JournalEntry> gl_calls(const harness::ChildResult& r) {
  std::vector<sim::JournalEntry> calls;
  for (const sim::JournalEntry& e : r.calls(DEVICE)) {
    if (e.function != sim::FN_OPEN && e.function != sim::FN_CLOSE) calls.push_back(e);
  }
  return calls;
}
inline std::vector<sim::JournalEntry> gl_opens(const harness::ChildResult& r) {
  return r.calls(DEVICE, sim::FN_OPEN);
}

// The buffer of that index among what the call read (or filled), or null.
inline const sim::JournalBuffer* buffer(const std::vector<sim::JournalBuffer>& buffers, uint8_t index) {
  for (const sim::JournalBuffer& b : buffers) {
    if (b.source == sim::BufferSource::Buffer && b.index == index) return &b;
  }
  return nullptr;
}

// An answer in the result word of a function.
inline sim::OpenGLAnswer word_answer(uint32_t function, uint32_t word) {
  return {function, std::nullopt, sim::opengl_word_bytes(word)};
}

inline constexpr const char* APP_END = "-- the application ends";

// A boot whose application marks its end in the log, and whose trace lines
// (severity 2) are sent too.
inline harness::Boot traced(std::function<void(u2r_thunk_table*)> body) {
  harness::Boot b = boot_with([body](u2r_thunk_table* t) {
    body(t);
    t->log_print(0, APP_END);
  });
  b.log_level = 2;
  return b;
}

// The application's own lines as "severity text", up to its end mark.
inline std::vector<std::string> lines_with_severity(const harness::ChildResult& r) {
  std::vector<std::string> out;
  for (const sim::LogLine& l : app_logs(r)) {
    if (l.text() == APP_END) break;
    out.push_back(std::to_string(l.severity) + " " + l.text());
  }
  return out;
}

// Runs body on a new thread of the application, created through the table,
// and waits until it is done (the thread tells the caller by message).
inline void on_other_thread(u2r_thunk_table* t, std::function<void()> body) {
  struct Job {
    u2r_thunk_table* t;
    pthread_t caller;
    std::function<void()> body;
  } job{t, t->pthread_self(), std::move(body)};
  auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->body();
    message_t done{};
    j->t->post_mesg(j->caller, &done);
    return nullptr;
  };
  pthread_t thread = 0;
  ASSERT_EQ(t->pthread_create(&thread, nullptr, run, &job), 0);
  message_t done{};
  ASSERT_EQ(t->get_mesg(&done), 0u);
}

inline sim::Fault open_fails(uint32_t nth = 0) {
  sim::Fault f;
  f.device = DEVICE;
  f.function = sim::FN_OPEN;
  f.nth = nth;
  return f;
}

inline sim::Fault call_fails(uint32_t function, sim::FaultAction action, int32_t value = 1) {
  sim::Fault f;
  f.device = DEVICE;
  f.function = function;
  f.action = action;
  f.value = value;
  return f;
}

}  // namespace ndk::opengl_test
