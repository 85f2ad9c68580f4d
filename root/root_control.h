// Control messages to the system side: the one process-wide record from which
// each is sent, on the system control queue.
#pragma once

#include <cstdint>

#include "inc/ndk.h"
#include "root/root_lock.h"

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

}  // namespace ndk
