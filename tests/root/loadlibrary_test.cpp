// Library loading through the table: the request and its message, the wait on
// the caller's own queue, the loader's answers, and every way a load fails.
#include <gtest/gtest.h>

#include <atomic>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "root/app_run.h"
#include "harness/boot.h"
#include "platform/sim/queues.h"
#include "platform/sim/sysctrl.h"

namespace ndk {

using namespace test;
using harness::ChildResult;

namespace {

// What loadlibrary returns when it gives up without a queue error or a loader status to pass on: a
// null argument, a name that is too long, or an answer of the wrong length.
constexpr int LIBRARY_LOAD = 51;
const std::string ZERO_HASH(64, '0');

// The hash travels as its 64 hex characters, not as 32 decoded bytes, so the text is passed on as
// it stands.
const unsigned char* hash_bytes(const std::string& hex) {
  return reinterpret_cast<const unsigned char*>(hex.data());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A library folder for one test, removed when the test ends.
struct LibraryFolder {
  std::filesystem::path path;
  LibraryFolder() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/ndk-loads-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~LibraryFolder() { std::filesystem::remove_all(path); }
  void add(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the file is complete when add
    // returns. Binary mode keeps its bytes equal to those that were hashed.
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
};

// Writes an answer of length bytes with this status to the caller's queue.
void answer(const message_t& request, uint32_t status, uint32_t length = sizeof(message_t)) {
  // SubMsg of a request names the queue its sender waits on, so the answer goes there, with the
  // status in the first data word.
  message_t a{QUEUE_ID_SYSCTRL, MSG_DLL_REQUEST, request.SubMsg, 0, 0, {status, 0}};
  // The flag is false for a thread's own queue and true for the control queue. A length below the
  // full message makes a cut-off answer.
  EXPECT_EQ(sim::queue_try_write(request.SubMsg, false, &a, length), static_cast<int32_t>(length));
}

std::string record_of(const message_t& request) {
  // Data[0] is the address of the record in this same process. It must be copied before the
  // request is answered, because the loading thread gives the block back once its wait ends.
  return std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(request.Data[0])), DLL_REQUEST_SIZE);
}

// The system side by hand: the reader is paused, and a thread takes count
// load requests off the control queue (skipping other messages), notes each
// request record, and only then answers each one through respond.
class HandLoader {
 public:
  HandLoader(int count, std::function<void(const message_t&)> respond) {
    // Paused before the thread starts, or the simulated system side could take a request that this
    // loader is meant to answer.
    sim::pause_system_control();
    thread_ = std::thread([this, count, respond] {
      std::vector<message_t> requests;
      // The thread runs until it has seen count requests. A test that causes fewer of them would
      // hang in the destructor's join.
      while (static_cast<int>(requests.size()) < count) {
        message_t m{};
        if (sim::queue_read(QUEUE_ID_SYSCTRL, true, &m, sizeof m, -1) != sizeof m) continue;
        if (m.Event != MSG_DLL_REQUEST) continue;
        EXPECT_EQ(m.Device, static_cast<uint32_t>(DEVICE_USER_ROOT));
        EXPECT_EQ(m.Data[1], static_cast<uint32_t>(DLL_REQUEST_SIZE));
        harness::note(record_of(m));
        requests.push_back(m);
        // Raised after the record has been noted, so whoever sees the new count knows that the
        // record is no longer needed.
        ++taken;
      }
      // No answer goes out before all requests are in. With a count of 2 this keeps two loads in
      // flight at the same time.
      for (const message_t& m : requests) respond(m);
    });
  }
  ~HandLoader() { thread_.join(); }

  std::atomic<int> taken{0};  // requests read and noted so far

