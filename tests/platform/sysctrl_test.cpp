// Contract of the system control queue's reader and the library loader.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "inc/DDIUserCtrl.h"
#include "harness/child.h"
#include "platform/sim/journal.h"
#include "platform/sim/queues.h"
#include "platform/sim/sysctrl.h"
#include "platform/usyslib.h"

namespace usys {
using harness::ChildResult;
using harness::expect_returned;
using harness::run_in_child;

namespace {

// The task id in the requests and also the id of the queue the answers arrive on; the two must
// match for load() to get its answer.
constexpr uint32_t CALLER_TASK = 0xC1;
constexpr int WAIT_MS = 10000;


// A load request carries the address of its record in one 32-bit data word, so the record must lie
// below 4 GiB.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The system control queue as the root task opens it: global, write only.
SYSLIB_MSGQ open_sysctrl() {
  return USYSLIB_msgq_open(QUEUE_ID_SYSCTRL, SYSLIB_MSGQ_GLOBAL | SYSLIB_MSGQ_WRITE, QUEUE_SIZE_SYSCTRL);
}

// DataItem is derived from the event, so each kind of message has its own value there and a field
// that is lost or swapped shows in the comparison.
ndk::message_t message(uint32_t event, uint32_t sub, uint32_t data0 = 0, uint32_t data1 = 0) {
  return {DEVICE_USER_ROOT, event, sub, 0, 0x1000 + event, {data0, data1}};
}

// The journal keeps a message's words in this order, which the tests index directly: 2 is SubMsg
// and 5 is Data[0].
std::vector<uint32_t> words_of(const ndk::message_t& m) {
  return {m.Device, m.Event, m.SubMsg, m.Length, m.DataItem, m.Data[0], m.Data[1]};
}

bool wait_for_sysctrl(std::string_view name, uint32_t sub) {
  return sim::journal().wait_for(
      [&](const sim::JournalEntry& e) {
        // The size is tested before words[2] is read, so an entry with fewer words is passed over
        // instead of being read out of range.
        return e.device == sim::SYSTEM_CONTROL && e.name == name && e.words.size() == 7 &&
               e.words[2] == sub;
      },
      WAIT_MS);
}

// A file that cannot be opened gives an empty string and no error, so a caller that needs the
// content has to check for that.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary: it is flushed and closed at the end of the statement, before anyone
  // hashes or loads the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string sha256_of(const std::string& bytes) { return sim::sha256_hex(bytes.data(), bytes.size()); }

// A library folder for one test, removed when the test ends.
struct LibraryFolder {
  std::filesystem::path path;
  LibraryFolder() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/ndk-libraries-XXXXXX";
    path = ::mkdtemp(name);
  }
  // Removes links and not what they point to. The folder has to outlive the child that loads from
  // it, so tests declare it before they start one.
  ~LibraryFolder() { std::filesystem::remove_all(path); }
};

// A load request as the root task builds it, in the platform's default heap.
struct Request {
  char* record = static_cast<char*>(USYSLIB_HeapAlloc(nullptr, DLL_REQUEST_SIZE));
  Request(const std::string& name, const std::string& hash) {
    // The zeros end a name shorter than 128 bytes. A name of exactly 128 fills its field and has
    // no terminator, which one case below relies on. The hash is 64 digits without a terminator.
    std::memset(record, 0, DLL_REQUEST_SIZE);
    std::memcpy(record + DLL_REQUEST_HASH_OFFSET, hash.data(), std::min<std::size_t>(hash.size(), 64));
    std::memcpy(record + DLL_REQUEST_NAME_OFFSET, name.data(), std::min<std::size_t>(name.size(), 128));
  }
  // The loader reads the record through its address, so a Request must live until the answer has
  // come. load() waits for that before it returns.
  ~Request() { USYSLIB_HeapFree(nullptr, record); }
};

// Posts a request for the caller's task and reads the answer from its queue.
ndk::message_t load(SYSLIB_MSGQ sysctrl, SYSLIB_MSGQ caller, uint32_t address, uint32_t length) {
  // SubMsg names the task whose queue gets the answer; the two data words give the record's
  // address and length.
  ndk::message_t request = message(MSG_DLL_REQUEST, CALLER_TASK, address, length);
  // 28 bytes are the seven 32-bit words of a message.
  EXPECT_EQ(USYSLIB_msgq_write(sysctrl, &request, 28, SYSLIB_MSGQ_NO_WAIT), 28);
  ndk::message_t answer{};
  // This wait has no limit, so the loader owes an answer to bad requests as well, and the caller's
  // queue must be open before the request is posted.
  EXPECT_EQ(USYSLIB_msgq_read(caller, &answer, 28, SYSLIB_MSGQ_WAIT_FOREVER), 28);
  return answer;
}

}  // namespace

