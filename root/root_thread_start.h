// What every thread of the root task sets up before it runs: its per-thread
// devices, its input queue and the announcement of that queue to the system
// side, and its registration with the user control device. Start-up runs
// these steps on Thread 1, and each thread the root task creates runs them
// before its entry function.
#pragma once

#include <cstdint>

#include "platform/usyslib.h"

namespace ndk {

// Opens the calling thread's user control, shared memory and timer devices
// into its storage slots and configures the timer with the thread's task id
// (storage slot IDX_THREAD_SELF_ID): 1, or 0 after the failure's line.
int initDrivers();

// Opens (creating it) the calling thread's input queue, whose id is its task
// id, and keeps it in storage slot IDX_THREAD_INPUT_MSGQ; null when it cannot
// be opened, and then nothing is kept.
usys::SYSLIB_MSGQ open_input_queue(uint32_t task, uint32_t size);

// Announces the calling thread's input queue to the system side: Device
// DEVICE_USER_ROOT, Event MSG_REQ_OPEN_QUEUE, SubMsg the task id, Data[1] the
// thread's L4 global id and DataPtr the address of its last-error slot.
void announce(uint32_t task);

// Registers the calling thread with the user control device (command 15), on
// a handle of its own.
void set_utcb();

}  // namespace ndk