 private:
  std::thread thread_;
};

std::string name_in(const std::string& record) {
  // Reads up to the first zero byte. The string's own terminator bounds the read even if the
  // record held none.
  return std::string(record.data() + DLL_REQUEST_NAME_OFFSET);
}

// Heap blocks of a request's size taken from the default heap, and those of
// them given back, in journal order.
struct RequestBlocks {
  std::vector<uint32_t> taken, given_back;
};
// Matches allocations with frees by address. A freed address leaves the outstanding list, so the
// heap may hand it out again and it is then counted as a new block.
RequestBlocks request_blocks(const ChildResult& r) {
  RequestBlocks blocks;
  std::vector<uint32_t> outstanding;
  for (const sim::JournalEntry& e : r.journal) {
    if (e.device != sim::PLATFORM_LIBRARY) continue;
    if (e.function == sim::PC_HEAP_ALLOC && e.words == std::vector<uint32_t>{0, DLL_REQUEST_SIZE}) {
      blocks.taken.push_back(static_cast<uint32_t>(e.result));
      outstanding.push_back(static_cast<uint32_t>(e.result));
    }
    if (e.function == sim::PC_HEAP_FREE && e.words.size() == 2 && e.words[0] == 0) {
      auto block = std::find(outstanding.begin(), outstanding.end(), e.words[1]);
      // A free in the default heap of some other block, not of a request.
      if (block == outstanding.end()) continue;
      blocks.given_back.push_back(*block);
      outstanding.erase(block);
    }
  }
  return blocks;
}

}  // namespace

TEST(LibraryLoad, TheLoaderLoadsAFileOfTheFolderWhoseHashMatches) {
  LibraryFolder folder;
  const std::string library = read_file(NDK_TEST_LIBRARY);
  ASSERT_FALSE(library.empty());
  folder.add("libndk_test.so", library);
  // Computed from the same bytes that went into the folder, so the loader's check has to agree.
  const std::string hash = sim::sha256_hex(library.data(), library.size());
  harness::Boot b = boot_with([hash](u2r_thunk_table* t) {
    EXPECT_EQ(t->loadlibrary("libndk_test.so", hash_bytes(hash)), 0);
    void* handle = sim::loaded_library("libndk_test.so");
    ASSERT_NE(handle, nullptr);
    auto answer_of = reinterpret_cast<int (*)()>(::dlsym(handle, "ndk_test_library_answer"));
    ASSERT_NE(answer_of, nullptr);
    // Calling into the library shows that it is really mapped and linked, not merely reported as
    // loaded.
    EXPECT_EQ(answer_of(), 42);
  });
  b.system.sysctrl.library_folder = folder.path.string();
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);

  std::vector<sim::LogLine> lines = r.logs();
  // The parent does not know the child's thread number, so it is taken from the log line that
  // announces the post.
  auto posting = std::find_if(lines.begin(), lines.end(),
                              [](const sim::LogLine& l) { return l.text().starts_with("Posting request"); });
  ASSERT_NE(posting, lines.end());
  uint32_t task = posting->task;
  // Len:14 counts the characters of "libndk_test.so" without the terminator.
  EXPECT_EQ(app_lines(r), (std::vector<std::string>{"LoadLibrary:libndk_test.so", "File:libndk_test.so  Len:14",
                                                    "Posting request for DLL " + std::to_string(task),
                                                    "Waiting for DLL request to return",
                                                    "DLL request returned. Status:0"}));
  // Lines from other tasks are skipped, since only the loading thread's severities are of
  // interest.
  for (const sim::LogLine& l : lines) {
    if (l.task == task) {
      EXPECT_EQ(l.severity, 0u) << l.text();
    }
  }

  RequestBlocks blocks = request_blocks(r);
  ASSERT_EQ(blocks.taken.size(), 1u);
  // The one block taken is the one given back, which rules out both a leak and a second release.
  EXPECT_EQ(blocks.given_back, blocks.taken);
  std::vector<sim::JournalEntry> messages;
  for (const sim::JournalEntry& e : r.calls(std::string(sim::SYSTEM_CONTROL), MSG_DLL_REQUEST)) {
    if (e.name == sim::SYSCTRL_MESSAGE) messages.push_back(e);
  }
  ASSERT_EQ(messages.size(), 1u);
  // The third word is the caller's thread number, which also names the queue for the answer. The
  // last two are the record's address and size.
  EXPECT_EQ(messages[0].words,
            (std::vector<uint32_t>{DEVICE_USER_ROOT, MSG_DLL_REQUEST, task, 0, 0, blocks.taken[0], DLL_REQUEST_SIZE}));
}

