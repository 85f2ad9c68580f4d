#include "root/root_log.h"

#include <cstring>

#include "inc/ndk.h"
#include "platform/runtime.h"
#include "platform/usyslib.h"
#include "root/root_userctrl.h"

namespace ndk {

std::atomic<uint32_t> logging_level{0};

int full_strlen(const char* str) { return static_cast<int>(std::strlen(str)) + 1; }

void log_print(unsigned int severity, const char* message) {
  if (!log_enabled(severity) || message == nullptr) return;
  // The text with its terminator, at most MAX_LOGPRINTF_LENGTH bytes: a longer
  // text arrives as its first bytes without a terminator. Never read further.
  uint32_t length = static_cast<uint32_t>(strnlen(message, MAX_LOGPRINTF_LENGTH)) + 1;
  if (length > MAX_LOGPRINTF_LENGTH) length = MAX_LOGPRINTF_LENGTH;
  IntLog(static_cast<int32_t>(usys::USYSLIB_TlsGet(IDX_THREAD_USERCTRL_FD)), severity, message,
         length);
}

void log_vprintf(unsigned int severity, const char* str, va_list argp) {
  if (!log_enabled(severity) || str == nullptr) return;
  char line[MAX_LOGPRINTF_LENGTH + 2];
  rt::vsnprintf(line, MAX_LOGPRINTF_LENGTH + 1, str, argp);
  log_print(severity, line);
}

void log_printf(unsigned int severity, const char* str, ...) {
  if (!log_enabled(severity)) return;
  va_list argp;
  va_start(argp, str);
  log_vprintf(severity, str, argp);
  va_end(argp);
}

}  // namespace ndk
