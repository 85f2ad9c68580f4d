// Logging, last error and the message calls, through the u2r thunk table.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>

#include "inc/DDIUserCtrl.h"
#include "root/root_test_util.h"

namespace ndk {
namespace {

using harness::Boot;
using harness::ChildResult;

// With the default log level of 0, only lines of severity 0 are sent. A test that needs others has
// to pass a higher level.
ChildResult run_app(const std::function<void(u2r_thunk_table*)>& app, uint32_t process = 0,
                    uint32_t log_level = 0) {
  Boot b;
  b.process_index = process;
  b.log_level = log_level;
  b.app = app;
  return harness::boot(b);
}

// The lines that the application sent (after start-up's).
std::vector<sim::LogLine> app_lines(const ChildResult& r, uint32_t process = 0) {
  std::vector<sim::LogLine> lines;
  for (const sim::LogLine& l : r.logs()) {
    // The tests start their texts with "t:", and rfind with position 0 matches only at the start.
    // Lines that the root logs by itself for the same task are left out this way.
    if (l.task == test::task_of(process, 2) && l.text().rfind("t:", 0) == 0) lines.push_back(l);
  }
  return lines;
}

// log_vprintf takes a va_list, so this turns an ordinary argument list into one.
void printf_through(u2r_thunk_table* t, unsigned severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  t->log_vprintf(severity, format, args);
  va_end(args);
}

}  // namespace

TEST(Logging, ALineIsSentWhenItsSeverityIsAtMostTheLevelComparedUnsigned) {
  const uint32_t levels[] = {0, 1, 2, 0xC0, 0xFFFFFFFF};
  // Static, so that the lambda can read it without a capture.
  static const uint32_t severities[] = {0, 1, 2, 0xC0, 0xFFFFFFFF};
  for (uint32_t level : levels) {
    ChildResult r = run_app(
        [](u2r_thunk_table* t) {
          for (uint32_t s : severities) {
            std::string text = "t:" + std::to_string(s);
            t->log_print(s, text.c_str());
            printf_through(t, s, "t:%u printf", s);
          }
        },
        0, level);
    std::vector<std::string> sent;
    for (const sim::LogLine& l : app_lines(r)) sent.push_back(l.text());
    std::vector<std::string> expected;
    for (uint32_t s : severities) {
      // The comparison is unsigned: severity 0xFFFFFFFF is sent only at level 0xFFFFFFFF. Compared
      // as signed it would be -1 and pass at level 0. At level 0xC0 the severities 0, 1, 2 and
      // 0xC0 pass, which makes eight lines.
      if (s <= level) {
        expected.push_back("t:" + std::to_string(s));
        expected.push_back("t:" + std::to_string(s) + " printf");
      }
    }
    EXPECT_EQ(sent, expected) << "level " << level;
  }
}

TEST(Logging, ALineSendsAtMost110BytesWithItsTerminatorWhenItFits) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    t->log_print(0, ("t:" + std::string(107, 'a')).c_str());  // 109 characters
    t->log_print(0, ("t:" + std::string(108, 'b')).c_str());  // 110
    t->log_print(0, ("t:" + std::string(298, 'c')).c_str());  // 300
    printf_through(t, 0, "t:%s", std::string(198, 'd').c_str());  // formats to 200
    t->log_print(0, nullptr);                                  // dropped
    printf_through(t, 0, nullptr);                             // dropped
  });
  std::vector<sim::LogLine> lines = app_lines(r);
  // Six calls give four lines, because the two null texts are dropped without ending the process.
  ASSERT_EQ(lines.size(), 4u);
  // The count is 2 + 107 characters + 1 terminator = 110 bytes. The next text has 110 characters
  // and fills the line, so its terminator is left off, and longer ones are cut to the same length.
  EXPECT_EQ(lines[0].bytes, "t:" + std::string(107, 'a') + std::string(1, '\0'));
  EXPECT_EQ(lines[1].bytes, "t:" + std::string(108, 'b'));
  EXPECT_EQ(lines[2].bytes, "t:" + std::string(108, 'c'));
  EXPECT_EQ(lines[3].bytes, "t:" + std::string(108, 'd'));
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(Logging, AnEmptyTextIsSentAsItsTerminator) {
  ChildResult r = run_app([](u2r_thunk_table* t) { t->log_print(0, ""); });
  int empty = 0;
  // An empty text has no "t:" prefix, so app_lines would miss it. It is found by its task and its
  // single zero byte instead.
  for (const sim::LogLine& l : r.logs()) empty += l.task == 0xC2 && l.bytes == std::string(1, '\0');
  EXPECT_EQ(empty, 1);
}

