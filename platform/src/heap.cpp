// Platform heaps: the default heap is the host's allocator; a created heap is a
// reservation of its own, whose pages are committed as blocks need them or by
// virtual-memory control.
#include <sys/mman.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/src/heap_internal.h"
#include "platform/sim/faults.h"
#include "platform/sim/memory.h"
#include "platform/src/thread.h"

namespace usys::detail {
namespace {

constexpr uint32_t BLOCK_ALIGN = 8;

struct HeapTable {
  std::mutex lock;
  std::vector<std::unique_ptr<HeapObject>> heaps;  // never freed: ids stay unique
};

HeapTable& table() {
  static auto* t = new HeapTable;
  return *t;
}

// Rounds n up to a multiple of to: 13 with 8 gives (13 + 7) / 8 * 8 = 16.
uint32_t round_up(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Maps the caller's HEAP to its HeapObject, or null if it is not a live heap. Ids start at 1, so
// id n sits at index n - 1 and the zeroed HEAP left by USYSLIB_HeapDestroy() is refused. The table
// lock is released on return, but the pointer stays valid because heap objects are never freed.
HeapObject* created(const HEAP* heap) {
  if (heap == nullptr || heap->magic != HEAP_MAGIC) return nullptr;
  HeapTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (heap->id == 0 || heap->id > t.heaps.size()) return nullptr;
  HeapObject* h = t.heaps[heap->id - 1].get();
  return h->alive && h->base == heap->vaBase ? h : nullptr;
}

// First fit over the free ranges, which the map keeps in offset order. A size of 0 still takes 8
// bytes, so the block has an address of its own. Returns null when no single range is large
// enough, even if the ranges together would be.
void* allocate(HeapObject& h, uint32_t size) {
  uint32_t need = round_up(size == 0 ? 1 : size, BLOCK_ALIGN);
  std::lock_guard<std::mutex> g(h.lock);
  for (auto it = h.free_blocks.begin(); it != h.free_blocks.end(); ++it) {
    if (it->second < need) continue;
    uint32_t offset = it->first;
    uint32_t left = it->second - need;
    // Splits the range: from free {0: 65536}, a request for 13 bytes has need = 16 and leaves used
    // {0: 16} and free {16: 65520}. The offset and the remainder are read first because erase()
    // invalidates the iterator.
    h.free_blocks.erase(it);
    if (left != 0) h.free_blocks[offset + need] = left;
    h.used_blocks[offset] = need;
    uint32_t first_page = offset / SYSLIB_PAGE_SIZE;
    // Found from the block's last byte: with 4096-byte pages, 16 bytes at offset 4088 end at byte
    // 4103, so pages 0 and 1 both have to be opened.
    uint32_t last_page = (offset + need - 1) / SYSLIB_PAGE_SIZE;
    for (uint32_t p = first_page; p <= last_page; ++p) {
      // release() leaves the flag set, so later blocks on the same page skip the mprotect() call.
      if (!h.ever_committed[p]) {
        ::mprotect(reinterpret_cast<void*>(h.base + p * SYSLIB_PAGE_SIZE), SYSLIB_PAGE_SIZE,
                   PROT_READ | PROT_WRITE);
        h.ever_committed[p] = true;
      }
    }
    return reinterpret_cast<void*>(h.base + offset);
  }
  return nullptr;
}

// Gives a block back and merges it with free neighbours, so large ranges form again. With free {0:
// 16, 24: 40}, freeing the 8 bytes at 16 first absorbs the range at 24 to make 48, then grows the
// range at 0 to 64.
void release(HeapObject& h, void* block) {
  uint32_t offset = word_of(block) - h.base;
  std::lock_guard<std::mutex> g(h.lock);
  auto used = h.used_blocks.find(offset);
  if (used == h.used_blocks.end()) return;  // not a block of this heap: ignored
  uint32_t size = used->second;
  h.used_blocks.erase(used);
  auto next = h.free_blocks.find(offset + size);
  if (next != h.free_blocks.end()) {
    size += next->second;
    h.free_blocks.erase(next);
  }
  // The range just before this position is the only one that can end where the block starts.
  auto prev = h.free_blocks.lower_bound(offset);
  if (prev != h.free_blocks.begin()) {
    --prev;
    if (prev->first + prev->second == offset) {
      prev->second += size;
      return;
    }
  }
  h.free_blocks[offset] = size;
}

}  // namespace

HeapObject* heap_holding(uint32_t address, uint32_t length) {
  // Computed in 64 bits, so a range running past 4 GiB does not wrap to a small end and appear to
  // fit.
  uint64_t end = uint64_t{address} + length;
  HeapTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& h : t.heaps) {
    if (h->alive && address >= h->base && end <= uint64_t{h->base} + h->size) return h.get();
  }
  return nullptr;
}

}  // namespace usys::detail

