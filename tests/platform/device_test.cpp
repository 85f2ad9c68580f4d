// Contract of the device framework: handles, dispatch, the journal's buffer
// copies and scripted faults.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "harness/child.h"
#include "platform/sim/device.h"
#include "platform/sim/faults.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::run_in_child;

namespace {

// The shape named beside each number must agree with the shape given to add() below and with the N
// of the usys_call_fcn_N that a test uses. A call in another shape is not delivered and answers
// -1.
constexpr uint32_t FN_ECHO = 9;      // shape 6: (word, buffer in/out) upper-cases the buffer
constexpr uint32_t FN_ANSWER = 10;   // shape 2: (word, result) result = word * 2
constexpr uint32_t FN_FILL = 11;     // shape 3: (word, word = address of 8 bytes, word) fills it
constexpr uint32_t FN_COPY = 12;     // shape 8: (in buffer, out buffer) copies

// A small device to exercise the framework.
class EchoDevice : public sim::Device {
 public:
  // Each row registers a function number, its name for the journal, its shape, the buffers the
  // journal is to copy, and the handler. What a handler returns is the result of the call. A
  // buffer's direction decides when it is copied: inout_buffer(0) gives one copy before the
  // handler runs and another after it.
  EchoDevice() : Device("/dev/echo") {
    add({FN_ECHO, "Echo", 6, {sim::inout_buffer(0)}, [](sim::Call& c) {
           auto* p = c.buffer_as<char>(0);
           for (uint32_t i = 0; i < c.buffers[0].length; ++i) p[i] = static_cast<char>(toupper(p[i]));
           // Returning the first word lets a test tell the handler's own return value from a fixed
           // success code: 7 goes in and 7 comes back.
           return static_cast<int32_t>(c.words[0]);
         }});
    add({FN_ANSWER, "Answer", 2, {sim::out_result()}, [](sim::Call& c) {
           // The result word and the return value travel separately: for word 21 the caller finds
           // 42 in its result word while the call itself answers 0.
           c.set_result(c.words[0] * 2);
           return 0;
         }});
    // No length travels with an address passed as a word, so the 8 stated here must equal the
    // number of bytes the handler fills.
    add({FN_FILL, "Fill", 3, {sim::word_address(1, sim::Dir::Out, 8)}, [](sim::Call& c) {
           std::memset(c.word_as<char>(1), 'z', 8);
           return 0;
         }});
    add({FN_COPY, "Copy", 8, {sim::in_buffer(0), sim::out_buffer(1)}, [](sim::Call& c) {
           // The shorter length bounds the copy, so 4 bytes into an empty output copy none. memcpy
           // is then skipped, because it must not be given a null pointer even for zero bytes.
           uint32_t n = std::min(c.buffers[0].length, c.buffers[1].length);
           if (n != 0) std::memcpy(c.buffers[1].data, c.buffers[0].data, n);
           return 0;
         }});
  }
  // A result other than 0 refuses the open, and the caller gets USYSLIB_BAD_HANDLE.
  int32_t on_open(int32_t, uint32_t access, uint32_t) override { return access == 0xBAD ? 1 : 0; }
};

// Each test calls this inside its child before the first open, since a name that no device has
// registered cannot be opened.
void install() { sim::register_device(std::make_shared<EchoDevice>()); }

}  // namespace

TEST(Devices, HandlesAreNeverZeroOrMinusOneAndNeverReused) {
  ChildResult r = run_in_child([] {
    install();
    EXPECT_EQ(USYSLIB_open("/dev/none", 0, 0), USYSLIB_BAD_HANDLE);
    EXPECT_EQ(USYSLIB_open(nullptr, 0, 0), USYSLIB_BAD_HANDLE);
    EXPECT_EQ(USYSLIB_open("/dev/echo", 0xBAD, 0), USYSLIB_BAD_HANDLE);  // the device refused
    std::set<int32_t> seen;
    // Each handle is closed before the next open, so a framework that gave out a freed number
    // again would fail at the insert.
    for (int i = 0; i < 5; ++i) {
      int32_t h = USYSLIB_open("/dev/echo", 3, 0644);
      EXPECT_NE(h, 0);
      EXPECT_NE(h, -1);
      EXPECT_TRUE(seen.insert(h).second);
      EXPECT_EQ(USYSLIB_close(h), 0);
      EXPECT_EQ(USYSLIB_close(h), -1);
    }
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  auto opens = r.calls("/dev/echo", sim::FN_OPEN);
  // One refused open and five good ones. The opens of a null name and of /dev/none do not count
  // under /dev/echo. Entry 1 is thus the first good open, with its access and mode as words.
  ASSERT_EQ(opens.size(), 6u);
  EXPECT_EQ(opens[1].words, (std::vector<uint32_t>{3, 0644}));
}

TEST(Devices, CallsThatCannotBeDeliveredAnswerMinusOne) {
  ChildResult r = run_in_child([] {
    install();
    uint32_t result = 0;
    EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, 0, 1, &result), -1);            // handle 0
    EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, 12345, 1, &result), -1);        // never opened
    int32_t h = USYSLIB_open("/dev/echo", 3, 0644);
    EXPECT_EQ(usys_call_fcn_2(99, h, 1, &result), -1);                   // no such function
    EXPECT_EQ(usys_call_fcn_4(FN_ANSWER, h, 1, 2, &result), -1);         // wrong shape
    // A delivered call would have stored 2 here, so 0 shows that the handler never ran.
    EXPECT_EQ(result, 0u);
    USYSLIB_close(h);
    EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, h, 1, &result), -1);            // closed
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  // Five failed calls plus the open and the close. Entry 0, on handle 0, belongs to no device and
  // so has an empty device name; entry 3 is function 99, which has no name to record.
  ASSERT_EQ(r.journal.size(), 7u);
  EXPECT_EQ(r.journal[0].device, "");
  EXPECT_EQ(r.journal[0].result, -1);
  EXPECT_EQ(r.journal[3].name, "?");
}

