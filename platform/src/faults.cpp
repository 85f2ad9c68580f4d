/*
 * Keeps a process-wide list of fault rules and decides, for a call described by device, function
 * and argument words, whether one of them applies. add_fault() appends a rule, take_fault() counts
 * the call against the matching rules and returns a copy of the fault to use, and fault_result()
 * turns that fault into the number the call reports. The rules and their counters share one mutex,
 * and the flag in detail is stored while it is held.
 */
#include "platform/sim/faults.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace sim {
namespace {

struct Rule {
  Fault fault;
  uint32_t matched = 0;
};

struct FaultState {
  std::mutex lock;
  std::vector<Rule> rules;
};

FaultState& state() {
  // Never deleted, so calls made while static objects are destroyed at exit still find the mutex
  // and the rules.
  static FaultState* s = new FaultState;
  return *s;
}

}  // namespace

namespace detail {
std::atomic<bool> fault_rules_exist{false};
}

int32_t fault_result(const Fault& fault) {
  switch (fault.action) {
    case FaultAction::Fail: return fault.value;
    case FaultAction::Undelivered: return -1;
    case FaultAction::SkipResult: return 0;
  }
  // An action not listed above reports -1, as Undelivered does.
  return -1;
}

void add_fault(const Fault& fault) {
  FaultState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.rules.push_back({fault, 0});
  detail::fault_rules_exist.store(true);
}

void clear_faults() {
  FaultState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.rules.clear();
  detail::fault_rules_exist.store(false);
}

std::optional<Fault> take_fault(std::string_view device, uint32_t function, const uint32_t* words,
                                std::size_t word_count) {
  FaultState& s = state();
  // Tested before the mutex is taken, so calls made with nothing armed do not contend for it.
  if (!faults_armed()) return std::nullopt;
  std::lock_guard<std::mutex> g(s.lock);
  std::optional<Fault> chosen;
  for (Rule& rule : s.rules) {
    const Fault& f = rule.fault;
    if (f.device != device || f.function != function) continue;
    // A rule with a first word cannot match a call without words; testing word_count first also
    // keeps words[0] from being read then.
    if (f.first_word && (word_count == 0 || words[0] != *f.first_word)) continue;
    // Counted even when an earlier rule was already chosen, so that nth keeps its meaning. With
    // rules nth 1 and nth 2 on the same call, the first call picks the first rule and brings both
    // counts to 1; the second brings both to 2 and picks the second rule.
    ++rule.matched;
    if (!chosen && (f.nth == 0 || f.nth == rule.matched)) chosen = f;
  }
  return chosen;
}

const char* platform_call_name(uint32_t call) {
  switch (call) {
    case PC_MSGQ_OPEN: return "USYSLIB_msgq_open";
    case PC_MSGQ_READ: return "USYSLIB_msgq_read";
    case PC_MSGQ_WRITE: return "USYSLIB_msgq_write";
    case PC_TLS_GET: return "USYSLIB_TlsGet";
    case PC_TLS_SET: return "USYSLIB_TlsSet";
    case PC_HEAP_CREATE: return "USYSLIB_HeapCreate";
    case PC_HEAP_ALLOC: return "USYSLIB_HeapAlloc";
    case PC_HEAP_FREE: return "USYSLIB_HeapFree";
    case PC_HEAP_DESTROY: return "USYSLIB_HeapDestroy";
    case PC_VM_CTRL: return "USYSLIB_VMCtrl";
    case PC_SYNC_CREATE: return "USYSLIB_SyncCreate";
    case PC_EVENT_CREATE: return "USYSLIB_EventCreate";
    case PC_EVENT_DESTROY: return "USYSLIB_EventDestroy";
    case PC_PROCESS_EXIT: return "USYSLIB_ProcessExit";
    case PC_POSIX_OPEN: return "posix_open";
    case PC_ATTR_INIT: return "pthread_attr_init";
    case PC_ATTR_DESTROY: return "pthread_attr_destroy";
    case PC_ATTR_SET_UID: return "pthread_attr_setUID";
    case PC_ATTR_SET_STACKSIZE: return "pthread_attr_setstacksize";
    case PC_ATTR_SET_SCHEDPARAM: return "pthread_attr_setschedparam";
    case PC_THREAD_CREATE: return "pthread_create";
    case PC_THREAD_EXIT: return "pthread_exit";
    case PC_THREAD_KILL: return "pthread_kill";
    case PC_MUTEX_INIT: return "pthread_mutex_init";
    case PC_MUTEX_DESTROY: return "pthread_mutex_destroy";
    case PC_KEY_CREATE: return "pthread_key_create";
    case PC_KEY_DELETE: return "pthread_key_delete";
    case PC_MAIN_RETURNED: return "main returned";
    default: return "?";
  }
}

}  // namespace sim
