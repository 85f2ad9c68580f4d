/*
 * Sends control messages from one shared record: a ControlMessage object takes the process-wide
 * lock, and the record is then filled and written to the system control queue.
 */
#include "root/root_control.h"

#include "root/root_process.h"

namespace ndk {

MESSAGE sndMesg;

namespace {

RootLock control_message_lock{CONTROL_MESSAGE_LOCK_UID};

}  // namespace

ControlMessage::ControlMessage() : hold_(control_message_lock.get()) {}

void send_ctrl_message(uint32_t device, uint32_t event, uint32_t opcode) {
  ControlMessage hold;
  sndMesg.Device = device;
  sndMesg.Event = event;
  sndMesg.SubMsg = opcode;
  usys::USYSLIB_msgq_write(sysctrlQueue, &sndMesg, sizeof sndMesg, usys::SYSLIB_MSGQ_WAIT_FOREVER);
}

}  // namespace ndk