TEST(SystemControl, Sha256HexIsTheDigestInLowercase) {
  // The well-known digests of "abc" and of the empty message. The letter case counts, because the
  // loader refuses a correct hash in upper case.
  EXPECT_EQ(sim::sha256_hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sim::sha256_hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SystemControl, EveryMessageIsRecordedInOrder) {
  // Built outside the child, so the same messages can be sent inside it and compared with its
  // journal afterwards.
  const ndk::message_t sent[] = {
      message(MSG_REQ_OPEN_QUEUE, 0xC0, 0, 0x4001),
      message(MSG_PROCESS_PING, 0),
      message(MSG_SEND_PROCESS_START, 3, 7, 8),
  };
  ChildResult r = run_in_child([&] {
    sim::install_system_control();
    SYSLIB_MSGQ q = open_sysctrl();
    ASSERT_NE(q, nullptr);
    for (const ndk::message_t& m : sent) EXPECT_EQ(USYSLIB_msgq_write(q, &m, 28, SYSLIB_MSGQ_WAIT_FOREVER), 28);
    // Shorter than a message, so it is taken from the queue but recorded under a name of its own.
    char short_message[12] = {1};
    EXPECT_EQ(USYSLIB_msgq_write(q, short_message, sizeof short_message, SYSLIB_MSGQ_WAIT_FOREVER), 12);
    // Messages are recorded in the order sent, so once this last one is in the journal the three
    // before it are too, and the child may end.
    EXPECT_TRUE(sim::journal().wait_for(
        [](const sim::JournalEntry& e) { return e.name == sim::SYSCTRL_SHORT_MESSAGE; }, WAIT_MS));
  });
  expect_returned(r);
  auto entries = r.calls(std::string(sim::SYSTEM_CONTROL));
  ASSERT_EQ(entries.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].name, sim::SYSCTRL_MESSAGE);
    // The journal's function field holds the event, which is what lets entries be selected by
    // message type.
    EXPECT_EQ(entries[i].function, sent[i].Event);
    EXPECT_EQ(entries[i].words, words_of(sent[i]));
    // The entry is not put down to the thread or task that wrote the message; both fields stay
    // zero.
    EXPECT_EQ(entries[i].thread, 0u);
    EXPECT_EQ(entries[i].task, 0u);
  }
  // For a short message the result is the number of bytes received.
  EXPECT_EQ(entries[3].result, 12);
}

TEST(SystemControl, APausedReaderLetsTheQueueFillAndTakesEveryMessageOnResume) {
  expect_returned(run_in_child([] {
    sim::install_system_control();
    SYSLIB_MSGQ q = open_sysctrl();
    // Must come before the first write; a running reader would empty the queue as it is filled,
    // and it would not become full.
    sim::pause_system_control();
    constexpr uint32_t fits = QUEUE_SIZE_SYSCTRL / 28;  // 146 messages
    for (uint32_t i = 0; i < fits; ++i) {
      // The running number in SubMsg identifies each message, so loss, duplication and reordering
      // can all be seen at the end.
      ndk::message_t m = message(MSG_PROCESS_PING, i);
      ASSERT_EQ(USYSLIB_msgq_write(q, &m, 28, SYSLIB_MSGQ_NO_WAIT), 28) << i;
    }
    ndk::message_t one_more = message(MSG_PROCESS_PING, fits);
    // A write that does not fit returns 0 and queues nothing, so the same message can be sent
    // again later.
    EXPECT_EQ(USYSLIB_msgq_write(q, &one_more, 28, SYSLIB_MSGQ_NO_WAIT), 0);  // full
    EXPECT_TRUE(sim::select(sim::journal().snapshot(), sim::SYSTEM_CONTROL).empty());

    sim::resume_system_control();
    // Waits for the last message of the full queue, number 145. By then the reader has made room,
    // and the write without waiting must succeed.
    EXPECT_TRUE(wait_for_sysctrl(sim::SYSCTRL_MESSAGE, fits - 1));
    EXPECT_EQ(USYSLIB_msgq_write(q, &one_more, 28, SYSLIB_MSGQ_NO_WAIT), 28);
    EXPECT_TRUE(wait_for_sysctrl(sim::SYSCTRL_MESSAGE, fits));
    auto entries = sim::select(sim::journal().snapshot(), sim::SYSTEM_CONTROL);
    // With 146 messages that fit, 147 entries are expected: the refused write left none, and the
    // repeated one left one.
    ASSERT_EQ(entries.size(), fits + 1);
    for (uint32_t i = 0; i <= fits; ++i) EXPECT_EQ(entries[i].words[2], i);
  }));
}

