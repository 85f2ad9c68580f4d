// Contract of per-thread storage and message queues.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "harness/child.h"
#include "platform/sim/faults.h"
#include "platform/sim/queues.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {


// Waits until a thread is blocked on the queue (a hand-shake, not a sleep).
void wait_for_waiter(uint32_t id, bool global = false) {
  while (sim::queue_waiters(id, global) == 0) std::this_thread::yield();
}

}  // namespace

// The loop has to run before the sets, which leave slots 21 and 30 nonzero. Slot 21 goes 0, 58, 7,
// and each set answers the value it replaced. The write through the address of slot 30 shows that
// TlsGetAddr hands out the live slot and not a copy.
TEST(Tls, SlotsStartAtZeroAndSetReturnsThePreviousValue) {
  expect_returned(run_in_child([] {
    for (uint32_t slot = 0; slot < USYSLIB_TLS_SLOTS; ++slot) EXPECT_EQ(USYSLIB_TlsGet(slot), 0u);
    EXPECT_EQ(USYSLIB_TlsSet(21, 58), 0u);
    EXPECT_EQ(USYSLIB_TlsSet(21, 7), 58u);
    EXPECT_EQ(USYSLIB_TlsGet(21), 7u);
    EXPECT_EQ(*USYSLIB_TlsGetAddr(21), 7u);
    *USYSLIB_TlsGetAddr(30) = 9;
    EXPECT_EQ(USYSLIB_TlsGet(30), 9u);
  }));
}

TEST(Tls, SlotNumbersOf64OrMoreAreRefusedWithoutWriting) {
  expect_returned(run_in_child([] {
    // 64 is the first number past the end. The two largest would turn negative in a signed
    // comparison and slip under an upper bound, so the check has to be unsigned.
    for (uint32_t slot : {64u, 65u, 0x80000000u, 0xFFFFFFFFu}) {
      EXPECT_EQ(USYSLIB_TlsGet(slot), USYSLIB_TLS_BAD_SLOT);
      EXPECT_EQ(USYSLIB_TlsSet(slot, 5), USYSLIB_TLS_BAD_SLOT);
      EXPECT_EQ(USYSLIB_TlsGetAddr(slot), reinterpret_cast<uint32_t*>(USYSLIB_TLS_BAD_SLOT));
    }
    // Refusal must also mean no stray write. If numbers were masked to six bits, 65 would land in
    // slot 1 and this scan would find the 5.
    for (uint32_t slot = 0; slot < USYSLIB_TLS_SLOTS; ++slot) EXPECT_EQ(USYSLIB_TlsGet(slot), 0u);
  }));
}

TEST(Tls, EachThreadHasItsOwnSlotsAndRuntimeArea) {
  expect_returned(run_in_child([] {
    USYSLIB_TlsSet(16, 0xC1);
    // The runtime area is not separate storage: it starts at slot 8 of the calling thread, and the
    // next word is slot 9. Code that uses slots from 8 up therefore shares memory with it.
    void* mine = __user_perthread_libspace();
    EXPECT_EQ(mine, USYSLIB_TlsGetAddr(8));
    EXPECT_EQ(static_cast<uint32_t*>(mine) + 1, USYSLIB_TlsGetAddr(9));
    void* theirs = nullptr;
    // The join makes the plain write to theirs visible here. The pointer is compared but not
    // dereferenced, since the thread it belongs to has ended.
    std::thread([&] {
      EXPECT_EQ(USYSLIB_TlsGet(16), 0u);
      USYSLIB_TlsSet(16, 0xC2);
      theirs = __user_perthread_libspace();
    }).join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(USYSLIB_TlsGet(16), 0xC1u);
  }));
}

TEST(MsgQueue, OpenCreatesOrAttachesByIdAndNeedsCreateForANewQueue) {
  expect_returned(run_in_child([] {
    // This has to come first, while no queue 0xC5 exists: without the create flag an unknown id
    // gives null. The next open, with 0x111, creates the queue, after which the same read-only
    // open succeeds.
    EXPECT_EQ(USYSLIB_msgq_open(0xC5, SYSLIB_MSGQ_READ, 64), nullptr);
    SYSLIB_MSGQ writer = USYSLIB_msgq_open(0xC5, 0x111, 64);
    ASSERT_NE(writer, nullptr);
    SYSLIB_MSGQ reader = USYSLIB_msgq_open(0xC5, SYSLIB_MSGQ_READ, 64);
    ASSERT_NE(reader, nullptr);
    // The global namespace is apart from the process's.
    EXPECT_EQ(USYSLIB_msgq_open(0xC5, SYSLIB_MSGQ_GLOBAL | SYSLIB_MSGQ_WRITE, 64), nullptr);
    EXPECT_EQ(USYSLIB_msgq_write(writer, "hello", 5, 0), 5);
    // The five bytes travel without a terminator, so the zeroed buffer is what ends the string for
    // EXPECT_STREQ.
    char buf[16] = {};
    EXPECT_EQ(USYSLIB_msgq_read(reader, buf, sizeof buf, 0), 5);
    EXPECT_STREQ(buf, "hello");
    // With time-out 0, an empty queue answers 0 instead of waiting or reporting an error.
    EXPECT_EQ(USYSLIB_msgq_read(reader, buf, sizeof buf, 0), 0);
  }));
}

