// Contract of the simulated user control device "/dev/usr".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/child.h"
#include "platform/sim/faults.h"
#include "platform/sim/memory.h"
#include "platform/sim/usrctrl.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {

// Fills bytes that the device must leave alone. A stray write shows up only if it stores a
// different value.
constexpr char CANARY = '\xEE';


// The handle is not checked here. Each test installs the simulated device before it opens it.
int32_t open_usr() { return USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0644); }

// One buffer serves both directions: commands that send a record read from it, and those that
// answer write into it. The result is 0 or the error code of the device.
int32_t control(int32_t h, uint32_t command, void* buffer, uint32_t length) {
  return usys_call_fcn_6(USERCTRL_FN_CONTROL, h, command, buffer, length);
}

// Copies the raw memory of the object, so T has to be trivially copyable. Arrays bind by reference
// and keep their full size: int32_t[2] gives 8 bytes, whereas a pointer would give the bytes of
// the pointer itself.
template <class T>
std::string bytes_of(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A configuration with no default value left, so that each answer shows where it came from.
sim::UserControlConfig distinct_config() {
  sim::UserControlConfig c;
  c.args = sim::make_string_block({"app.so", "-v"});
  c.envs = sim::make_string_block({"HOME=/", "LANG=C"});
  // The two numbers differ so that a swapped order would show: the version record must read 1,
  // then 5.
  c.version_max = 1;
  c.version_min = 5;
  c.stack_size = 0x24000;
  c.next_profiling_period = 250;
  c.heap_max_size = 0x300000;
  c.heap_start_offset = 0x3000;
  std::strcpy(c.uname.sysname, "testsys");
  c.uname.HardwareID = 0xABCD;
  // A fixed tick value replaces a running clock, so the answer can be compared exactly.
  c.fast_ticks = [] { return 0x12345678u; };
  c.mempool_total = 0x800000;
  c.mempool_used = 0x1234;
  return c;
}

}  // namespace

TEST(UserControl, StringBlocksHoldTheCountThenEachStringWithItsTerminator) {
  // The ten bytes are the 4-byte little-endian count 3, then 3 bytes for "ab", 1 for the empty
  // string and 2 for "c", terminators included. The explicit lengths are needed because a plain C
  // string would stop at the first zero.
  sim::StringBlock block = sim::make_string_block({"ab", "", "c"});
  EXPECT_EQ(std::string(block.data(), 10), std::string("\x03\0\0\0ab\0\0c\0", 10));
  // The unused tail has to be zero, since the whole fixed-size block is handed out as the record.
  EXPECT_EQ(std::string(block.data() + 10, block.size() - 10), std::string(block.size() - 10, '\0'));

  // 92 strings of 10 characters fill 4 + 92 * 11 = 1016 bytes; the 93rd no longer fits.
  sim::StringBlock full = sim::make_string_block(std::vector<std::string>(100, "0123456789"));
  uint32_t count;
  std::memcpy(&count, full.data(), 4);
  // The count tells how many strings were stored, not the 100 that were offered. A 93rd would end
  // at 4 + 93 * 11 = 1027, past the 1024 bytes of the block.
  EXPECT_EQ(count, 92u);
  // The first byte after the 92nd string is still zero, so the string that did not fit was left
  // out whole and not cut short.
  EXPECT_EQ(full[4 + 92 * 11], '\0');
}

