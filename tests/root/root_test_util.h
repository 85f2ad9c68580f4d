// Helpers of the tests that boot the root task.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/boot.h"
#include "inc/ndk.h"
#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/sim/queues.h"
#include "platform/sim/sysctrl.h"

namespace ndk::test {

inline uint32_t task_of(uint32_t process, uint32_t slot) { return MAKE_TASK_TREAD_ID(process, slot); }

// Posts a message to the root queue as the system side would.
inline void post_root(uint32_t device, uint32_t event, uint32_t sub = 0, uint32_t process = 0) {
  message_t m{};
  m.Device = device;
  m.Event = event;
  m.SubMsg = sub;
  sim::queue_write(task_of(process, 0), false, &m, sizeof m);
}

// The application waits for release() on its input queue.
inline void wait_for_release(u2r_thunk_table* t) {
  message_t m;
  t->get_mesg(&m);
}
inline void release(uint32_t process = 0) {
  uint32_t queue = task_of(process, 2);
  EXPECT_TRUE(sim::wait_for_registration(queue));  // the thread may still start
  message_t m{};
  sim::queue_write(queue, false, &m, sizeof m);
}

// Messages that reached the system control queue.
inline std::vector<sim::JournalEntry> control_messages(const harness::ChildResult& r) {
  std::vector<sim::JournalEntry> picked;
  for (const sim::JournalEntry& e : r.calls(std::string(sim::SYSTEM_CONTROL))) {
    if (e.name == sim::SYSCTRL_MESSAGE) picked.push_back(e);
  }
  return picked;
}

// In the child: waits until a control message of that event arrives (count-th of them).
inline bool wait_for_control(uint32_t event, int count = 1, int timeout_ms = 10000) {
  int seen = 0;
  return sim::journal().wait_for(
      [&](const sim::JournalEntry& e) {
        return e.device == sim::SYSTEM_CONTROL && e.name == sim::SYSCTRL_MESSAGE &&
               e.function == event && ++seen == count;
      },
      timeout_ms);
}

// In the child: waits until the root task's main routine has returned.
inline bool wait_for_main_return(int timeout_ms = 10000) {
  return sim::journal().wait_for(
      [](const sim::JournalEntry& e) {
        return e.device == sim::PLATFORM_LIBRARY && e.function == sim::PC_MAIN_RETURNED;
      },
      timeout_ms);
}

// In the child: waits until Thread 1 waits on the root queue again, having
// handled every message before.
inline void wait_until_root_loop_waits(uint32_t process = 0) {
  while (sim::queue_used(task_of(process, 0), false) != 0 ||
         sim::queue_waiters(task_of(process, 0), false) == 0) {
    std::this_thread::yield();
  }
}

// In the child: waits until the user control device has had a command count times.
inline bool wait_for_command(uint32_t command, int count = 1, int timeout_ms = 10000) {
  int seen = 0;
  return sim::journal().wait_for(
      [&](const sim::JournalEntry& e) {
        return e.device == "/dev/usr" && e.function == 10 && !e.words.empty() &&
               e.words[0] == command && ++seen == count;
      },
      timeout_ms);
}

// In the child: profiling reports sent so far.
inline int profiling_reports() {
  int count = 0;
  for (const sim::JournalEntry& e : sim::journal().snapshot()) {
    count += e.device == "/dev/usr" && e.function == 10 && !e.words.empty() && e.words[0] == 17;
  }
  return count;
}

// Boots with this application and expects it to end the process.
inline harness::ChildResult boot_to_exit(std::function<void(u2r_thunk_table*)> app) {
  harness::Boot b;
  b.app = std::move(app);
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  return r;
}

// How often a line with this text was logged.
inline int count_lines(const harness::ChildResult& r, const std::string& text) {
  int n = 0;
  for (const std::string& line : r.log_texts()) n += line == text ? 1 : 0;
  return n;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

}  // namespace ndk::test
