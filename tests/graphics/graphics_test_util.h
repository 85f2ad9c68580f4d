// Helpers of the raster and root graphics device tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "inc/DDIRootGraphics.h"
#include "root/app_run.h"

namespace ndk::test {

inline std::vector<sim::JournalEntry> graphics_calls(const harness::ChildResult& r,
                                                     uint32_t function = sim::ANY_FUNCTION) {
  return r.calls(ROOT_GRAPHICS_DEVICE_NAME, function);
}

// The bytes of the buffer that the call sent (index of the call's buffer).
inline std::string sent_buffer(const sim::JournalEntry& e, uint8_t index) {
  for (const sim::JournalBuffer& b : e.in) {
    if (b.source == sim::BufferSource::Buffer && b.index == index) return b.bytes;
  }
  return {};
}

inline std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* f, ...) {
  char line[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(line, sizeof line, f, args);
  va_end(args);
  return line;
}

template <class T>
T bytes_as(const std::string& bytes) {
  T value{};
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  return value;
}

// The application's lines with their severities, as "severity: text", but
// for the main thread's exit line.
inline std::vector<std::string> app_lines_with_severity(const harness::ChildResult& r) {
  std::vector<std::string> out;
  for (const sim::LogLine& l : app_logs(r)) {
    if (l.text() != "Exiting main thread") out.push_back(std::to_string(l.severity) + ": " + l.text());
  }
  return out;
}

// Runs the application with every line up to trace level let through.
inline harness::ChildResult run_traced(std::function<void(u2r_thunk_table*)> app,
                                       sim::RootGraphicsConfig device = {}) {
  harness::Boot b = boot_with(std::move(app));
  b.log_level = 2;
  b.system.rootgraphics = std::move(device);
  return harness::boot(b);
}

// A pixel buffer with guard pixels before and after it, each filled with a
// pattern that the test checks afterwards.
template <class Pixel>
class Guarded {
 public:
  static constexpr size_t GUARD = 16;
  static constexpr Pixel GUARD_VALUE = static_cast<Pixel>(0xA5C3E1F7u);

  explicit Guarded(size_t count, size_t byte_offset = 0) : count_(count), offset_(byte_offset) {
    storage_.assign((count + 2 * GUARD) * sizeof(Pixel) + 16 + byte_offset, 0);
    for (size_t i = 0; i < GUARD; ++i) {
      put_raw(i, GUARD_VALUE);
      put_raw(GUARD + count + i, GUARD_VALUE);
    }
  }
  // The first pixel; at the given byte offset from a 16-byte boundary.
  Pixel* data() { return reinterpret_cast<Pixel*>(base() + GUARD * sizeof(Pixel)); }
  uint8_t* bytes() { return base() + GUARD * sizeof(Pixel); }
  size_t size() const { return count_; }
  Pixel get(size_t i) const { return get_raw(GUARD + i); }
  void set(size_t i, Pixel p) { put_raw(GUARD + i, p); }
  bool guards_intact() const {
    for (size_t i = 0; i < GUARD; ++i) {
      if (get_raw(i) != GUARD_VALUE || get_raw(GUARD + count_ + i) != GUARD_VALUE) return false;
    }
    return true;
  }
  std::vector<Pixel> pixels() const {
    std::vector<Pixel> out(count_);
    for (size_t i = 0; i < count_; ++i) out[i] = get(i);
    return out;
  }
  void fill_random(std::mt19937& rng) {
    for (size_t i = 0; i < count_; ++i) set(i, static_cast<Pixel>(rng()));
  }

 private:
  uint8_t* base() {
    uintptr_t a = reinterpret_cast<uintptr_t>(storage_.data());
    return storage_.data() + ((16 - (a & 15)) & 15) + offset_;
  }
  const uint8_t* base() const { return const_cast<Guarded*>(this)->base(); }
  Pixel get_raw(size_t i) const {
    Pixel p;
    std::memcpy(&p, base() + i * sizeof(Pixel), sizeof p);
    return p;
  }
  void put_raw(size_t i, Pixel p) { std::memcpy(base() + i * sizeof(Pixel), &p, sizeof p); }

  size_t count_;
  size_t offset_;
  std::vector<uint8_t> storage_;
};

}  // namespace ndk::test