TEST(SystemControl, WithoutTheQueueTheRootTasksOpenFails) {
  expect_returned(run_in_child([] {
    sim::SystemControlConfig config;
    config.create_queue = false;
    sim::install_system_control(config);
    // Opening the queue for writing does not create it, so the caller sees null.
    EXPECT_EQ(open_sysctrl(), nullptr);
    EXPECT_FALSE(sim::queue_exists(QUEUE_ID_SYSCTRL, true));
  }));
}

TEST(LibraryLoader, AFolderThatCannotBeOpenedIsRefusedAtInstallation) {
  LibraryFolder folder;
  expect_returned(run_in_child([&] {
    EXPECT_THROW(sim::install_system_control({true, (folder.path / "missing").string()}),
                 std::invalid_argument);
    // The configuration asked for a queue, but the folder is checked before one is made, so a
    // failed installation leaves none behind.
    EXPECT_FALSE(sim::queue_exists(QUEUE_ID_SYSCTRL, true));
  }));
}

TEST(LibraryLoader, EachRequestIsAnsweredOnTheCallersQueueWithItsStatus) {
  LibraryFolder folder;
  const std::string library = read_file(NDK_TEST_LIBRARY);
  ASSERT_FALSE(library.empty());
  // Also given with most of the names to be refused, so that their status can come from the name
  // alone and not from the hash.
  const std::string good_hash = sha256_of(library);
  write_file(folder.path / "good.so", library);
  write_file(folder.path / "notelf.so", "not a shared object");
  // Points to a loadable file with the right hash, so only its being a link can get it refused.
  std::filesystem::create_symlink(folder.path / "good.so", folder.path / "link.so");
  std::filesystem::create_directory(folder.path / "sub");
  std::filesystem::create_directory(folder.path / "a");
  // The file exists, so "a/b" is refused for its separator and not because nothing is there.
  write_file(folder.path / "a" / "b", library);
  // Opening a FIFO for reading normally blocks until a writer comes. The loader has to refuse it
  // without getting stuck, or load() would wait for ever.
  ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0600), 0);
  // A library beside the folder, which ".." would reach.
  write_file(folder.path.parent_path() / (folder.path.filename().string() + ".so"), library);

  std::string upper_hash = good_hash;
  for (char& c : upper_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string name;
    std::string hash;
    uint32_t status;
  };
  // The order matters: the recorded answers are compared with this table by index, and the second
  // load needs the first one before it.
  const Case cases[] = {
      {"a good request", "good.so", good_hash, DLL_STATUS_LOADED},
      {"a second load of the same file", "good.so", good_hash, DLL_STATUS_LOADED},
      {"a missing file", "none.so", good_hash, DLL_STATUS_NOT_FOUND},
      {"another file's hash", "good.so", sha256_of("other"), DLL_STATUS_HASH_MISMATCH},
      {"the hash in upper case", "good.so", upper_hash, DLL_STATUS_HASH_MISMATCH},
      {"a symbolic link", "link.so", good_hash, DLL_STATUS_REFUSED_NAME},
      {"a parent folder", "..", good_hash, DLL_STATUS_REFUSED_NAME},
      {"the folder itself", ".", good_hash, DLL_STATUS_REFUSED_NAME},
      {"a path", "a/b", good_hash, DLL_STATUS_REFUSED_NAME},
      {"a path out of the folder", "../" + folder.path.filename().string() + ".so", good_hash,
       DLL_STATUS_REFUSED_NAME},
      {"a backslash", "a\\b", good_hash, DLL_STATUS_REFUSED_NAME},
      {"an empty name", "", good_hash, DLL_STATUS_REFUSED_NAME},
      {"an unterminated name", std::string(128, 'n'), good_hash, DLL_STATUS_REFUSED_NAME},
      {"a folder", "sub", sha256_of(""), DLL_STATUS_REFUSED_NAME},
      {"a FIFO", "fifo", sha256_of(""), DLL_STATUS_REFUSED_NAME},
      {"a file that is no library", "notelf.so", sha256_of("not a shared object"), DLL_STATUS_LOAD_FAILED},
  };
  ChildResult r = run_in_child([&] {
    sim::install_system_control({true, folder.path.string()});
    SYSLIB_MSGQ sysctrl = open_sysctrl();
    SYSLIB_MSGQ caller = USYSLIB_msgq_open(CALLER_TASK, 0x111, QUEUE_SIZE_USER_THREAD);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // A new record for each case, freed at the end of the round, when its answer has already
      // been read.
      Request request(c.name, c.hash);
      ndk::message_t answer = load(sysctrl, caller, address_of(request.record), DLL_REQUEST_SIZE);
      // An answer reuses the request's layout: Device is the queue it comes from, Event and SubMsg
      // are repeated, and Data[0] holds the status.
      EXPECT_EQ(answer.Device, uint32_t{QUEUE_ID_SYSCTRL});
      EXPECT_EQ(answer.Event, uint32_t{MSG_DLL_REQUEST});
      EXPECT_EQ(answer.SubMsg, CALLER_TASK);
      EXPECT_EQ(answer.Data[0], c.status);
    }
    void* handle = sim::loaded_library("good.so");
    ASSERT_NE(handle, nullptr);
    // A status alone would not prove a load. Calling a function found by name shows that the
    // library's code is mapped and runs.
    auto answer = reinterpret_cast<int (*)()>(::dlsym(handle, "ndk_test_library_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // The file was found and its hash matched, but a load that fails at the last step must not be
    // kept as a library.
    EXPECT_EQ(sim::loaded_library("notelf.so"), nullptr);
  });
  expect_returned(r);
  std::vector<sim::JournalEntry> answers;
  for (const sim::JournalEntry& e : r.calls(std::string(sim::SYSTEM_CONTROL), MSG_DLL_REQUEST)) {
    // Request and answer have the same event, so the entry name has to tell them apart.
    if (e.name == sim::SYSCTRL_DLL_ANSWER) answers.push_back(e);
  }
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].words[5], cases[i].status) << cases[i].what;
    bool refused_by_loader = cases[i].status == DLL_STATUS_LOAD_FAILED;
    // Only a failure in the dynamic loader carries an input buffer. This is an ASSERT because
    // in[0] is read right after it.
    ASSERT_EQ(answers[i].in.size(), refused_by_loader ? 1u : 0u) << cases[i].what;
    if (refused_by_loader) {
      EXPECT_FALSE(answers[i].in[0].bytes.empty());  // the dynamic loader's reason
    }
  }
}

