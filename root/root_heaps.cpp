#include "root_heaps.h"

#include "root_log.h"
#include "root_userctrl.h"

namespace ndk {

heap_status_t syst_heap;
usys::HEAP locHeap;
uint32_t heap_max_size;

namespace {

constexpr uint32_t HEAP_LIMIT_MARGIN = 0x5000;

}  // namespace

void report_heapcfg(void* heap_cfg) {
  log_print(2, "report_heapcfg");
  IntControl(userctrl_handle(), USERCTRL_CMD_REPORT_HEAPCFG, heap_cfg, sizeof(heap_status_t));
}

void* user_heap_create() {
  IntControl(userctrl_handle(), USERCTRL_CMD_GET_HEAP_MAX_SIZE, &heap_max_size, sizeof heap_max_size);
  syst_heap.handle = &locHeap;
  if (usys::USYSLIB_HeapCreate(HEAP_COMMIT_SIZE, heap_max_size + HEAP_LIMIT_MARGIN, &locHeap) != 0) {
    return nullptr;
  }
  if (usys::USYSLIB_VMCtrl(locHeap.vaBase, HEAP_COMMIT_SIZE, usys::SYSLIB_VM_READ_WRITE) != 0) {
    return nullptr;
  }
  uint32_t offset = 0;
  if (IntControl(userctrl_handle(), USERCTRL_CMD_GET_HEAP_START, &offset, sizeof offset) != 0) {
    offset = 0;  // a start that cannot be read is the heap's base
  }
  syst_heap.start = syst_heap.end = locHeap.vaBase + offset;
  report_heapcfg(&syst_heap);
  return &syst_heap;
}

}  // namespace ndk
