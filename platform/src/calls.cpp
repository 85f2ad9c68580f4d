// Journal and fault hooks shared by the library's own calls.
#include <string>

#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/src/thread.h"

namespace usys::detail {

// When the calling thread is not known, the entry is still recorded, with its thread and task left
// at their defaults.
void journal_platform_call(uint32_t call, std::initializer_list<uint32_t> words, int32_t result) {
  sim::Journal& j = sim::journal();
  if (!j.active()) return;
  sim::JournalEntry e;
  if (PlatformThread* t = self_if_known()) {
    e.thread = t->utcb->words[UTCB_MY_GLOBAL_ID];
    e.task = t->tls[USYSLIB_TLS_TASK_ID];
  }
  e.device = std::string(sim::PLATFORM_LIBRARY);
  e.function = call;
  e.name = sim::platform_call_name(call);
  e.words.assign(words);
  e.result = result;
  j.record(std::move(e));
}

// On true, *result holds the scripted outcome to use in place of the call's own; on false it is
// untouched.
bool scripted_platform_fault(uint32_t call, std::initializer_list<uint32_t> words, int32_t* result) {
  std::optional<sim::Fault> f =
      sim::take_fault(sim::PLATFORM_LIBRARY, call, words.begin(), words.size());
  if (!f) return false;
  *result = sim::fault_result(*f);
  return true;
}

}  // namespace usys::detail
