// Virtual-memory control over the pages of created heaps.
#include <sys/mman.h>

#include "platform/src/heap_internal.h"
#include "platform/sim/faults.h"
#include "platform/sim/memory.h"
#include "platform/src/thread.h"

namespace usys {
namespace {

// Checks page requests against a single heap before changing the host's protection. The
// ever_committed marks, guarded by the heap's lock, link the two namespaces: control() sets them
// after a successful protection change, and commit_fresh_pages() opens only unmarked pages, so
// marked ones keep the protection they have.
constexpr uint32_t PROTECTION_BITS = 0x700;
constexpr uint32_t KNOWN_FLAGS = PROTECTION_BITS | SYSLIB_VM_DECOMMIT | SYSLIB_VM_HEAP_USE;

bool host_protection(uint32_t protection, int* prot) {
  switch (protection) {
    case SYSLIB_VM_NO_ACCESS: *prot = PROT_NONE; return true;
    case SYSLIB_VM_READ_ONLY: *prot = PROT_READ; return true;
    case SYSLIB_VM_READ_WRITE: *prot = PROT_READ | PROT_WRITE; return true;
    case SYSLIB_VM_CODE: *prot = PROT_READ | PROT_EXEC; return true;
    case SYSLIB_VM_FULL_ACCESS: *prot = PROT_READ | PROT_WRITE | PROT_EXEC; return true;
    default: return false;
  }
}

void mark_committed(detail::HeapObject& h, uint32_t address, uint32_t length) {
  std::lock_guard<std::mutex> g(h.lock);
  for (uint32_t a = address; a < address + length; a += SYSLIB_PAGE_SIZE) {
    h.ever_committed[(a - h.base) / SYSLIB_PAGE_SIZE] = true;
  }
}

int32_t control(uint32_t address, uint32_t length, uint32_t flags) {
  if (address % SYSLIB_PAGE_SIZE != 0 || length % SYSLIB_PAGE_SIZE != 0) return -1;
  if ((flags & ~KNOWN_FLAGS) != 0) return -1;
  detail::HeapObject* h = detail::heap_holding(address, length);
  if (h == nullptr) return -1;
  // Tested after the heap lookup, so an empty range still fails when no heap holds its address.
  if (length == 0) return 0;
  void* start = reinterpret_cast<void*>(address);
  // Decommitting leaves ever_committed set, so commit_fresh_pages() skips these pages and they
  // stay inaccessible until a later call gives them a protection.
  if (flags & SYSLIB_VM_DECOMMIT) {
    if ((flags & PROTECTION_BITS) != 0) return -1;
    ::madvise(start, length, MADV_DONTNEED);
    return ::mprotect(start, length, PROT_NONE) == 0 ? 0 : -1;
  }
  int prot;
  if (!host_protection(flags & PROTECTION_BITS, &prot)) return -1;
  if (::mprotect(start, length, prot) != 0) return -1;
  // No-access pages are marked too, which keeps commit_fresh_pages() from opening them.
  mark_committed(*h, address, length);
  return 0;
}

}  // namespace

int32_t USYSLIB_VMCtrl(uint32_t address, uint32_t length, uint32_t flags) {
  detail::stop_point();
  int32_t result;
  if (!detail::platform_fault(sim::PC_VM_CTRL, {address, length, flags}, &result)) {
    result = control(address, length, flags);
  }
  // Scripted faults and rejected requests are journaled as well as successes.
  detail::journal_platform_call(sim::PC_VM_CTRL, {address, length, flags}, result);
  return result;
}

}  // namespace usys

namespace sim {

bool commit_fresh_pages(uint32_t start, uint32_t end) {
  // Rounds down to a page start: with 4096-byte pages, 0x12345 would become 0x12000. The end needs
  // no rounding, since the loop takes in a partly covered last page.
  uint32_t first = start & ~(usys::SYSLIB_PAGE_SIZE - 1);
  if (end < first) return false;
  usys::detail::HeapObject* h = usys::detail::heap_holding(first, end - first);
  if (h == nullptr) return false;
  std::lock_guard<std::mutex> g(h->lock);
  // The 64-bit counter can step past the top of the 32-bit range without wrapping to 0.
  for (uint64_t a = first; a < end; a += usys::SYSLIB_PAGE_SIZE) {
    uint32_t page = static_cast<uint32_t>((a - h->base) / usys::SYSLIB_PAGE_SIZE);
    if (h->ever_committed[page]) continue;
    ::mprotect(reinterpret_cast<void*>(static_cast<uintptr_t>(a)), usys::SYSLIB_PAGE_SIZE,
               PROT_READ | PROT_WRITE);
    h->ever_committed[page] = true;
  }
  return true;
}

bool page_ever_committed(uint32_t address) {
  usys::detail::HeapObject* h = usys::detail::heap_holding(address, 1);
  if (h == nullptr) return false;
  std::lock_guard<std::mutex> g(h->lock);
  return h->ever_committed[(address - h->base) / usys::SYSLIB_PAGE_SIZE];
}

}  // namespace sim
