// The native-window table.
#include "common/firmware/include/egl_native.h"

namespace ndk {

NativeWindow* globalNativeWindows[1][NATIVE_WIN_MAX_WINDOWS] = {};

void clear_native_windows() {
  for (NativeWindow*& w : globalNativeWindows[0]) w = nullptr;
}

}  // namespace ndk