TEST(UserControl, EachCommandFillsItsRecordFromTheConfiguration) {
  const sim::UserControlConfig config = distinct_config();
  struct Case {
    uint32_t command;
    std::string expected;
  };
  const int32_t version[2] = {1, 5};
  const uint32_t totals[2] = {0x800000, 0x1234};
  // The table is used twice: in the child against the buffers, and afterwards against the journal,
  // where calls[i] is matched to cases[i]. The child must therefore send these commands first and
  // in this order.
  const Case cases[] = {
      {USERCTRL_CMD_UNAME, bytes_of(config.uname)},
      {USERCTRL_CMD_GET_ARGS, bytes_of(config.args)},
      {USERCTRL_CMD_GET_ENVS, bytes_of(config.envs)},
      {USERCTRL_CMD_GET_HEAP_MAX_SIZE, bytes_of(uint32_t{0x300000})},
      {USERCTRL_CMD_GET_VERSION, bytes_of(version)},
      {USERCTRL_CMD_GET_FAST_TICKS, bytes_of(uint32_t{0x12345678})},
      {USERCTRL_CMD_GET_STACK_SIZE, bytes_of(uint32_t{0x24000})},
      {USERCTRL_CMD_GET_MEMPOOL_INFO, bytes_of(totals)},
      {USERCTRL_CMD_GET_HEAP_START, bytes_of(uint32_t{0x3000})},
  };
  ChildResult r = run_in_child([&] {
    sim::install_usrctrl(config);
    int32_t h = open_usr();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      uint32_t size = static_cast<uint32_t>(c.expected.size());
      // Canaries on both sides: the device writes exactly the record.
      std::string buffer(size + 8, CANARY);
      // For a 4-byte record the buffer has 12 bytes: the device gets bytes 4 to 7, and bytes 0 to
      // 3 and 8 to 11 must keep the canary.
      EXPECT_EQ(control(h, c.command, buffer.data() + 4, size), 0);
      EXPECT_EQ(buffer.substr(4, size), c.expected);
      EXPECT_EQ(buffer.substr(0, 4), std::string(4, CANARY));
      EXPECT_EQ(buffer.substr(4 + size), std::string(4, CANARY));
    }
    // These commands carry no record, so a null buffer with length 0 is the accepted form,
    // although the same arguments are refused for commands that have one.
    for (uint32_t command : {USERCTRL_CMD_DISABLE_FASTCLOCK_ROLLOVER, USERCTRL_CMD_ENABLE_FASTCLOCK_ROLLOVER,
                             USERCTRL_CMD_ENABLE_INTERRUPTS, USERCTRL_CMD_DISABLE_INTERRUPTS}) {
      EXPECT_EQ(control(h, command, nullptr, 0), 0) << command;
    }
  });
  expect_returned(r);
  auto calls = r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL);
  // Nine table entries plus the four commands without a record. Checking the size first keeps the
  // indexing below in range.
  ASSERT_EQ(calls.size(), std::size(cases) + 4);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The journal keeps just the command in words; the answer is stored apart, as a single output
    // block.
    EXPECT_EQ(calls[i].words, (std::vector<uint32_t>{cases[i].command}));
    ASSERT_EQ(calls[i].out.size(), 1u);
    EXPECT_EQ(calls[i].out[0].bytes, cases[i].expected);
  }
}

TEST(UserControl, TheDefaultsAnswerVersionOneOneAnd64KStack) {
  expect_returned(run_in_child([] {
    sim::install_usrctrl();
    int32_t h = open_usr();
    int32_t version[2] = {};
    // heap_start begins at 1 because the expected answer is 0: starting from 0, a call that wrote
    // nothing would pass.
    uint32_t stack = 0, heap_max = 0, heap_start = 1;
    EXPECT_EQ(control(h, USERCTRL_CMD_GET_VERSION, version, 8), 0);
    EXPECT_EQ(control(h, USERCTRL_CMD_GET_STACK_SIZE, &stack, 4), 0);
    EXPECT_EQ(control(h, USERCTRL_CMD_GET_HEAP_MAX_SIZE, &heap_max, 4), 0);
    EXPECT_EQ(control(h, USERCTRL_CMD_GET_HEAP_START, &heap_start, 4), 0);
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[1], 1);
    EXPECT_EQ(stack, 0x10000u);
    // This sets just a lower bound of 1 MiB; the exact default, 0x200000, is pinned by the
    // scripted fault test below.
    EXPECT_GE(heap_max, 0x100000u);
    EXPECT_EQ(heap_start, 0u);
  }));
}

