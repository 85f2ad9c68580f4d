// Values of the whole process that start-up sets and every part of the root
// task reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/usyslib.h"

namespace ndk {

// From the loader's storage slots on Thread 1, before anything else runs.
extern int32_t user_entry_addr;
extern int32_t process_id;  // the process index: the low four bits of its uid

// Start-up's queues: the root queue (Thread 1's input queue) and the system
// control queue; null when they could not be opened.
extern usys::SYSLIB_MSGQ rootQueue;
extern usys::SYSLIB_MSGQ sysctrlQueue;

// How long the profiling thread sleeps between collections, in milliseconds;
// each collection can change it.
extern std::atomic<int32_t> profiling_period;

// Set once, by the first thread creation (the profiling thread's): the next
// creation is the main user thread's.
extern int32_t is_user_setup;
// Set once, by the main user thread when it announces the process start.
extern int32_t process_startup_mesg_sent;

}  // namespace ndk
