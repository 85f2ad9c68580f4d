// The simulated loader and the ends of a simulated process.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "harness/child.h"
#include "platform/sim/process.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::run_in_child;

namespace {

// Only the address matters here: it is handed to the loader and looked for again in the entry
// slot.
void entry_function(void*) {}

// Runs as the main of the simulated process and passes what it finds in its slots to the parent as
// notes; the 7 shows that the return value arrives as well.
int main_reading_its_slots(int, char**) {
  auto* info = reinterpret_cast<ProcessInfo*>(USYSLIB_TlsGet(USYSLIB_TLS_PROCINFO));
  // Only the low hex digit is noted: for the 0x32 given by the test that is 2.
  harness::note(std::to_string(info->uid & 0xF));
  harness::note(USYSLIB_TlsGet(USYSLIB_TLS_ENTRY) ==
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&entry_function))
                    ? "entry"
                    : "no entry");
  return 7;
}

// Main answers 0 and the thread exits with 3, so an exit code of 3 can only have come from the
// thread.
int main_starting_a_thread_that_exits_the_process(int, char**) {
  posix_open();
  pthread_t t;
  pthread_create(&t, nullptr, [](void*) -> void* { USYSLIB_ProcessExit(3); }, nullptr);
  return 0;
}

int main_that_never_ends(int, char**) {
  SYSLIB_EVENT_RECORD r;
  SYSLIB_EVENT e = USYSLIB_EventCreate(0, 1, &r);
  // Nothing triggers this event, so only the time limit can end the process.
  USYSLIB_EventWait(&e, 1, SYSLIB_WAIT_FOREVER);
  return 0;
}

// Starts a thread of uid 0xC5 that parks on an event, notes the live uids,
// lets it end and notes them again once it has.
int main_listing_its_threads(int, char**) {
  // Static storage lets the thread function use the event without a capture, which it could not
  // have as a plain function pointer.
  static SYSLIB_EVENT_RECORD record;
  static SYSLIB_EVENT go = USYSLIB_EventCreate(0, 1, &record);
  posix_open();
  pthread_attr_t attr = 0;
  pthread_attr_init(&attr);
  pthread_attr_setUID(&attr, 0xC5);
  pthread_t t = 0;
  pthread_create(&t, &attr, [](void*) -> void* {
    USYSLIB_EventWait(&go, 1, SYSLIB_WAIT_FOREVER);
    return nullptr;
  }, nullptr);
  pthread_attr_destroy(&attr);
  auto note_uids = [] {
    std::string uids;
    for (uint32_t uid : sim::live_thread_uids()) uids += std::to_string(uid) + " ";
    harness::note(uids);
  };
  // The thread cannot have ended yet, as its event is triggered only afterwards, so it must be in
  // this list.
  note_uids();
  USYSLIB_EventCtrl(go, SYSLIB_EVENT_CTRL_TRIGGER);
  while (sim::live_thread_count() > 1) std::this_thread::yield();
  // Main has yielded until it was the only live thread, so the other uid must be gone by now.
  note_uids();
  return 0;
}

// Translates the simulator's answer for the parent: NoThreads stays as it is and any other end is
// reported as SimTimeout.
void report_end(sim::ProcessEnd end) {
  harness::report_end(end == sim::ProcessEnd::NoThreads ? ChildResult::End::NoThreads
                                                        : ChildResult::End::SimTimeout,
                      0);
}

}  // namespace

TEST(SimulatedProcess, Thread1StartsWithTheLoadersSlotsAndTheProcessOutlivesMain) {
  ChildResult r = run_in_child([] {
    report_end(sim::run_process({0x32, reinterpret_cast<void*>(&entry_function),
                                 main_reading_its_slots, 10000}));
  });
  EXPECT_EQ(r.end, ChildResult::End::NoThreads);
  EXPECT_TRUE(r.main_returned);
  // Main's result is kept apart from the end of the process, which comes only when no thread is
  // left.
  EXPECT_EQ(r.main_result, 7);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"2", "entry"}));
}

TEST(SimulatedProcess, TheLiveThreadsAreListedByUidUntilTheyEnd) {
  ChildResult r = run_in_child([] {
    report_end(sim::run_process({0, nullptr, main_listing_its_threads, 10000}));
  });
  EXPECT_EQ(r.end, ChildResult::End::NoThreads);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"0 197 ", "0 "}));  // 197 is 0xC5
}

TEST(SimulatedProcess, ProcessExitEndsItFromAnyThread) {
  ChildResult r = run_in_child([] {
    report_end(sim::run_process({0, nullptr, main_starting_a_thread_that_exits_the_process, 10000}));
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.exit_code, 3);
}

TEST(SimulatedProcess, ATimeOutEndsAProcessThatRunsOn) {
  // The limit is short because this test has to sit it out in full.
  ChildResult r = run_in_child([] { report_end(sim::run_process({0, nullptr, main_that_never_ends, 200})); });
  EXPECT_EQ(r.end, ChildResult::End::SimTimeout);
  EXPECT_FALSE(r.main_returned);
}

}  // namespace usys
