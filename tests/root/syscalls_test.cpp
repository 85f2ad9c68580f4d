// The small system calls through the table: keys from paths, the root task's
// version, the user control device's clock, interrupt and system-name
// commands with their failure lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "root/app_run.h"
#include "root/thread_test_util.h"
#include "harness/boot.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/faults.h"

namespace ndk {

using namespace test;
using harness::ChildResult;

namespace {

// The 0 fails every request with this command, so a retry would fail as well.
sim::Fault failing(uint32_t command) {
  return {USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL, 0, command, sim::FaultAction::Fail,
          USERCTRL_ERROR_BAD_BUFFER};
}

}  // namespace

// The key starts at 0, is multiplied by 12 before each byte is added, and takes the project id at
// the end, all modulo 2^32. For "ab" with 1 that is 97, then 1164 + 98 = 1262, then 1263. With an
// empty path the id alone remains, so -1 wraps to 0xFFFFFFFF.
TEST(SystemCalls, FtokFoldsThePathsBytesAsUnsignedNumbers) {
  struct Case {
    const char* path;
    int proj_id;
    key_t key;
  };
  // Static, so that the application lambda can read the table without capturing it.
  static const Case cases[] = {
      {"a", 0, 97},
      {"ab", 1, 1263},           // 97 * 12 + 98 + 1
      {"", 7, 7},
      {"\xff", 0, 255},          // not -1
      {"\x80\x81", 0, 1665},     // 128 * 12 + 129
      {"\xe9t\xe9", 2, 35179},   // (233 * 12 + 116) * 12 + 233 + 2
      {"a", -1, 96},
      {"", -1, 0xFFFFFFFFu},
      // 255 * (12^10 - 1) / 11, modulo 2^32.
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 0, 838002851u},
  };
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    for (const Case& c : cases) EXPECT_EQ(t->ftok(c.path, c.proj_id), c.key) << c.path;
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

TEST(SystemCalls, TheRootVersionIsTheRootTasksOwnWhateverTheSystemsIs) {
  harness::Boot b;
  // Only the minimum is changed, because a different maximum would stop start-up. With 0 here, the
  // 1 read below cannot be the system's number.
  b.system.usrctrl.version_min = 0;
  b.app = [](u2r_thunk_table* t) {
    // Neither start value is a possible answer, so both outputs must have been written.
    int max = -5, min = -5;
    t->get_root_version(&max, &min);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(min, 1);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(user_control_commands(r, USERCTRL_CMD_GET_VERSION).size(), 1u);  // start-up's only
}

TEST(SystemCalls, UnameFillsTheRecordAndLogsItsEntryAndExit) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    struct utsname info;
    // Filling the record with 0xEE first means that the names and their terminating zeros must
    // come from the call.
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(t->uname(&info), 0);
    EXPECT_STREQ(info.sysname, "NDK");
    EXPECT_STREQ(info.machine, "armv6");
    EXPECT_EQ(info.HardwareID, 0x1234u);
  });
  b.system.usrctrl.uname.HardwareID = 0x1234;
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  auto sent = user_control_commands(r, USERCTRL_CMD_UNAME);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].in.at(0).length, 252u);
  EXPECT_EQ(app_lines(r), (std::vector<std::string>{"uname: Entry", "uname: Exit: 0"}));
}

TEST(SystemCalls, FastTicksAreTheDevicesCountOrZero) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // The top bit of this count is set, so the signed return value is negative; the cast compares
    // the bits.
    EXPECT_EQ(static_cast<uint32_t>(t->get_fast_ticks()), 0x89ABCDEFu);
    EXPECT_EQ(t->get_fast_ticks(), 0);
  });
  b.system.usrctrl.fast_ticks = [] { return 0x89ABCDEFu; };
  // The 2 lets the first request succeed and fails the second, which gives the 0 expected from the
  // second call and the single log line.
  b.faults = {{USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL, 2, USERCTRL_CMD_GET_FAST_TICKS,
               sim::FaultAction::Fail, USERCTRL_ERROR_BAD_BUFFER}};
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  auto sent = user_control_commands(r, USERCTRL_CMD_GET_FAST_TICKS);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].in.at(0).bytes, std::string(4, '\0'));  // zero beforehand
  EXPECT_EQ(app_lines(r), std::vector<std::string>{"Failed to get ticks!"});
}

