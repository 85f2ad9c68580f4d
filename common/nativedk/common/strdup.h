// String copies on the standard runtime's arena.
#pragma once

namespace ndk {

// A copy of s with its terminator from rt::malloc; null for a null s or when
// the arena has no room.
char* strdup(const char* s);

}  // namespace ndk
