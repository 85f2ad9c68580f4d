// System calls of the root task: version, keys, the end of a thread, the
// process id and page size, the signal calls it does not support, thread
// suspend, resume and yield, the user control device's clock, interrupt and
// system-name commands, and library loading.
#pragma once

#include "common/nativedk/include/pthread.h"
#include "common/nativedk/include/signal.h"
#include "common/nativedk/include/sys/types.h"
#include "common/nativedk/include/sys/utsname.h"

namespace ndk {

// Ends the calling thread as pthread_exit(null) does; code is not used.
[[noreturn]] void _exit(int code);

// The root task's own interface version, through the pointers that are not null.
void get_root_version(int* max, int* min);
// A key from the path's bytes (no file is looked at); (key_t)-1 for a null path.
key_t ftok(const char* pathname, int proj_id);

pid_t getpid(void);
pthread_t getnotifythread(void);
int getpagesize(void);
// Not supported: 66 (sigaction: -1 with last error 66).
int kill(int pid, int sig);
int pause(void);
int sigaction(int sig, const sigaction_t* act, sigaction_t* outact);

// The user control device's thread calls: 0, or 78 when the device refuses.
int thread_suspend(pthread_t threadID);
int thread_resume(pthread_t threadID);
int sched_yield(void);

void disable_fastclock_rollover(void);
void enable_fastclock_rollover(void);
void enable_interrupts(void);
void disable_interrupts(void);
// The user control device's fast tick count, or 0.
int get_fast_ticks(void);
// 0; -1 with last error 28 for a null record, 58 when the device fails.
int uname(struct utsname* info);

// Asks the system side to load a library of the library folder and waits for
// its answer on the calling thread's own input queue: the answer's status, or
// an error number (51 for a bad name or hash, a short answer or no memory).
int loadlibrary(const char* library, const unsigned char* hash);

}  // namespace ndk
