// Start-up on Thread 1, the root loop, and the profiling cycle.
#include "root/root_main.h"

#include <cstring>

#include "root/root_control.h"
#include "root/root_file.h"
#include "root/root_heaps.h"
#include "root/root_log.h"
#include "root/root_pthread.h"
#include "root/root_pthread_attr.h"
#include "root/root_semaphore.h"
#include "root/root_thread_start.h"
#include "root/root_thunks.h"
#include "root/root_times.h"
#include "root/root_userctrl.h"
#include "root/root_vgwrap.h"
#include "root/root_words.h"

namespace ndk {

heap_status_t* loc_heap;
// Carries the profiling report both ways: entry i is filled from thread slot i, Thread 1 has its
// own entry, and the reply brings the next period back in PROFILING_PERIOD_ENTRY.
profiling_ticks_t utcb_ticks_ptr[PROFILING_REPORT_ENTRIES];

namespace {

constexpr uint32_t QUEUE_FLAGS_SYSCTRL = usys::SYSLIB_MSGQ_GLOBAL | usys::SYSLIB_MSGQ_WRITE;

user_entry_func user_entry;
pthread_t user_pt;
pthread_t user_pt2;
pthread_attr_t user_attr2;
int32_t root_task_utcb;
int32_t root_task_ticks;
// thread_get_args and thread_get_env hand out this block and the next themselves, not copies, so
// freeing either would leave callers with dangling pointers.
char* argv_block;
char* env_block;

// Takes a block from the default heap and has the user control device fill it.
// The block starts empty, so that a refused command hands the application no
// stale heap bytes.
int fetch_block(uint32_t command, char** block) {
  void* buffer = usys::USYSLIB_HeapAlloc(nullptr, MAX_ARGV_SIZE);
  if (buffer == nullptr) return -1;
  std::memset(buffer, 0, MAX_ARGV_SIZE);
  *block = static_cast<char*>(buffer);
  // The pointer is already published, so a refused command still leaves a zeroed block behind,
  // while a failed allocation leaves it null.
  return IntControl(userctrl_handle(), command, buffer, MAX_ARGV_SIZE);
}

void* initUserThread(void*) {
  user_entry = address_at<void(void*)>(static_cast<uint32_t>(user_entry_addr));
  user_entry(p_u2r_table);
  return nullptr;
}

// Only posts a request; Thread 1 reads the counters in root_loop, so the calling thread does not
// touch the report array. Without a queue this round is dropped, and the caller tries again after
// its sleep.
void SendMsgUpdateProfilingData() {
  log_print(2, "SendMsgUpdateProfilingData called");
  MESSAGE request{};
  request.Device = DEVICE_SYSPROF;
  request.Event = MSG_COLLECT_PROFILING_DATA;
  if (rootQueue == nullptr) {
    log_print(1, "SendmsgUpdateProfilingData ... rootQueue is NULL");
    return;
  }
  usys::USYSLIB_msgq_write(rootQueue, &request, sizeof request, usys::SYSLIB_MSGQ_WAIT_FOREVER);
}

void* UserCollectProfilingData(void*) {
  log_print(2, "UserCollectProfilingData called");
  for (;;) {
    // Loaded anew each round, because root_loop stores the period that came back with the last
    // report. One that arrives during the sleep counts from the next round.
    int32_t period = profiling_period.load();
    log_printf(2, "UserCollectProfilingData profiling_period = %d", period);
    SendMsgUpdateProfilingData();
    ndk_sleep_noncritical(static_cast<uint32_t>(period));
  }
}

void startUserThread2(int stacksize) {
  log_print(2, "startuserThread2 called");
  root_pthread_attr_init(&user_attr2);
  pthread_attr_setstack(&user_attr2, nullptr, static_cast<size_t>(stacksize));
  root_pthread_thread_create(&user_pt2, &user_attr2, UserCollectProfilingData, nullptr);
}

void startUserThread(int stacksize) {
  pthread_attr_t attr;
  root_pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, nullptr, static_cast<size_t>(stacksize));
  root_pthread_thread_create(&user_pt, &attr, initUserThread, nullptr);
}

void update_userside_profilingticks() {
  // Under the table's lock, so that no thread ends while its block is read.
  ThreadTableLock lock;
  for (uint32_t i = 0; i < MAX_NUMBER_OF_THREADS_PER_PROCESS; ++i) {
    // Read once, so that the zero test and the address used below see the same value.
    uint32_t block = load(threads[i].utcb);
    if (block == 0) continue;
    const auto* utcb = address_at<const usys::utcb_t>(block);
    utcb_ticks_ptr[i] = {threads[i].l4_id,
                         __atomic_load_n(&utcb->words[usys::UTCB_PROFILING_TICKS], __ATOMIC_RELAXED)};
  }
}

// Sends the report; gives the next period, or the current one when the report failed.
int32_t send_userside_ticks_to_systemside() {
  // Uses saved values: main recorded the id before entering the loop, and root_loop took the ticks
  // just before this report.
  utcb_ticks_ptr[PROFILING_THREAD1_ENTRY] = {static_cast<uint32_t>(root_task_utcb),
                                             static_cast<uint32_t>(root_task_ticks)};
  if (IntControl(userctrl_handle(), USERCTRL_CMD_SEND_PROFILING_TICKS, utcb_ticks_ptr,
                 sizeof utcb_ticks_ptr) != 0) {
    log_print(1, "send_userside_ticks_to_systemside  DAL error!!!");
    return profiling_period.load();
  }
  // The device answers in the array it was given, so this field is the new period only after a
  // successful call.
  return static_cast<int32_t>(utcb_ticks_ptr[PROFILING_PERIOD_ENTRY].l4_ticks);
}

// Serves the root queue until MSG_PROCESS_EXIT, or until the queue is gone.
void root_loop() {
  for (;;) {
    MESSAGE m;
    int32_t r = usys::USYSLIB_msgq_read(rootQueue, &m, sizeof m, usys::SYSLIB_MSGQ_WAIT_FOREVER);
    // Only a whole MESSAGE is acted on, since m is uninitialised before the read. Errors other
    // than the two below are taken as passing, and the loop reads again.
    if (r != static_cast<int32_t>(sizeof m)) {
      log_print(0, "Thread 1: rootQueue: Message NOT received");
      // A missing or deleted queue never delivers again.
      if (r == usys::SYSLIB_MSGQ_BAD_ARGUMENT || r == usys::SYSLIB_MSGQ_DELETED) return;
      continue;
    }
    log_printf(2, "Thread 1: rootQueue: Message received Device = %d, Event = %d", m.Device,
               m.Event);
    // Messages from other senders are taken off the queue and dropped, even when their Event
    // matches a case below.
    if (m.Device != QUEUE_ID_SYSCTRL && m.Device != DEVICE_TIMER && m.Device != DEVICE_SYSPROF) {
      continue;
    }
    switch (m.Event) {
      case MSG_PROCESS_PING:
        send_ctrl_message(DEVICE_USER_ROOT, MSG_PROCESS_PING, 0);
        break;
      case MSG_PROCESS_TIMER:
        log_print(2, "Thread 1: Received Timer message");
        break;
      case MSG_LOG_CTRL:
        log_print(0, "Logging message received");
        // Applies to other threads at their later log calls: with 1 stored, log_enabled passes
        // severities 0 and 1 and drops 2.
        logging_level.store(m.SubMsg);
        break;
      case MSG_ROOTGRAPHICS_DEBUG_IOCTL:
        log_printf(2, "RootGraphics control message received ID=%d", m.SubMsg);
        root_vgWrap_debug_control(m.SubMsg);
        log_print(2, "RootGraphics control stats message done");
        break;
      // The order matters: Thread 1's ticks, then the other threads', then the report that sends
      // both and yields the next period.
      case MSG_COLLECT_PROFILING_DATA:
        // The platform's sampler writes the word from another thread.
        root_task_ticks = static_cast<int32_t>(
            __atomic_load_n(&usys::l4_utcb()->words[usys::UTCB_PROFILING_TICKS], __ATOMIC_RELAXED));
        update_userside_profilingticks();
        profiling_period.store(send_userside_ticks_to_systemside());
        break;
      case MSG_PROCESS_EXIT:
        return;
      default:
        break;
    }
  }
}

}  // namespace

