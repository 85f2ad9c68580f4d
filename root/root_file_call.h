// Private to the file calls: what every one of them shares.
#pragma once

#include <cstdint>
#include <cstring>

#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk::file_call {

// A path travels with its terminator.
inline uint32_t path_length(const char* path) {
  return static_cast<uint32_t>(std::strlen(path)) + 1;
}

inline char* path_buffer(const char* path) { return const_cast<char*>(path); }

// An operation's failure: its line at severity 1 and -1.
inline int failed(const char* line) {
  log_print(1, line);
  return -1;
}

}  // namespace ndk::file_call