TEST(LibraryLoad, TheLoadersRefusalsAreReturnedAsTheirStatuses) {
  LibraryFolder folder;
  const std::string library = read_file(NDK_TEST_LIBRARY);
  folder.add("good.so", library);
  folder.add("notelf.so", "not a shared object");
  const std::string good_hash = sim::sha256_hex(library.data(), library.size());
  // The right hash for the 19 bytes of text, so the file passes the hash check and fails only when
  // it is loaded.
  const std::string notelf_hash = sim::sha256_hex("not a shared object", 19);
  // With a folder /tmp/x this is "../x.so", a name that would lead to a place beside the folder.
  const std::string beside = "../" + folder.path.filename().string() + ".so";
  struct Case {
    std::string name;
    std::string hash;
    int status;
  };
  // Each case is meant to stop at a different point: the name (twice), finding the file, the hash,
  // and the load itself. All of them get as far as the loader, the empty name included.
  const std::vector<Case> cases = {
      {"", good_hash, DLL_STATUS_REFUSED_NAME},
      {beside, good_hash, DLL_STATUS_REFUSED_NAME},  // a way out of the folder
      {"missing.so", good_hash, DLL_STATUS_NOT_FOUND},
      {"good.so", ZERO_HASH, DLL_STATUS_HASH_MISMATCH},
      {"notelf.so", notelf_hash, DLL_STATUS_LOAD_FAILED},
  };
  harness::Boot b = boot_with([cases](u2r_thunk_table* t) {
    for (const Case& c : cases) {
      EXPECT_EQ(t->loadlibrary(c.name.c_str(), hash_bytes(c.hash)), c.status) << c.name;
    }
    // A request of the wrong length, posted by hand.
    message_t request{DEVICE_USER_ROOT, MSG_DLL_REQUEST, t->pthread_self(), 0, 0, {0x1000, 100}};
    // SubMsg holds this thread's number, so the refusal comes back to its own queue, where
    // get_mesg picks it up.
    ASSERT_EQ(t->post_mesg(1, &request), 0);
    message_t reply{};
    ASSERT_EQ(t->get_mesg(&reply), 0u);
    EXPECT_EQ(reply.Data[0], static_cast<uint32_t>(DLL_STATUS_BAD_REQUEST));
    // The file with the wrong hash must not have been loaded on the way to its refusal.
    EXPECT_EQ(sim::loaded_library("good.so"), nullptr);
  });
  b.system.sysctrl.library_folder = folder.path.string();
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  RequestBlocks blocks = request_blocks(r);
  // One block for each loadlibrary call. The message posted by hand carries a made-up address and
  // so adds none.
  EXPECT_EQ(blocks.taken.size(), cases.size());
  EXPECT_EQ(blocks.given_back, blocks.taken);
}

TEST(LibraryLoad, A127CharacterNameFillsTheRequestToItsLastByte) {
  const std::string name(127, 'n');
  std::string hash(64, '\0');
  // Bytes 0x80 to 0xBF, none of them a character of a hex hash: the 64 bytes are copied as they
  // are, without being checked or converted.
  for (int i = 0; i < 64; ++i) hash[i] = static_cast<char>(0x80 + i);
  harness::Boot b = boot_with([name, hash](u2r_thunk_table* t) {
    // An arbitrary status, to show that loadlibrary hands the loader's value through unchanged.
    HandLoader loader(1, [](const message_t& m) { answer(m, 7); });
    EXPECT_EQ(t->loadlibrary(name.c_str(), hash_bytes(hash)), 7);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  const std::string& record = r.notes[0];
  EXPECT_EQ(record.substr(0, 4), std::string(4, '\0'));  // not written: zeroed first
  EXPECT_EQ(record.substr(DLL_REQUEST_HASH_OFFSET, 64), hash);
  EXPECT_EQ(record.substr(DLL_REQUEST_NAME_OFFSET, 127), name);
  // Four leading bytes, 64 of hash and 127 of name put the terminator at 4 + 64 + 127 = 195.
  EXPECT_EQ(record[195], '\0');
  EXPECT_EQ(app_lines(r).back(), "DLL request returned. Status:7");
}

TEST(LibraryLoad, A128CharacterNameIsRefusedBeforeAnyRequest) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // One more than the longest name accepted: 128 characters leave no room for the terminator.
    const std::string name(128, 'n');
    EXPECT_EQ(t->loadlibrary(name.c_str(), hash_bytes(ZERO_HASH)), LIBRARY_LOAD);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<std::string> lines = app_lines(r);
  ASSERT_EQ(lines.size(), 1u);
  // "LoadLibrary:" takes 12 characters of the line, and the name fills what is left of it.
  EXPECT_EQ(lines[0], "LoadLibrary:" + std::string(MAX_LOGPRINTF_LENGTH - 12, 'n'));  // cut to a log line
  // The length is checked before a request block is allocated, so there is nothing to give back.
  EXPECT_TRUE(request_blocks(r).taken.empty());
}

TEST(LibraryLoad, AFullOrMissingControlQueueFailsThePostAndGivesTheRequestBack) {
  for (bool missing : {false, true}) {
    harness::Boot b = boot_with([missing](u2r_thunk_table* t) {
      if (!missing) {
        sim::pause_system_control();
        message_t filler{DEVICE_USER_ROOT, MSG_PROCESS_PING, 0, 0, 0, {0, 0}};
        // Writes until the queue refuses one more. This ends because the paused reader takes
        // nothing out.
        while (sim::queue_try_write(QUEUE_ID_SYSCTRL, true, &filler, sizeof filler) > 0) {
        }
      }
      // The queue's error becomes the return value: 78 when the queue does not exist, 84 when it
      // is full.
      EXPECT_EQ(t->loadlibrary("lib.so", hash_bytes(ZERO_HASH)), missing ? 78 : 84);
    });
    b.system.sysctrl.create_queue = !missing;
    ChildResult r = harness::boot(b);
    EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
    EXPECT_EQ(app_lines(r).back(), std::string("Failed to post request to load DLL: ") + (missing ? "78" : "84"));
    RequestBlocks blocks = request_blocks(r);
    EXPECT_EQ(blocks.taken.size(), 1u);
    // The block was allocated before the post failed, so this path has to release it as well.
    EXPECT_EQ(blocks.given_back, blocks.taken);
  }
}

TEST(LibraryLoad, TheCallersQueueDeletedWhileItWaitsEndsTheLoad) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    HandLoader loader(1, [](const message_t& m) {
      while (sim::queue_waiters(m.SubMsg, false) == 0) std::this_thread::yield();
      // The loop above waits until the loading thread is blocked on its queue, so the deletion
      // interrupts a wait in progress and does not make a later one fail at its start.
      EXPECT_TRUE(sim::queue_delete(m.SubMsg, false));
    });
    EXPECT_EQ(t->loadlibrary("lib.so", hash_bytes(ZERO_HASH)), 34);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r).back(), "Failed to get return message: 34");
  RequestBlocks blocks = request_blocks(r);
  // The wait ended without an answer, and the request is still released.
  EXPECT_EQ(blocks.given_back, blocks.taken);
}