TEST(UserControl, WrongLengthsNullBuffersAndUnknownCommandsAreRefusedWithNothingWritten) {
  expect_returned(run_in_child([] {
    sim::install_usrctrl();
    // With a task id in slot 16, the refused registrations below fail because of their buffer and
    // not for want of an id. It also gives the last check an id to look for.
    USYSLIB_TlsSet(16, 0xC0);
    int32_t h = open_usr();
    const std::pair<uint32_t, uint32_t> sized[] = {
        {USERCTRL_CMD_UNAME, 252},         {USERCTRL_CMD_GET_ARGS, 1024},
        {USERCTRL_CMD_GET_ENVS, 1024},     {USERCTRL_CMD_GET_HEAP_MAX_SIZE, 4},
        {USERCTRL_CMD_REPORT_HEAPCFG, 12}, {USERCTRL_CMD_THREAD_EXIT, 4},
        {USERCTRL_CMD_GET_VERSION, 8},     {USERCTRL_CMD_GET_FAST_TICKS, 4},
        {USERCTRL_CMD_GET_STACK_SIZE, 4},  {USERCTRL_CMD_SET_UTCB, 4},
        {USERCTRL_CMD_GET_MEMPOOL_INFO, 8}, {USERCTRL_CMD_SEND_PROFILING_TICKS, 272},
        {USERCTRL_CMD_GET_HEAP_START, 4},
    };
    for (auto [command, size] : sized) {
      SCOPED_TRACE(command);
      // One byte more than the record, so that even the longest length claimed below stays inside
      // the buffer.
      std::string buffer(size + 1, CANARY);
      // Lengths must match exactly: for a 4-byte record, 3, 5 and 0 are all refused, and so is a
      // null buffer with the right length.
      EXPECT_EQ(control(h, command, buffer.data(), size - 1), USERCTRL_ERROR_BAD_BUFFER);
      EXPECT_EQ(control(h, command, buffer.data(), size + 1), USERCTRL_ERROR_BAD_BUFFER);
      EXPECT_EQ(control(h, command, buffer.data(), 0), USERCTRL_ERROR_BAD_BUFFER);
      EXPECT_EQ(control(h, command, nullptr, size), USERCTRL_ERROR_BAD_BUFFER);
      EXPECT_EQ(buffer, std::string(size + 1, CANARY));
    }
    // These numbers are known to the device but do not accept a 4-byte buffer, so they answer
    // BAD_BUFFER where the unknown ones in the next loop answer BAD_COMMAND.
    for (uint32_t command : {9u, 11u, 12u, 13u}) {
      uint32_t word = 0;
      EXPECT_EQ(control(h, command, &word, 4), USERCTRL_ERROR_BAD_BUFFER) << command;
    }
    // An unknown command gives the same error with a buffer and without one, so the command is
    // judged ahead of the buffer.
    for (uint32_t command : {0u, 4u, 19u, 0xFFFFFFFFu}) {
      uint32_t word = 0;
      EXPECT_EQ(control(h, command, &word, 4), USERCTRL_ERROR_BAD_COMMAND) << command;
      EXPECT_EQ(control(h, command, nullptr, 0), USERCTRL_ERROR_BAD_COMMAND) << command;
    }
    // A refused report, registration or profiling report leaves no record.
    EXPECT_FALSE(sim::last_heap_report().has_value());
    EXPECT_FALSE(sim::last_profiling_report().has_value());
    EXPECT_FALSE(sim::task_registered(0xC0));
  }));
}

TEST(UserControl, AScriptedFaultFailsOnlyTheChosenCommand) {
  ChildResult r = run_in_child([] {
    sim::install_usrctrl();
    // The fourth field limits the fault to control calls that carry this command. The heap query
    // goes through the same device function and must still work.
    sim::add_fault({USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL, 0, uint32_t{USERCTRL_CMD_GET_STACK_SIZE},
                    sim::FaultAction::Fail, 7});
    int32_t h = open_usr();
    // The odd starting value shows that a failed call leaves the caller's variable untouched.
    uint32_t stack = 0xAAAA, heap_max = 0;
    EXPECT_EQ(control(h, USERCTRL_CMD_GET_STACK_SIZE, &stack, 4), 7);
    EXPECT_EQ(stack, 0xAAAAu);
    EXPECT_EQ(control(h, USERCTRL_CMD_GET_HEAP_MAX_SIZE, &heap_max, 4), 0);
    EXPECT_EQ(heap_max, 0x200000u);
  });
  expect_returned(r);
  auto calls = r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL);
  ASSERT_EQ(calls.size(), 2u);
  // The journal holds the injected result, so a test can see the failure from outside the child as
  // well.
  EXPECT_EQ(calls[0].result, 7);
}

