// The application's side of the u2r thunk table: each call of the table under
// its own name, reaching the table that the entry function received. Built
// freestanding and with hidden visibility, so that the application exports only
// its entry function and none of these names reaches the host's C library.
#include "../include/fcntl.h"
#include "../include/ndk_app.h"

extern "C" {

u2r_thunk_table* ndk_u2r_table;

#define NDK_SLOT(slot, name, ret, params, args, placeholder) \
  ret name params { return ndk_u2r_table->name args; }
#include "../../../thunks/u2r_slots.def"
#undef NDK_SLOT

void log_printf(unsigned int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ndk_u2r_table->log_vprintf(severity, format, args);
  va_end(args);
}

namespace {

// open2 reads a mode from its list: without O_CREAT, hand it an explicit 0.
int open_with_mode(const char* pathname, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = ndk_u2r_table->open2(pathname, flags, args);
  va_end(args);
  return fd;
}

}  // namespace

int open(const char* pathname, int flags, ...) {
  if (!(flags & O_CREAT)) return open_with_mode(pathname, flags, 0);
  va_list args;
  va_start(args, flags);
  int fd = ndk_u2r_table->open2(pathname, flags, args);
  va_end(args);
  return fd;
}

__attribute__((visibility("default"))) void ndk_entry(u2r_thunk_table* table) {
  ndk_u2r_table = table;
  ndk_main();
}

}  // extern "C"