namespace {

// Lives on the loading thread's stack. The poster must not touch it after its post, since that
// post lets the load return and the stack unwind.
struct Waiter {
  u2r_thunk_table* t;
  pthread_t loading;
  const HandLoader* loader;
};

// Posts to the loading thread once it waits for its answer and its request has
// been read (the request is given back as soon as the wait ends).
void* post_to_loader(void* arg) {
  auto* w = static_cast<Waiter*>(arg);
  while (sim::queue_waiters(w->loading, false) == 0 || w->loader->taken.load() == 0) {
    std::this_thread::yield();
  }
  // Neither the device nor the event resembles a load answer. Only the 9 in the first data word
  // matters, as it becomes the status.
  message_t unrelated{0x77, 0x1234, 0, 0, 0, {9, 0}};
  EXPECT_EQ(w->t->post_mesg(w->loading, &unrelated), 0);
  return nullptr;
}

}  // namespace

TEST(LibraryLoad, AnyMessageOnTheCallersQueueIsTakenAsTheAnswer) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // Still needed although it stays silent: it takes the request off the control queue, so that
    // no real answer can arrive first.
    HandLoader loader(1, [](const message_t&) {});  // never answers
    Waiter w{t, t->pthread_self(), &loader};
    pthread_t poster = 0;
    ASSERT_EQ(t->pthread_create(&poster, nullptr, post_to_loader, &w), 0);
    EXPECT_EQ(t->loadlibrary("lib.so", hash_bytes(ZERO_HASH)), 9);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines(r).back(), "DLL request returned. Status:9");
}

}  // namespace ndk

// One test per mended fault of library loading, named after the fault.
namespace ndk {

TEST(LibraryLoadRegression, AShortAnswerFailsTheLoadInsteadOfGivingAStaleError) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // The answer carries status 0 in a message cut to 12 bytes, so a load that ignored the length
    // could take it for success.
    HandLoader loader(1, [](const message_t& m) { answer(m, 0, 12); });
    t->setlasterr(0);  // a stale last error of 0 would read as a load
    EXPECT_EQ(t->loadlibrary("lib.so", hash_bytes(ZERO_HASH)), LIBRARY_LOAD);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // With no queue error to report, the log shows the same 51 that the call returns.
  EXPECT_EQ(app_lines(r).back(), "Failed to get return message: 51");
}