TEST(LastError, IsPerThreadAndReachableThroughItsAddress) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    EXPECT_EQ(t->getlasterr(), 0);
    t->setlasterr(58);
    EXPECT_EQ(t->getlasterr(), 58);
    EXPECT_EQ(*reinterpret_cast<int*>(t->USYSLIB_TlsGetAddr(IDX_THREAD_LAST_ERROR)), 58);
    // A lambda passed as a thread routine cannot capture, so the table and the main thread's id
    // reach it through statics, set before the thread is created.
    static u2r_thunk_table* table;
    static pthread_t main_thread;
    table = t;
    main_thread = t->pthread_self();
    pthread_t other;
    ASSERT_EQ(t->pthread_create(&other, nullptr, [](void*) -> void* {
      // The new thread starts at 0 although its creator has already set 58.
      EXPECT_EQ(table->getlasterr(), 0);
      table->setlasterr(7);
      message_t done{};
      table->post_mesg(main_thread, &done);  // a join could find the thread gone already
      return nullptr;
    }, nullptr), 0);
    message_t done;
    // The message is posted after the other thread has set its 7, so the check for 58 below surely
    // follows that write.
    ASSERT_EQ(t->get_mesg(&done), 0u);
    EXPECT_EQ(t->getlasterr(), 58);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(Messages, PostGetAndPeekOnTheCallersOwnQueue) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    EXPECT_EQ(t->peek_mesg(), 0);
    message_t out{};
    out.Event = 42;
    out.Data[1] = 0xABCD;
    // The whole record is compared below, so the fields left at zero have to arrive unchanged as
    // well.
    ASSERT_EQ(t->post_mesg(t->pthread_self(), &out), 0);
    EXPECT_EQ(t->peek_mesg(), 1);
    EXPECT_EQ(t->peek_mesg(), 1);  // peeking takes nothing off
    message_t in{};
    EXPECT_EQ(t->get_mesg(&in), 0u);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    EXPECT_EQ(t->peek_mesg(), 0);

    t->setlasterr(5);
    // This call fails without setting a last error, so the 5 stays.
    EXPECT_EQ(t->get_mesg_sys(&in), static_cast<pthread_t>(-1));
    EXPECT_EQ(t->getlasterr(), 5);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(Messages, PostFailuresSetTheirLastErrors) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    message_t m{};
    // 0xC9 has this process's class bits, so the post looks for a thread of its own and fails,
    // rather than going to the system control queue.
    EXPECT_EQ(t->post_mesg(0xC9, &m), -1);  // no such thread
    EXPECT_EQ(t->getlasterr(), 78);
    EXPECT_EQ(t->post_mesg(t->pthread_self(), nullptr), -1);
    EXPECT_EQ(t->getlasterr(), 28);
    int posted = 0;
    while (t->post_mesg(t->pthread_self(), &m) == 0) ++posted;
    // 146 messages of 28 bytes take 4088 of the 4096 bytes, and the 8 left cannot hold another.
    // The loop therefore ends on a full queue, with 84 as the last error.
    EXPECT_EQ(posted, 4096 / 28);
    EXPECT_EQ(t->getlasterr(), 84);
    message_t in;
    EXPECT_EQ(t->get_mesg(&in), 0u);  // room for one again
    EXPECT_EQ(t->post_mesg(t->pthread_self(), &m), 0);
    EXPECT_EQ(t->get_mesg(nullptr), static_cast<pthread_t>(-1));
    EXPECT_EQ(t->getlasterr(), 28);
    EXPECT_EQ(t->peek_mesg(), 1);  // the refused get took nothing
    // The queue goes while its thread lives on, so the calls below find the thread but no queue
    // and answer 34.
    sim::queue_delete(t->pthread_self(), false);
    EXPECT_EQ(t->post_mesg(t->pthread_self(), &m), -1);
    EXPECT_EQ(t->getlasterr(), 34);
    EXPECT_EQ(t->get_mesg(&in), static_cast<pthread_t>(-1));
    EXPECT_EQ(t->getlasterr(), 34);
    // The last error is already 34 here. Clearing it shows that the peek sets it too.
    t->setlasterr(0);
    EXPECT_EQ(t->peek_mesg(), -1);
    EXPECT_EQ(t->getlasterr(), 34);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_TRUE(test::contains(r.log_texts(), "Failed to find thread:c9"));
  EXPECT_TRUE(test::contains(r.log_texts(), "Failed to find queue"));
}

TEST(Messages, AShortMessageIsAFailedGetThatLeavesTheLastError) {
  ChildResult r = run_app([](u2r_thunk_table* t) {
    // The bytes are written straight to the queue, because post_mesg sends whole messages only.
    sim::queue_write(t->pthread_self(), false, "short", 5);
    t->setlasterr(9);
    message_t in;
    EXPECT_EQ(t->get_mesg(&in), static_cast<pthread_t>(-1));
    EXPECT_EQ(t->getlasterr(), 9);
  });
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

// A task id names a thread of this process when its class bits match the
// process index; such a message goes to that thread's queue, any other to the
// system control queue, unchanged.
TEST(Regression, PostsToOwnThreadsReachThemForEveryProcessIndex) {
  // Index 0 alone would not show a class test that ignores the process index.
  for (uint32_t process : {0u, 2u}) {
    ChildResult r = run_app(
        [](u2r_thunk_table* t) {
          message_t m{};
          m.Event = 77;
          ASSERT_EQ(t->post_mesg(t->pthread_self(), &m), 0);  // own queue
          EXPECT_EQ(t->peek_mesg(), 1);
          m.Event = 78;
          EXPECT_EQ(t->post_mesg(1, &m), 0);                                   // system side
          m.Event = 79;
          // The target is chosen by the caller's own index, so that it belongs to the other
          // process in both rounds.
          EXPECT_EQ(t->post_mesg((t->getpid() == 0 ? 0x3C5 : 0xC5), &m), 0);  // another process
          // 79 is the last message sent. The application waits for it here so that it does not
          // exit before the control side has seen it.
          ASSERT_TRUE(test::wait_for_control(79));
        },
        process);
    std::vector<uint32_t> to_system;
    for (const sim::JournalEntry& e : test::control_messages(r)) {
      // words[1] is the message's Event. The bound lets 77 through on purpose: had the post to the
      // own thread gone to the system, it would show up in the list and fail the comparison.
      if (e.words[1] >= 77) to_system.push_back(e.words[1]);
    }
    EXPECT_EQ(to_system, (std::vector<uint32_t>{78, 79})) << "process " << process;
  }
}

}  // namespace ndk
