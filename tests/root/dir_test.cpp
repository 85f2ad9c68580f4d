// Directory streams, access and getcwd over the file calls.
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstring>
#include <fstream>
#include <set>

#include "root/app_run.h"
#include "common/nativedk/common/file_additions.h"
#include "inc/DDIVFS.h"
#include "platform/runtime.h"
#include "platform/sim/device.h"
#include "root/root_err.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines;
using test::run_app;
using test::TempDir;

// A path of exactly length characters naming a directory that the host folder
// holds, made of components of at most 100 characters.
std::string nested_path(const std::filesystem::path& root, size_t length) {
  // Each pass adds a slash and a component. For 1023 characters, ten passes of 101 make 1010, and
  // the last 13 become a slash and 12 letters. A remainder of 1 adds a bare slash, so the length
  // is still exact.
  std::string path;
  while (path.size() < length) {
    const size_t left = length - path.size();
    const size_t component = std::min<size_t>(left > 101 ? 100 : left - 1, 100);
    path += "/" + std::string(component, 'n');
  }
  // Joined as strings, because the path operator / would drop the root when the right side is
  // absolute.
  std::filesystem::create_directories(root.string() + path);
  return path;
}

std::set<std::string> read_names(u2r_thunk_table* t, DIR* d) {
  // A set, because the order in which a directory lists its entries is not fixed. The names are
  // copied, so they do not depend on the record that readdir returned.
  std::set<std::string> names;
  while (struct dirent* e = t->readdir(d)) names.insert(e->d_name);
  return names;
}

}  // namespace

TEST(DirectoryStreams, ReadToTheEndThenRewindStartsAgain) {
  TempDir dir;
  // Must come before the files: opening sub/c for writing does not create its folder.
  std::filesystem::create_directory(dir.path() / "sub");
  for (const char* name : {"a", "bb", "sub/c"}) std::ofstream(dir.path() / name) << name;
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        DIR* d = t->opendir("/");
        ASSERT_NE(d, nullptr);
        const std::set<std::string> all = {".", "..", "a", "bb", "sub"};
        EXPECT_EQ(read_names(t, d), all);
        EXPECT_EQ(t->readdir(d), nullptr);  // still at the end
        t->rewinddir(d);
        EXPECT_EQ(read_names(t, d), all);
        DIR* sub = t->opendir("/sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(read_names(t, sub), (std::set<std::string>{".", "..", "c"}));
        EXPECT_EQ(t->closedir(sub), 0);
        EXPECT_EQ(t->closedir(d), 0);
        // This and the missing path below account for the two open2 lines expected in the log.
        EXPECT_EQ(t->opendir("/a"), nullptr);  // not a directory
        EXPECT_EQ(t->opendir("/none"), nullptr);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r), std::vector<std::string>({"root_file: open2 failed", "root_file: open2 failed"}));
  // Each stream opened its directory read-only as a directory.
  for (const sim::JournalEntry& e : r.calls(VFS_DEVICE_NAME, VFS_FN_FOPEN)) {
    fileInfo_t info;
    // Copied out, since the journal's bytes need not be aligned for the struct.
    std::memcpy(&info, e.in[1].bytes.data(), sizeof info);
    // Passes over the opens of /dev/null. The length of 10 takes in the terminator, which the
    // journalled path carries too.
    if (e.in[0].bytes != std::string("/dev/null", 10)) {
      EXPECT_EQ(info.flags, 0x1001u);
      EXPECT_EQ(info.mode, 0u);
    }
  }
}

