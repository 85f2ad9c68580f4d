/* The system's native types for EGL and the result codes of its native
 * window calls. */
#ifndef NDK_EGLPLATFORM_H
#define NDK_EGLPLATFORM_H

#include <stdint.h>

#include "basetype.h"
#include "bitmap.h"

NDK_BEGIN_DECLS

/* A display id (DisplayId_t). */
typedef BYTE NativeDisplayType;
/* A native window handle, carried in a pointer-sized value. */
typedef void* NativeWindowType;
/* The application's bitmap. */
typedef BitMap* NativePixmapType;

typedef NativeDisplayType EGLNativeDisplayType;
typedef NativeWindowType EGLNativeWindowType;
typedef NativePixmapType EGLNativePixmapType;

/* Results of the native window calls. */
#define WIN_SUCCESS 0x5000
#define WIN_NO_MEM 0x5001
#define WIN_NO_FREE_HANDLES 0x5002
#define WIN_NOT_INITIALIZED 0x5003
#define WIN_IN_USE 0x5004
#define WIN_BAD_HANDLE 0x5005
#define WIN_BAD_PARAMETER 0x5006
#define WIN_BAD_DISPLAY 0x5007
#define WIN_BAD_ATTRIBUTE 0x5008

/* Query attribute of the native window calls. */
#define WIN_MAX_LEVELS_PER_DISPLAY 0x5050

NDK_STATIC_ASSERT(sizeof(NativeDisplayType) == 1, "a native display is a one-byte id");
NDK_STATIC_ASSERT(sizeof(NativeWindowType) == 4, "a native window handle is 32 bits");

NDK_END_DECLS

#endif
