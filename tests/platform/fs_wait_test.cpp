// The file-system device's waits: FIFO reads and writes, poll, lock waits and
// FIFO opens wait without a device-wide lock and end when the platform's kill
// stops the waiting thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "platform/fs_client.h"
#include "harness/child.h"
#include "platform/sim/journal.h"

namespace usys {
using fs_client::Folder;
using fs_client::Fs;
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {


// The test's device, for the bodies of platform threads.
Fs* device = nullptr;

// A plain function pointer carries no captures, so the bodies reach the device through the global
// above and share results through statics. The threads are never joined: callers wait on a flag or
// on the device's count of waiting calls.
pthread_t start_thread(void (*body)()) {
  pthread_t t = 0;
  EXPECT_EQ(pthread_create(&t, nullptr, [](void* f) -> void* {
              reinterpret_cast<void (*)()>(f)();
              return nullptr;
            }, reinterpret_cast<void*>(body)), 0);
  return t;
}

// Returns once exactly this many calls are waiting. It has no time limit, so a call that ends
// without waiting keeps the test here for good.
void wait_for_waiting_calls(int count) {
  while (sim::fs_waiting_calls() != count) std::this_thread::yield();
}

// Also without a limit. The body must store the flag last, after the data the test reads once it
// has seen the value.
void spin_until(const std::atomic<int>& flag, int value) {
  while (flag.load() != value) std::this_thread::yield();
}

// The results of the device's calls of one function, in order.
std::vector<int32_t> results(const ChildResult& r, uint32_t function) {
  // Keeps the recorded order, so a test can compare the whole sequence, including calls a killed
  // thread never returned from.
  std::vector<int32_t> out;
  for (const auto& e : r.calls(VFS_DEVICE_NAME, function)) out.push_back(e.result);
  return out;
}

}  // namespace

// Each round parks a thread in one kind of wait, kills it and checks that the device no longer
// counts a waiting call. The recorded results, read after the child has ended, show how the
// interrupted calls finished.
TEST(FsWaits, AKillEndsEveryKindOfWait) {
  ChildResult r = run_in_child([] {
    ASSERT_EQ(posix_open(), 0);
    Folder f;
    Fs fs(f.root.string());
    device = &fs;
    ASSERT_EQ(fs.mkfifo("/p"), 0);
    ASSERT_EQ(fs.mkfifo("/lonely"), 0);
    ASSERT_EQ(fs.fd("/p", NDK_O_RDONLY), 0);
    // The reading end has to be open first: both opens run on this thread, and a write-only open
    // without a reader would wait for ever.
    ASSERT_EQ(fs.fd("/p", NDK_O_WRONLY), 1);  // a writer: reads wait for data
    // Static, so that the lambdas can use it without a capture and still convert to function
    // pointers.
    static std::atomic<int> after{0};
    // The FIFO is empty but has a writer, descriptor 1, so the read waits instead of reporting the
    // end.
    auto read_fifo = [] {
      char b;
      uint32_t n;
      device->read(0, &b, 1, &n);
      after = 1;  // must never run
    };
    // A timeout of -1 sets no limit, so only data or the kill can end this poll.
    auto poll_for_ever = [] {
      ndk::pollfd p = {0, NDK_POLLIN, 0};
      uint32_t n;
      device->poll(&p, 1, -1, &n);
      after = 2;
    };
    auto open_for_writing = [] {  // nobody reads "/lonely"
      device->fd("/lonely", NDK_O_WRONLY);
      after = 3;
    };
    // The write of 1048576 bytes fills the FIFO and then waits for room that no reader makes.
    auto fill_fifo = [] {  // more than the FIFO holds
      std::string big(1 << 20, 'x');
      device->put(1, big);
      after = 4;
    };
    // The filling write must stay last: the data it leaves behind would let the read and the poll
    // return at once. The unary plus turns each lambda into a function pointer.
    void (*bodies[])() = {+read_fifo, +poll_for_ever, +open_for_writing, +fill_fifo};
    for (auto body : bodies) {
      pthread_t t = start_thread(body);
      // Without this the kill could strike before the thread has entered the device, and no wait
      // would be tested.
      wait_for_waiting_calls(1);
      EXPECT_EQ(pthread_kill(t, 9), 0);
      // The count must already be 0 when pthread_kill returns, so the wait is over by then and not
      // at some later time.
      EXPECT_EQ(sim::fs_waiting_calls(), 0);
    }
    EXPECT_EQ(after.load(), 0);
    // The device goes on serving: the FIFO holds what the killed write put in.
    uint32_t available = 0, written = 0, result = 0;
    // Works only if the killed calls left nothing locked, for it uses the same FIFO they were
    // waiting on.
    EXPECT_EQ(fs.ioctl(0, VFS_IOCTL_NREAD, nullptr, 0, &available, 4, &written, &result), 0);
    EXPECT_GT(available, 0u);
    EXPECT_EQ(fs.get(0, 3), "xxx");
  });
  expect_returned(r);
  // The first entry is the killed read, the second the three-byte read at the end of the body.
  EXPECT_EQ(results(r, VFS_FN_READ), (std::vector<int32_t>{VFS_EINTR, 0}));
  EXPECT_EQ(results(r, VFS_FN_POLL), (std::vector<int32_t>{VFS_EINTR}));
  // A write that was stopped after a part went in reports that part.
  auto writes = r.calls(VFS_DEVICE_NAME, VFS_FN_WRITE);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].result, 0);
}

