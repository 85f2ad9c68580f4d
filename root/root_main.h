// Start-up, the root loop and profiling.
#pragma once

#include <atomic>
#include <cstdint>

#include "../inc/ndk.h"
#include "platform/usyslib.h"
#include "root.h"

namespace ndk {

typedef void (*user_entry_func)(void*);

extern int32_t user_entry_addr;
extern int32_t process_id;
extern usys::SYSLIB_MSGQ rootQueue;
extern usys::SYSLIB_MSGQ sysctrlQueue;
extern heap_status_t* loc_heap;
extern std::atomic<int32_t> profiling_period;
extern profiling_ticks_t utcb_ticks_ptr[PROFILING_REPORT_ENTRIES];

// The root task's main routine, run by the loader on Thread 1.
int main(int argc, char** argv);

int initDrivers();
void get_system_version(int* max, int* min);
int setup_args();
int setup_envs();
int get_stack_size(unsigned int* stackSize);
void set_utcb();

// The argument and environment blocks that start-up fetched (null when none).
char** thread_get_args(void);
char** thread_get_env(void);

}  // namespace ndk