TEST(LoaderRegression, AFileOpenedUnderANumberThatALoadHadUsedIsLoadedItself) {
  // The dynamic loader knows a library by every name it was opened under
  // ("/proc/self/fd/N"), a second open of the same file included; when the
  // loader closed such a descriptor, the next file opened got the same number
  // and the same name, and was answered with the library loaded before.
  LibraryFolder folder;
  const std::string library = read_file(NDK_TEST_LIBRARY);
  // The loader finds its way by the headers and ignores bytes after the end, so the file still
  // loads, but its content and hash differ.
  const std::string other = library + std::string(16, '\0');  // still a library, another file
  write_file(folder.path / "first.so", library);
  write_file(folder.path / "second.so", other);
  expect_returned(run_in_child([&] {
    sim::install_system_control({true, folder.path.string()});
    SYSLIB_MSGQ sysctrl = open_sysctrl();
    SYSLIB_MSGQ caller = USYSLIB_msgq_open(CALLER_TASK, 0x111, QUEUE_SIZE_USER_THREAD);
    Request first("first.so", sha256_of(library));
    Request second("second.so", sha256_of(other));
    EXPECT_EQ(load(sysctrl, caller, address_of(first.record), DLL_REQUEST_SIZE).Data[0], 0u);
    // Repeated on purpose: the second open of first.so has a descriptor number of its own, and
    // second.so must not be taken for a library known by that number.
    EXPECT_EQ(load(sysctrl, caller, address_of(first.record), DLL_REQUEST_SIZE).Data[0], 0u);
    EXPECT_EQ(load(sysctrl, caller, address_of(second.record), DLL_REQUEST_SIZE).Data[0], 0u);
    ASSERT_NE(sim::loaded_library("first.so"), nullptr);
    ASSERT_NE(sim::loaded_library("second.so"), nullptr);
    // Opening the same library twice gives the same handle, so different handles mean that
    // second.so was really loaded.
    EXPECT_NE(sim::loaded_library("first.so"), sim::loaded_library("second.so"));
  }));
}