TEST(UserControl, LogLinesAreJournalledAndOptionallyPrintedOneALine) {
  ChildResult r = run_in_child([] {
    sim::UserControlConfig config;
    config.print_logs = true;
    sim::install_usrctrl(config);
    // Standard error into a file that the child reads back.
    FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    ::dup2(::fileno(captured), 2);
    int32_t h = open_usr();
    // The sizeof passed below counts the terminator: 18 characters make 19 bytes.
    char line[] = "Starting Root loop";
    // Printed raw, the newline would split the entry in two and the escape sequence would reach
    // the terminal. They are expected as the visible text \x0A and \x1B.
    char tricky[] = "two\nlines\x1b[2J";
    // 110 bytes is the longest line accepted and 111 the first one refused. The length argument
    // alone marks the end here, as no terminator is sent.
    std::string longest(110, 'x');
    std::string too_long(111, 'y');
    EXPECT_EQ(usys_call_fcn_6(USERCTRL_FN_LOG, h, 0, line, sizeof line), 0);
    EXPECT_EQ(usys_call_fcn_6(USERCTRL_FN_LOG, h, 2, tricky, sizeof tricky), 0);
    EXPECT_EQ(usys_call_fcn_6(USERCTRL_FN_LOG, h, 1, longest.data(), 110), 0);  // no terminator
    // A line is refused when it is too long, when its pointer is null or when its length is 0.
    // None of the three may reach the printed output.
    EXPECT_EQ(usys_call_fcn_6(USERCTRL_FN_LOG, h, 1, too_long.data(), 111), USERCTRL_ERROR_BAD_LINE);
    EXPECT_EQ(usys_call_fcn_6(USERCTRL_FN_LOG, h, 1, nullptr, 5), USERCTRL_ERROR_BAD_LINE);
    EXPECT_EQ(usys_call_fcn_6(USERCTRL_FN_LOG, h, 1, line, 0), USERCTRL_ERROR_BAD_LINE);
    // After dup2, descriptor 2 and the file share one position, so printing has to be finished
    // before the rewind moves it back to the start.
    std::fflush(stderr);
    std::rewind(captured);
    char text[1024] = {};
    std::size_t n = std::fread(text, 1, sizeof text - 1, captured);
    harness::note(std::string(text, n));
  });
  expect_returned(r);
  ASSERT_EQ(r.notes.size(), 1u);
  // The bracketed number is the severity from the call. The terminator sent with the first two
  // lines is not printed.
  EXPECT_EQ(r.notes[0], "[0] Starting Root loop\n"
                        "[2] two\\x0Alines\\x1B[2J\n"
                        "[1] " + std::string(110, 'x') + "\n");
  auto lines = r.logs();
  ASSERT_EQ(lines.size(), 6u);  // refused lines are journalled too
  EXPECT_EQ(lines[0].severity, 0u);
  // The journal keeps the bytes as they were sent, terminator included. The explicit 19 stops
  // std::string from dropping it.
  EXPECT_EQ(lines[0].bytes, std::string("Starting Root loop\0", 19));
  EXPECT_EQ(lines[2].bytes, std::string(110, 'x'));
}

TEST(UserControl, AHeapReportCommitsOnlyPagesNeverCommittedBefore) {
  ChildResult r = run_in_child([] {
    sim::install_usrctrl();
    HEAP heap{};
    ASSERT_EQ(USYSLIB_HeapCreate(0x100000, 0x205000, &heap), 0);
    uint32_t base = heap.vaBase;
    // Sets up three kinds of page: the first committed read-write, the second committed read-only,
    // and those from base + 0x2000 on never committed.
    ASSERT_EQ(USYSLIB_VMCtrl(base, 0x2000, SYSLIB_VM_READ_WRITE), 0);
    ASSERT_EQ(USYSLIB_VMCtrl(base + 0x1000, 0x1000, SYSLIB_VM_READ_ONLY), 0);
    int32_t h = open_usr();

    // Refused reports commit nothing.
    ndk::heap_status_t backwards{&heap, base + 0x3000, base + 0x2000};
    // This range is 0x200001 bytes long, one more than the default heap maximum of 0x200000. The
    // record after it has its ends in order and a small size, so only its place can be at fault.
    ndk::heap_status_t beyond_limit{&heap, base, base + 0x200001};
    ndk::heap_status_t outside_heaps{&heap, 0x1000, 0x3000};
    for (ndk::heap_status_t* report : {&backwards, &beyond_limit, &outside_heaps}) {
      EXPECT_EQ(control(h, USERCTRL_CMD_REPORT_HEAPCFG, report, 12), USERCTRL_ERROR_BAD_RECORD);
    }
    EXPECT_FALSE(sim::page_ever_committed(base + 0x2000));
    EXPECT_FALSE(sim::last_heap_report().has_value());

    // The area's third and fourth pages are fresh; the fourth is touched by one byte.
    ndk::heap_status_t report{&heap, base, base + 0x3001};
    EXPECT_EQ(control(h, USERCTRL_CMD_REPORT_HEAPCFG, &report, 12), 0);
    ASSERT_TRUE(sim::last_heap_report().has_value());
    // The end is recorded as sent, not rounded up to a page.
    EXPECT_EQ(sim::last_heap_report()->end, base + 0x3001);
    // The end is exclusive: the last byte covered is at base + 0x3000. That page is committed
    // whole, and the one at 0x4000 stays untouched.
    EXPECT_TRUE(sim::page_ever_committed(base + 0x3000));
    EXPECT_FALSE(sim::page_ever_committed(base + 0x4000));
    // volatile keeps the compiler from dropping or reordering these accesses, whose side effects
    // on the pages are the point of the test. The cast through uintptr_t widens the 32-bit address
    // to the host's pointer size.
    auto* words = reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(base));
    words[0x2000 / 4] = 1;  // fresh pages are read-write now
    words[0x3000 / 4] = 1;
    EXPECT_EQ(words[0x1000 / 4], 0u);  // the read-only page still reads
    // The notes mark how far the child got: the one before the faulting write must arrive and the
    // one after it must not.
    harness::note("fresh pages written");
    words[0x1000 / 4] = 2;  // ...and stays read-only: this ends the child
    harness::note("read-only page written");
  });
  // A crash is the pass condition here, which is why expect_returned is not used. Had the report
  // made the second page writable again, the child would have returned normally.
  EXPECT_EQ(r.end, ChildResult::End::Crashed) << harness::to_string(r.end);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"fresh pages written"}));
  auto reports = r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL);
  ASSERT_EQ(reports.size(), 4u);
  // The three refused reports come first in the journal, so index 3 is the accepted one.
  ASSERT_EQ(reports[3].in.size(), 1u);
  EXPECT_EQ(reports[3].in[0].length, 12u);
}

