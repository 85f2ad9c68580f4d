// Start-up, the root loop and profiling.
#pragma once

#include <cstdint>

#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root.h"
#include "root/root_process.h"

namespace ndk {

typedef void (*user_entry_func)(void*);

extern heap_status_t* loc_heap;
extern profiling_ticks_t utcb_ticks_ptr[PROFILING_REPORT_ENTRIES];

// The root task's main routine, run by the loader on Thread 1.
int main(int argc, char** argv);

void get_system_version(int* max, int* min);
int setup_args();
int setup_envs();
int get_stack_size(unsigned int* stackSize);

// The argument and environment blocks that start-up fetched (null when none).
char** thread_get_args(void);
char** thread_get_env(void);

}  // namespace ndk
