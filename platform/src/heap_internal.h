// Private to the platform library: created heaps and their pages.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace usys::detail {

struct HeapObject {
  uint32_t base = 0;
  uint32_t size = 0;
  bool alive = true;
  std::mutex lock;
  std::map<uint32_t, uint32_t> free_blocks;  // offset -> size
  std::map<uint32_t, uint32_t> used_blocks;  // offset -> size
  std::vector<bool> ever_committed;          // one flag per page
};

// The created heap whose reservation holds [address, address + length), or null.
HeapObject* heap_holding(uint32_t address, uint32_t length);

}  // namespace usys::detail
