#include "root/root_mesg.h"

#include "platform/usyslib.h"
#include "root/root_err.h"
#include "root/root_process.h"
#include "root/root_pthread.h"
#include "root/root_words.h"

namespace ndk {
namespace {

// The process and core bits of a task id: the same for every thread of one process.
uint32_t task_owner(uint32_t taskID) { return (taskID & NDK_TASK_ID_MASK) >> NDK_TASK_CORE_SHIFT; }

// Whether a task id belongs to a thread of this process.
bool is_own_task(uint32_t taskID) {
  return task_owner(taskID) == task_owner(MAKE_TASK_TREAD_ID(process_id, 0));
}

}  // namespace

int post_mesg(uint32_t taskID, message_t* msg) {
  usys::SYSLIB_MSGQ queue = is_own_task(taskID) ? root_pthread_lookup_queue(taskID) : sysctrlQueue;
  if (queue == nullptr) {
    setlasterr(ERR_NO_SUCH_THREAD);
    return -1;
  }
  switch (usys::USYSLIB_msgq_write(queue, msg, sizeof(message_t), usys::SYSLIB_MSGQ_NO_WAIT)) {
    case usys::SYSLIB_MSGQ_DELETED: setlasterr(ERR_INVALID); return -1;
    case usys::SYSLIB_MSGQ_BAD_ARGUMENT: setlasterr(ERR_MISSING_ARGUMENT); return -1;
    case 0: setlasterr(ERR_QUEUE_FULL); return -1;
    default: return 0;
  }
}

namespace {

usys::SYSLIB_MSGQ own_input_queue() {
  return address_at<usys::MsgQueueHandle>(usys::USYSLIB_TlsGet(IDX_THREAD_INPUT_MSGQ));
}

// The last error of a failed queue read, as the message calls set it.
bool read_failed(int32_t result) {
  if (result == usys::SYSLIB_MSGQ_DELETED) {
    setlasterr(ERR_INVALID);
    return true;
  }
  if (result == usys::SYSLIB_MSGQ_BAD_ARGUMENT) {
    setlasterr(ERR_MISSING_ARGUMENT);
    return true;
  }
  return false;
}

}  // namespace

int32_t read_own_message(message_t* msg) {
  int32_t r = usys::USYSLIB_msgq_read(own_input_queue(), msg, sizeof(message_t),
                                      usys::SYSLIB_MSGQ_WAIT_FOREVER);
  read_failed(r);
  return r;
}

uint32_t get_mesg(message_t* msg) {
  // A short read leaves the last error as it was.
  return read_own_message(msg) == static_cast<int32_t>(sizeof(message_t)) ? 0 : static_cast<uint32_t>(-1);
}

uint32_t get_mesg_sys(message_t*) { return static_cast<uint32_t>(-1); }

int peek_mesg(void) {
  message_t look;
  int32_t r = usys::USYSLIB_msgq_read(own_input_queue(), &look, sizeof look, usys::SYSLIB_MSGQ_PEEK);
  if (read_failed(r)) return -1;
  return r > 0 ? 1 : 0;
}

}  // namespace ndk
