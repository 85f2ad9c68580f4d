#include "root_pthread.h"

#include <cstring>

#include "root_err.h"
#include "root_log.h"
#include "root_main.h"
#include "root_mesg.h"
#include "root_userctrl.h"

namespace ndk {

user_thread threads[MAX_NUMBER_OF_THREADS_PER_PROCESS];
void (*TLSKeyDestructors[NDK_PTHREAD_MAX_KEYS])(void*);
usys::SYSLIB_SYNC thread_sync;
int32_t is_user_setup;
int32_t process_startup_mesg_sent;

namespace {

constexpr uint32_t THREAD_SYNC_FLAGS = 0x8000;
constexpr uint32_t THREAD_SYNC_UID = 0xF0667;
constexpr uint32_t EVENT_THREAD_WAIT = 0xF1;
constexpr uint32_t EVENT_RECORD_SIZE = 24;
constexpr usys::sched_param_t THREAD_SCHEDULE = {10, 100};  // quantum, priority
constexpr uint32_t NOT_FOUND_SLOT = MAX_NUMBER_OF_THREADS_PER_PROCESS;

const pthread_attr_t defaultAttr = {NDK_PTHREAD_ATTR_COOKIE, NDK_PTHREAD_CREATE_JOINABLE, nullptr,
                                    NDK_PTHREAD_DEFAULT_STACK_SIZE};

usys::SYSLIB_SYNC_RECORD thread_sync_storage;
// Key numbers are the process's: created numbers, under thread_sync.
bool key_created[NDK_PTHREAD_MAX_KEYS];

// Lookups scan without the lock: a slot's id, task id and queue are read atomically.
int32_t load(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

// A key value is its thread's own, but creating or deleting the number clears
// it on every thread: each access is atomic.
void* key_value(const thread_key& k) { return __atomic_load_n(&k.value, __ATOMIC_RELAXED); }
void set_key_value(thread_key& k, void* value) { __atomic_store_n(&k.value, value, __ATOMIC_RELAXED); }

// Under thread_sync: the number starts or ends with no value on any thread.
void clear_key_everywhere(uint32_t number) {
  for (user_thread& slot : threads) {
    slot.keys[number].used = 0;
    set_key_value(slot.keys[number], nullptr);
  }
}

// One pass of the exit's key destructors; true when it called one. Each
// number's destructor and value are taken under thread_sync, where creation
// and deletion change them, and the destructor runs outside it.
bool destructor_pass(user_thread& slot) {
  bool called = false;
  for (uint32_t key = 0; key < NDK_PTHREAD_MAX_KEYS; ++key) {
    void (*destructor)(void*);
    void* old;
    {
      ThreadTableLock lock;
      slot.keys[key].used = 0;
      destructor = TLSKeyDestructors[key];
      old = key_value(slot.keys[key]);
      if (destructor == nullptr || old == nullptr) continue;
      set_key_value(slot.keys[key], nullptr);
    }
    destructor(old);
    called = true;
  }
  return called;
}

uint32_t own_task() { return usys::USYSLIB_TlsGet(IDX_THREAD_SELF_ID); }

// Clears a slot. Look-ups and the wake-up scan read some of its words
// without the lock: those are cleared atomically, the id first, so that no
// look-up takes the slot while it is half cleared.
void clear_slot(user_thread& slot) {
  static_assert(sizeof(user_thread) == 708, "clear every field of the record here");
  __atomic_store_n(&slot.id, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&slot.task_id, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&slot.utcb, 0u, __ATOMIC_RELAXED);
  __atomic_store_n(&slot.queue, nullptr, __ATOMIC_RELAXED);
  __atomic_store_n(&slot.cond_uid, 0, __ATOMIC_RELAXED);
  for (thread_key& key : slot.keys) {
    __atomic_store_n(&key.value, nullptr, __ATOMIC_RELAXED);
    key.used = 0;
  }
  // The rest is read under the table's lock or by the slot's own thread.
  slot.l4_id = 0;
  slot.l4_ticks = 0;
  slot.is_main_user = 0;
  slot.entry = nullptr;
  slot.arg = nullptr;
  slot.detach_status = 0;
  slot.cond_event = nullptr;
  slot.joined_thread = 0;
  std::memset(slot.thread_buf, 0, sizeof slot.thread_buf);
}

// Gives a thread's slot back: destroys the wait event and frees its record,
// clears the slot and wakes a recorded joiner, in one section under
// thread_sync. The joiner is woken last, so that a join that returns finds the
// thread gone.
void release_slot(user_thread& slot) {
  ThreadTableLock lock;
  pthread_t joiner_task = slot.joined_thread;
  cond_forget_waiter(slot);  // also waits out a wake-up that is triggering this slot's event
  if (slot.cond_event != nullptr) {
    usys::USYSLIB_EventDestroy(slot.cond_event);
    usys::USYSLIB_HeapFree(nullptr, slot.cond_event);
  }
  clear_slot(slot);
  if (joiner_task != 0) {
    if (user_thread* joiner = root_pthread_lookup(joiner_task)) {
      usys::USYSLIB_EventCtrl(joiner->cond_event, usys::SYSLIB_EVENT_CTRL_TRIGGER);
    }
  }
}

// A creation that failed after claiming its slot gives back what it took.
int roll_back_creation(user_thread& slot, usys::pthread_attr_t* platform_attr, int result) {
  if (platform_attr != nullptr) usys::pthread_attr_destroy(platform_attr);
  release_slot(slot);
  return result;
}

// A thread that cannot start ends before its entry function runs.
[[noreturn]] void end_failed_start(user_thread& slot) {
  release_slot(slot);
  usys::pthread_exit(nullptr);
}

void* root_pthread_thread_init(void* p) {
  user_thread& slot = *static_cast<user_thread*>(p);
  uint32_t task = static_cast<uint32_t>(slot.task_id);
  log_printf(0, "Making thread with thread id: %x", task);
  usys::USYSLIB_TlsSet(IDX_THREAD_SELF_ID, task);
  if (!initDrivers()) {
    log_print(0, "Failed to initialize drivers for this thread!!");
    end_failed_start(slot);
  }
  log_printf(0, "Making thread with task id: %x", task);
  usys::SYSLIB_MSGQ queue =
      usys::USYSLIB_msgq_open(task, usys::SYSLIB_MSGQ_CREATE | usys::SYSLIB_MSGQ_READ |
                                        usys::SYSLIB_MSGQ_WRITE,
                              QUEUE_SIZE_USER_THREAD);
  if (queue == nullptr) {
    log_print(0, "Thread queue failed to create. Terminating thread.");
    end_failed_start(slot);
  }
  usys::USYSLIB_TlsSet(IDX_THREAD_INPUT_MSGQ,
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(queue)));
  __atomic_store_n(&slot.queue, queue, __ATOMIC_RELEASE);
  {
    ControlMessage announcement;
    usys::utcb_t* block = usys::l4_utcb();
    announcement.record().Data[1] = block->words[usys::UTCB_MY_GLOBAL_ID];
    announcement.record().Data[0] = 0;
    announcement.record().DataPtr =
        reinterpret_cast<char*>(usys::USYSLIB_TlsGetAddr(IDX_THREAD_LAST_ERROR));
    send_ctrl_message(DEVICE_USER_ROOT, MSG_REQ_OPEN_QUEUE, task);
    slot.l4_id = block->words[usys::UTCB_MY_GLOBAL_ID];
    slot.l4_ticks = 0;
    __atomic_store_n(&slot.utcb, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)),
                     __ATOMIC_RELEASE);
    if (slot.is_main_user == 1 && process_startup_mesg_sent == 0) {
      process_startup_mesg_sent = 1;
      log_printf(0, "Sending ctrl message with process_id %x", static_cast<uint32_t>(process_id));
      send_ctrl_message(DEVICE_USER_ROOT, MSG_SEND_PROCESS_START, static_cast<uint32_t>(process_id));
    }
  }
  set_utcb();
  slot.entry(slot.arg);
  root_pthread_exit(nullptr);
}

