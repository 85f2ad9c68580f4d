#include "root/root_pthread.h"

#include <cstring>

#include "root/root_control.h"
#include "root/root_err.h"
#include "root/root_log.h"
#include "root/root_process.h"
#include "root/root_pthread_attr.h"
#include "root/root_thread_start.h"
#include "root/root_userctrl.h"
#include "root/root_words.h"

namespace ndk {

user_thread threads[MAX_NUMBER_OF_THREADS_PER_PROCESS];
void (*TLSKeyDestructors[NDK_PTHREAD_MAX_KEYS])(void*);

namespace {

constexpr uint32_t EVENT_THREAD_WAIT = 0xF1;
constexpr uint32_t EVENT_RECORD_SIZE = 24;
constexpr usys::sched_param_t THREAD_SCHEDULE = {10, 100};  // quantum, priority
constexpr uint32_t NOT_FOUND_SLOT = MAX_NUMBER_OF_THREADS_PER_PROCESS;

// One pass of the exit's key destructors; true when it called one. Each
// number's destructor and value are taken under thread_sync, where creation
// and deletion change them, and the destructor runs outside it.
bool destructor_pass(user_thread& slot) {
  bool called = false;
  for (uint32_t key = 0; key < NDK_PTHREAD_MAX_KEYS; ++key) {
    // A value is set only by its own thread: one that reads null has no
    // destructor to run, whatever creations and deletions do meanwhile.
    if (key_value(slot.keys[key]) == nullptr) continue;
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
// clears the slot and finds a recorded joiner, in one section under
// thread_sync. The joiner is woken last, once the section is over, so that a
// join that returns finds the thread gone and the table's lock free. Its
// event is triggered through a copy of its record: should the joiner end
// meanwhile, the copy's name finds no event.
void release_slot(user_thread& slot) {
  usys::SYSLIB_EVENT_RECORD joiner_event;
  bool joined = false;
  {
    ThreadTableLock lock;
    pthread_t joiner_task = slot.joined_thread;
    cond_forget_waiter(slot);  // a wake-up still on its way finds the destroyed event gone
    if (slot.cond_event != nullptr) {
      usys::USYSLIB_EventDestroy(slot.cond_event);
      usys::USYSLIB_HeapFree(nullptr, slot.cond_event);
    }
    clear_slot(slot);
    if (joiner_task != 0) {
      if (user_thread* joiner = root_pthread_lookup(joiner_task)) {
        joiner_event = *joiner->cond_event;
        joined = true;
      }
    }
  }
  if (joined) usys::USYSLIB_EventCtrl(&joiner_event, usys::SYSLIB_EVENT_CTRL_TRIGGER);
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
  usys::SYSLIB_MSGQ queue = open_input_queue(task, QUEUE_SIZE_USER_THREAD);
  if (queue == nullptr) {
    log_print(0, "Thread queue failed to create. Terminating thread.");
    end_failed_start(slot);
  }
  store(slot.queue, queue);
  {
    // The process start goes out with the announcement's data words.
    ControlMessage hold;
    announce(task);
    usys::utcb_t* block = usys::l4_utcb();
    slot.l4_id = block->words[usys::UTCB_MY_GLOBAL_ID];
    slot.l4_ticks = 0;
    store(slot.utcb, word_of(block));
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

}  // namespace

void init_thread_table() {
  std::memset(threads, 0, sizeof threads);
  create_thread_table_lock();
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
  return load(slot->queue);
}

pthread_t get_htask(void) { return usys::USYSLIB_TlsGet(IDX_THREAD_SELF_ID); }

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
        store(threads[i].id, static_cast<int32_t>(i));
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
  store(slot.task_id, static_cast<int32_t>(task));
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
    if (!valid_thread_attr(attr) || attr->stacksize < NDK_PTHREAD_MIN_STACK_SIZE) {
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

  log_printf(0, "Entering thread - Address: %0x", word_of(reinterpret_cast<const void*>(entry)));
  r = usys::pthread_create(&slot.thread_buf[0], &platform_attr, root_pthread_thread_init, &slot);
  usys::pthread_attr_destroy(&platform_attr);
  if (r != 0) return roll_back_creation(slot, nullptr, r);
  *out = task;
  return 0;
}

void root_pthread_exit(void* value) {
  uint32_t task = get_htask();
  user_thread& slot = threads[NDK_TASK_THREAD_INDEX(task) % MAX_NUMBER_OF_THREADS_PER_PROCESS];
  bool in_table = slot.id != 0 && static_cast<uint32_t>(slot.task_id) == task;
  if (in_table && slot.is_main_user == 1) {
    log_print(2, "Exiting main thread");
    usys::USYSLIB_ProcessExit(0);
  }
  log_printf(2, "root_pthread_exit  Terminating thread: %x", task);
  if (in_table) {
    int32_t handle = usys::USYSLIB_open(USERCTRL_DEVICE_NAME, USERCTRL_OPEN_ACCESS, USERCTRL_OPEN_MODE);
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
  pthread_t self = get_htask();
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
  pthread_t self = get_htask();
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
  if (thread == get_htask()) {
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

}  // namespace ndk
