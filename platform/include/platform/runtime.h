// The standard runtime as the platform configures it: an allocator on a fixed
// 8 KB arena that is never extended, C89 vsnprintf, and abort.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace rt {

constexpr std::size_t ARENA_SIZE = 8192;

void* malloc(std::size_t size);
void* realloc(void* block, std::size_t size);
void free(void* block);
// Bytes of the arena not taken by blocks or their headers (for tests).
std::size_t arena_free_bytes();

// Writes at most size - 1 characters and a terminator; returns what the host's
// vsnprintf returns.
int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args);

// Prints "SIGABRT: Abnormal termination" on the kernel console (standard error)
// and ends the simulated process.
[[noreturn]] void abort();

// The runtime's rename does nothing and answers 0.
int rename(const char* oldpath, const char* newpath);

}  // namespace rt