bool valid_attr(const pthread_attr_t* attr) {
  return attr != nullptr && attr->cookie == NDK_PTHREAD_ATTR_COOKIE;
}

}  // namespace

void init_thread_table() {
  std::memset(threads, 0, sizeof threads);
  thread_sync = usys::USYSLIB_SyncCreate(THREAD_SYNC_FLAGS, THREAD_SYNC_UID, &thread_sync_storage);
  if (thread_sync == nullptr) log_print(0, "Failed to create the thread table lock");
}

user_thread* root_pthread_lookup(pthread_t id) {
  if (id != 0) {
    for (user_thread& slot : threads) {
      if (load(slot.id) != 0 && static_cast<pthread_t>(load(slot.task_id)) == id) return &slot;
    }
  }
  log_printf(0, "Failed to find thread:%x", id);
  return nullptr;
}

usys::SYSLIB_MSGQ root_pthread_lookup_queue(pthread_t id) {
  user_thread* slot = root_pthread_lookup(id);
  if (slot == nullptr) {
    log_print(0, "Failed to find queue");
    return nullptr;
  }
  return __atomic_load_n(&slot->queue, __ATOMIC_ACQUIRE);
}

pthread_t get_htask(void) { return own_task(); }

void* user_perthread_libspace(void) { return nullptr; }

