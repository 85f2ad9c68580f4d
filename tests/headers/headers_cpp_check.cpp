// Compiled as the root task compiles: C++20, NDK_ROOT_TASK, with the host's C
// headers included first, so that a clash of our names with the host's
// (macros such as O_CREAT, st_atime, sa_handler; records such as struct stat)
// fails here.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "common/inc_pub/Lcd.h"
#include "common/inc_pub/eglplatform.h"
#include "thunks/ndk_slot_table.h"
#include "thunks/ndk_thunk_defs.h"

namespace ndk {
namespace {

static_assert(std::size(u2r_slot_names) == 433, "one name per slot");

// The table's prototypes name the system's records, never the host's ones of
// the same name.
static_assert(std::is_same_v<nanosleep_func, int (*)(const ndk::timespec*, ndk::timespec*)>);
static_assert(std::is_same_v<stat_func, int (*)(const char*, ndk::stat*)>);
static_assert(std::is_same_v<fstat_func, int (*)(int, ndk::stat*)>);
static_assert(std::is_same_v<gettimeofday_func, int (*)(ndk::timeval*, void*)>);
static_assert(std::is_same_v<utimes_func, int (*)(const char*, const ndk::timeval*)>);
static_assert(std::is_same_v<fcntl_func, int (*)(int, int, ndk::flock*)>);
static_assert(std::is_same_v<poll_func, int (*)(ndk::pollfd*, ndk::nfds_t, int)>);
static_assert(std::is_same_v<shmctl_func, int (*)(int, int, ndk::shmid_ds*)>);
static_assert(std::is_same_v<uname_func, int (*)(ndk::utsname*)>);
static_assert(std::is_same_v<readdir_func, ndk::dirent* (*)(ndk::DIR*)>);
static_assert(std::is_same_v<sigaction_func, int (*)(int, const ndk::sigaction_t*, ndk::sigaction_t*)>);
static_assert(std::is_same_v<pthread_mutex_lock_func, int (*)(ndk::pthread_mutex_t*)>);
static_assert(std::is_same_v<sem_timedwait_func, int (*)(ndk::sem_t*, const ndk::timespec*)>);
static_assert(std::is_same_v<USYSLIB_TlsGetAddr_func, uint32_t* (*)(uint32_t)>);
static_assert(std::is_same_v<user_perthread_libspace_func, void* (*)()>);
static_assert(std::is_same_v<open2_func, int (*)(const char*, int, va_list)>);
static_assert(std::is_same_v<log_vprintf_func, void (*)(unsigned int, const char*, va_list)>);
static_assert(std::is_same_v<rename_func, int (*)(const char*, const char*)>);
static_assert(sizeof(ndk::pthread_mutex_t) != sizeof(::pthread_mutex_t), "ours, not the host's");

// Every line's argument names are its parameter names in order: a forwarding
// call through the member compiles for each slot.
#define NDK_SLOT(slot, name, ret, params, args, placeholder) \
  [[maybe_unused]] ret forward_##name params { return table->name args; }
struct forwarder {
  const u2r_thunk_table* table;
#include "thunks/u2r_slots.def"
};
#undef NDK_SLOT

// Every placeholder suits its slot's return type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define NDK_PH_VOID             \
  static_assert(std::is_void_v<R>, "NDK_PH_VOID on a call that returns a value"); \
  return;
#define NDK_PH_NULL                                                            \
  static_assert(std::is_pointer_v<R>, "NDK_PH_NULL on a call that returns no pointer"); \
  return nullptr;
#define NDK_PH_EGL_FALSE                                                            \
  static_assert(std::is_same_v<R, EGLBoolean>, "NDK_PH_EGL_FALSE on a non-EGLBoolean call"); \
  return EGL_FALSE;
#define NDK_PH_RESULT(v)                                                        \
  static_assert(!std::is_void_v<R>, "NDK_PH_RESULT on a call that returns nothing"); \
  return (R)(v);
#define NDK_PH_FAIL_LASTERR(e)                                                          \
  static_assert(std::is_integral_v<R> || std::is_pointer_v<R>, "no -1 of this return type"); \
  static_assert((e) != 0, "a failure sets a non-zero last error");                            \
  return (R)(-1);
#define NDK_SLOT(slot, name, ret, params, args, placeholder) \
  [[maybe_unused]] ret placeholder_##name params {           \
    using R = ret;                                           \
    placeholder                                              \
  }
#include "thunks/u2r_slots.def"
#undef NDK_SLOT
#pragma GCC diagnostic pop

// The two families with one failure convention each: EGL calls answering an
// EGLBoolean fail with EGL_FALSE, pthread calls answering an int give the
// error number 66. eglQueryAPI's EGLenum is the same type as EGLBoolean, and
// pthread_equal answers a truth value, not an error number.
constexpr bool convention_kept(std::string_view name, bool returns_uint, bool returns_int,
                               std::string_view placeholder) {
  if (name.starts_with("egl") && returns_uint && name != "eglQueryAPI")
    return placeholder == "NDK_PH_EGL_FALSE";
  if (name.starts_with("pthread_") && returns_int && name != "pthread_equal")
    return placeholder == "NDK_PH_RESULT(66)";
  return true;
}
#define NDK_SLOT(slot, name, ret, params, args, placeholder)                              \
  static_assert(convention_kept(#name, std::is_same_v<ret, EGLBoolean>, std::is_same_v<ret, int>, \
                                #placeholder),                                            \
                "slot " #slot " " #name ": placeholder against its family's convention");
#include "thunks/u2r_slots.def"
#undef NDK_SLOT

// The overrides name members at their own slots, and there are 19 of them.
#define NDK_OVERRIDE(slot, name, final_entry_point, named_call) \
  static_assert(offsetof(u2r_thunk_table, name) == 4 * (slot), #name " is not at slot " #slot);
#include "thunks/u2r_overrides.def"
#undef NDK_OVERRIDE

#define NDK_OVERRIDE(slot, name, final_entry_point, named_call) +1
static_assert(0
#include "thunks/u2r_overrides.def"
                  == 19,
              "19 slots are replaced after the fill");
#undef NDK_OVERRIDE

}  // namespace
}  // namespace ndk
