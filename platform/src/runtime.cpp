// The standard runtime as the platform configures it.
#include "platform/runtime.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sim/process.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace rt {
namespace {

// First-fit allocator over one fixed arena. Every block starts with a header;
// free blocks are found by walking the headers and merged with free neighbours.
constexpr std::size_t ALIGN = 8;

struct Header {
  uint32_t size;  // bytes of the block after the header
  uint32_t used;
};
// With the header as long as the alignment, the payload after an aligned header is aligned too.
static_assert(sizeof(Header) == ALIGN);

struct Arena {
  std::mutex lock;
  alignas(ALIGN) unsigned char bytes[ARENA_SIZE];
  bool ready = false;

  Header* first() { return reinterpret_cast<Header*>(bytes); }
  Header* next(Header* h) {
    unsigned char* p = reinterpret_cast<unsigned char*>(h) + sizeof(Header) + h->size;
    return p < bytes + ARENA_SIZE ? reinterpret_cast<Header*>(p) : nullptr;
  }
  void prepare() {
    if (ready) return;
    ready = true;
    *first() = {static_cast<uint32_t>(ARENA_SIZE - sizeof(Header)), 0};
    ARENA_POISON(bytes + sizeof(Header), ARENA_SIZE - sizeof(Header));
  }
  bool owns(const void* p) const {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= bytes + sizeof(Header) && b < bytes + ARENA_SIZE;
  }
};

Arena& arena() {
  static Arena a;
  return a;
}

// 13 becomes 16, and 16 stays 16.
std::size_t round_up(std::size_t n) { return (n + ALIGN - 1) & ~(ALIGN - 1); }

void merge_free(Arena& a) {
  for (Header* h = a.first(); h != nullptr; h = a.next(h)) {
    Header* n = a.next(h);
    // Stays on h until its next neighbour is in use: free blocks of 16 and 24 bytes become one of
    // 16 + 8 + 24 = 48.
    while (!h->used && n != nullptr && !n->used) {
      ARENA_UNPOISON(n, sizeof(Header));
      h->size += sizeof(Header) + n->size;
      ARENA_POISON(n, sizeof(Header));
      n = a.next(h);
    }
  }
}

void* allocate(Arena& a, std::size_t size) {
  // Tested before rounding, which would wrap round for sizes near the type's maximum.
  if (size > ARENA_SIZE) return nullptr;
  // A request for 0 bytes still gets a block of its own.
  std::size_t need = round_up(size == 0 ? 1 : size);
  for (Header* h = a.first(); h != nullptr; h = a.next(h)) {
    if (h->used || h->size < need) continue;
    // Splits only if the rest can hold a header and 8 bytes. For a need of 16, a block of 40
    // leaves 16 free, while one of 24 is handed out whole.
    if (h->size >= need + sizeof(Header) + ALIGN) {
      auto* rest = reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(h + 1) + need);
      ARENA_UNPOISON(rest, sizeof(Header));
      *rest = {static_cast<uint32_t>(h->size - need - sizeof(Header)), 0};
      h->size = static_cast<uint32_t>(need);
    }
    h->used = 1;
    // Only the bytes asked for are opened, so AddressSanitizer can report a write into the
    // padding.
    ARENA_UNPOISON(h + 1, size);
    return h + 1;
  }
  return nullptr;
}

// Walks from the start instead of stepping back from the pointer, so an inner pointer or a freed
// block gives null.
Header* header_of(Arena& a, void* block) {
  if (block == nullptr || !a.owns(block)) return nullptr;
  for (Header* h = a.first(); h != nullptr; h = a.next(h)) {
    if (h + 1 == block) return h->used ? h : nullptr;
  }
  return nullptr;
}

}  // namespace

void* malloc(std::size_t size) {
  Arena& a = arena();
  std::lock_guard<std::mutex> g(a.lock);
  a.prepare();
  return allocate(a, size);
}

void free(void* block) {
  Arena& a = arena();
  std::lock_guard<std::mutex> g(a.lock);
  a.prepare();
  Header* h = header_of(a, block);
  if (h == nullptr) return;  // not a live block of the arena: ignored
  h->used = 0;
  ARENA_POISON(h + 1, h->size);
  merge_free(a);
}

void* realloc(void* block, std::size_t size) {
  Arena& a = arena();
  std::lock_guard<std::mutex> g(a.lock);
  a.prepare();
  if (block == nullptr) return allocate(a, size);
  Header* h = header_of(a, block);
  if (h == nullptr) return nullptr;
  // The block keeps its full size when it shrinks.
  if (round_up(size) <= h->size) {
    ARENA_UNPOISON(h + 1, size);
    return block;
  }
  // The old block is still in use here, so a failure leaves it and its contents intact.
  void* moved = allocate(a, size);
  if (moved == nullptr) return nullptr;
  // The copy takes the whole old block, including padding that may still be poisoned.
  ARENA_UNPOISON(block, h->size);
  std::memcpy(moved, block, h->size);
  h->used = 0;
  ARENA_POISON(h + 1, h->size);
  merge_free(a);
  return moved;
}

// Counts payload only; one allocation of this size may fail when the space is split.
std::size_t arena_free_bytes() {
  Arena& a = arena();
  std::lock_guard<std::mutex> g(a.lock);
  a.prepare();
  std::size_t free_bytes = 0;
  for (Header* h = a.first(); h != nullptr; h = a.next(h)) {
    if (!h->used) free_bytes += h->size;
  }
  return free_bytes;
}

int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

void abort() {
  std::fputs("SIGABRT: Abnormal termination\n", stderr);
  // The default hook ends with _exit, which writes out no stdio buffers.
  std::fflush(stderr);
  sim::end_with_abort();
}

int rename(const char*, const char*) { return 0; }

}  // namespace rt
