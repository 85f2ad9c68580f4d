// Contract of the shared memory device: segments by key, attaches that share
// memory (and read-only ones that fault on write), the segment record, removal.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness/child.h"
#include "inc/DDIShMem.h"
#include "platform/sim/shmem.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {

// The out-word is preset to this value, so a call that stores nothing can be told from one that
// stores FAILED.
constexpr uint32_t UNWRITTEN = 0xDEADBEEF;
constexpr uint32_t FAILED = 0xFFFFFFFF;


// The device takes 32-bit words, so an address is cut to its low 32 bits. The tests therefore
// depend on buffers and attaches lying below 4 GiB; attach() widens the word back with zeros.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The device's functions as the root task sends them, on one handle.
struct ShmDevice {
  // Opened when the object is built, so each test installs the device before it declares one. The
  // handle is not closed here.
  int32_t fd = USYSLIB_open(SHM_DEVICE_NAME, 0, 0);

  // The segment id, or FAILED.
  uint32_t get(uint32_t key, uint32_t size) const {
    uint32_t id = UNWRITTEN;
    int32_t answer = usys_call_fcn_4(SHM_FN_GET, fd, key, size, &id);
    // The return value and the stored word must agree: -1 exactly when FAILED was stored. If the
    // call returned -1 and left UNWRITTEN in place, 0 would be expected and the check would fail.
    EXPECT_EQ(answer, id == FAILED ? -1 : 0);
    return id;
  }
  // The attach address, or null.
  char* attach(uint32_t id, uint32_t flags = 0) const {
    uint32_t at = UNWRITTEN;
    // The address of the out-word travels as an ordinary argument word here, unlike the id of a
    // get, which has a pointer parameter of its own.
    int32_t answer = usys_call_fcn_3(SHM_FN_ATTACH, fd, id, address_of(&at), flags);
    EXPECT_EQ(answer, at == FAILED ? -1 : 0);
    return at == FAILED ? nullptr : reinterpret_cast<char*>(static_cast<uintptr_t>(at));
  }
  int32_t detach(const void* at) const { return usys_call_fcn_0(SHM_FN_DETACH, fd, address_of(at)); }
  int32_t control(uint32_t id, uint32_t cmd, ndk::shmid_ds* desc) const {
    return usys_call_fcn_4(SHM_FN_CONTROL, fd, id, cmd, reinterpret_cast<uint32_t*>(desc));
  }
  // After a failed control the caller gets a zeroed record. The EXPECT still fails the test, which
  // matters where the caller then compares a count with 0.
  ndk::shmid_ds stat(uint32_t id) const {
    ndk::shmid_ds d{};
    EXPECT_EQ(control(id, NDK_IPC_STAT, &d), 0);
    return d;
  }
};

}  // namespace

