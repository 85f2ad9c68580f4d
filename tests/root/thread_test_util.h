// Helpers of the tests of the thread table: threads that the application
// creates through the table, parked on their input queue until released, and
// hand-shakes on the journal and the table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/boot.h"
#include "inc/ndk.h"
#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/sim/usrctrl.h"
#include "root/root_err.h"
#include "root/root_pthread.h"

namespace ndk::threads_test {

inline constexpr uint32_t MAIN_SLOT = 2;

inline uint32_t task_of(uint32_t slot, uint32_t process = 0) {
  return MAKE_TASK_TREAD_ID(process, slot);
}
inline uint32_t main_task(uint32_t process = 0) { return task_of(MAIN_SLOT, process); }

inline std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// The table the application was given, for the threads it creates.
inline std::atomic<u2r_thunk_table*> table{nullptr};

// The calling thread waits for one message on its input queue.
inline void park() {
  message_t m;
  table.load()->get_mesg(&m);
}
// Waits until the system side has read a control message of that event and
// argument (messages reach it in order).
inline bool wait_for_control_message(uint32_t event, uint32_t sub) {
  return sim::journal().wait_for(
      [&](const sim::JournalEntry& e) {
        return e.device == sim::SYSTEM_CONTROL && e.function == event && e.words.size() > 2 &&
               e.words[2] == sub;
      },
      10000);
}

// The application may inspect the thread table (never change it).
inline user_thread& slot_of(uint32_t task) { return threads[NDK_TASK_THREAD_INDEX(task)]; }

// Waits until the thread has its input queue and has registered with the user
// control device: the last step before its entry function.
inline bool wait_until_started(uint32_t task) { return sim::wait_for_registration(task); }

// Wakes a parked thread (once it has its queue).
inline void release(uint32_t task) {
  EXPECT_TRUE(wait_until_started(task)) << hex(task) << " never started";
  message_t m{};
  EXPECT_EQ(table.load()->post_mesg(task, &m), 0) << "release of " << hex(task);
}

// Thread entries.
inline void* parks(void*) {
  park();
  return nullptr;
}
inline void* returns_at_once(void*) { return nullptr; }

// Creates a thread through the table; its task id, or 0 when the creation failed.
inline uint32_t start(void* (*entry)(void*), void* arg = nullptr,
                      const pthread_attr_t* attr = nullptr) {
  pthread_t id = 0;
  int result = table.load()->pthread_create(&id, attr, entry, arg);
  EXPECT_EQ(result, 0) << "pthread_create";
  return result == 0 ? id : 0;
}

// The number of journal entries so far: a mark for the waits below.
inline std::size_t journal_mark() { return sim::journal().snapshot().size(); }

// Waits for an entry after the mark; false on time-out.
template <class Match>
bool wait_after(std::size_t mark, Match match, int timeout_ms = 10000) {
  std::size_t seen = 0;
  return sim::journal().wait_for([&](const sim::JournalEntry& e) { return seen++ >= mark && match(e); },
                                 timeout_ms);
}

inline bool is_platform_call(const sim::JournalEntry& e, uint32_t call) {
  return e.device == sim::PLATFORM_LIBRARY && e.function == call;
}

// Waits until the thread of that task id, after the mark, has ended through
// the platform: its slot has been given back before. An earlier thread of the
// same task id must have ended through the platform before the mark (a join
// returns, and a slot is free, a little before that), or its end is taken.
inline bool wait_for_thread_end(std::size_t mark, uint32_t task) {
  return wait_after(mark, [&](const sim::JournalEntry& e) {
    return is_platform_call(e, sim::PC_THREAD_EXIT) && e.task == task;
  });
}

// Whether the thread's slot is free and wholly clear.
inline bool slot_is_free(uint32_t task) {
  const user_thread& record = slot_of(task);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  return __atomic_load_n(&record.id, __ATOMIC_ACQUIRE) == 0 &&
         std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; });
}
// Waits until a join has marked the thread.
inline void wait_until_joined(uint32_t task) {
  while (__atomic_load_n(&slot_of(task).joined_thread, __ATOMIC_ACQUIRE) == 0) {
    std::this_thread::yield();
  }
}

// A boot whose application first publishes its table and waits until the
// profiling thread has started and Thread 1 has registered (both may still be
// under way when the main user thread runs, and would meet the faults that the
// application scripts).
inline harness::Boot boot_with(std::function<void(u2r_thunk_table*)> app) {
  harness::Boot b;
  b.app = [app](u2r_thunk_table* t) {
    table = t;
    ASSERT_TRUE(wait_until_started(task_of(1, t->getpid())));
    ASSERT_TRUE(sim::wait_for_registration(task_of(0, t->getpid())));
    app(t);
  };
  return b;
}

// Journal entries of one task.
inline std::vector<sim::JournalEntry> entries_of(const harness::ChildResult& r, uint32_t task) {
  std::vector<sim::JournalEntry> picked;
  for (const sim::JournalEntry& e : r.journal) {
    if (e.task == task) picked.push_back(e);
  }
  return picked;
}

// Log texts of one task, in order.
inline std::vector<std::string> logs_of(const harness::ChildResult& r, uint32_t task) {
  std::vector<std::string> texts;
  for (const sim::LogLine& l : r.logs()) {
    if (l.task == task) texts.push_back(l.text());
  }
  return texts;
}

// The entries of one task strictly between its two log lines begin and end.
inline std::vector<sim::JournalEntry> section_of(const harness::ChildResult& r, uint32_t task,
                                                 const std::string& begin, const std::string& end) {
  std::vector<sim::JournalEntry> picked;
  bool inside = false;
  for (const sim::JournalEntry& e : entries_of(r, task)) {
    std::vector<sim::LogLine> line = sim::log_lines({e});
    if (!line.empty() && line[0].text() == (inside ? end : begin)) {
      if (inside) return picked;
      inside = true;
      continue;
    }
    if (inside) picked.push_back(e);
  }
  ADD_FAILURE() << "no section between \"" << begin << "\" and \"" << end << "\"";
  return {};
}

inline std::vector<std::string> texts_of(const std::vector<sim::JournalEntry>& entries) {
  std::vector<std::string> texts;
  for (const sim::LogLine& l : sim::log_lines(entries)) texts.push_back(l.text());
  return texts;
}

// Where two copies of the thread table first differ ("" when they do not).
inline std::string table_difference(const std::vector<unsigned char>& before) {
  const unsigned char* now = reinterpret_cast<const unsigned char*>(threads);
  for (std::size_t i = 0; i < sizeof threads; ++i) {
    if (before[i] != now[i]) {
      return "slot " + std::to_string(i / sizeof(user_thread)) + " byte " +
             std::to_string(i % sizeof(user_thread));
    }
  }
  return "";
}
inline std::vector<unsigned char> table_copy() {
  const unsigned char* now = reinterpret_cast<const unsigned char*>(threads);
  return std::vector<unsigned char>(now, now + sizeof threads);
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline int count_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace ndk::threads_test
