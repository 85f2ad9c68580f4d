// Messages: the shared control-message record, and the application's message calls.
#pragma once

#include <cstdint>

#include "../inc/ndk.h"
#include "platform/usyslib.h"
#include "root_lock.h"

namespace ndk {

// The one process-wide record from which every control message is sent.
extern MESSAGE sndMesg;

// Holds sndMesg for one thread from filling its data words to its last send:
// two threads announcing at once never send each other's words.
class ControlMessage {
 public:
  ControlMessage();
  MESSAGE& record() { return sndMesg; }

 private:
  Hold hold_;
};

// Fills sndMesg's Device, Event and SubMsg and writes it to the system control
// queue, waiting without limit.
void send_ctrl_message(uint32_t device, uint32_t event, uint32_t opcode);

int post_mesg(uint32_t taskID, message_t* msg);
uint32_t get_mesg(message_t* msg);
// get_mesg's wait: the read's result, sizeof(message_t) for a whole message. A
// deleted queue or a bad argument sets the last error; a short read leaves it.
int32_t read_own_message(message_t* msg);
uint32_t get_mesg_sys(message_t* msg);
int peek_mesg(void);

}  // namespace ndk