TEST(UserControl, TheProfilingReportIsRecordedAndBringsBackTheNextPeriodInEntry33) {
  expect_returned(run_in_child([] {
    sim::UserControlConfig config;
    config.next_profiling_period = 250;
    sim::install_usrctrl(config);
    int32_t h = open_usr();
    ndk::profiling_ticks_t sent[PROFILING_REPORT_ENTRIES];
    // Each entry gets its own id and tick count, so a misplaced one would show. Entry 33 is sent
    // with 3300 ticks, which cannot be confused with the 250 that comes back.
    for (uint32_t i = 0; i < PROFILING_REPORT_ENTRIES; ++i) sent[i] = {0x4000u + i, 100u * i};
    ndk::profiling_ticks_t report[PROFILING_REPORT_ENTRIES];
    // The call overwrites its buffer, so a copy is sent and the original is kept for comparison.
    std::memcpy(report, sent, sizeof report);
    EXPECT_EQ(control(h, USERCTRL_CMD_SEND_PROFILING_TICKS, report, sizeof report), 0);

    EXPECT_EQ(std::memcmp(report, sent, PROFILING_PERIOD_ENTRY * sizeof sent[0]), 0);
    // Within the period entry just the tick field is replaced; its id comes back unchanged.
    EXPECT_EQ(report[PROFILING_PERIOD_ENTRY].l4_id, sent[PROFILING_PERIOD_ENTRY].l4_id);
    EXPECT_EQ(report[PROFILING_PERIOD_ENTRY].l4_ticks, 250u);
    auto recorded = sim::last_profiling_report();
    ASSERT_TRUE(recorded.has_value());
    // The stored report must be taken before the period is written into the buffer, so it still
    // holds the 3300 that was sent.
    EXPECT_EQ(std::memcmp(recorded->data(), sent, sizeof sent), 0);  // as sent

    // A second report replaces the first.
    report[PROFILING_THREAD1_ENTRY].l4_ticks = 999;
    EXPECT_EQ(control(h, USERCTRL_CMD_SEND_PROFILING_TICKS, report, sizeof report), 0);
    EXPECT_EQ(sim::last_profiling_report()->at(PROFILING_THREAD1_ENTRY).l4_ticks, 999u);
  }));
}