// Both results are written on every path: -1 stands for a failed allocation or command, and main
// compares max without a separate failure test.
void get_system_version(int* max, int* min) {
  auto* versions = static_cast<int32_t*>(usys::USYSLIB_HeapAlloc(nullptr, 8));
  if (versions != nullptr &&
      IntControl(userctrl_handle(), USERCTRL_CMD_GET_VERSION, versions, 8) == 0) {
    *max = versions[0];
    *min = versions[1];
  } else {
    log_print(0, "Failed to get system version numbers!");
    *max = *min = -1;
  }
  if (versions != nullptr) usys::USYSLIB_HeapFree(nullptr, versions);
}

int setup_args() { return fetch_block(USERCTRL_CMD_GET_ARGS, &argv_block); }

int setup_envs() { return fetch_block(USERCTRL_CMD_GET_ENVS, &env_block); }

char** thread_get_args(void) { return reinterpret_cast<char**>(argv_block); }

char** thread_get_env(void) { return reinterpret_cast<char**>(env_block); }

int get_stack_size(unsigned int* stackSize) {
  if (IntControl(userctrl_handle(), USERCTRL_CMD_GET_STACK_SIZE, stackSize, sizeof *stackSize) != 0) {
    log_print(0, "get_stack_size: Error retrieving size");
    return -1;
  }
  return 0;
}

