// Scripted faults: a test makes chosen calls of a device or of the platform
// library fail, for every matching call or only the n-th.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Function numbers that stand for opening and closing a device.
inline constexpr uint32_t FN_OPEN = 0x10000;
inline constexpr uint32_t FN_CLOSE = 0x10001;

enum class FaultAction : uint8_t {
  Fail,         // the call returns value without reaching the device
  Undelivered,  // the call returns -1 (cannot be delivered)
  SkipResult,   // the call returns 0 without reaching the device: nothing is written
};

struct Fault {
  std::string device;                  // device name, or PLATFORM_LIBRARY
  uint32_t function = 0;               // function number (FN_OPEN, or a PlatformCall)
  uint32_t nth = 0;                    // 0: every matching call; n: only the n-th
  std::optional<uint32_t> first_word;  // match only calls whose first word is this
  FaultAction action = FaultAction::Fail;
  int32_t value = 1;
};

// What a call that meets the fault returns.
int32_t fault_result(const Fault& fault);

void add_fault(const Fault& fault);
// True while any rule exists (a cheap test before the look-up).
inline bool faults_armed();
void clear_faults();

// Counts the call against every rule and gives the fault to apply, if any.
std::optional<Fault> take_fault(std::string_view device, uint32_t function, const uint32_t* words,
                                std::size_t word_count);

// The journalled and scriptable calls of the platform library.
enum PlatformCall : uint32_t {
  PC_MSGQ_OPEN = 1,
  PC_MSGQ_READ,
  PC_MSGQ_WRITE,
  PC_TLS_GET,
  PC_TLS_SET,
  PC_HEAP_CREATE,
  PC_HEAP_ALLOC,
  PC_HEAP_FREE,
  PC_HEAP_DESTROY,
  PC_VM_CTRL,
  PC_SYNC_CREATE,
  PC_EVENT_CREATE,
  PC_EVENT_DESTROY,
  PC_PROCESS_EXIT,
  PC_POSIX_OPEN,
  PC_ATTR_INIT,
  PC_ATTR_DESTROY,
  PC_ATTR_SET_UID,
  PC_ATTR_SET_STACKSIZE,
  PC_ATTR_SET_SCHEDPARAM,
  PC_THREAD_CREATE,
  PC_THREAD_EXIT,
  PC_THREAD_KILL,
  PC_MUTEX_INIT,
  PC_MUTEX_DESTROY,
  PC_KEY_CREATE,
  PC_KEY_DELETE,
  PC_MAIN_RETURNED,  // the loader's record: the main routine returned on Thread 1
};
const char* platform_call_name(uint32_t call);

namespace detail {
extern std::atomic<bool> fault_rules_exist;
}
inline bool faults_armed() { return detail::fault_rules_exist.load(std::memory_order_relaxed); }

}  // namespace sim
