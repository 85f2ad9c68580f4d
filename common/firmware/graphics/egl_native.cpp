// The native-window table: creation and destruction with handle generations,
// clipping, the query, and the calls through which EGL window surfaces test,
// bind and release their windows.
#include "common/firmware/include/egl_native.h"

#include <algorithm>
#include <mutex>

#include "common/firmware/include/kd_usermode.h"
#include "root/root_graphics.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

// Keeps the native windows in a fixed table and hands out handles that encode counter, display and
// slot. A handle is turned back into its record by find_window, which rejects one whose slot is
// empty or now holds a window with another handle. Functions that reach the table take window_lock
// themselves, and the mutex is not recursive, so none of them may call another while holding it. A
// window bound to an EGL surface cannot be destroyed or bound again until NativeUnbindWindowInt
// releases it.
NativeWindow* globalNativeWindows[1][NATIVE_WIN_MAX_WINDOWS] = {};
BYTE globalNativeWindowCounter = 0;

namespace {

// Guards the table, the counter and every record's fields, so that two
// creations never claim one slot and no record is read while it is freed.
std::mutex window_lock;
using Hold = std::lock_guard<std::mutex>;

void trace(const char* text) {
  if (kd_verbose()) log_print(2, text);
}

// The window a handle names; called under the lock.
NativeWindow* find_window(NativeWindowType handle) {
  trace("NativeTranslateHandleInt");
  DWORD word = word_of(handle);
  DWORD display = (word & NATIVE_WIN_DISPLAY_MASK) >> 16;
  DWORD slot = word & NATIVE_WIN_WINDOW_MASK;
  // The slot comes from the caller's handle, so it is checked before it indexes the table. Only
  // display 0 has a row.
  if (display != 0 || slot >= NATIVE_WIN_MAX_WINDOWS) return nullptr;
  NativeWindow* window = globalNativeWindows[0][slot];
  // Comparing the whole word catches a handle kept from a destroyed window: if slot 3 held
  // 0x05000003 and now holds 0x06000003, the old handle finds the slot occupied but does not
  // match.
  return window != nullptr && window->handle == word ? window : nullptr;
}

// For callers that report a bad handle in the common wording; like find_window, it expects the
// lock to be held.
NativeWindow* find_or_refuse(NativeWindowType handle) {
  NativeWindow* window = find_window(handle);
  if (window == nullptr) log_printf(1, "Invalid window handle 0x%08x", word_of(handle));
  return window;
}

// Returns the lowest empty slot, so a destroyed window's slot is soon reused and only the counter
// tells the two handles apart. A full table gives NATIVE_WIN_INVALID_WINDOW_ID.
BYTE first_free_slot() {
  for (BYTE slot = 0; slot < NATIVE_WIN_MAX_WINDOWS; ++slot) {
    if (globalNativeWindows[0][slot] == nullptr) return slot;
  }
  return NATIVE_WIN_INVALID_WINDOW_ID;
}

// 1, 2, ..., 255, 1, ...: no handle carries counter 0.
BYTE next_counter() {
  ++globalNativeWindowCounter;
  // The BYTE wraps from 255 to 0. Skipping 0 keeps the first slot of display 0 from getting the
  // handle 0, which would equal a null handle.
  if (globalNativeWindowCounter == 0) globalNativeWindowCounter = 1;
  return globalNativeWindowCounter;
}

}  // namespace

void clear_native_windows() {
  Hold hold(window_lock);
  for (NativeWindow*& w : globalNativeWindows[0]) w = nullptr;
}