int main(int, char**) {
  // Kept in a global because thread-local storage belongs to the calling thread, while
  // initUserThread needs the address on the application's thread.
  user_entry_addr = static_cast<int32_t>(usys::USYSLIB_TlsGet(usys::USYSLIB_TLS_ENTRY));
  auto* info = address_at<const usys::ProcessInfo>(usys::USYSLIB_TlsGet(usys::USYSLIB_TLS_PROCINFO));
  process_id = info != nullptr ? static_cast<int32_t>(info->uid & PROC_UID_MASK) : 0;
  usys::posix_open();
  uint32_t task = MAKE_TASK_TREAD_ID(process_id, 0);
  usys::USYSLIB_TlsSet(IDX_THREAD_SELF_ID, task);

  if (!initDrivers()) {
    log_print(0, "Failed to initialize drivers");
    return 0;
  }
  int max = 0, min = 0;
  get_system_version(&max, &min);
  // Only the maximum has to match, and exactly; the minimum serves just the log lines.
  if (max != NDK_MAX_VERSION) {
    log_print(0, "NDK version mismatch");
    log_printf(0, "Root   -> Max:%d  Min:%d", NDK_MAX_VERSION, NDK_MIN_VERSION);
    log_printf(0, "System -> Max:%d  Min:%d", max, min);
    log_print(0, "Exiting process...");
    return 0;
  }
  if (!init_semaphores()) {
    log_print(0, "Failed to initialize semaphores");
    return 0;
  }
  if (!init_file_system()) {
    log_print(0, "Failed to initialize drivers");
    return 0;
  }
  int null_a = open("/dev/null", 3, 0);
  int null_b = open("/dev/null", 3, 0);
  int null_c = open("/dev/null", 3, 0);
  log_printf(2, "Null file descriptors: %d, %d, %d", null_a, null_b, null_c);
  // Must precede the application's thread: until this has run heap_max_size is 0, and sbrk refuses
  // every non-zero move.
  loc_heap = static_cast<heap_status_t*>(user_heap_create());
  if (loc_heap == nullptr) {
    log_print(0, "Failed to allocate local heap");
    return 0;
  }
  log_print(2, "Thread 1: Initializing thunks");
  init_all_thunks();

  // Opened before startUserThread2, whose first request would otherwise be dropped for want of a
  // queue.
  rootQueue = open_input_queue(task, QUEUE_SIZE_ROOT);
  if (rootQueue != nullptr) log_print(0, "Thread 1: rootQueue opened ");
  sysctrlQueue = usys::USYSLIB_msgq_open(QUEUE_ID_SYSCTRL, QUEUE_FLAGS_SYSCTRL, QUEUE_SIZE_SYSCTRL);
  if (sysctrlQueue != nullptr) log_print(0, "Thread 1: sysctrlQueue opened ");
  announce(task);

  // Failures of these two do not stop start-up, unlike a missing stack size, without which the
  // application's thread cannot be set up.
  setup_args();
  setup_envs();
  unsigned int stack = 0;
  if (get_stack_size(&stack) != 0) return -1;

  startUserThread2(USER2_STACK_SIZE);
  ndk_sleep(20);
  // The application starts last, once heap, thunks, arguments and environment have been set up,
  // because its code may use them at once.
  startUserThread(static_cast<int>(stack));

  log_print(0, "Starting Root loop");
  set_utcb();
  // Set before root_loop reads anything: UserCollectProfilingData may already have posted a
  // request, but it waits in the queue until the id is known.
  root_task_utcb = static_cast<int32_t>(usys::l4_utcb()->words[usys::UTCB_MY_GLOBAL_ID]);
  root_loop();
  return 0;
}

}  // namespace ndk