int root_pthread_thread_create(pthread_t* out, const pthread_attr_t* attr, thread_entry entry,
                               void* arg) {
  if (thread_sync == nullptr) return ERR_TRY_AGAIN;
  if (out == nullptr || entry == nullptr) return ERR_INVALID;
  uint32_t index = NOT_FOUND_SLOT;
  {
    ThreadTableLock lock;
    for (uint32_t i = 1; i < MAX_NUMBER_OF_THREADS_PER_PROCESS; ++i) {
      if (threads[i].id == 0) {
        // A join may mark the slot as soon as its task id is set: it starts
        // joinable here, never later, so that no such marking is overwritten.
        threads[i].detach_status = 0;
        threads[i].joined_thread = 0;
        __atomic_store_n(&threads[i].id, static_cast<int32_t>(i), __ATOMIC_RELEASE);
        index = i;
        break;
      }
    }
  }
  log_printf(0, "Creating thread with index: %d", index);
  if (index == NOT_FOUND_SLOT) {
    log_printf(0, "Failed to load thread, %d", index);
    return ERR_TRY_AGAIN;
  }
  user_thread& slot = threads[index];
  uint32_t task = MAKE_TASK_TREAD_ID(process_id, index);
  __atomic_store_n(&slot.task_id, static_cast<int32_t>(task), __ATOMIC_RELEASE);
  slot.entry = entry;
  slot.arg = arg;
  slot.is_main_user = (is_user_setup == 1 && process_startup_mesg_sent == 0) ? 1 : 0;
  // Written once, so that creations on different threads later only read it.
  if (is_user_setup == 0) is_user_setup = 1;

  usys::pthread_attr_t platform_attr = 0;
  int r = usys::pthread_attr_init(&platform_attr);
  if (r != 0) {
    log_printf(0, "Failed to allocate attr: %d", r);
    return roll_back_creation(slot, nullptr, r);
  }
  r = usys::pthread_attr_setUID(&platform_attr, task);
  if (r != 0) {
    log_printf(0, "Failed to set thread UID: %d", r);
    return roll_back_creation(slot, &platform_attr, r);
  }
  uint32_t stacksize = NDK_PTHREAD_DEFAULT_STACK_SIZE;
  if (attr != nullptr) {
    if (!valid_attr(attr) || attr->stacksize < NDK_PTHREAD_MIN_STACK_SIZE) {
      return roll_back_creation(slot, &platform_attr, ERR_INVALID);
    }
    stacksize = attr->stacksize;
  }
  r = usys::pthread_attr_setstacksize(&platform_attr, stacksize);
  if (r != 0) {
    log_printf(0, "Failed to set thread stack: %d", r);
    return roll_back_creation(slot, &platform_attr, r);
  }
  r = usys::pthread_attr_setschedparam(&platform_attr, &THREAD_SCHEDULE);
  if (r != 0) {
    log_printf(0, "Failed to set thread priority: %d", r);
    return roll_back_creation(slot, &platform_attr, r);
  }

  void* event_record = usys::USYSLIB_HeapAlloc(nullptr, EVENT_RECORD_SIZE);
  if (event_record == nullptr) return roll_back_creation(slot, &platform_attr, ERR_TRY_AGAIN);
  slot.cond_event = usys::USYSLIB_EventCreate(
      0, EVENT_THREAD_WAIT, static_cast<usys::SYSLIB_EVENT_RECORD*>(event_record));
  if (slot.cond_event == nullptr) {
    usys::USYSLIB_HeapFree(nullptr, event_record);
    return roll_back_creation(slot, &platform_attr, ERR_TRY_AGAIN);
  }

  log_printf(0, "Entering thread - Address: %0x",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry)));
  r = usys::pthread_create(&slot.thread_buf[0], &platform_attr, root_pthread_thread_init, &slot);
  usys::pthread_attr_destroy(&platform_attr);
  if (r != 0) return roll_back_creation(slot, nullptr, r);
  *out = task;
  return 0;
}