TEST(LibraryLoadRegression, TheNameIsNeverReadPastItsBound) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // 128 name bytes without a terminator, right before a page that cannot be read.
    long page = ::sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // The second page becomes unreadable, so that reading even one byte past the 128 would kill
    // the child instead of passing unnoticed.
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    // The last name byte is the last byte of the readable page.
    char* name = pages + page - 128;
    std::memset(name, 'n', 128);
    EXPECT_EQ(t->loadlibrary(name, hash_bytes(ZERO_HASH)), LIBRARY_LOAD);
    harness::note("refused");
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, std::vector<std::string>{"refused"});
  // The one line is the opening one with the name, so the bound has to hold for logging as well as
  // for the copy into the request.
  EXPECT_EQ(app_lines(r).size(), 1u);
}

TEST(LibraryLoadRegression, ANullNameOrHashIsRefusedWithoutARequest) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    EXPECT_EQ(t->loadlibrary(nullptr, hash_bytes(ZERO_HASH)), LIBRARY_LOAD);
    EXPECT_EQ(t->loadlibrary("lib.so", nullptr), LIBRARY_LOAD);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  // Unlike a name that is too long, a null argument is refused before the first log line.
  EXPECT_TRUE(app_lines(r).empty());
  EXPECT_TRUE(request_blocks(r).taken.empty());
}

namespace {

// What one loading thread is given. The entries sit on the main thread's stack, which stays in
// place because the main thread waits for both results.
struct Load {
  u2r_thunk_table* t;
  pthread_t main;
  uint32_t index;
  const char* name;
};

// Loads, and sends the main thread its index and the status.
void* load_one(void* arg) {
  auto* load = static_cast<Load*>(arg);
  int status = load->t->loadlibrary(load->name, hash_bytes(ZERO_HASH));
  // The index goes along because the two threads may finish in either order. This thread's own
  // queue served for the load's answer; the result goes to the main thread's queue.
  message_t done{0, 0, 0, 0, 0, {load->index, static_cast<uint32_t>(status)}};
  EXPECT_EQ(load->t->post_mesg(load->main, &done), 0);
  return nullptr;
}

}  // namespace

TEST(LibraryLoadRegression, TwoThreadsLoadingAtOnceEachUseTheirOwnRequest) {
  harness::Boot b = boot_with([](u2r_thunk_table* t) {
    // Both requests are taken before either is answered; each answer is the
    // length of the name that its request holds.
    HandLoader loader(2, [](const message_t& m) { answer(m, static_cast<uint32_t>(name_in(record_of(m)).size())); });
    Load loads[2] = {{t, t->pthread_self(), 0, "a.so"}, {t, t->pthread_self(), 1, "second-library.so"}};
    for (Load& load : loads) {
      pthread_t thread = 0;
      ASSERT_EQ(t->pthread_create(&thread, nullptr, load_one, &load), 0);
    }
    uint32_t statuses[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      message_t done{};
      ASSERT_EQ(t->get_mesg(&done), 0u);
      // The mask keeps the index within the array whatever the message holds.
      statuses[done.Data[0] & 1] = done.Data[1];
    }
    // "a.so" has 4 characters and "second-library.so" has 17. A request record shared by the two
    // threads would give both the same length.
    EXPECT_EQ(statuses[0], 4u);
    EXPECT_EQ(statuses[1], 17u);
  });
  ChildResult r = harness::boot(b);
  EXPECT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 2u);
  std::vector<std::string> names;
  for (const std::string& record : r.notes) {
    std::string name = name_in(record);
    names.push_back(name);
    // Everything after the terminator is zero.
    std::size_t end = DLL_REQUEST_NAME_OFFSET + name.size();
    // Zeros up to the end show that the record was cleared first and holds no remains of another
    // name.
    EXPECT_EQ(record.substr(end), std::string(DLL_REQUEST_SIZE - end, '\0')) << name;
  }
  // Which request reaches the queue first is not fixed, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.so", "second-library.so"}));
  RequestBlocks blocks = request_blocks(r);
  ASSERT_EQ(blocks.taken.size(), 2u);
  // Both blocks are held at once here, because the loader answers neither request before it has
  // read both. Equal addresses would mean a shared record.
  EXPECT_NE(blocks.taken[0], blocks.taken[1]);
}

}  // namespace ndk