TEST(LibraryLoader, RequestsWithAWrongLengthOrAnUnreadableAddressAreBad) {
  LibraryFolder folder;
  expect_returned(run_in_child([&] {
    sim::install_system_control({true, folder.path.string()});
    SYSLIB_MSGQ sysctrl = open_sysctrl();
    SYSLIB_MSGQ caller = USYSLIB_msgq_open(CALLER_TASK, 0x111, QUEUE_SIZE_USER_THREAD);
    // The record is well formed, so the address or length in the message is the only thing wrong.
    // good.so does not exist, and BAD_REQUEST instead of NOT_FOUND shows that the name was not
    // looked up.
    Request request("good.so", std::string(64, '0'));
    uint32_t at = address_of(request.record);
    struct Case {
      const char* what;
      uint32_t address, length;
    } cases[] = {
        {"195 bytes", at, 195},
        {"197 bytes", at, 197},
        {"no length", at, 0},
        {"a null address", 0, DLL_REQUEST_SIZE},
        {"an unmapped address", 0x10, DLL_REQUEST_SIZE},
        {"an address that wraps around", 0xFFFFFFF0u, DLL_REQUEST_SIZE},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The loader has to survive each bad address, since the following case is answered by the
      // same installation.
      EXPECT_EQ(load(sysctrl, caller, c.address, c.length).Data[0], uint32_t{DLL_STATUS_BAD_REQUEST});
    }
  }));
}

TEST(LibraryLoader, WithoutALibraryFolderNothingIsFound) {
  expect_returned(run_in_child([] {
    // The default configuration has the queue but no folder. Requests are still read and answered,
    // as for a file that does not exist.
    sim::install_system_control();
    SYSLIB_MSGQ caller = USYSLIB_msgq_open(CALLER_TASK, 0x111, QUEUE_SIZE_USER_THREAD);
    Request request("good.so", std::string(64, '0'));
    EXPECT_EQ(load(open_sysctrl(), caller, address_of(request.record), DLL_REQUEST_SIZE).Data[0],
              uint32_t{DLL_STATUS_NOT_FOUND});
  }));
}

TEST(LibraryLoader, AnAnswerForAMissingOrFullQueueIsDroppedAndRecorded) {
  expect_returned(run_in_child([] {
    sim::install_system_control();
    SYSLIB_MSGQ sysctrl = open_sysctrl();
    Request request("good.so", std::string(64, '0'));
    // 0xC5 has no queue; 0xC6's queue holds one message and is full.
    SYSLIB_MSGQ full = USYSLIB_msgq_open(0xC6, 0x111, 28);
    // The value 0xAB marks this message, so it can be recognised after the loader has tried to add
    // its answer.
    ndk::message_t waiting = message(MSG_PROCESS_PING, 0xAB);
    ASSERT_EQ(USYSLIB_msgq_write(full, &waiting, 28, SYSLIB_MSGQ_NO_WAIT), 28);
    for (uint32_t task : {0xC5u, 0xC6u}) {
      ndk::message_t m = message(MSG_DLL_REQUEST, task, address_of(request.record), DLL_REQUEST_SIZE);
      EXPECT_EQ(USYSLIB_msgq_write(sysctrl, &m, 28, SYSLIB_MSGQ_NO_WAIT), 28);
      // No answer can be read for these tasks, so the journal is the only sign that the request
      // was handled. The second round also shows that the loader goes on after a dropped answer.
      EXPECT_TRUE(wait_for_sysctrl(sim::SYSCTRL_DLL_ANSWER_DROPPED, task)) << task;
    }
    ndk::message_t still{};
    EXPECT_EQ(USYSLIB_msgq_read(full, &still, 28, SYSLIB_MSGQ_NO_WAIT), 28);
    EXPECT_EQ(still.SubMsg, 0xABu);
    // The queue had one message and is empty now: the answer neither replaced the waiting message
    // nor was held back until there was room.
    EXPECT_EQ(USYSLIB_msgq_read(full, &still, 28, SYSLIB_MSGQ_NO_WAIT), 0);
  }));
}

}  // namespace usys