void root_pthread_exit(void* value) {
  uint32_t task = own_task();
  user_thread& slot = threads[NDK_TASK_THREAD_INDEX(task) % MAX_NUMBER_OF_THREADS_PER_PROCESS];
  bool in_table = slot.id != 0 && static_cast<uint32_t>(slot.task_id) == task;
  if (in_table && slot.is_main_user == 1) {
    log_print(2, "Exiting main thread");
    usys::USYSLIB_ProcessExit(0);
  }
  log_printf(2, "root_pthread_exit  Terminating thread: %x", task);
  if (in_table) {
    int32_t handle = usys::USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0644);
    uint32_t exiting = task;
    if (IntControl(handle, USERCTRL_CMD_THREAD_EXIT, &exiting, sizeof exiting) != 0) {
      log_print(1, "root_pthread_exit  DAL error!!!");
    }
    if (handle != usys::USYSLIB_BAD_HANDLE) usys::USYSLIB_close(handle);

    for (int pass = 0; pass < NDK_PTHREAD_DESTRUCTOR_ITERATIONS; ++pass) {
      if (!destructor_pass(slot)) break;
    }
    release_slot(slot);
  }
  usys::pthread_exit(value);
}

void _thread_exit(uint32_t) { root_pthread_exit(nullptr); }

int pthread_join(pthread_t threadID, void**) {
  pthread_t self = own_task();
  log_printf(0, "Calling join on thread %x from thread %x", threadID, self);
  if (threadID == self) {
    log_printf(0, "pthread_join - Failed to look up thread %x", self);
    return ERR_JOIN;
  }
  if (threadID == 1) {
    log_printf(0, "pthread_join - Failed, not allowed to attach to AppThread (%x)", threadID);
    return ERR_INVALID;
  }
  usys::SYSLIB_EVENT wait_event;
  {
    // Look-up, test and marking are one step with respect to the target's exit.
    ThreadTableLock lock;
    user_thread* target = root_pthread_lookup(threadID);
    user_thread* caller = target != nullptr ? root_pthread_lookup(self) : nullptr;
    if (target == nullptr || caller == nullptr) {
      log_printf(0, "pthread_join - Failed to look up thread %x", target == nullptr ? threadID : self);
      return ERR_NO_SUCH_THREAD;
    }
    if (target->detach_status == 1) {
      log_printf(0,
                 "pthread_join - Thread %x has already been joined by thread %x and can not be "
                 "joined again",
                 threadID, target->joined_thread);
      return ERR_JOIN;
    }
    wait_event = caller->cond_event;
    usys::USYSLIB_EventCtrl(wait_event, usys::SYSLIB_EVENT_CTRL_RESET);
    target->detach_status = 1;
    target->joined_thread = self;
  }
  usys::USYSLIB_EventWait(&wait_event, 1, usys::SYSLIB_WAIT_FOREVER);
  return 0;
}

