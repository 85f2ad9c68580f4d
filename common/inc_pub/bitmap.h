/* The device's bitmap record: the native pixmap of EGL and the target of
 * eglCopyBuffers. Strides count bytes. */
#ifndef NDK_BITMAP_H
#define NDK_BITMAP_H

#include <stddef.h>
#include <stdint.h>

#include "basetype.h"

/* The size checks at the end of this block hold only where a pointer takes 4 bytes, so the header
   compiles for 32-bit targets alone. */
NDK_BEGIN_DECLS

typedef DWORD BitMapType;

#define BMT_16BPP_RGB565 197
#define BMT_32BPP_XRGB8888 5120
#define BMT_32BPP_RGBX8888 6144
#define BMT_32BPP_ARGB8888 7168
#define BMT_32BPP_RGBA8888 8192
#define BMT_32BPP_ARGB8888_PMA 9216
#define BMT_32BPP_RGBA8888_PMA 10240

/* A 4-byte address and two 2-byte words make 8 bytes, so the array in BitMap has no gaps. */
typedef struct BitMapPlane {
  BYTE* data;
  WORD stride;
  WORD padding;
} BitMapPlane;

/* The head takes 16 bytes and the three planes 24, giving 40. A WORD stride ends at 65535 bytes,
   so a row of 4-byte pixels holds at most 16383. */
typedef struct BitMap {
  BitMapType bType;
  WORD wide;
  WORD high;
  BYTE* data;
  WORD stride;
  WORD padding;
  BitMapPlane plane[3];
} BitMap;

NDK_STATIC_ASSERT(sizeof(BitMapPlane) == 8, "BitMapPlane is 8 bytes");
NDK_STATIC_ASSERT(offsetof(BitMap, wide) == 4, "BitMap.wide");
NDK_STATIC_ASSERT(offsetof(BitMap, high) == 6, "BitMap.high");
NDK_STATIC_ASSERT(offsetof(BitMap, data) == 8, "BitMap.data");
NDK_STATIC_ASSERT(offsetof(BitMap, stride) == 12, "BitMap.stride");
NDK_STATIC_ASSERT(offsetof(BitMap, padding) == 14, "BitMap.padding");
NDK_STATIC_ASSERT(offsetof(BitMap, plane) == 16, "BitMap.plane");
NDK_STATIC_ASSERT(sizeof(BitMap) == 40, "BitMap is 40 bytes");

NDK_END_DECLS

#endif
