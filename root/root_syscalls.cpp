/*
 * Implements a mixed set of system calls, partly by passing a command or function number to the
 * user control device on the handle from userctrl_handle. Loading a library goes another way:
 * loadlibrary packs hash and name into a heap buffer, and exchange_request posts its address to
 * the system control queue and waits for a message on the caller's queue. Failure is reported in
 * differing styles, as a direct error number, as -1 with the last error set, or only in the log,
 * so check a call's style before changing its callers.
 */
#include "root/root_syscalls.h"

#include <cstdint>
#include <cstring>

#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root_err.h"
#include "root/root_log.h"
#include "root/root_mesg.h"
#include "root/root_process.h"
#include "root/root_pthread.h"
#include "root/root_userctrl.h"
#include "root/root_words.h"

namespace ndk {
namespace {

// post_mesg sends messages for this task id to the system control queue.
constexpr uint32_t SYSTEM_CONTROL_TASK = 1;
constexpr uint32_t FTOK_FACTOR = 12;

// A command without a buffer; the line is logged when the device refuses it.
void bufferless_command(uint32_t command, const char* failure) {
  if (IntControl(userctrl_handle(), command, nullptr, 0) != 0) log_print(0, failure);
}

// Posts the request for the caller's task and waits for the next message on
// the caller's own queue, whoever sends it: its Data[0], or an error number.
int exchange_request(const char* request, uint32_t task) {
  message_t outMsg{};
  outMsg.Device = DEVICE_USER_ROOT;
  outMsg.Event = MSG_DLL_REQUEST;
  outMsg.SubMsg = task;
  // The message carries the buffer's address and not its contents, so the buffer must stay
  // allocated while the request is outstanding.
  outMsg.Data[0] = word_of(request);
  outMsg.Data[1] = DLL_REQUEST_SIZE;
  log_printf(0, "Posting request for DLL %d", task);
  if (post_mesg(SYSTEM_CONTROL_TASK, &outMsg) != 0) {
    int status = getlasterr();
    log_printf(0, "Failed to post request to load DLL: %d", status);
    return status;
  }
  log_print(0, "Waiting for DLL request to return");
  message_t inMsg{};
  int32_t received = read_own_message(&inMsg);
  if (received != static_cast<int32_t>(sizeof inMsg)) {
    // A short answer sets no last error of its own: it is a failed load.
    int status = received < 0 ? getlasterr() : ERR_LIBRARY_LOAD;
    log_printf(0, "Failed to get return message: %d", status);
    return status;
  }
  int status = static_cast<int>(inMsg.Data[0]);
  log_printf(0, "DLL request returned. Status:%d", status);
  return status;
}

// The user control device's thread calls.
int thread_command(uint32_t function, uint32_t word) {
  // Every nonzero device result collapses to ERR_NO_SUCH_THREAD, for sched_yield as well.
  return usys::usys_call_fcn_0(function, userctrl_handle(), word) == 0 ? 0 : ERR_NO_SUCH_THREAD;
}

}  // namespace

// Ends the calling thread through root_pthread_exit with a null value; the status argument is
// dropped.
void _exit(int) { root_pthread_exit(nullptr); }

pid_t getpid(void) { return process_id; }
pthread_t getnotifythread(void) { return 1; }
int getpagesize(void) { return usys::SYSLIB_PAGE_SIZE; }
// Returns the error number itself and leaves the last error alone, as pause does and unlike
// sigaction.
int kill(int, int) { return ERR_NOT_SUPPORTED; }
int pause(void) { return ERR_NOT_SUPPORTED; }

int sigaction(int, const sigaction_t*, sigaction_t*) {
  setlasterr(ERR_NOT_SUPPORTED);
  return -1;
}

int thread_suspend(pthread_t threadID) { return thread_command(USERCTRL_FN_THREAD_SUSPEND, threadID); }
int thread_resume(pthread_t threadID) { return thread_command(USERCTRL_FN_THREAD_RESUME, threadID); }
int sched_yield(void) { return thread_command(USERCTRL_FN_YIELD, 0); }

void get_root_version(int* max, int* min) {
  if (max != nullptr) *max = NDK_MAX_VERSION;
  if (min != nullptr) *min = NDK_MIN_VERSION;
}

// Each byte is added after multiplying the running key by 12, modulo 2^32. For "ab" and proj_id 3
// the key is 97, then 97 * 12 + 98 = 1262, then 1265. Bytes are read as unsigned, so 0x80 and
// above add 128 to 255.
key_t ftok(const char* pathname, int proj_id) {
  if (pathname == nullptr) return static_cast<key_t>(-1);
  uint32_t key = 0;
  for (const auto* b = reinterpret_cast<const unsigned char*>(pathname); *b != 0; ++b) {
    key = key * FTOK_FACTOR + *b;
  }
  return key + static_cast<uint32_t>(proj_id);
}

void disable_fastclock_rollover(void) {
  bufferless_command(USERCTRL_CMD_DISABLE_FASTCLOCK_ROLLOVER, "Failed to get ticks!");
}

void enable_fastclock_rollover(void) {
  bufferless_command(USERCTRL_CMD_ENABLE_FASTCLOCK_ROLLOVER, "Failed to get ticks!");
}

void enable_interrupts(void) {
  bufferless_command(USERCTRL_CMD_ENABLE_INTERRUPTS, "Failed to enable interrupts !");
}

void disable_interrupts(void) {
  bufferless_command(USERCTRL_CMD_DISABLE_INTERRUPTS, "Failed to disable interrupts!");
}

// A return of 0 also stands for failure, and counts from 0x80000000 up come back negative.
int get_fast_ticks(void) {
  uint32_t ticks = 0;
  if (IntControl(userctrl_handle(), USERCTRL_CMD_GET_FAST_TICKS, &ticks, sizeof ticks) != 0) {
    log_print(0, "Failed to get ticks!");
    return 0;
  }
  return static_cast<int>(ticks);
}

int uname(struct utsname* info) {
  if (info == nullptr) {
    setlasterr(ERR_MISSING_ARGUMENT);
    return -1;
  }
  log_print(0, "uname: Entry");
  int32_t result = IntControl(userctrl_handle(), USERCTRL_CMD_UNAME, info, sizeof *info);
  log_printf(0, "uname: Exit: %d", result);
  if (result != 0) {
    setlasterr(ERR_DEVICE);
    return -1;
  }
  return 0;
}

int loadlibrary(const char* library, const unsigned char* hash) {
  if (library == nullptr || hash == nullptr) return ERR_LIBRARY_LOAD;
  log_printf(0, "LoadLibrary:%.128s", library);
  // The scan never reads past the field size, even when library has no terminator.
  std::size_t length = strnlen(library, DLL_REQUEST_NAME_SIZE);
  if (length == DLL_REQUEST_NAME_SIZE) return ERR_LIBRARY_LOAD;  // no room for the terminator
  log_printf(0, "File:%.128s  Len:%d", library, static_cast<int>(length));
  // The system side reads the request in our memory until it answers.
  auto* request = static_cast<char*>(usys::USYSLIB_HeapAlloc(nullptr, DLL_REQUEST_SIZE));
  if (request == nullptr) {
    log_print(0, "Failed to allocate buffer");
    return ERR_LIBRARY_LOAD;
  }
  std::memset(request, 0, DLL_REQUEST_SIZE);
  // hash carries no length: the caller must supply at least DLL_REQUEST_HASH_SIZE readable bytes.
  std::memcpy(request + DLL_REQUEST_HASH_OFFSET, hash, DLL_REQUEST_HASH_SIZE);
  // length is below DLL_REQUEST_NAME_SIZE here, so length + 1 bytes fit the field and take the
  // terminator along.
  std::memcpy(request + DLL_REQUEST_NAME_OFFSET, library, length + 1);
  int status = exchange_request(request, usys::USYSLIB_TlsGet(IDX_THREAD_SELF_ID));
  usys::USYSLIB_HeapFree(nullptr, request);
  return status;
}

}  // namespace ndk