int pthread_detach(pthread_t threadID) {
  log_printf(0, "Calling detach on thread %x", threadID);
  ThreadTableLock lock;
  user_thread* target = root_pthread_lookup(threadID);
  if (target == nullptr) {
    log_printf(0, "pthread_detach - Failed to look up thread %x", threadID);
    return ERR_NO_SUCH_THREAD;
  }
  if (target->detach_status == 1) {
    log_printf(0, "pthread_detach - No detach status %x", threadID);
    return ERR_INVALID;
  }
  target->detach_status = 1;
  return 0;
}

pthread_t root_pthread_self(void) {
  pthread_t self = own_task();
  if (root_pthread_lookup(self) == nullptr) {
    log_printf(0, "Failed to find self!!  Task: %x", self);
    return 0;
  }
  return self;
}

int root_pthread_equal(pthread_t t1, pthread_t t2) {
  if (root_pthread_lookup(t1) == nullptr || root_pthread_lookup(t2) == nullptr) {
    log_printf(0, "Failed to find id in equivalence!!  Task1: %x  Task2: %x", t1, t2);
    return 0;
  }
  return t1 == t2 ? 1 : 0;
}

int root_pthread_kill(pthread_t thread, int) {
  user_thread* target = root_pthread_lookup(thread);
  if (target == nullptr) {
    log_printf(0, "Failed to find thread to kill!! %x", thread);
    return ERR_NO_SUCH_THREAD;
  }
  if (target->is_main_user == 1) {
    log_print(2, "Exiting main thread");
    usys::USYSLIB_ProcessExit(0);
  }
  usys::pthread_t handle = target->thread_buf[0];
  if (thread == own_task()) {
    release_slot(*target);
    return usys::pthread_kill(handle, 0);  // stops this thread for good
  }
  int r = usys::pthread_kill(handle, 0);
  if (r == 0) {
    ThreadTableLock lock;
    // The thread may have ended on its own meanwhile and its slot, task id and
    // all, been claimed again: then neither the slot nor any join mark naming
    // that task id is the killed thread's.
    if (target->id != 0 && target->thread_buf[0] == handle) {
      release_slot(*target);
      for (user_thread& slot : threads) {
        if (slot.joined_thread == thread) slot.joined_thread = 0;
      }
    }
  }
  return r;
}

int root_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  if (key == nullptr) {
    log_print(0, "root_pthread_key_create - Failed to create key, key can not be NULL!!");
    return ERR_INVALID;
  }
  pthread_t self = own_task();
  log_printf(2, "root_pthread_key_create - Creating key on thread %x", self);
  user_thread* caller = root_pthread_lookup(self);
  if (caller == nullptr) {
    log_printf(0, "root_pthread_key_create - Failed to look up thread %x", self);
    return ERR_NO_SUCH_THREAD;
  }
  ThreadTableLock lock;
  for (uint32_t number = 0; number < NDK_PTHREAD_MAX_KEYS; ++number) {
    if (key_created[number]) continue;
    key_created[number] = true;
    clear_key_everywhere(number);
    caller->keys[number].used = 1;
    TLSKeyDestructors[number] = destructor;
    *key = number;
    return 0;
  }
  log_print(0, "root_pthread_key_create - Failed to create key, No keys left!!");
  return ERR_NO_RESOURCE;
}