TEST(UserControl, OnlyRegisteredThreadsThatHaveNotExitedCanBeSuspendedAndResumed) {
  expect_returned(run_in_child([] {
    sim::install_usrctrl();
    int32_t h = open_usr();
    // Suspend and resume have function numbers of their own and pass the task id as a plain
    // argument, while exit is a control command that carries the id in a 4-byte record.
    auto suspend = [&](uint32_t task) { return usys_call_fcn_0(USERCTRL_FN_THREAD_SUSPEND, h, task); };
    auto resume = [&](uint32_t task) { return usys_call_fcn_0(USERCTRL_FN_THREAD_RESUME, h, task); };
    auto exit_task = [&](uint32_t task) { return control(h, USERCTRL_CMD_THREAD_EXIT, &task, 4); };
    uint32_t unused = 0;

    EXPECT_EQ(suspend(0xC1), USERCTRL_ERROR_NO_THREAD);
    // A thread without a task id cannot register.
    EXPECT_EQ(control(h, USERCTRL_CMD_SET_UTCB, &unused, 4), USERCTRL_ERROR_NO_THREAD);
    // Registration takes the id from slot 16 of the calling thread. The record sent holds 0, yet
    // 0xC1 is what gets registered.
    USYSLIB_TlsSet(16, 0xC1);
    EXPECT_EQ(control(h, USERCTRL_CMD_SET_UTCB, &unused, 4), 0);
    // Slots are per thread, so a second id needs a second thread. Its registration outlasts it:
    // 0xC2 can be suspended after the join, because no exit command was sent for it.
    std::thread([] {
      USYSLIB_TlsSet(16, 0xC2);
      uint32_t word = 0;
      EXPECT_EQ(control(USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0644), USERCTRL_CMD_SET_UTCB, &word, 4), 0);
    }).join();
    EXPECT_TRUE(sim::task_registered(0xC1));
    EXPECT_TRUE(sim::task_registered(0xC2));

    EXPECT_EQ(suspend(0xC1), 0);
    EXPECT_EQ(resume(0xC1), 0);
    EXPECT_EQ(suspend(0xC2), 0);
    EXPECT_EQ(resume(0xC3), USERCTRL_ERROR_NO_THREAD);
    EXPECT_EQ(exit_task(0xC1), 0);
    // An exit removes the registration, so a second exit and a later suspend are both refused,
    // while 0xC2 is unaffected.
    EXPECT_EQ(exit_task(0xC1), USERCTRL_ERROR_NO_THREAD);
    EXPECT_EQ(suspend(0xC1), USERCTRL_ERROR_NO_THREAD);
    EXPECT_EQ(resume(0xC2), 0);
    EXPECT_EQ(usys_call_fcn_0(USERCTRL_FN_YIELD, h, 0), 0);

    using K = sim::ThreadRequest;
    // The list holds refused suspends and resumes as well, marked false. The exits and the yield
    // leave no entry, so the calls above give exactly seven.
    auto requests = sim::thread_requests();
    const std::vector<std::tuple<K::Kind, uint32_t, bool>> expected = {
        {K::Suspend, 0xC1, false}, {K::Suspend, 0xC1, true}, {K::Resume, 0xC1, true},
        {K::Suspend, 0xC2, true},  {K::Resume, 0xC3, false}, {K::Suspend, 0xC1, false},
        {K::Resume, 0xC2, true},
    };
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(std::make_tuple(requests[i].kind, requests[i].task, requests[i].accepted), expected[i]) << i;
    }
  }));
}

TEST(UserControl, AWaitForARegistrationEndsWhenTheTaskRegistersOrItsTimeRunsOut) {
  expect_returned(run_in_child([] {
    sim::install_usrctrl();
    // Nobody registers 0xC4 during this first wait, so it has to give up and answer false instead
    // of hanging.
    EXPECT_FALSE(sim::wait_for_registration(0xC4, 20));
    std::thread late([] {
      // The delay normally lets the main thread reach its second wait before the registration
      // arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      USYSLIB_TlsSet(USYSLIB_TLS_TASK_ID, 0xC4);
      uint32_t word = 0;
      EXPECT_EQ(control(USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0644), USERCTRL_CMD_SET_UTCB, &word, 4), 0);
    });
    // The limit is far above the delay so that a slow machine does not fail the test; the wait
    // ends as soon as the task registers.
    EXPECT_TRUE(sim::wait_for_registration(0xC4, 10000));
    EXPECT_TRUE(sim::task_registered(0xC4));
    late.join();
  }));
}

TEST(UserControl, AHeapStartOffsetMustBePageAlignedAndAtMost0x5000) {
  // Each offset breaks one rule: 0x1001 is below the limit but not page-aligned, and 0x6000 is
  // aligned but above 0x5000.
  for (uint32_t offset : {0x1001u, 0x6000u}) {
    sim::UserControlConfig config;
    config.heap_start_offset = offset;
    EXPECT_THROW(sim::install_usrctrl(config), std::invalid_argument) << offset;
  }
}

}  // namespace usys
