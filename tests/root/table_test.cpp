// The u2r thunk table as the application receives it: every slot filled, the
// slots served by calls of other names, the two slots that lead into the
// platform, and the placeholders of the calls that are not built.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "root/root_calls.h"
#include "root/thread_test_util.h"
#include "thunks/ndk_slot_table.h"
#include "thunks/ndk_thunk.h"

namespace ndk {
namespace {

using harness::ChildResult;
using namespace threads_test;

void* slot_entry(const u2r_thunk_table* t, uint32_t slot) {
  return reinterpret_cast<void* const*>(t)[slot];
}

template <class F>
void* address_of(F f) {
  return reinterpret_cast<void*>(f);
}

TEST(ThunkTable, SlotNamesFollowTheRecord) {
  const std::pair<uint32_t, const char*> anchors[] = {
      {0, "set_timer"},     {19, "getpagesize"},        {36, "pthread_self"},
      {61, "pthread_create"}, {75, "user_perthread_libspace"}, {77, "USYSLIB_TlsGetAddr"},
      {78, "sched_yield"},  {99, "vgGetError"},         {194, "vguComputeWarpQuadToQuad"},
      {195, "glAlphaFunc"}, {338, "glViewport"},        {339, "close"},
      {359, "rename"},      {369, "access"},            {402, "GraphicsInit"},
      {431, "atomic_incr"}, {432, "atomic_decr"}};
  for (const auto& [slot, name] : anchors) EXPECT_STREQ(u2r_slot_names[slot].name, name) << slot;
}

// The slots whose final entry point is not the call of the member's name.
struct Replacement {
  uint32_t slot;
  void* entry;
};

TEST(ThunkTable, NineteenSlotsHoldTheRootTasksOwnCalls) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    const Replacement replacements[] = {
        {36, address_of(&root_pthread_self)},
        {37, address_of(&root_pthread_equal)},
        {38, address_of(&root_pthread_attr_init)},
        {39, address_of(&root_pthread_attr_destroy)},
        {44, address_of(&root_pthread_exit)},
        {45, address_of(&root_pthread_kill)},
        {48, address_of(&root_pthread_mutex_destroy)},
        {49, address_of(&root_pthread_mutex_init)},
        {50, address_of(&root_pthread_mutexattr_destroy)},
        {51, address_of(&root_pthread_mutexattr_init)},
        {54, address_of(&root_pthread_mutex_lock)},
        {56, address_of(&root_pthread_mutex_unlock)},
        {59, address_of(&root_pthread_key_create)},
        {60, address_of(&root_pthread_key_delete)},
        {61, address_of(&root_pthread_thread_create)},
        {62, address_of(&root_pthread_getspecific)},
        {63, address_of(&root_pthread_setspecific)},
        {75, address_of(&usys::__user_perthread_libspace)},
        {359, address_of(&_rename)},
    };
    for (const Replacement& r : replacements) {
      EXPECT_EQ(slot_entry(t, r.slot), r.entry) << u2r_slot_names[r.slot].name;
    }
    EXPECT_EQ(slot_entry(t, 77), address_of(&usys::USYSLIB_TlsGetAddr));
    EXPECT_EQ(t->pthread_mutexattr_gettype(nullptr, nullptr), ERR_NOT_SUPPORTED);
    pthread_mutexattr_t never_initialised;
    std::memset(&never_initialised, 0xA5, sizeof never_initialised);
    EXPECT_EQ(t->pthread_mutexattr_settype(&never_initialised, 1), ERR_NOT_SUPPORTED);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Slot 75 is the calling thread's own runtime area (storage slots 8 and 9);
// slot 77 gives the address of the caller's word in a storage slot.
TEST(ThunkTable, RuntimeAreaAndStorageSlotAddressesAreEachThreadsOwn) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    auto own_addresses = [](void*) -> void* {
      u2r_thunk_table* t = table.load();
      void* area = t->user_perthread_libspace();
      EXPECT_EQ(area, t->USYSLIB_TlsGetAddr(8));
      uint32_t* last_error = t->USYSLIB_TlsGetAddr(IDX_THREAD_LAST_ERROR);
      t->setlasterr(41);
      EXPECT_EQ(*last_error, 41u);
      *last_error = 42;
      EXPECT_EQ(t->getlasterr(), 42);
      EXPECT_EQ(t->USYSLIB_TlsGetAddr(64), reinterpret_cast<uint32_t*>(-1));
      EXPECT_EQ(t->USYSLIB_TlsGetAddr(0xFFFFFFFF), reinterpret_cast<uint32_t*>(-1));
      harness::note(hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(area))) + " " +
                    hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(last_error))));
      return nullptr;
    };
    std::size_t mark = journal_mark();
    uint32_t other = start(own_addresses);
    ASSERT_TRUE(wait_for_thread_end(mark, other));
    own_addresses(nullptr);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_NE(r.notes[0].substr(0, r.notes[0].find(' ')), r.notes[1].substr(0, r.notes[1].find(' ')));
  EXPECT_NE(r.notes[0].substr(r.notes[0].find(' ')), r.notes[1].substr(r.notes[1].find(' ')));
}

// Calls a slot's entry with value-initialised arguments.
template <class R, class... Args>
void call_with_zeros(R (*entry)(Args...)) {
  entry(Args{}...);
}

const std::set<std::string>& built_names() {
  static const std::set<std::string> names = {
#define NDK_BUILT(name) #name,
#include "thunks/u2r_built.def"
#undef NDK_BUILT
  };
  return names;
}

const std::set<uint32_t>& replaced_slots() {
  static const std::set<uint32_t> slots = {
#define NDK_OVERRIDE(slot, name, final_entry, named_call) slot,
#include "thunks/u2r_overrides.def"
#undef NDK_OVERRIDE
  };
  return slots;
}

// Every slot holds an entry point; a slot whose call is not built holds its
// placeholder, which logs "<name>: not available" at severity 1.
TEST(ThunkTable, NoSlotIsNullAndEveryCallNotBuiltAnswersItsPlaceholder) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    for (const u2r_slot_name& s : u2r_slot_names) {
      EXPECT_NE(slot_entry(t, s.slot), nullptr) << s.name;
    }
    t->log_print(0, "placeholders: begin");
#define NDK_SLOT(slot, name, ret, params, args, ph)                              \
  if (built_names().count(#name) == 0 && replaced_slots().count(slot) == 0) {   \
    EXPECT_EQ(address_of(t->name), address_of(&placeholder::name)) << #name;    \
    call_with_zeros(t->name);                                                    \
    harness::note(#name);                                                        \
  }
#include "thunks/u2r_slots.def"
#undef NDK_SLOT
    t->log_print(0, "placeholders: end");
  });
  b.log_level = 1;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> expected;
  // Every slot's call is built now, so no placeholder answers; one that a
  // change took off the built list would be caught here.
  for (const std::string& name : r.notes) expected.push_back(name + ": not available");
  std::vector<sim::JournalEntry> section =
      section_of(r, main_task(), "placeholders: begin", "placeholders: end");
  std::vector<sim::LogLine> lines = sim::log_lines(section);
  std::vector<std::string> texts;
  for (const sim::LogLine& l : lines) {
    texts.push_back(l.text());
    EXPECT_EQ(l.severity, 1u) << l.text();
    EXPECT_EQ(l.bytes, l.text() + '\0');
  }
  EXPECT_EQ(texts, expected);
}

}  // namespace
}  // namespace ndk