TEST(MsgQueue, WritesAreAllOrNothingWithinTheCapacityInBytes) {
  expect_returned(run_in_child([] {
    SYSLIB_MSGQ q = USYSLIB_msgq_open(7, 0x111, 64);
    char msg[28] = {1};
    EXPECT_EQ(USYSLIB_msgq_write(q, msg, 28, 0), 28);
    EXPECT_EQ(USYSLIB_msgq_write(q, msg, 28, 0), 28);
    EXPECT_EQ(USYSLIB_msgq_write(q, msg, 28, 0), 0);  // 8 bytes of room left: nothing is written
    // Usage counts payload alone: 28 + 28 = 56, with no overhead per message and nothing left over
    // from the refused third write.
    EXPECT_EQ(sim::queue_used(7, false), 56u);
    // Filling the queue to exactly 64 is allowed. A full queue answers 0, because a later try may
    // succeed, while a length above the whole capacity is an argument error.
    EXPECT_EQ(USYSLIB_msgq_write(q, msg, 8, 0), 8);
    EXPECT_EQ(USYSLIB_msgq_write(q, msg, 65, 0), SYSLIB_MSGQ_BAD_ARGUMENT);  // can never fit
  }));
}

TEST(MsgQueue, AReadTakesOneWholeMessage) {
  expect_returned(run_in_child([] {
    SYSLIB_MSGQ q = USYSLIB_msgq_open(8, 0x111, 256);
    // The messages are placed directly in the simulated queue, without terminators. The second is
    // ten bytes longer than the read buffer, which forces the cut checked below.
    ASSERT_EQ(sim::queue_write(8, false, "0123456789", 10), 10);
    ASSERT_EQ(sim::queue_write(8, false, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL", 38), 38);
    char buf[28];
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, 0), 10);       // shorter than the buffer
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, 0), 28);       // longer: its first 28 bytes
    EXPECT_EQ(std::memcmp(buf, "abcdefghijklmnopqrstuvwxyzAB", 28), 0);
    EXPECT_EQ(sim::queue_used(8, false), 0u);              // and the rest is gone with it
  }));
}

TEST(MsgQueue, PeekLooksWithoutTaking) {
  expect_returned(run_in_child([] {
    SYSLIB_MSGQ q = USYSLIB_msgq_open(9, 0x111, 256);
    char buf[28];
    // The peek flag is passed in the place of the time-out, so a peek cannot wait: an empty queue
    // gives 0 at once.
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, SYSLIB_MSGQ_PEEK), 0);
    // Length 7 includes the terminator, so the uninitialised buffer can be compared as a string at
    // the end.
    USYSLIB_msgq_write(q, "peeked", 7, 0);
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, SYSLIB_MSGQ_PEEK), 7);
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, SYSLIB_MSGQ_PEEK), 7);
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, 0), 7);
    EXPECT_STREQ(buf, "peeked");
  }));
}

TEST(MsgQueue, BadArgumentsGiveMinusOne) {
  expect_returned(run_in_child([] {
    // The first open creates queue 10; the other two attach to it with narrower rights, so the
    // order matters. The rights belong to the handle and not to the queue.
    SYSLIB_MSGQ q = USYSLIB_msgq_open(10, 0x111, 64);
    SYSLIB_MSGQ read_only = USYSLIB_msgq_open(10, SYSLIB_MSGQ_READ, 64);
    SYSLIB_MSGQ write_only = USYSLIB_msgq_open(10, SYSLIB_MSGQ_WRITE, 64);
    char buf[28] = {};
    // Each call below breaks a single rule and keeps its other arguments valid, so a -1 can be
    // traced to that rule.
    EXPECT_EQ(USYSLIB_msgq_read(nullptr, buf, 28, 0), -1);
    EXPECT_EQ(USYSLIB_msgq_write(nullptr, buf, 28, 0), -1);
    EXPECT_EQ(USYSLIB_msgq_read(q, nullptr, 28, 0), -1);
    EXPECT_EQ(USYSLIB_msgq_write(q, buf, 0, 0), -1);
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, 5), -1);   // time-outs are -1, 0 and -2 only
    EXPECT_EQ(USYSLIB_msgq_write(q, buf, 28, SYSLIB_MSGQ_PEEK), -1);
    EXPECT_EQ(USYSLIB_msgq_write(read_only, buf, 28, 0), -1);
    EXPECT_EQ(USYSLIB_msgq_read(write_only, buf, 28, 0), -1);
    // Id 11 has not been opened before, so the null comes from the zero capacity and not from an
    // existing queue.
    EXPECT_EQ(USYSLIB_msgq_open(11, 0x111, 0), nullptr);
    EXPECT_EQ(USYSLIB_msgq_open(11, 0x111 | 0x2, 64), nullptr);  // unknown flag
  }));
}