TEST(SharedMemory, AKeyGetsOneSegmentAndPrivateKeysAlwaysANewOne) {
  ChildResult r = run_in_child([] {
    // Limits low enough to reach both: 0x10000 bytes is the largest segment, and a, p1, p2 and
    // largest use up the four places.
    sim::install_shmem({.max_segment_size = 0x10000, .max_segments = 4});
    ShmDevice dev;
    uint32_t a = dev.get(77, 100);
    EXPECT_NE(a, FAILED);
    EXPECT_NE(a, 0u);
    EXPECT_LT(a, 0x80000000u);  // shmget answers it as a positive int
    EXPECT_EQ(dev.get(77, 100), a);
    EXPECT_EQ(dev.get(77, 1), a);
    EXPECT_EQ(dev.get(77, 0), a);  // a get of an existing key needs no size
    // The size is compared with the one given at creation, not with whole pages: 0, 1 and 100 pass
    // for this key, 101 does not.
    EXPECT_EQ(dev.get(77, 101), FAILED);  // larger than the segment
    uint32_t p1 = dev.get(NDK_IPC_PRIVATE, 100);
    uint32_t p2 = dev.get(NDK_IPC_PRIVATE, 100);
    // The set drops duplicates, so three elements mean that the three ids differ from each other.
    EXPECT_EQ(std::set<uint32_t>({a, p1, p2}).size(), 3u);
    // Neither refusal may leave a segment under key 78, because the get of 0x10000 bytes that
    // follows has to create it.
    EXPECT_EQ(dev.get(78, 0), FAILED);        // nothing to create
    EXPECT_EQ(dev.get(78, 0x10001), FAILED);  // above the limit
    uint32_t largest = dev.get(78, 0x10000);
    EXPECT_NE(largest, FAILED);
    EXPECT_EQ(dev.get(79, 1), FAILED);  // four segments exist
    // p1 was not attached, so its removal frees a place at once and the get that has just failed
    // now succeeds.
    EXPECT_EQ(dev.control(p1, NDK_IPC_RMID, nullptr), 0);
    EXPECT_NE(dev.get(79, 1), FAILED);
  });
  expect_returned(r);
  auto gets = r.calls(SHM_DEVICE_NAME, SHM_FN_GET);
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(gets[0].shape, 4);
  // The first recorded get is the one for key 77. Its words hold the key and the size; the pointer
  // for the id is recorded as an output buffer instead.
  EXPECT_EQ(gets[0].words, (std::vector<uint32_t>{77, 100}));
  ASSERT_EQ(gets[0].out.size(), 1u);
  EXPECT_EQ(gets[0].out[0].source, sim::BufferSource::Result);
}

TEST(SharedMemory, AttachesShareTheSegmentsBytesAcrossThreads) {
  ChildResult r = run_in_child([] {
    sim::install_shmem();
    ShmDevice dev;
    // With 4096-byte pages this spans three, and offset 9000 lies in the third, so sharing is
    // checked beyond the first page.
    uint32_t id = dev.get(5, 10000);
    char* mine = dev.attach(id);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(address_of(mine) % SYSLIB_PAGE_SIZE, 0u);
    std::memset(mine, 0, 10000);
    std::strcpy(mine + 9000, "from the first thread");
    std::string seen;
    char* theirs = nullptr;
    // The thread is joined at once, so the two sides take turns and neither the shared bytes nor
    // the captured variables need a lock.
    std::thread([&] {
      ShmDevice own;  // each thread has its own handle
      uint32_t same = own.get(5, 10000);
      EXPECT_EQ(same, id);
      theirs = own.attach(same);
      ASSERT_NE(theirs, nullptr);
      seen = theirs + 9000;
      std::strcpy(theirs, "from the second thread");
    }).join();
    EXPECT_EQ(seen, "from the first thread");
    // The second attach is a separate mapping: the addresses differ, yet what was written through
    // one is read through the other.
    EXPECT_NE(theirs, mine);
    EXPECT_STREQ(mine, "from the second thread");
    EXPECT_EQ(dev.stat(id).shm_nattch, 2u);
    EXPECT_EQ(dev.detach(theirs), 0);  // any thread may detach the process's attach
    EXPECT_EQ(dev.detach(mine), 0);
    // The bytes live as long as the segment, attached or not.
    char* again = dev.attach(id);
    ASSERT_NE(again, nullptr);
    // Both attaches were gone by then, so the text was kept by the segment itself and not by a
    // mapping.
    EXPECT_STREQ(again, "from the second thread");
  });
  expect_returned(r);
  auto attaches = r.calls(SHM_DEVICE_NAME, SHM_FN_ATTACH);
  ASSERT_FALSE(attaches.empty());
  EXPECT_EQ(attaches[0].shape, 3);
  ASSERT_EQ(attaches[0].out.size(), 1u);
  // The out-address is found among the call's words: index 1, after the segment id at index 0, and
  // four bytes long.
  EXPECT_EQ(attaches[0].out[0].source, sim::BufferSource::Word);
  EXPECT_EQ(attaches[0].out[0].index, 1);
  EXPECT_EQ(attaches[0].out[0].length, 4u);
}

