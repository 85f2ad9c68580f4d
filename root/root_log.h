// Log lines to the user control device, and the level that filters them.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace ndk {

// The highest severity still sent; written only by Thread 1, read by every thread.
extern std::atomic<uint32_t> logging_level;

int full_strlen(const char* str);
void log_print(unsigned int severity, const char* message);
void log_vprintf(unsigned int severity, const char* str, va_list argp);
void log_printf(unsigned int severity, const char* str, ...) __attribute__((format(printf, 2, 3)));

inline bool log_enabled(unsigned int severity) {
  return severity <= logging_level.load(std::memory_order_relaxed);
}

}  // namespace ndk