TEST(Devices, TheJournalCopiesWhatTheDeviceReadsAtTheCallAndWhatItFillsAtTheReturn) {
  ChildResult r = run_in_child([] {
    install();
    // The value in slot 16 comes back as the task of the journal entries.
    USYSLIB_TlsSet(16, 0xC3);
    int32_t h = USYSLIB_open("/dev/echo", 3, 0644);
    char text[] = "abc";
    EXPECT_EQ(usys_call_fcn_6(FN_ECHO, h, 7, text, 4), 7);
    EXPECT_STREQ(text, "ABC");
    uint32_t result = 0;
    EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, h, 21, &result), 0);
    EXPECT_EQ(result, 42u);
    char eight[8];
    // The address travels in a 32-bit word, so the device reaches the array only if the address
    // fits in 32 bits.
    EXPECT_EQ(usys_call_fcn_3(FN_FILL, h, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(eight)), 3), 0);
    char in[4] = {'q', 'r', 's', 't'}, out[4] = {};
    EXPECT_EQ(usys_call_fcn_8(FN_COPY, h, in, 4, out, 4), 0);
    EXPECT_EQ(usys_call_fcn_8(FN_COPY, h, in, 4, nullptr, 0), 0);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  auto echo = r.calls("/dev/echo", FN_ECHO);
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].task, 0xC3u);
  EXPECT_EQ(echo[0].shape, 6);
  EXPECT_EQ(echo[0].words, (std::vector<uint32_t>{7}));
  ASSERT_EQ(echo[0].in.size(), 1u);
  // The copy for the input side was taken before the handler changed the same buffer in place,
  // hence lower case here and upper case on the output side.
  EXPECT_EQ(echo[0].in[0].bytes, std::string("abc\0", 4));
  EXPECT_EQ(echo[0].in[0].length, 4u);
  ASSERT_EQ(echo[0].out.size(), 1u);
  EXPECT_EQ(echo[0].out[0].bytes, std::string("ABC\0", 4));
  EXPECT_EQ(echo[0].result, 7);

  auto answer = r.calls("/dev/echo", FN_ANSWER);
  ASSERT_EQ(answer[0].out.size(), 1u);
  EXPECT_EQ(answer[0].out[0].source, sim::BufferSource::Result);
  // 42 is 0x2A, stored with its low byte first.
  EXPECT_EQ(answer[0].out[0].bytes, std::string("\x2a\0\0\0", 4));

  auto fill = r.calls("/dev/echo", FN_FILL);
  ASSERT_EQ(fill[0].out.size(), 1u);
  EXPECT_EQ(fill[0].out[0].source, sim::BufferSource::Word);
  EXPECT_EQ(fill[0].out[0].index, 1);
  EXPECT_EQ(fill[0].out[0].bytes, "zzzzzzzz");

  auto copy = r.calls("/dev/echo", FN_COPY);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].in[0].bytes, "qrst");
  EXPECT_EQ(copy[0].out[0].bytes, "qrst");
  EXPECT_EQ(copy[1].out[0].address, 0u);
  EXPECT_EQ(copy[1].out[0].length, 0u);
}

TEST(Devices, ScriptedFaults) {
  struct Case {
    const char* what;
    // In the rows below, the number after the function picks the call: 0 for every one, 2 for the
    // second alone. The optional value after it limits the fault to calls with that first word.
    sim::Fault fault;
    int32_t first, second, third;  // results of three calls
    // The first call passes 1, so this is 2 when the handler's result arrives and 0 when the fault
    // keeps it back.
    uint32_t result_word_after_first;
  };
  const Case cases[] = {
      {"every call errs", {"/dev/echo", FN_ANSWER, 0, {}, sim::FaultAction::Fail, 5}, 5, 5, 5, 0},
      {"the second call is undelivered",
       {"/dev/echo", FN_ANSWER, 2, {}, sim::FaultAction::Undelivered}, 0, -1, 0, 2},
      {"the result word stays unwritten",
       {"/dev/echo", FN_ANSWER, 1, {}, sim::FaultAction::SkipResult}, 0, 0, 0, 0},
      {"only calls whose first word matches",
       {"/dev/echo", FN_ANSWER, 0, 2u, sim::FaultAction::Fail, 9}, 0, 9, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult r = run_in_child([&] {
      install();
      sim::add_fault(c.fault);
      int32_t h = USYSLIB_open("/dev/echo", 3, 0644);
      uint32_t result = 0;
      EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, h, 1, &result), c.first);
      EXPECT_EQ(result, c.result_word_after_first);
      EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, h, 2, &result), c.second);
      EXPECT_EQ(usys_call_fcn_2(FN_ANSWER, h, 3, &result), c.third);
    });
    EXPECT_EQ(r.end, ChildResult::End::Returned);
    EXPECT_EQ(r.calls("/dev/echo", FN_ANSWER).size(), 3u);  // failed calls are journalled too
  }
}

TEST(Devices, AnOpenCanBeScriptedToFail) {
  ChildResult r = run_in_child([] {
    install();
    // The 1 picks the first open alone, so the second one succeeds.
    sim::add_fault({"/dev/echo", sim::FN_OPEN, 1});
    EXPECT_EQ(USYSLIB_open("/dev/echo", 3, 0644), -1);
    EXPECT_NE(USYSLIB_open("/dev/echo", 3, 0644), -1);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  auto opens = r.calls("/dev/echo", sim::FN_OPEN);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].result, -1);
}

}  // namespace usys