TEST(SharedMemory, AReadOnlyAttachReadsTheBytesAndAWriteEndsTheProcess) {
  ChildResult r = run_in_child([] {
    sim::install_shmem();
    ShmDevice dev;
    uint32_t id = dev.get(NDK_IPC_PRIVATE, 64);
    char* writable = dev.attach(id);
    ASSERT_NE(writable, nullptr);
    writable[0] = 'w';
    // Volatile keeps the compiler from dropping the read or the store, whose value nothing uses
    // later. Without the store the process would not fault.
    volatile char* reader = dev.attach(id, NDK_SHM_RDONLY);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader[0], 'w');
    harness::note("read");
    reader[0] = 'x';  // ends the process
    harness::note("wrote");
  });
  EXPECT_EQ(r.end, ChildResult::End::Crashed);
  // The notes show how far the child came: the read worked, and the process ended before the note
  // that follows the store.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"read"}));
}

TEST(SharedMemory, StatDescribesTheSegment) {
  expect_returned(run_in_child([] {
    sim::install_shmem();
    USYSLIB_TlsSet(16, 0x3C2);  // a task of process 3
    ShmDevice dev;
    // Taken before the get, as a lower bound for the times. They count whole seconds, so equality
    // has to be allowed.
    uint32_t before = static_cast<uint32_t>(::time(nullptr));
    uint32_t id = dev.get(9, 5000);
    struct {
      ndk::shmid_ds d;
      uint32_t canary;
    } record;
    // The filler also gives the zero checks below their meaning: a field that the device left
    // alone would read 0xA5A5A5A5, not 0.
    std::memset(&record, 0xA5, sizeof record);
    ASSERT_EQ(dev.control(id, NDK_IPC_STAT, &record.d), 0);
    EXPECT_EQ(record.canary, 0xA5A5A5A5u);  // exactly 40 bytes written
    const ndk::shmid_ds& d = record.d;
    EXPECT_EQ(d.shm_segsz, 5000u);  // as asked, not rounded to pages
    EXPECT_EQ(d.shm_nattch, 0u);
    EXPECT_EQ(d.shm_cpid, 3u);
    EXPECT_EQ(d.shm_lpid, 3u);
    EXPECT_EQ(d.shm_atime, 0u);
    EXPECT_EQ(d.shm_dtime, 0u);
    EXPECT_GE(d.shm_ctime, before);
    EXPECT_EQ(d.shm_perm.mode, 0666);
    EXPECT_EQ(d.shm_perm.uid, 0);

    char* a = dev.attach(id);
    char* b = dev.attach(id, NDK_SHM_RDONLY);
    std::thread([&] {
      // The slot belongs to the thread, so the main thread stays in process 3. Only the detach is
      // made as process 5, which moves shm_lpid and leaves shm_cpid at 3.
      USYSLIB_TlsSet(16, 0x5C1);  // (another process's task id, to see the last-process field move)
      ShmDevice own;
      EXPECT_EQ(own.detach(b), 0);
    }).join();
    ndk::shmid_ds after = dev.stat(id);
    // Taken after the stat, as the upper bound for both times.
    uint32_t now = static_cast<uint32_t>(::time(nullptr));
    EXPECT_EQ(after.shm_nattch, 1u);
    EXPECT_EQ(after.shm_lpid, 5u);
    EXPECT_EQ(after.shm_cpid, 3u);
    EXPECT_GE(after.shm_atime, before);
    EXPECT_LE(after.shm_atime, now);
    EXPECT_GE(after.shm_dtime, after.shm_atime);
    EXPECT_LE(after.shm_dtime, now);
    EXPECT_EQ(dev.detach(a), 0);
    EXPECT_EQ(dev.stat(id).shm_nattch, 0u);
  }));
}

