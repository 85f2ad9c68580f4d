/*
 * Defines the process-wide state, zero or null at load except the profiling period.
 */
#include "root/root_process.h"

namespace ndk {

int32_t user_entry_addr;
int32_t process_id;
usys::SYSLIB_MSGQ rootQueue;
usys::SYSLIB_MSGQ sysctrlQueue;
// Starts at one second.
std::atomic<int32_t> profiling_period{1000};
int32_t is_user_setup;
int32_t process_startup_mesg_sent;

}  // namespace ndk
