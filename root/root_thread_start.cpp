/*
 * Sets up a thread by filling its storage slots, through which later calls find the thread's
 * devices and queue without being passed a handle. The task id slot has to be set before
 * initDrivers, which hands its value to the timer device. open_input_queue and announce take the
 * id as a parameter instead, and both must be given the same one. set_utcb reads and writes no
 * slot.
 */
#include "root/root_thread_start.h"

#include "inc/DDINDKTimer.h"
#include "inc/DDIShMem.h"
#include "inc/ndk.h"
#include "root/root_control.h"
#include "root/root_log.h"
#include "root/root_userctrl.h"
#include "root/root_words.h"

namespace ndk {

static_assert(IDX_THREAD_SELF_ID == usys::USYSLIB_TLS_TASK_ID,
              "the system side names callers by the task id slot");

namespace {

constexpr uint32_t INPUT_QUEUE_FLAGS =
    usys::SYSLIB_MSGQ_CREATE | usys::SYSLIB_MSGQ_READ | usys::SYSLIB_MSGQ_WRITE;

// Opens a device into a storage slot: its handle, or USYSLIB_BAD_HANDLE after
// the failure's line.
int32_t open_into(uint32_t slot, const char* name, uint32_t access, uint32_t mode,
                  const char* failure) {
  int32_t handle = usys::USYSLIB_open(name, access, mode);
  // A failed open leaves the slot as it was, so a bad handle is never stored.
  if (handle == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, failure);
  } else {
    usys::USYSLIB_TlsSet(slot, static_cast<uint32_t>(handle));
  }
  return handle;
}

}  // namespace

int initDrivers() {
  constexpr int32_t BAD = usys::USYSLIB_BAD_HANDLE;
  // The || stops at the first failure, so shared memory is not opened without user control.
  // Handles stored before a failing step stay open in their slots.
  if (open_into(IDX_THREAD_USERCTRL_FD, USERCTRL_DEVICE_NAME, USERCTRL_OPEN_ACCESS,
                USERCTRL_OPEN_MODE, "Failed to open user control driver") == BAD ||
      open_into(IDX_THREAD_SHARED_MEM_FD, SHM_DEVICE_NAME, SHM_OPEN_ACCESS, SHM_OPEN_MODE,
                "Failed to open shared memory driver") == BAD) {
    return 0;
  }
  int32_t timer = open_into(IDX_THREAD_TIMER_FD, NDKTIMER_DEVICE_NAME, 0, 0, "Failed to open timer");
  if (timer == BAD) return 0;
  uint32_t task = usys::USYSLIB_TlsGet(IDX_THREAD_SELF_ID);
  log_printf(2, "configuring timer with QID %d", task);
  if (usys::usys_call_fcn_0(NDKTIMER_FN_CONFIGURE, timer, task) != 0) {
    log_print(0, "Failed configure timer");
    return 0;
  }
  return 1;
}

usys::SYSLIB_MSGQ open_input_queue(uint32_t task, uint32_t size) {
  usys::SYSLIB_MSGQ queue = usys::USYSLIB_msgq_open(task, INPUT_QUEUE_FLAGS, size);
  if (queue != nullptr) usys::USYSLIB_TlsSet(IDX_THREAD_INPUT_MSGQ, word_of(queue));
  return queue;
}

void announce(uint32_t task) {
  ControlMessage announcement;
  // The global id is read from the running thread's own UTCB, so this must run on the thread that
  // is being announced.
  announcement.record().Data[1] = usys::l4_utcb()->words[usys::UTCB_MY_GLOBAL_ID];
  announcement.record().Data[0] = 0;
  announcement.record().DataPtr =
      reinterpret_cast<char*>(usys::USYSLIB_TlsGetAddr(IDX_THREAD_LAST_ERROR));
  send_ctrl_message(DEVICE_USER_ROOT, MSG_REQ_OPEN_QUEUE, task);
}

void set_utcb() {
  int32_t handle = usys::USYSLIB_open(USERCTRL_DEVICE_NAME, USERCTRL_OPEN_ACCESS, USERCTRL_OPEN_MODE);
  uint32_t unused = 0;
  if (IntControl(handle, USERCTRL_CMD_SET_UTCB, &unused, sizeof unused) != 0) {
    log_print(1, "set_utcb  DAL error!!!");
  }
}

}  // namespace ndk
