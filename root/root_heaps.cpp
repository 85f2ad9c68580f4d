#include "root/root_heaps.h"

#include <cstring>
#include <limits>

#include "root/root_err.h"
#include "root/root_lock.h"
#include "root/root_log.h"
#include "root/root_userctrl.h"
#include "root/root_words.h"

namespace ndk {

heap_status_t syst_heap;
usys::HEAP locHeap;
uint32_t heap_max_size;
usys::HEAP graphicsHeap;

namespace {

// The platform heap reaches this far past the limit, so that a break area that
// starts up to this offset from the heap's base still holds the whole limit.
constexpr uint32_t HEAP_LIMIT_MARGIN = 0x5000;
constexpr uint32_t PAGE_SIZE = usys::SYSLIB_PAGE_SIZE;

// mprotect's attributes: bits, and one value that stands for no access.
constexpr int PROTECT_READ = 0x1;
constexpr int PROTECT_WRITE = 0x2;
constexpr int PROTECT_EXECUTE = 0x4;
constexpr int PROTECT_NONE = 16;

// Every graphics heap block starts with its size; the caller gets what follows.
struct MALLOC_HEADER {
  uint32_t size;
};

RootLock break_lock{BREAK_LOCK_UID};

uint32_t current_break() { return load(syst_heap.end); }

// Moves the break to new_end when the area stays within its limit (also
// refusing a break below start), and reports it. With the break lock held.
bool move_break(uint32_t new_end) {
  if (new_end - syst_heap.start > heap_max_size) return false;
  store(syst_heap.end, new_end);
  report_heapcfg(&syst_heap);
  return true;
}

bool page_aligned(uint32_t start, uint32_t length) {
  if (start % PAGE_SIZE == 0 && length % PAGE_SIZE == 0) return true;
  log_printf(0, "Error: Start %x or length %x is not page aligned", start, length);
  setlasterr(ERR_INVALID);
  return false;
}

// Whether [start, start + length) lies inside the break area; a length larger
// than the room left after start is outside, whatever the sum would wrap to.
bool inside_break_area(uint32_t start, uint32_t length) {
  uint32_t end = current_break();
  return start >= syst_heap.start && start <= end && length <= end - start;
}

uint32_t protection_flags(int attr) {
  if (attr == PROTECT_NONE) return usys::SYSLIB_VM_NO_ACCESS;
  uint32_t flags = usys::SYSLIB_VM_NO_ACCESS;
  if (attr & PROTECT_READ) flags = usys::SYSLIB_VM_READ_ONLY;
  if (attr & PROTECT_WRITE) flags = usys::SYSLIB_VM_READ_WRITE;
  if (attr & PROTECT_EXECUTE) {
    flags = flags == usys::SYSLIB_VM_READ_WRITE ? usys::SYSLIB_VM_FULL_ACCESS : usys::SYSLIB_VM_CODE;
  }
  return flags;
}

// A graphics heap block for size bytes after its header: null when none, or
// when the header would not fit in 32 bits with them.
MALLOC_HEADER* graphics_block(uint32_t size) {
  if (size > std::numeric_limits<uint32_t>::max() - sizeof(MALLOC_HEADER)) return nullptr;
  auto* block = static_cast<MALLOC_HEADER*>(
      usys::USYSLIB_HeapAlloc(&graphicsHeap, size + sizeof(MALLOC_HEADER)));
  if (block != nullptr) block->size = size;
  return block;
}

MALLOC_HEADER* header_of(void* ptr) { return static_cast<MALLOC_HEADER*>(ptr) - 1; }

}  // namespace

void report_heapcfg(void* heap_cfg) {
  log_print(2, "report_heapcfg");
  IntControl(userctrl_handle(), USERCTRL_CMD_REPORT_HEAPCFG, heap_cfg, sizeof(heap_status_t));
}

void* user_heap_create() {
  IntControl(userctrl_handle(), USERCTRL_CMD_GET_HEAP_MAX_SIZE, &heap_max_size, sizeof heap_max_size);
  syst_heap.handle = &locHeap;
  // A limit whose platform heap would wrap past 4 GB cannot be reserved.
  if (heap_max_size > std::numeric_limits<uint32_t>::max() - HEAP_LIMIT_MARGIN) return nullptr;
  if (usys::USYSLIB_HeapCreate(HEAP_COMMIT_SIZE, heap_max_size + HEAP_LIMIT_MARGIN, &locHeap) != 0) {
    return nullptr;
  }
  if (usys::USYSLIB_VMCtrl(locHeap.vaBase, HEAP_COMMIT_SIZE, usys::SYSLIB_VM_READ_WRITE) != 0) {
    return nullptr;
  }
  uint32_t offset = 0;
  if (IntControl(userctrl_handle(), USERCTRL_CMD_GET_HEAP_START, &offset, sizeof offset) != 0 ||
      offset > HEAP_LIMIT_MARGIN) {
    offset = 0;  // a start that cannot be read, or that leaves no room for the limit, is the base
  }
  syst_heap.start = syst_heap.end = locHeap.vaBase + offset;
  report_heapcfg(&syst_heap);
  return &syst_heap;
}

void* sbrk(ssize_t length) {
  uint32_t move = static_cast<uint32_t>(length);
  uint32_t magnitude = length < 0 ? 0u - move : move;
  if (magnitude <= heap_max_size) {
    Hold hold(break_lock.get());
    uint32_t old_end = syst_heap.end;
    if (move_break(old_end + move)) return address_at(old_end);
  }
  setlasterr(ERR_NO_RESOURCE);
  return reinterpret_cast<void*>(-1);
}

int brk(void* heap_end) {
  {
    Hold hold(break_lock.get());
    if (move_break(word_of(heap_end))) return 0;
  }
  setlasterr(ERR_NO_RESOURCE);
  return -1;
}

int mprotect(void* start, size_t length, int attr) {
  uint32_t address = word_of(start);
  if (!page_aligned(address, length)) return -1;
  if (!inside_break_area(address, length)) {
    setlasterr(ERR_PROTECTION_RANGE);
    log_printf(0, "Sai %x with %x ", address, syst_heap.start);
    return -1;
  }
  if (usys::USYSLIB_VMCtrl(address, length, protection_flags(attr)) != 0) {
    log_print(0, "mprotect: USYSLIB_VMCtrl - failed");
    setlasterr(ERR_NO_RESOURCE);
    return -1;
  }
  return 0;
}

int posix_madvise(void* start, size_t length, int advice) {
  uint32_t address = word_of(start);
  if (!page_aligned(address, length)) return -1;
  if (length == 0 || !inside_break_area(address, length)) {
    setlasterr(ERR_NO_RESOURCE);
    return -1;
  }
  uint32_t flags;
  switch (advice) {
    case ADVICE_COMMIT: flags = usys::SYSLIB_VM_HEAP_USE | usys::SYSLIB_VM_READ_WRITE; break;
    case ADVICE_DECOMMIT: flags = usys::SYSLIB_VM_DECOMMIT; break;
    default:
      log_print(1, "Warning: Invalid memory advice is specified");
      setlasterr(ERR_INVALID);
      return -1;
  }
  if (usys::USYSLIB_VMCtrl(address, length, flags) != 0) {
    setlasterr(ERR_NO_RESOURCE);
    return -1;
  }
  return 0;
}

int getmempoolinfo(sys_mempool_info_t* poolinfo) {
  if (poolinfo == nullptr) return 0;
  uint32_t totals[2] = {0, 0};
  if (IntControl(userctrl_handle(), USERCTRL_CMD_GET_MEMPOOL_INFO, totals, sizeof totals) != 0) {
    log_print(0, "getmempoolinfo: Failed to get memory pool information");
    poolinfo->totalMem = 0;
    poolinfo->usedMem = 0;
    return 0;
  }
  poolinfo->totalMem = totals[0];
  poolinfo->usedMem = totals[1];
  return 1;
}

int graphics_heap_create(uint32_t heap_size) {
  return usys::USYSLIB_HeapCreate(HEAP_COMMIT_SIZE, heap_size, &graphicsHeap);
}

int graphics_heap_destroy() { return usys::USYSLIB_HeapDestroy(&graphicsHeap); }

void* graphics_alloc(uint32_t size) {
  MALLOC_HEADER* block = graphics_block(size);
  return block != nullptr ? block + 1 : nullptr;
}

void* graphics_realloc(void* oldPtr, uint32_t newSize) {
  MALLOC_HEADER* block = graphics_block(newSize);
  if (block == nullptr) return nullptr;  // the old block stays as it was
  if (oldPtr != nullptr) {
    MALLOC_HEADER* old_block = header_of(oldPtr);
    std::memcpy(block + 1, oldPtr, newSize < old_block->size ? newSize : old_block->size);
    usys::USYSLIB_HeapFree(&graphicsHeap, old_block);
  }
  return block + 1;
}

void graphics_free(void* ptr) {
  if (ptr != nullptr) usys::USYSLIB_HeapFree(&graphicsHeap, header_of(ptr));
}

}  // namespace ndk