DWORD NativeCreateWindow(NativeWindowType* handle, const NativeWindowAttrib* attributes) {
  trace("NativeCreateWindow");
  if (handle == nullptr || attributes == nullptr) return WIN_BAD_PARAMETER;
  if (attributes->display != 0) {
    log_printf(1, "Invalid display: %d", attributes->display);
    return WIN_BAD_DISPLAY;
  }
  // Held from the slot search to the store into the table, since the chosen slot is not marked as
  // taken in between.
  Hold hold(window_lock);
  BYTE slot = first_free_slot();
  if (slot == NATIVE_WIN_INVALID_WINDOW_ID) {
    log_printf(1, "No window handles: display %d", attributes->display);
    return WIN_NO_FREE_HANDLES;
  }
  auto* window = static_cast<NativeWindow*>(kdMalloc(sizeof(NativeWindow)));
  // Nothing has been entered yet, so this failure leaves the table and the counter as they were.
  if (window == nullptr) {
    log_printf(1, "Not enough memory for window");
    return WIN_NO_MEM;
  }
  *window = NativeWindow{};
  window->display = attributes->display;
  window->windowId = slot;
  if (kd_verbose()) log_printf(2, "Window: display %d window %d", window->display, window->windowId);
  const LcdConfig& lcd = *LcdGetLcdConfigPtr(window->display);
  window->windowSize = {0, 0, lcd.width, lcd.height};
  // A new window is unclipped: its clip rectangle covers the whole LCD area until
  // NativeClipRectWindow narrows it.
  window->clipRect = window->windowSize;
  if (kd_verbose()) {
    log_printf(2, "Window: x: %d y: %d width: %d height: %d", window->windowSize.x, window->windowSize.y,
               window->windowSize.width, window->windowSize.height);
  }
  window->level = 0;
  window->boundToEGLSurface = FALSE;
  // Counter in bits 24 to 31, display in bits 16 to 23, slot at the bottom: counter 5, display 0
  // and slot 3 give 0x05000003. find_window takes the word apart the same way, so both must change
  // together.
  window->handle = DWORD{next_counter()} << 24 | DWORD{window->display} << 16 | slot;
  *handle = address_at(window->handle);
  globalNativeWindows[0][slot] = window;
  window->initialized = TRUE;
  return WIN_SUCCESS;
}

DWORD NativeDestroyWindow(NativeWindowType handle) {
  trace("NativeDestroyWindow");
  Hold hold(window_lock);
  NativeWindow* window = find_or_refuse(handle);
  if (window == nullptr) return WIN_BAD_HANDLE;
  // An EGL surface still holds the pointer from NativeBindWindowInt, so freeing the record now
  // would leave that pointer dangling.
  if (window->boundToEGLSurface) {
    log_printf(1, "Window 0x%08x in use by EGL", word_of(window));
    return WIN_IN_USE;
  }
  window->initialized = FALSE;
  // The slot number is read from the record, so the table entry is emptied before the record is
  // freed.
  globalNativeWindows[0][window->windowId] = nullptr;
  kdFree(window);
  return WIN_SUCCESS;
}

DWORD NativeClipRectWindow(NativeWindowType handle, const NativeWinRect_t* rectangle) {
  trace("NativeSetClipRect");
  Hold hold(window_lock);
  NativeWindow* window = find_or_refuse(handle);
  if (window == nullptr) return WIN_BAD_HANDLE;
  if (rectangle == nullptr) {
    log_printf(1, "Invalid clipRect parameter");
    return WIN_BAD_PARAMETER;
  }
  if (!window->initialized) {
    log_printf(1, "Invalid window: 0x%08x", word_of(window));
    return WIN_NOT_INITIALIZED;
  }
  // The rectangle is cut to the window: its corner moved inside, its size
  // shortened to the window's far edges (sums in 32 bits).
  DWORD w = window->windowSize.width;
  DWORD h = window->windowSize.height;
  NativeWinRect_t& clip = window->clipRect;
  // A corner beyond the window lands on its far edge: x = 900 in a window 800 wide becomes 800,
  // and the width below then comes out as 0.
  clip.x = static_cast<WORD>(std::min<DWORD>(rectangle->x, w));
  clip.y = static_cast<WORD>(std::min<DWORD>(rectangle->y, h));
  // The sum uses the corner already moved inside, so w - clip.x cannot go below zero. With a
  // window 800 wide, x = 700 and width 200 reach 900, and the width is cut to 100.
  clip.width = DWORD{clip.x} + rectangle->width > w ? static_cast<WORD>(w - clip.x) : rectangle->width;
  clip.height = DWORD{clip.y} + rectangle->height > h ? static_cast<WORD>(h - clip.y) : rectangle->height;
  if (kd_verbose()) {
    log_printf(2, "ClipRect x: %d y: %d width: %d height: %d", clip.x, clip.y, clip.width, clip.height);
  }
  return WIN_SUCCESS;
}