// The writer's open must wait until this thread opens the reading end, and both must then get a
// working descriptor.
TEST(FsWaits, ABlockingWriteOnlyOpenWaitsForAReader) {
  expect_returned(run_in_child([] {
    ASSERT_EQ(posix_open(), 0);
    Folder f;
    Fs fs(f.root.string());
    device = &fs;
    ASSERT_EQ(fs.mkfifo("/p"), 0);
    // A failed open gives -1, so -2 can only mean that the call hasn't returned.
    static std::atomic<int> opened{-2};
    auto open_for_writing = [] { opened = device->fd("/p", NDK_O_WRONLY); };
    start_thread(+open_for_writing);
    wait_for_waiting_calls(1);
    EXPECT_EQ(opened.load(), -2);
    int32_t reader = fs.fd("/p", NDK_O_RDONLY);  // the waiting call and this one race for 0
    while (opened.load() == -2) std::this_thread::yield();
    // The two opens get 0 and 1 in either order, so only their sum is certain. The lines below use
    // the variables for the same reason.
    EXPECT_EQ(reader + opened.load(), 1);
    EXPECT_EQ(fs.put(opened.load(), "hi"), 2);
    EXPECT_EQ(fs.get(reader, 10), "hi");
  }));
}

// Closing a descriptor while a read waits on it frees the number at once, but the read goes on
// with the file it started on. The test reuses the number for another file to show that the two
// don't mix.
TEST(FsWaits, AClosedDescriptorIsGoneButACallInFlightKeepsItsFile) {
  expect_returned(run_in_child([] {
    ASSERT_EQ(posix_open(), 0);
    Folder f;
    Fs fs(f.root.string());
    device = &fs;
    ASSERT_EQ(fs.mkfifo("/p"), 0);
    ASSERT_EQ(fs.fd("/p", NDK_O_RDONLY), 0);
    ASSERT_EQ(fs.fd("/p", NDK_O_WRONLY), 1);
    static std::string got;
    static std::atomic<int> done{0};
    auto read_fifo = [] {
      got = device->get(0, 10);
      done = 1;
    };
    start_thread(+read_fifo);
    wait_for_waiting_calls(1);
    EXPECT_EQ(fs.close(0), 0);
    char b;
    uint32_t n;
    // A new call looks the number up again and finds it closed, though the older read is still
    // waiting.
    EXPECT_EQ(fs.read(0, &b, 1, &n), VFS_EBADF);
    // The number is free again, for another file; the waiting read keeps the FIFO.
    std::ofstream(f.root / "other") << "other";
    EXPECT_EQ(fs.fd("/other", NDK_O_RDONLY), 0);
    // Descriptor 0 no longer names the FIFO, yet the write finds a reader, because the waiting
    // call holds that end open.
    EXPECT_EQ(fs.put(1, "fifo"), 4);
    // The thread sets the flag after filling the string, so the string can be read once 1 is seen.
    spin_until(done, 1);
    EXPECT_EQ(got, "fifo");
    EXPECT_EQ(fs.get(0, 10), "other");
  }));
}