namespace usys {

using detail::HeapObject;

// Reserves the rounded-up limit as inaccessible address space and fills in *heap, which later
// calls use to find the heap. commitStep is only stored there and journalled; allocate() opens
// pages by block, not by step.
int32_t USYSLIB_HeapCreate(uint32_t commitStep, uint32_t limit, HEAP* heap) {
  detail::stop_point();
  int32_t result;
  if (!detail::platform_fault(sim::PC_HEAP_CREATE, {commitStep, limit}, &result)) {
    result = -1;
    uint32_t size = detail::round_up(limit, HEAP_GRANULE);
    // A size below limit means the rounding wrapped past 32 bits, so such a limit is refused.
    if (heap != nullptr && limit != 0 && size >= limit) {
      void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (base != MAP_FAILED) {
        auto h = std::make_unique<HeapObject>();
        h->base = detail::word_of(base);
        h->size = size;
        h->ever_committed.assign(size / SYSLIB_PAGE_SIZE, false);
        h->free_blocks[0] = size;
        detail::HeapTable& t = detail::table();
        std::lock_guard<std::mutex> g(t.lock);
        // Pushed before *heap is filled in, because the new size of the table is this heap's id.
        t.heaps.push_back(std::move(h));
        *heap = {HEAP_MAGIC, detail::word_of(base), size, commitStep,
                 static_cast<uint32_t>(t.heaps.size())};
        result = 0;
      }
    }
  }
  detail::journal_platform_call(sim::PC_HEAP_CREATE, {commitStep, limit, detail::word_of(heap)},
                                result);
  return result;
}

void* USYSLIB_HeapAlloc(HEAP* heap, uint32_t size) {
  detail::stop_point();
  int32_t failed;
  void* block = nullptr;
  if (!detail::platform_fault(sim::PC_HEAP_ALLOC, {detail::word_of(heap), size}, &failed)) {
    if (heap == nullptr) {
      // malloc(0) may return null, which the caller would take for a failure, so one byte is
      // requested instead.
      block = ::malloc(size == 0 ? 1 : size);
    } else if (HeapObject* h = detail::created(heap)) {
      block = detail::allocate(*h, size);
    }
  }
  detail::journal_platform_call(sim::PC_HEAP_ALLOC, {detail::word_of(heap), size},
                                static_cast<int32_t>(detail::word_of(block)));
  return block;
}

void USYSLIB_HeapFree(HEAP* heap, void* block) {
  detail::stop_point();
  detail::journal_platform_call(sim::PC_HEAP_FREE, {detail::word_of(heap), detail::word_of(block)}, 0);
  // Comes after the journal call, so freeing null is recorded too.
  if (block == nullptr) return;
  if (heap == nullptr) {
    ::free(block);
  } else if (HeapObject* h = detail::created(heap)) {
    detail::release(*h, block);
  }
}

int32_t USYSLIB_HeapDestroy(HEAP* heap) {
  detail::stop_point();
  int32_t result = -1;
  if (HeapObject* h = detail::created(heap)) {
    {
      detail::HeapTable& t = detail::table();
      std::lock_guard<std::mutex> g(t.lock);
      // Marked dead before the pages are unmapped, so new lookups stop finding the heap while its
      // addresses are still reserved. The object stays in the table because ids are positions in
      // it.
      h->alive = false;
    }
    ::munmap(reinterpret_cast<void*>(h->base), h->size);
    *heap = {};
    result = 0;
  }
  detail::journal_platform_call(sim::PC_HEAP_DESTROY, {detail::word_of(heap)}, result);
  return result;
}

}  // namespace usys