// The one attribute answered is a constant, so no window and no lock is involved.
DWORD NativeQueryWindow(DWORD attribute, DWORD* value) {
  if (value == nullptr) {
    log_printf(1, "Invalid value parameter: 0x%08x", word_of(value));
    return WIN_BAD_PARAMETER;
  }
  if (attribute != WIN_MAX_LEVELS_PER_DISPLAY) {
    log_printf(1, "Invalid attribute: 0x%04x", attribute);
    return WIN_BAD_ATTRIBUTE;
  }
  *value = NATIVE_WIN_LEVELS_PER_DISPLAY;
  return WIN_SUCCESS;
}

void NativeGetDisplayWindow(NativeWindowType* handle) {
  log_printf(1, "This function has been deprecated - use NativeCreateWindow instead");
  // The caller's handle is set to null, so it does not keep an old value that might pass for a
  // window.
  if (handle != nullptr) *handle = nullptr;
}

NativeWindow* NativeTranslateHandleInt(NativeWindowType handle) {
  Hold hold(window_lock);
  return find_window(handle);
}

// Tests whether a window can carry a new EGL surface, without claiming it. The claim is made by
// NativeBindWindowInt, which tests the bound flag again because the lock is released between the
// two calls.
DWORD NativeCheckSetLevelWindowInt(NativeWindowType handle, const NativeWindowAttrib* attributes, DWORD level) {
  trace("NativeCheckWindowInt");
  Hold hold(window_lock);
  NativeWindow* window = find_window(handle);
  if (window == nullptr) {
    log_printf(1, "Invalid window handle: 0x%08x", word_of(handle));
    return WIN_BAD_HANDLE;
  }
  if (!window->initialized) {
    log_printf(1, "Invalid window: 0x%08x", word_of(window));
    return WIN_NOT_INITIALIZED;
  }
  if (attributes == nullptr || attributes->display != window->display) {
    // Null attributes are logged as display -1, which keeps the message from reading through the
    // null pointer.
    log_printf(1, "Display %d is invalid for window 0x%08x", attributes == nullptr ? -1 : attributes->display,
               word_of(window));
    return WIN_BAD_PARAMETER;
  }
  if (window->boundToEGLSurface) {
    log_printf(1, "Window 0x%08x is already used by EGL", word_of(window));
    return WIN_BAD_PARAMETER;
  }
  // Level 0 is the only one accepted, so the store below can write the constant.
  if (level != 0) {
    log_printf(1, "Level %d is invalid for window 0x%08x", level, word_of(window));
    return WIN_BAD_PARAMETER;
  }
  window->level = 0;
  return WIN_SUCCESS;
}

NativeWindow* NativeBindWindowInt(NativeWindowType handle) {
  Hold hold(window_lock);
  NativeWindow* window = find_window(handle);
  // Test and set happen under one hold of the lock, so of two threads binding the same window only
  // one gets the pointer.
  if (window == nullptr || window->boundToEGLSurface) return nullptr;
  window->boundToEGLSurface = TRUE;
  return window;
}

// Takes the record pointer that NativeBindWindowInt returned, not a handle, and does not check it
// for null. The record is still there because NativeDestroyWindow refuses bound windows.
void NativeUnbindWindowInt(NativeWindow* window) {
  Hold hold(window_lock);
  window->boundToEGLSurface = FALSE;
}

// Copies the record under the lock, so the caller can read the fields afterwards even if the
// window is destroyed meanwhile. On a bad handle the copy is left untouched.
bool native_window_snapshot(NativeWindowType handle, NativeWindow* copy) {
  Hold hold(window_lock);
  const NativeWindow* window = find_window(handle);
  if (window == nullptr) return false;
  *copy = *window;
  return true;
}

}  // namespace ndk
