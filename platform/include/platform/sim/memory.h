// The system side's view of the platform's heaps and their pages.
#pragma once

#include <cstdint>

namespace sim {

// Commits read-write the pages of [start, end) inside a created heap that were
// never committed before; pages committed once (also those protected or
// decommitted since) are left alone. False when the range is not inside a
// created heap.
bool commit_fresh_pages(uint32_t start, uint32_t end);

// Whether the page holding address was ever committed.
bool page_ever_committed(uint32_t address);

}  // namespace sim
