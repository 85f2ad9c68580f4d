// One test per mended fault of the memory calls, named after the fault.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "inc/DDIShMem.h"
#include "inc/DDIUserCtrl.h"
#include "platform/sim/device.h"
#include "platform/sim/faults.h"
#include "root/root_heaps.h"

namespace ndk {
using harness::ChildResult;

namespace {

// The commit made at start-up is in this list too, so a test that causes no VM control still
// expects one entry.
std::vector<sim::JournalEntry> vm_controls(const ChildResult& r) {
  return r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_VM_CTRL);
}

// A user control device that answers the heap limit and start commands with
// the given words (or fails the start), for creating the user heap alone.
void install_heap_answers(uint32_t limit, std::optional<uint32_t> start_offset) {
  auto device = std::make_shared<sim::Device>(USERCTRL_DEVICE_NAME);
  // The handler captures by value because the device keeps it after this function has returned.
  device->add({USERCTRL_FN_CONTROL, "IntControl", 6, {sim::inout_buffer(0)}, [=](sim::Call& c) -> int32_t {
                 uint32_t* word = c.buffer_as<uint32_t>(0);
                 switch (c.words[0]) {
                   case USERCTRL_CMD_GET_HEAP_MAX_SIZE: *word = limit; return 0;
                   case USERCTRL_CMD_GET_HEAP_START:
                     // An absent start_offset fails this command alone. The limit command still
                     // answers, so the heap has to find its start without this answer.
                     if (!start_offset) return USERCTRL_ERROR_BAD_BUFFER;
                     *word = *start_offset;
                     return 0;
                   // Other commands succeed and leave the buffer as it was.
                   default: return 0;
                 }
               }});
  sim::register_device(device);
  // The open goes by name, so the device has to be registered first. The descriptor is put in this
  // thread's slot by hand because no boot runs here to do it.
  usys::USYSLIB_TlsSet(IDX_THREAD_USERCTRL_FD, static_cast<uint32_t>(usys::USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0)));
}

}  // namespace

TEST(MemoryRegression, ProtectionAndAdviceRangesDoNotWrapPastTheBreak) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    // The break is at s + 0x2000, so 0x1000 bytes are left from s + 0x1000. There 0x1000 +
    // 0xFFFFF000 is 0x100000000, which is 0 in 32 bits, and an end computed by plain addition
    // would look like s. Start and length are both page aligned, so it is the range test that must
    // refuse them.
    char* s = static_cast<char*>(t->sbrk(0x2000));
    // start + length wraps round to s: the length is larger than the room left.
    EXPECT_EQ(t->mprotect(s + 0x1000, 0xFFFFF000, 3), -1);
    EXPECT_EQ(t->getlasterr(), 11);
    EXPECT_EQ(t->posix_madvise(s + 0x1000, 0xFFFFF000, 4), -1);
    EXPECT_EQ(t->getlasterr(), 55);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // Both refusals have to come before the platform is called.
  EXPECT_EQ(vm_controls(r).size(), 1u);  // start-up's commit only
}

TEST(MemoryRegression, AHeapStartThatCannotBeReadIsTheHeapsBase) {
  struct Case {
    uint32_t limit;
    std::optional<uint32_t> offset;
    bool created;
    // The expected distance of the heap's start from locHeap.vaBase, looked at only when created
    // is true.
    uint32_t start_offset;
  };
  const Case cases[] = {
      {0x200000, 0x4000, true, 0x4000},
      {0x200000, std::nullopt, true, 0},  // the command fails
      {0x200000, 0x6000, true, 0},        // past the heap's margin: no room for the limit
      {std::numeric_limits<uint32_t>::max() - 0x4000, 0, false, 0},  // the heap's limit would wrap
  };
  for (const Case& c : cases) {
    // Each case gets a child of its own, so the registered device, the thread slot and the heap
    // globals of one case cannot reach the next.
    ChildResult r = harness::run_in_child([&] {
      install_heap_answers(c.limit, c.offset);
      void* heap = user_heap_create();
      EXPECT_EQ(heap != nullptr, c.created);
      if (heap != nullptr) {
        EXPECT_EQ(syst_heap.start, locHeap.vaBase + c.start_offset);
      }
    });
    EXPECT_EQ(r.end, ChildResult::End::Returned) << c.limit;
    // A limit that would wrap is refused before the platform is asked, so that case leaves no
    // create call behind.
    EXPECT_EQ(r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_HEAP_CREATE).size(), c.created ? 1u : 0u);
  }
}