TEST(FsWaits, PollReportsEachEntryAndWritesOnlyRevents) {
  expect_returned(run_in_child([] {
    Folder f;
    Fs fs(f.root.string());
    ASSERT_EQ(fs.mkfifo("/p"), 0);
    ASSERT_EQ(fs.fd("/p", NDK_O_RDONLY), 0);
    ASSERT_EQ(fs.fd("/p", NDK_O_WRONLY), 1);
    ASSERT_EQ(fs.fd("/dev/null", NDK_O_RDWR), 2);
    // The first and last entries start with leftover bits in revents, which the call must clear
    // even where it has nothing to report.
    ndk::pollfd fds[] = {
        {0, NDK_POLLIN, 0x7777},                // empty FIFO
        {1, NDK_POLLOUT, 0},                    // room to write
        {2, NDK_POLLIN | NDK_POLLOUT, 0},       // the null device is always ready
        {9, NDK_POLLIN, 0},                     // not open
        {-1, NDK_POLLIN, 0x1234},               // ignored
    };
    uint32_t n = 0xAAAAAAAA;
    EXPECT_EQ(fs.poll(fds, 5, 0, &n), 0);
    // Entries 1, 2 and 3 count. The descriptor that isn't open is included, since its revents
    // isn't zero.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(fds[0].revents, 0);
    EXPECT_EQ(fds[1].revents, NDK_POLLOUT);
    EXPECT_EQ(fds[2].revents, NDK_POLLIN | NDK_POLLOUT);
    EXPECT_EQ(fds[3].revents, NDK_POLLNVAL);
    EXPECT_EQ(fds[4].revents, 0);
    EXPECT_EQ(fds[3].fd, 9);
    EXPECT_EQ(fds[3].events, NDK_POLLIN);

    fs.put(1, "x");
    ndk::pollfd one = {0, NDK_POLLIN, 0};
    EXPECT_EQ(fs.poll(&one, 1, -1, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(one.revents, NDK_POLLIN);
    fs.get(0, 1);
    // The byte was read just before, so nothing is ready and the call ends after 20 milliseconds
    // with a count of 0.
    EXPECT_EQ(fs.poll(&one, 1, 20, &n), 0);  // runs out
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(fs.close(1), 0);  // the last writer went: the end is there to read
    EXPECT_EQ(fs.poll(&one, 1, -1, &n), 0);
    EXPECT_EQ(one.revents & NDK_POLLHUP, NDK_POLLHUP);
    // With no writer left and no data, the read returns the empty end of file instead of waiting.
    EXPECT_EQ(fs.get(0, 1), "");
    // A null array is accepted when the count is 0.
    EXPECT_EQ(fs.poll(nullptr, 0, 0, &n), 0);
    EXPECT_EQ(n, 0u);
  }));
}

// Record locks belong to a process, so the conflict needs a second one. A forked child holds bytes
// 2 to 4 of the ten-byte file while the parent asks, tries and waits for locks around them.
TEST(FsWaits, ALockHeldByAnotherProcess) {
  ChildResult r = run_in_child([] {
    ASSERT_EQ(posix_open(), 0);
    Folder f;
    std::ofstream(f.root / "f") << "0123456789";
    Fs fs(f.root.string());
    device = &fs;
    ASSERT_EQ(fs.fd("/f", NDK_O_RDWR), 0);
    // The first pipe carries the child's report that it has the lock, the second the parent's word
    // that it may exit.
    int locked[2], release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    if (holder == 0) {  // only async-signal-safe calls here
      int fd = ::open((f.root / "f").c_str(), O_RDWR);
      struct flock64 l = {};
      l.l_type = F_WRLCK;
      l.l_start = 2;
      l.l_len = 3;
      char c = ::fcntl(fd, F_SETLK64, &l) == 0 ? 'y' : 'n';
      (void)!::write(locked[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried to lock. Without it the first request could find the file
    // still free.
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    uint32_t result = 0xAAAAAAAA;
    // Length 0 reaches to the end of the file, so the request covers the held bytes. The answer
    // overwrites it with the lock in the way: bytes 2 to 4 and its holder.
    ndk::flock asked = {NDK_F_RDLCK, VFS_SEEK_SET, 0, 0, 0};
    EXPECT_EQ(fs.fcntl(0, NDK_F_GETLK, &asked, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(asked.l_type, NDK_F_WRLCK);
    EXPECT_EQ(asked.l_whence, VFS_SEEK_SET);
    EXPECT_EQ(asked.l_start, 2);
    EXPECT_EQ(asked.l_len, 3);
    EXPECT_EQ(asked.l_pid, static_cast<uint32_t>(holder));
    // Byte 3 lies inside the held range and is refused at once. The next request covers bytes 5 to
    // 9, which don't overlap, and is granted.
    ndk::flock mine = {NDK_F_WRLCK, VFS_SEEK_SET, 3, 1, 0};
    EXPECT_EQ(fs.fcntl(0, NDK_F_SETLK, &mine, &result), VFS_EAGAIN);
    ndk::flock beside = {NDK_F_WRLCK, VFS_SEEK_SET, 5, 5, 0};
    EXPECT_EQ(fs.fcntl(0, NDK_F_SETLK, &beside, &result), 0);

    // The whole file includes bytes 2 to 4, so this request waits for as long as the child lives.
    auto wait_for_lock = [] {
      ndk::flock l = {NDK_F_WRLCK, VFS_SEEK_SET, 0, 0, 0};
      uint32_t r;
      device->fcntl(0, NDK_F_SETLKW, &l, &r);
    };
    pthread_t t = start_thread(+wait_for_lock);
    wait_for_waiting_calls(1);
    EXPECT_EQ(pthread_kill(t, 9), 0);

    // Once the holder is gone, the lock is free.
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    // A process's record locks end with it. Once it has been waited for, the lock on byte 3 that
    // was refused before is granted.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(fs.fcntl(0, NDK_F_SETLKW, &mine, &result), 0);
    ndk::flock free_now = {NDK_F_WRLCK, VFS_SEEK_CUR, 1, 2, 0};
    EXPECT_EQ(fs.fcntl(0, NDK_F_GETLK, &free_now, &result), 0);
    EXPECT_EQ(free_now.l_type, NDK_F_UNLCK);
    EXPECT_EQ(free_now.l_whence, VFS_SEEK_CUR);  // the request comes back as asked
    EXPECT_EQ(free_now.l_start, 1);
  });
  expect_returned(r);
  // In order: the query, the refused lock, the granted one, the killed wait, the lock after the
  // holder's exit and the last query.
  EXPECT_EQ(results(r, VFS_FN_FCNTL),
            (std::vector<int32_t>{0, VFS_EAGAIN, 0, VFS_EINTR, 0, 0}));
}

TEST(FsRegression, AWriteToAFifoNobodyReadsFailsWithoutASignal) {
  expect_returned(run_in_child([] {
    Folder f;
    Fs fs(f.root.string());
    ASSERT_EQ(fs.mkfifo("/p"), 0);
    // Non-blocking, so that this open needs no writer. It is there only to let the writing end
    // open without waiting, and is then closed to leave the FIFO without a reader.
    ASSERT_EQ(fs.fd("/p", NDK_O_RDONLY | NDK_O_NONBLOCK), 0);
    ASSERT_EQ(fs.fd("/p", NDK_O_WRONLY), 1);
    ASSERT_EQ(fs.close(0), 0);
    uint32_t n = 0xAAAAAAAA;
    EXPECT_EQ(fs.write(1, "x", 1, &n), VFS_EPIPE);
    // A failed write doesn't store a count.
    EXPECT_EQ(n, 0xAAAAAAAAu);
    sigset_t pending;
    sigpending(&pending);
    // The signal must not have been held back as pending either. Delivered with its default action
    // it would have ended the child, which expect_returned would notice.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  }));
}

}  // namespace usys