TEST(DirectoryStreams, APathOf1023CharactersOpensAndOneOf1024IsRefusedUnsent) {
  TempDir dir;
  // Static, so that the lambda can use them without a capture; they are filled in before the child
  // starts.
  static std::string longest, too_long;
  longest = nested_path(dir.path(), 1023);
  too_long = longest + "x";
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        DIR* d = t->opendir(longest.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(read_names(t, d), (std::set<std::string>{".", ".."}));
        EXPECT_EQ(t->closedir(d), 0);
        EXPECT_EQ(t->opendir(too_long.c_str()), nullptr);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> opens = r.calls(VFS_DEVICE_NAME, VFS_FN_FOPEN);
  ASSERT_EQ(opens.size(), 4u);  // start-up's three and the 1023 characters
  // The 1023 characters and their terminator. The longer path would need 1025 bytes, and the count
  // of four opens shows that it never reached the device.
  EXPECT_EQ(opens[3].in[0].length, 1024u);
  EXPECT_TRUE(app_lines(r).empty());
}

TEST(DirectoryStreams, StreamsComeFromTheRuntimesSmallArena) {
  TempDir dir;
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        const size_t free_before = rt::arena_free_bytes();
        std::vector<DIR*> open;
        while (DIR* d = t->opendir("/")) open.push_back(d);
        // The count goes back to the parent as a note and is checked there.
        harness::note(std::to_string(open.size()));
        // The loop ended because the arena had no room for one more stream, and not for another
        // reason.
        EXPECT_LT(rt::arena_free_bytes(), sizeof(dstream));
        // A refused stream leaves nothing open behind it.
        EXPECT_EQ(t->close(open.size() + 3), -1);
        EXPECT_EQ(t->closedir(open.back()), 0);
        // The block just given back is enough for a new stream.
        open.back() = t->opendir("/");
        EXPECT_NE(open.back(), nullptr);
        for (DIR* d : open) EXPECT_EQ(t->closedir(d), 0);
        // Exactly the first figure again: closing returns the whole of each block.
        EXPECT_EQ(rt::arena_free_bytes(), free_before);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_GE(std::stoi(r.notes[0]), 5) << "streams that fit at once";
  EXPECT_LE(std::stoi(r.notes[0]), 7);
}

TEST(DirectoryStreams, InvalidStreamsAreRefusedAndFreeNothing) {
  TempDir dir;
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        EXPECT_EQ(t->readdir(nullptr), nullptr);
        t->rewinddir(nullptr);
        EXPECT_EQ(t->closedir(nullptr), 0);
        DIR* d = t->opendir("/");
        ASSERT_NE(d, nullptr);
        const size_t free_open = rt::arena_free_bytes();
        // With a wrong cookie the pointer no longer counts as a stream, although its memory is
        // still allocated.
        d->check = 0x12345678;
        EXPECT_EQ(t->readdir(d), nullptr);
        t->rewinddir(d);
        // Returns 0 as for a null pointer, so the result does not show that nothing was closed;
        // the unchanged arena and the single FCLOSE below do.
        EXPECT_EQ(t->closedir(d), 0);
        EXPECT_EQ(rt::arena_free_bytes(), free_open);
        // Puts the cookie back so that the real close frees the block and its descriptor.
        d->check = DIR_STREAM_CHECK;
        EXPECT_EQ(t->closedir(d), 0);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // The refused reads stop at the cookie check and send nothing to the device.
  EXPECT_EQ(r.calls(VFS_DEVICE_NAME, VFS_FN_GETDENTS).size(), 0u);
  EXPECT_EQ(r.calls(VFS_DEVICE_NAME, VFS_FN_FCLOSE).size(), 1u);
}

TEST(Access, ExistenceOrAnyGroupPermissionBit) {
  TempDir dir;
  struct File {
    const char* name;
    std::filesystem::perms perms;
  };
  using P = std::filesystem::perms;
  for (const File& f : {File{"group_read", P::owner_all | P::group_read},
                        File{"group_write_only", P::owner_read | P::group_write},
                        File{"owner_only", P::owner_read | P::owner_write}}) {
    std::ofstream(dir.path() / f.name) << "x";
    // Set explicitly after the file exists, so the umask of the test run has no influence.
    std::filesystem::permissions(dir.path() / f.name, f.perms);
  }
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        struct Case {
          const char* path;
          int mode;
          int result;
          int last_error;  // 0: left as it was
        };
        // Mode 1 asks only whether the file exists, so /owner_only passes. Mode 0 and the group
        // bits pass when the file has any group bit, whichever was asked for: /group_write_only
        // passes for 0x20 and for 0x08. Modes with other bits, such as 2, 4 or 0x40, are refused
        // with error 34, even for a file that exists.
        static const Case cases[] = {
            {"/group_read", 1, 0, 0},        {"/owner_only", 1, 0, 0},
            {"/missing", 1, -1, 0},          {"/group_read", 0, 0, 0},
            {"/owner_only", 0, -1, 0},       {"/group_write_only", 0x20, 0, 0},
            {"/group_write_only", 0x08, 0, 0}, {"/owner_only", 0x38, -1, 0},
            {"/group_read", 0x21, 0, 0},     {"/group_read", 2, -1, 34},
            {"/group_read", 4, -1, 34},      {"/group_read", 0x40, -1, 34},
            {"/group_read", -1, -1, 34},
        };
        for (const Case& c : cases) {
          // Cleared for each case, so that an error of the case before cannot be taken for this
          // one's.
          t->setlasterr(0);
          EXPECT_EQ(t->access(c.path, c.mode), c.result) << c.path << " " << c.mode;
          EXPECT_EQ(t->getlasterr(), c.last_error) << c.path << " " << c.mode;
        }
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // The one line is for /missing; the refused modes log nothing.
  EXPECT_EQ(app_lines(r), std::vector<std::string>{"root_file: stat failed"});
}

TEST(WorkingDirectory, IsAlwaysTheRoot) {
  harness::ChildResult r = harness::run_in_child([] {
    char buf[4] = {'x', 'x', 'x', 'x'};
    setlasterr(0);
    // Two bytes are just enough for the slash and its terminator; the x after them must survive.
    EXPECT_EQ(getcwd(buf, 2), buf);
    EXPECT_EQ(std::string(buf, 3), std::string("/\0x", 3));
    EXPECT_EQ(getcwd(buf, 1), nullptr);
    EXPECT_EQ(getlasterr(), 34);
    EXPECT_EQ(getcwd(buf, 0), nullptr);
    EXPECT_EQ(getlasterr(), 34);
    // A null buffer is refused with its own number, 28; no buffer is allocated for the caller, as
    // some C libraries do.
    EXPECT_EQ(getcwd(nullptr, 16), nullptr);
    EXPECT_EQ(getlasterr(), 28);
  });
  EXPECT_EQ(r.end, harness::ChildResult::End::Returned);
}

// Mended faults.

TEST(DirectoryRegression, ClosedirClearsTheCookieSoAStalePointerIsNoStream) {
  TempDir dir;
  ChildResult r = run_app(
      [](u2r_thunk_table* t) {
        DIR* d = t->opendir("/");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(t->closedir(d), 0);
        // The block went back to the runtime's arena, which marks freed blocks
        // for the address sanitizer: look at the cookie word alone.
        ASAN_UNPOISON_MEMORY_REGION(&d->check, sizeof d->check);
        EXPECT_NE(d->check, DIR_STREAM_CHECK);
        // The stale pointer must be turned away on the cookie word alone, as the rest of the freed
        // block is still marked.
        EXPECT_EQ(t->readdir(d), nullptr);
        EXPECT_EQ(t->closedir(d), 0);
        // Marks the word again as the arena had it, so that later reads of the freed block are
        // still caught.
        ASAN_POISON_MEMORY_REGION(&d->check, sizeof d->check);
      },
      dir.str());
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // One close for two closedir calls: a second one could hit a descriptor that has since been
  // given to another file.
  EXPECT_EQ(r.calls(VFS_DEVICE_NAME, VFS_FN_FCLOSE).size(), 1u);
  EXPECT_EQ(r.calls(VFS_DEVICE_NAME, VFS_FN_GETDENTS).size(), 0u);
}

// A file-system device whose one directory holds an entry that fills all of
// d_name without a terminator.
class UnterminatedNames : public sim::Device {
 public:
  UnterminatedNames() : Device(VFS_DEVICE_NAME) {
    add({VFS_FN_FOPEN, "FOpen", 13, {sim::in_buffer(0), sim::in_buffer(1), sim::out_buffer(2)},
         [](sim::Call& c) {
           // Every open succeeds with this descriptor, whatever the path.
           const uint32_t fd = 3;
           std::memcpy(c.buffers[2].data, &fd, 4);
           return 0;
         }});
    add({VFS_FN_GETDENTS, "GetDEnts", 12, {sim::out_buffer(0), sim::out_result()},
         [](sim::Call& c) {
           // Fills the whole buffer, so that no zero byte is left in the name or after it.
           std::memset(c.buffers[0].data, 'z', c.buffers[0].length);
           c.set_result(1);
           return 0;
         }});
  }
};

TEST(DirectoryRegression, ReaddirTerminatesTheNameItReturns) {
  harness::Boot b;
  // Registered before the start, so the runtime already finds this device under the file system's
  // name.
  b.before_start = [] { sim::register_device(std::make_shared<UnterminatedNames>()); };
  b.app = [](u2r_thunk_table* t) {
    DIR* d = t->opendir("/");
    ASSERT_NE(d, nullptr);
    struct dirent* e = t->readdir(d);
    ASSERT_NE(e, nullptr);
    // Only the last byte of the field gives way to the terminator. Without it strlen would run on
    // past the end of d_name.
    EXPECT_EQ(std::strlen(e->d_name), sizeof e->d_name - 1);
  };
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
}

}  // namespace ndk