TEST(MsgQueue, WaitingReaderAndWriterAreWokenByTheOtherSide) {
  expect_returned(run_in_child([] {
    // With a capacity of 28, one full-size message leaves no room, and even the one-byte write
    // further down has to block.
    SYSLIB_MSGQ q = USYSLIB_msgq_open(12, 0x111, 28);
    char buf[28] = {};
    std::thread reader([&] { EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, -1), 3); });
    // Without this hand-shake the write could come first, and the read would then find its message
    // ready without ever being woken.
    wait_for_waiter(12);
    USYSLIB_msgq_write(q, "abc", 3, 0);
    reader.join();

    char full[28] = {'f'};
    ASSERT_EQ(USYSLIB_msgq_write(q, full, 28, 0), 28);
    std::thread writer([&] { EXPECT_EQ(USYSLIB_msgq_write(q, "x", 1, -1), 1); });
    wait_for_waiter(12);
    // Taking the 28-byte message frees the room the writer waits for. Only after the join is the
    // "x" certain to be queued, which lets the last read use time-out 0.
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, 0), 28);
    writer.join();
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, 0), 1);
  }));
}

TEST(MsgQueue, DeletionWakesEveryWaiterAndAnswersMinusTwoAfterwards) {
  expect_returned(run_in_child([] {
    SYSLIB_MSGQ q = USYSLIB_msgq_open(13, 0x111, 64);
    std::atomic<int> woken{0};
    std::thread a([&] {
      char buf[28];
      EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, -1), SYSLIB_MSGQ_DELETED);
      ++woken;
    });
    std::thread b([&] {
      char buf[28];
      EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, -1), SYSLIB_MSGQ_DELETED);
      ++woken;
    });
    while (sim::queue_waiters(13, false) < 2) std::this_thread::yield();
    // Both readers must be blocked before the deletion. A late one would also get -2, but from the
    // check on a deleted queue that is tested below, and the wake-up would go untested.
    EXPECT_TRUE(sim::queue_delete(13, false));
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    char buf[28] = {};
    // The old handle can still be passed in after the deletion. It answers -2, distinct from the
    // -1 for a bad argument, for writes and peeks alike.
    EXPECT_EQ(USYSLIB_msgq_write(q, buf, 28, 0), SYSLIB_MSGQ_DELETED);
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, SYSLIB_MSGQ_PEEK), SYSLIB_MSGQ_DELETED);
    // The id is free again.
    EXPECT_EQ(USYSLIB_msgq_open(13, SYSLIB_MSGQ_READ, 64), nullptr);
  }));
}

TEST(MsgQueue, ScriptedFaultsFailTheChosenCalls) {
  ChildResult r = run_in_child([] {
    // The 2 picks the second open after this point, so the opens of 20 and 22 on either side
    // succeed.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MSGQ_OPEN, 2});
    EXPECT_NE(USYSLIB_msgq_open(20, 0x111, 64), nullptr);
    EXPECT_EQ(USYSLIB_msgq_open(21, 0x111, 64), nullptr);  // the second open fails
    EXPECT_NE(USYSLIB_msgq_open(22, 0x111, 64), nullptr);
    SYSLIB_MSGQ q = USYSLIB_msgq_open(23, 0x111, 64);
    // This fault is tied to queue 23 by its id, and its last field, 20, becomes the result of the
    // read.
    sim::add_fault({std::string(sim::PLATFORM_LIBRARY), sim::PC_MSGQ_READ, 0, 23u,
                    sim::FaultAction::Fail, 20});
    char buf[28];
    // The queue is empty and the time-out is -1, so without the fault this call would block
    // forever.
    EXPECT_EQ(USYSLIB_msgq_read(q, buf, 28, -1), 20);  // a short read, without waiting
  });
  expect_returned(r);
  auto opens = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_MSGQ_OPEN);
  // The failed open is journalled too, hence four entries. Indexes start at 0, so opens[1] is the
  // second call, with its id, flags and capacity as words and 0 standing for the null handle.
  ASSERT_EQ(opens.size(), 4u);
  EXPECT_EQ(opens[1].words, (std::vector<uint32_t>{21, 0x111, 64}));
  EXPECT_EQ(opens[1].result, 0);
  EXPECT_NE(opens[2].result, 0);
}

}  // namespace usys
