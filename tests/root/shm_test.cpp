// Shared memory through the table: what each call sends the device on the
// calling thread's own handle, and a segment shared by two threads.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "harness/boot.h"
#include "inc/DDIShMem.h"

namespace ndk {
using harness::ChildResult;

namespace {

constexpr key_t KEY = 0x5EED;
char* const NOT_ATTACHED = reinterpret_cast<char*>(-1);

struct Segment {
  u2r_thunk_table* t;
  pthread_t main;
  int id;
  char* main_address;
};

// The second thread finds the segment by its key, answers in it, detaches
// and tells the main thread.
void* partner(void* arg) {
  auto* segment = static_cast<Segment*>(arg);
  u2r_thunk_table* t = segment->t;
  EXPECT_EQ(t->shmget(KEY, 0, 0), segment->id);
  char* at = static_cast<char*>(t->shmat(segment->id, nullptr, 0));
  EXPECT_NE(at, NOT_ATTACHED);
  if (at != NOT_ATTACHED) {
    EXPECT_NE(at, segment->main_address);  // an attach of its own
    EXPECT_STREQ(at, "from main");
    std::strcpy(at + 64, "from partner");
    EXPECT_EQ(t->shmdt(at), 0);
  }
  message_t done{};
  EXPECT_EQ(t->post_mesg(segment->main, &done), 0);
  return nullptr;
}

}  // namespace

TEST(ShmCalls, TwoThreadsShareASegmentEachOnItsOwnHandle) {
  harness::Boot b;
  b.app = [](u2r_thunk_table* t) {
    int id = t->shmget(KEY, 4096, NDK_IPC_CREAT);
    ASSERT_GT(id, 0);
    char* at = static_cast<char*>(t->shmat(id, nullptr, 0));
    ASSERT_NE(at, NOT_ATTACHED);
    std::strcpy(at, "from main");
    Segment segment{t, t->pthread_self(), id, at};
    pthread_t thread = 0;
    ASSERT_EQ(t->pthread_create(&thread, nullptr, partner, &segment), 0);
    message_t done{};
    ASSERT_EQ(t->get_mesg(&done), 0u);  // the partner has detached
    EXPECT_STREQ(at + 64, "from partner");

    shmid_ds desc{};
    EXPECT_EQ(t->shmctl(id, NDK_IPC_STAT, &desc), 0);
    EXPECT_EQ(desc.shm_segsz, 4096u);
    EXPECT_EQ(desc.shm_nattch, 1u);
    EXPECT_EQ(t->shmdt(at), 0);
    EXPECT_EQ(t->shmdt(at), -1);  // no longer attached
    EXPECT_EQ(t->shmctl(id, NDK_IPC_RMID, nullptr), 0);
    EXPECT_EQ(t->shmget(KEY, 0, 0), -1);  // removed: a size of 0 creates none
    EXPECT_EQ(t->shmctl(id, NDK_IPC_STAT, &desc), -1);
    EXPECT_EQ(t->shmat(id, nullptr, NDK_SHM_RDONLY), reinterpret_cast<void*>(-1));
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);

  auto gets = r.calls(SHM_DEVICE_NAME, SHM_FN_GET);
  ASSERT_EQ(gets.size(), 3u);
  EXPECT_EQ(gets[0].words, (std::vector<uint32_t>{KEY, 4096}));  // the flags are not sent
  EXPECT_EQ(gets[1].words, (std::vector<uint32_t>{KEY, 0}));
  EXPECT_NE(gets[1].handle, gets[0].handle);  // the partner's own handle
  EXPECT_NE(gets[1].task, gets[0].task);
  auto attaches = r.calls(SHM_DEVICE_NAME, SHM_FN_ATTACH);
  ASSERT_EQ(attaches.size(), 3u);
  ASSERT_EQ(gets[0].out.size(), 1u);
  uint32_t id = 0;
  std::memcpy(&id, gets[0].out[0].bytes.data(), sizeof id);
  EXPECT_EQ(attaches[0].words, (std::vector<uint32_t>{id, attaches[0].words.at(1), 0}));
  EXPECT_NE(attaches[0].words[1], 0u);  // the address of the answer word
  EXPECT_EQ(attaches[2].words.at(2), static_cast<uint32_t>(NDK_SHM_RDONLY));
  std::set<int32_t> handles;
  for (uint32_t fn : {SHM_FN_GET, SHM_FN_ATTACH, SHM_FN_DETACH, SHM_FN_CONTROL}) {
    for (const sim::JournalEntry& e : r.calls(SHM_DEVICE_NAME, fn)) handles.insert(e.handle);
  }
  EXPECT_EQ(handles.size(), 2u);
}

}  // namespace ndk