TEST(SharedMemory, ARemovedSegmentLosesItsKeyAtOnceAndItsMemoryAtTheLastDetach) {
  expect_returned(run_in_child([] {
    // Two places: the removed segment that is still attached holds one, and its successor under
    // key 42 takes the other.
    sim::install_shmem({.max_segments = 2});
    ShmDevice dev;
    uint32_t old_id = dev.get(42, 4096);
    char* at = dev.attach(old_id);
    ASSERT_NE(at, nullptr);
    std::strcpy(at, "kept");
    EXPECT_EQ(dev.control(old_id, NDK_IPC_RMID, nullptr), 0);
    EXPECT_EQ(dev.attach(old_id), nullptr);
    ndk::shmid_ds d{};
    EXPECT_EQ(dev.control(old_id, NDK_IPC_STAT, &d), -1);
    EXPECT_EQ(dev.control(old_id, NDK_IPC_RMID, nullptr), -1);
    EXPECT_STREQ(at, "kept");  // still attached, still usable
    // Changes the old memory before the new segment is made. If the two shared bytes, fresh[0]
    // would read 'K' instead of zero.
    at[0] = 'K';

    uint32_t new_id = dev.get(42, 4096);  // the key is free again
    EXPECT_NE(new_id, FAILED);
    EXPECT_NE(new_id, old_id);
    char* fresh = dev.attach(new_id);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], '\0');
    // The removed segment still counts until its last detach.
    EXPECT_EQ(dev.get(43, 4096), FAILED);
    EXPECT_EQ(dev.detach(at), 0);
    // The first detach ended this attach, so the same address is now unknown to the device.
    EXPECT_EQ(dev.detach(at), -1);
    // The same get failed before the detach; the place that the removed segment held is what lets
    // it through now.
    uint32_t third = dev.get(43, 4096);
    EXPECT_NE(third, FAILED);
    EXPECT_NE(third, old_id);  // ids are never given out twice
  }));
}

TEST(SharedMemory, NullAddressesBadIdsAndUnknownAddressesAreRefused) {
  ChildResult r = run_in_child([] {
    sim::install_shmem();
    ShmDevice dev;
    uint32_t id = dev.get(1, 8192);
    // Called directly because get() passes a valid address for the id.
    EXPECT_EQ(usys_call_fcn_4(SHM_FN_GET, dev.fd, 2, 100, nullptr), -1);
    // A get of size 0 answers the id of an existing key, so FAILED proves that key 2 has no
    // segment.
    EXPECT_EQ(dev.get(2, 0), FAILED);  // the refused get made nothing
    EXPECT_EQ(usys_call_fcn_3(SHM_FN_ATTACH, dev.fd, id, 0, 0), -1);
    EXPECT_EQ(dev.control(id, NDK_IPC_STAT, nullptr), -1);
    EXPECT_EQ(dev.stat(id).shm_nattch, 0u);  // the refused attach mapped nothing

    ndk::shmid_ds d{};
    EXPECT_EQ(dev.control(id, NDK_IPC_INFO, &d), -1);  // not a command of the device
    EXPECT_EQ(dev.control(id, 0, &d), -1);
    // Zero, an id beyond those given out, and the failure word itself, which a caller might pass
    // on unchecked.
    for (uint32_t bad : {0u, id + 100, FAILED}) {
      EXPECT_EQ(dev.attach(bad), nullptr);
      EXPECT_EQ(dev.control(bad, NDK_IPC_STAT, &d), -1);
      EXPECT_EQ(dev.control(bad, NDK_IPC_RMID, nullptr), -1);
    }
    char* at = dev.attach(id);
    ASSERT_NE(at, nullptr);
    int local = 0;
    // A detach needs the exact start of an attach. at + 4096 lies inside the 8192 bytes and is
    // refused like null or a stack address.
    for (const void* bad : {static_cast<const void*>(nullptr), static_cast<const void*>(at + 4096),
                            static_cast<const void*>(&local)}) {
      EXPECT_EQ(dev.detach(bad), -1);
    }
    EXPECT_EQ(dev.stat(id).shm_nattch, 1u);
    EXPECT_EQ(dev.detach(at), 0);
  });
  expect_returned(r);
  auto gets = r.calls(SHM_DEVICE_NAME, SHM_FN_GET);
  ASSERT_GE(gets.size(), 2u);
  // Refused calls are recorded too: gets[1] is the get for key 2, with its null id pointer kept as
  // address 0.
  EXPECT_EQ(gets[1].result, -1);
  EXPECT_EQ(gets[1].out[0].address, 0u);
}

}  // namespace usys