int root_pthread_key_delete(pthread_key_t key) {
  pthread_t self = own_task();
  log_printf(2, "root_pthread_key_delete - Deleting key %0x on thread %x", key, self);
  if (root_pthread_lookup(self) == nullptr) {
    log_printf(0, "root_pthread_key_delete - Failed to look up thread %x", self);
    return ERR_NO_SUCH_THREAD;
  }
  if (key >= NDK_PTHREAD_MAX_KEYS) return ERR_INVALID;
  ThreadTableLock lock;
  key_created[key] = false;
  TLSKeyDestructors[key] = nullptr;
  clear_key_everywhere(key);
  return 0;
}

void* root_pthread_getspecific(pthread_key_t key) {
  pthread_t self = own_task();
  user_thread* caller = root_pthread_lookup(self);
  if (caller == nullptr) {
    log_printf(0, "root_pthread_getspecific - Failed to look up thread %x", self);
    return nullptr;
  }
  return key < NDK_PTHREAD_MAX_KEYS ? key_value(caller->keys[key]) : nullptr;
}

int root_pthread_setspecific(pthread_key_t key, const void* value) {
  pthread_t self = own_task();
  user_thread* caller = root_pthread_lookup(self);
  if (caller == nullptr) {
    log_printf(0, "root_pthread_setspecific - Failed to look up thread %x", self);
    return ERR_NO_SUCH_THREAD;
  }
  if (key >= NDK_PTHREAD_MAX_KEYS) return ERR_INVALID;
  set_key_value(caller->keys[key], const_cast<void*>(value));
  return 0;
}

int root_pthread_attr_init(pthread_attr_t* attr) {
  if (attr == nullptr) return ERR_INVALID;
  *attr = defaultAttr;
  return 0;
}

int root_pthread_attr_destroy(pthread_attr_t* attr) {
  if (!valid_attr(attr)) return ERR_INVALID;
  attr->cookie = 0;
  return 0;
}

int pthread_attr_getdetachstate(const pthread_attr_t* attr, int* detachstate) {
  if (!valid_attr(attr) || detachstate == nullptr) return ERR_INVALID;
  *detachstate = attr->detachstate;
  return 0;
}

int pthread_attr_setdetachstate(pthread_attr_t* attr, int detachstate) {
  if (!valid_attr(attr)) return ERR_INVALID;
  attr->detachstate = detachstate;
  return 0;
}

int pthread_attr_getstack(const pthread_attr_t* attr, void** stackaddr, size_t* stacksize) {
  if (!valid_attr(attr) || stackaddr == nullptr || stacksize == nullptr) return ERR_INVALID;
  *stackaddr = attr->stackaddr;
  *stacksize = attr->stacksize;
  return 0;
}

int pthread_attr_setstack(pthread_attr_t* attr, void* stackaddr, size_t stacksize) {
  if (!valid_attr(attr) || stacksize < NDK_PTHREAD_MIN_STACK_SIZE) return ERR_INVALID;
  attr->stackaddr = stackaddr;
  attr->stacksize = static_cast<uint32_t>(stacksize);
  return 0;
}

namespace {

int thread_command(uint32_t function, uint32_t word) {
  return usys::usys_call_fcn_0(function, userctrl_handle(), word) == 0 ? 0 : ERR_NO_SUCH_THREAD;
}

}  // namespace

int thread_suspend(pthread_t threadID) { return thread_command(USERCTRL_FN_THREAD_SUSPEND, threadID); }
int thread_resume(pthread_t threadID) { return thread_command(USERCTRL_FN_THREAD_RESUME, threadID); }
int sched_yield(void) { return thread_command(USERCTRL_FN_YIELD, 0); }

pid_t getpid(void) { return process_id; }
pthread_t getnotifythread(void) { return 1; }
int getpagesize(void) { return 4096; }
int kill(int, int) { return ERR_NOT_SUPPORTED; }
int pause(void) { return ERR_NOT_SUPPORTED; }

int sigaction(int, const sigaction_t*, sigaction_t*) {
  setlasterr(ERR_NOT_SUPPORTED);
  return -1;
}

}  // namespace ndk
