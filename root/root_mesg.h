// The application's message calls: posting to a thread's input queue or to
// the system side, and reading its own input queue.
#pragma once

#include <cstdint>

#include "inc/ndk.h"

namespace ndk {

int post_mesg(uint32_t taskID, message_t* msg);
uint32_t get_mesg(message_t* msg);
// get_mesg's wait: the read's result, sizeof(message_t) for a whole message. A
// deleted queue or a bad argument sets the last error; a short read leaves it.
int32_t read_own_message(message_t* msg);
uint32_t get_mesg_sys(message_t* msg);
int peek_mesg(void);

}  // namespace ndk