TEST(MemoryRegression, AGraphicsSizeWhosePrefixWouldWrapIsRefused) {
  ChildResult r = harness::run_in_child([] {
    ASSERT_EQ(graphics_heap_create(0x100000), 0);
    // Every block has a 4-byte prefix. 0xFFFFFFFC + 4 wraps to 0 and is the smallest size that
    // wraps; 0xFFFFFFFF + 4 wraps to 3. Unchecked, either would ask the platform for a tiny block
    // and report a huge one.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFFCu}) {
      EXPECT_EQ(graphics_alloc(size), nullptr) << size;
      // A realloc of null allocates, so it needs the same refusal.
      EXPECT_EQ(graphics_realloc(nullptr, size), nullptr) << size;
    }
    EXPECT_NE(graphics_alloc(0), nullptr);
  });
  EXPECT_EQ(r.end, ChildResult::End::Returned);
  auto allocations = r.calls(std::string(sim::PLATFORM_LIBRARY), sim::PC_HEAP_ALLOC);
  ASSERT_EQ(allocations.size(), 1u);  // only the size of 0
  // The size of 0 plus the 4-byte prefix.
  EXPECT_EQ(allocations[0].words[1], 4u);
}

TEST(MemoryRegression, MemoryPoolInfoOfANullRecordSendsNothing) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) { EXPECT_EQ(t->getmempoolinfo(nullptr), 0); };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // Other commands may use the same control function, so the command word of each call is tested
  // and not the number of calls.
  for (const sim::JournalEntry& e : r.calls(USERCTRL_DEVICE_NAME, USERCTRL_FN_CONTROL)) {
    EXPECT_NE(e.words.at(0), static_cast<uint32_t>(USERCTRL_CMD_GET_MEMPOOL_INFO));
  }
}

// A device call that answers 0 without writing the answer word.
TEST(MemoryRegression, SharedMemoryAnswerWordsStartAsTheFailure) {
  harness::Boot b;
  for (uint32_t fn : {SHM_FN_GET, SHM_FN_ATTACH}) {
    b.faults.push_back({SHM_DEVICE_NAME, fn, 0, std::nullopt, sim::FaultAction::SkipResult, 0});
  }
  b.app = [](u2r_thunk_table* t) {
    // The device call itself answers 0 here, so only the starting value of the answer word can
    // make this -1.
    EXPECT_EQ(t->shmget(0x51, 4096, NDK_IPC_CREAT), -1);
    EXPECT_EQ(t->shmat(1, nullptr, 0), reinterpret_cast<void*>(-1));
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // One call each shows that the device was reached and that the -1 was not an early refusal.
  for (uint32_t fn : {SHM_FN_GET, SHM_FN_ATTACH}) EXPECT_EQ(r.calls(SHM_DEVICE_NAME, fn).size(), 1u);
}

TEST(MemoryRegression, SharedMemoryCallsFailForEveryDeviceError) {
  harness::Boot b;
  for (uint32_t fn : {SHM_FN_GET, SHM_FN_ATTACH, SHM_FN_DETACH, SHM_FN_CONTROL}) {
    // The failure value 5 is positive, so a test for negative results alone would take it for
    // success.
    b.faults.push_back({SHM_DEVICE_NAME, fn, 0, std::nullopt, sim::FaultAction::Fail, 5});
  }
  b.app = [](u2r_thunk_table* t) {
    shmid_ds desc{};
    EXPECT_EQ(t->shmget(0x51, 4096, NDK_IPC_CREAT), -1);
    EXPECT_EQ(t->shmat(1, nullptr, 0), reinterpret_cast<void*>(-1));
    EXPECT_EQ(t->shmdt(reinterpret_cast<void*>(0x10000)), -1);
    // A valid record is passed, so the -1 comes from the device's error and not from the argument.
    EXPECT_EQ(t->shmctl(1, NDK_IPC_STAT, &desc), -1);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  for (uint32_t fn : {SHM_FN_GET, SHM_FN_ATTACH, SHM_FN_DETACH, SHM_FN_CONTROL}) {
    auto calls = r.calls(SHM_DEVICE_NAME, fn);
    ASSERT_EQ(calls.size(), 1u) << fn;
    EXPECT_EQ(calls[0].result, 5) << fn;
  }
}

}  // namespace ndk
