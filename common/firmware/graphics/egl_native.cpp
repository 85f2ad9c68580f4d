// The native-window table, and the two calls through which EGL window
// surfaces use its windows.
#include "common/firmware/include/egl_native.h"

#include "common/firmware/include/kd_usermode.h"
#include "root/root_log.h"

namespace ndk {

NativeWindow* globalNativeWindows[1][NATIVE_WIN_MAX_WINDOWS] = {};

namespace {

void trace(const char* text) {
  if (kd_verbose()) log_print(2, text);
}

DWORD handle_word(NativeWindowType handle) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
}

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

void clear_native_windows() {
  for (NativeWindow*& w : globalNativeWindows[0]) w = nullptr;
}

NativeWindow* NativeTranslateHandleInt(NativeWindowType handle) {
  trace("NativeTranslateHandleInt");
  DWORD word = handle_word(handle);
  DWORD display = (word & NATIVE_WIN_DISPLAY_MASK) >> 16;
  DWORD slot = word & NATIVE_WIN_WINDOW_MASK;
  if (display != 0 || slot >= NATIVE_WIN_MAX_WINDOWS) return nullptr;
  NativeWindow* window = globalNativeWindows[0][slot];
  return window != nullptr && window->handle == word ? window : nullptr;
}

DWORD NativeCheckSetLevelWindowInt(NativeWindowType handle, const NativeWindowAttrib* attributes, DWORD level) {
  trace("NativeCheckWindowInt");
  NativeWindow* window = NativeTranslateHandleInt(handle);
  if (window == nullptr) {
    log_printf(1, "Invalid window handle: 0x%08x", handle_word(handle));
    return WIN_BAD_HANDLE;
  }
  if (!window->initialized) {
    log_printf(1, "Invalid window: 0x%08x", address_of(window));
    return WIN_NOT_INITIALIZED;
  }
  if (attributes == nullptr || attributes->display != window->display) {
    log_printf(1, "Display %d is invalid for window 0x%08x", attributes == nullptr ? -1 : attributes->display,
               address_of(window));
    return WIN_BAD_PARAMETER;
  }
  if (window->boundToEGLSurface) {
    log_printf(1, "Window 0x%08x is already used by EGL", address_of(window));
    return WIN_BAD_PARAMETER;
  }
  if (level != 0) {
    log_printf(1, "Level %d is invalid for window 0x%08x", level, address_of(window));
    return WIN_BAD_PARAMETER;
  }
  window->level = 0;
  return WIN_SUCCESS;
}

}  // namespace ndk