TEST(SystemCalls, ClockAndInterruptCommandsSendNoBufferAndLogTheirFailures) {
  struct Case {
    void (*call)(u2r_thunk_table*);
    uint32_t command;
    const char* failure;
  };
  static const Case cases[] = {
      {[](u2r_thunk_table* t) { t->disable_fastclock_rollover(); }, USERCTRL_CMD_DISABLE_FASTCLOCK_ROLLOVER,
       "Failed to get ticks!"},
      {[](u2r_thunk_table* t) { t->enable_fastclock_rollover(); }, USERCTRL_CMD_ENABLE_FASTCLOCK_ROLLOVER,
       "Failed to get ticks!"},
      {[](u2r_thunk_table* t) { t->enable_interrupts(); }, USERCTRL_CMD_ENABLE_INTERRUPTS,
       "Failed to enable interrupts !"},
      {[](u2r_thunk_table* t) { t->disable_interrupts(); }, USERCTRL_CMD_DISABLE_INTERRUPTS,
       "Failed to disable interrupts!"},
  };
  for (const Case& c : cases) {
    // Each command runs once with a working device and once with a refusing one, so that success
    // is also shown to log nothing.
    for (bool fails : {false, true}) {
      harness::Boot b = boot_with(c.call);
      if (fails) b.faults = {failing(c.command)};
      ChildResult r = harness::boot(b);
      EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
      auto sent = user_control_commands(r, c.command);
      // Exactly one request is expected in both runs: a refused command is not sent again.
      ASSERT_EQ(sent.size(), 1u) << c.command;
      ASSERT_EQ(sent[0].in.size(), 1u);
      // The request still carries one input entry, but with address 0 and length 0.
      EXPECT_EQ(sent[0].in[0].address, 0u);
      EXPECT_EQ(sent[0].in[0].length, 0u);
      EXPECT_EQ(app_lines(r), fails ? std::vector<std::string>{c.failure} : std::vector<std::string>{})
          << c.command;
    }
  }
}

TEST(SystemCalls, ExitEndsTheCallingThreadAndOnTheMainUserThreadTheProcess) {
  // The thread function captures nothing and is started with a null argument, so it reaches the
  // table through this static, which is set before the thread is created.
  static u2r_thunk_table* table;
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    table = t;
    pthread_t other = 0;
    ASSERT_EQ(t->pthread_create(&other, nullptr, [](void*) -> void* {
      // An ended thread's slot is cleared, and a join that came too late
      // would find no thread: this one ends only once it is joined.
      threads_test::wait_until_joined(table->pthread_self());
      table->_exit(5);
      harness::note("the thread went on after _exit");
      return nullptr;
    }, nullptr), 0);
    // The join succeeds only if _exit ended the other thread and left the process running.
    EXPECT_EQ(t->pthread_join(other, nullptr), 0);
    harness::note("joined");
    // The same call on the main user thread ends the process, so the note after it must never
    // appear.
    t->_exit(5);
    harness::note("the process went on after _exit");
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.exit_code, 0);  // the code is not used
  // The exact comparison also rules out both "went on" notes.
  EXPECT_EQ(r.notes, std::vector<std::string>{"joined"});
}

}  // namespace ndk

// One test per mended fault of the small system calls, named after the fault.
namespace ndk {

TEST(SyscallRegression, AFailedUnameFailsWithTheDeviceError) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    struct utsname info;
    // Clearing the last error first proves that the 58 read below was set by this call.
    t->setlasterr(0);
    EXPECT_EQ(t->uname(&info), -1);
    EXPECT_EQ(t->getlasterr(), 58);
  });
  b.faults = {failing(USERCTRL_CMD_UNAME)};
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  // The exit line carries 2, where a success logs 0, while the caller sees only -1 and the last
  // error.
  EXPECT_EQ(app_lines(r), (std::vector<std::string>{"uname: Entry", "uname: Exit: 2"}));
}

TEST(SyscallRegression, UnameOfANullRecordSendsNothing) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    EXPECT_EQ(t->uname(nullptr), -1);
    EXPECT_EQ(t->getlasterr(), 28);
  });
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  EXPECT_TRUE(user_control_commands(r, USERCTRL_CMD_UNAME).empty());
  // The null record is turned away before the entry line is logged, so the log stays empty as
  // well.
  EXPECT_TRUE(app_lines(r).empty());
}

TEST(SyscallRegression, NullPointersAreNotWrittenOrRead) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    int max = 0, min = 0;
    // Each pointer is left out in turn and then both, so that one null must not keep the other
    // number from being written.
    t->get_root_version(&max, nullptr);
    t->get_root_version(nullptr, &min);
    t->get_root_version(nullptr, nullptr);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(t->ftok(nullptr, 3), static_cast<key_t>(-1));
    // This note is reached only if none of the calls above brought the process down.
    harness::note("done");
  });
  harness::ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, harness::ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, std::vector<std::string>{"done"});
}

}  // namespace ndk
