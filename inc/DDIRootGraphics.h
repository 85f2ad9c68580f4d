/* The root graphics device "/dev/rootGraphics" (DalRootGraphics, interface
 * version 1.0): the device in front of the display processor and the LCD.
 *
 * Every thread has its own handle. The display-processor requests do not carry
 * pixels: the first buffer of a blit is a 4-byte buffer holding the source
 * pointer, the second a 4-byte buffer holding the destination pointer, and the
 * device works on the application's memory at those addresses. The third
 * buffer is the request record, whose first word the root task presets to 1
 * and the device overwrites with its outcome (1: done). Strides, columns and
 * sizes count pixels of each buffer: 16-bit RGB565 pixels, or 32-bit ARGB8888
 * pixels for the source of an ARGB8888-to-RGB565 copy. */
#ifndef NDK_DDI_ROOT_GRAPHICS_H
#define NDK_DDI_ROOT_GRAPHICS_H

#include <stddef.h>
#include <stdint.h>

#include "../common/inc_pub/basetype.h"
#include "../common/nativedk/include/semaphore.h"

NDK_BEGIN_DECLS

#define ROOT_GRAPHICS_DEVICE_NAME "/dev/rootGraphics"
#define ROOT_GRAPHICS_VERSION_MAJOR 1
#define ROOT_GRAPHICS_VERSION_MINOR 0

/* Functions after the nine common device functions, with their call shapes
 * (usys_call_fcn_N) and what travels. */
enum {
  ROOT_GRAPHICS_FN_IOCTL = 9,                      /* never sent (11: command, buffer) */
  ROOT_GRAPHICS_FN_LCD_GET_CONFIG = 10,            /* 6: display id; LcdConfig out (28) */
  ROOT_GRAPHICS_FN_LCD_GET_DISPLAY_ID = 11,        /* 2: DisplayType; result = display id */
  ROOT_GRAPHICS_FN_LCD_UPDATE = 12,                /* never sent (11: word, LcdUpdateConfig) */
  ROOT_GRAPHICS_FN_LCD_UPDATE_SET_BUFFER_PTR = 13, /* never sent (11: word, buffer) */
  ROOT_GRAPHICS_FN_LCD_UPDATE_SET_BUFFER_PARMS = 14, /* never sent (3: three words) */
  ROOT_GRAPHICS_FN_COPY_C16 = 15,                  /* 13: src (4), dst (4), RasterCopyMdp2Config (40) */
  ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565 = 16,   /* 13: as 15 */
  ROOT_GRAPHICS_FN_STRETCH_C16 = 17,               /* 13: src, dst, RasterStretchBltC16_mdp2Config (36) */
  ROOT_GRAPHICS_FN_COPY_C16_ASYNC = 18,            /* 13: src, dst, RasterCopyMdp2AsynchConfig (48) */
  ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC = 19, /* 13: as 18 */
  ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC = 20,         /* 13: src, dst, RasterStretchBltC16_mdp2AsynchConfig (44) */
  ROOT_GRAPHICS_FN_FINISH = 21                     /* 0: word 0; returns when queued work is done */
};

/* A call answers 0 when the device took it; a blit's outcome is then in the
 * record's result word: 1 done (or, queued, accepted), 0 refused: a rectangle
 * outside readable (source) or writable (destination) memory, an edge or width
 * past its stride, an empty rectangle, a rotation, a constant alpha, or a
 * stretch factor below 1/4 or above 4. A queued job checks its memory again
 * when it runs and skips the work when the memory is gone; either way it then
 * posts the request's semaphore (when passedSemaphore is 1) through the
 * semaphore device. Function 10 knows display 0 only; function 11 answers 0
 * for PRIMARY_DISPLAY only. */
enum {
  ROOT_GRAPHICS_OK = 0,
  ROOT_GRAPHICS_ERR_BAD_ARGUMENT = 1 /* a buffer missing or of the wrong length, an unknown
                                        display or display type */
};

/* Commands of function 9. */
#define ROOT_GRAPHICS_IOCTL_INIT_EGL 1
#define ROOT_GRAPHICS_IOCTL_INIT_MEMPOOL 2
#define ROOT_GRAPHICS_IOCTL_OPEN_FILE 3
#define ROOT_GRAPHICS_IOCTL_CLOSE_FILE 4
#define ROOT_GRAPHICS_IOCTL_WRITE_FILE 5

#define ROOT_GRAPHICS_FILE_LEN 255

typedef struct ROOT_GRAPHICS_IOCTL_OPEN_FILE_INFO {
  char name[ROOT_GRAPHICS_FILE_LEN];
  BYTE padding;
  DWORD mode;
} ROOT_GRAPHICS_IOCTL_OPEN_FILE_INFO;

NDK_STATIC_ASSERT(offsetof(ROOT_GRAPHICS_IOCTL_OPEN_FILE_INFO, mode) == 256,
                  "ROOT_GRAPHICS_IOCTL_OPEN_FILE_INFO.mode");
NDK_STATIC_ASSERT(sizeof(ROOT_GRAPHICS_IOCTL_OPEN_FILE_INFO) == 260,
                  "ROOT_GRAPHICS_IOCTL_OPEN_FILE_INFO is 260 bytes");

/* The record of function 12. */
typedef struct LcdUpdateConfig {
  DWORD x;
  DWORD y;
  DWORD width;
  DWORD height;
} LcdUpdateConfig;

NDK_STATIC_ASSERT(sizeof(LcdUpdateConfig) == 16, "LcdUpdateConfig is 16 bytes");

/* Rotation and reflection of a blit; the root task always sends IMG_NOROT. */
typedef enum img_rot_enum {
  IMG_NOROT = 0,
  IMG_ROT90 = 1,
  IMG_ROT180 = 2,
  IMG_ROT270 = 3,
  IMG_NOROT_XREF = 4,
  IMG_NOROT_YREF = 5,
  IMG_ROT90_XREF = 6,
  IMG_ROT90_YREF = 7,
  IMG_ROT180_XREF = 8,
  IMG_ROT180_YREF = 9,
  IMG_ROT270_XREF = 10,
  IMG_ROT270_YREF = 11,
  IMG_ROT_MAX = 12
} img_rot_enum;

NDK_STATIC_ASSERT(sizeof(img_rot_enum) == 4, "img_rot_enum is a 32-bit word");

/* The request of functions 15 and 16. */
typedef struct RasterCopyMdp2Config {
  BOOL result; /* preset 1; the device's outcome (1: done) */
  DWORD srcStride;
  DWORD srcx;
  DWORD dstStride;
  DWORD dstx;
  DWORD width;
  DWORD height;
  BOOL alpha; /* whether alpha_val applies */
  DWORD alpha_val;
  img_rot_enum rotation;
} RasterCopyMdp2Config;

NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, srcStride) == 4, "RasterCopyMdp2Config.srcStride");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, srcx) == 8, "RasterCopyMdp2Config.srcx");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, dstStride) == 12, "RasterCopyMdp2Config.dstStride");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, dstx) == 16, "RasterCopyMdp2Config.dstx");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, width) == 20, "RasterCopyMdp2Config.width");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, height) == 24, "RasterCopyMdp2Config.height");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, alpha) == 28, "RasterCopyMdp2Config.alpha");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, alpha_val) == 32, "RasterCopyMdp2Config.alpha_val");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2Config, rotation) == 36, "RasterCopyMdp2Config.rotation");
NDK_STATIC_ASSERT(sizeof(RasterCopyMdp2Config) == 40, "RasterCopyMdp2Config is 40 bytes");

/* The request of functions 18 and 19: a copy that the device queues. The
 * device posts sem through the semaphore device when the copy has run, when
 * passedSemaphore is 1. */
typedef struct RasterCopyMdp2AsynchConfig {
  DWORD result;
  DWORD srcStride;
  DWORD srcx;
  DWORD dstStride;
  DWORD dstx;
  DWORD width;
  DWORD height;
  BOOL alpha;
  DWORD alpha_val;
  img_rot_enum rotation;
  BOOL passedSemaphore;
  sem_t sem;
} RasterCopyMdp2AsynchConfig;

NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2AsynchConfig, rotation) == 36,
                  "RasterCopyMdp2AsynchConfig.rotation");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2AsynchConfig, passedSemaphore) == 40,
                  "RasterCopyMdp2AsynchConfig.passedSemaphore");
NDK_STATIC_ASSERT(offsetof(RasterCopyMdp2AsynchConfig, sem) == 44, "RasterCopyMdp2AsynchConfig.sem");
NDK_STATIC_ASSERT(sizeof(RasterCopyMdp2AsynchConfig) == 48, "RasterCopyMdp2AsynchConfig is 48 bytes");

/* The request of function 17: each rectangle with its own size. */
typedef struct RasterStretchBltC16_mdp2Config {
  BOOL result;
  DWORD srcStride;
  DWORD src_x;
  DWORD src_dx; /* source width */
  DWORD src_dy; /* source height */
  DWORD dstStride;
  DWORD dst_x;
  DWORD dst_dx; /* destination width */
  DWORD dst_dy; /* destination height */
} RasterStretchBltC16_mdp2Config;

NDK_STATIC_ASSERT(offsetof(RasterStretchBltC16_mdp2Config, src_x) == 8,
                  "RasterStretchBltC16_mdp2Config.src_x");
NDK_STATIC_ASSERT(offsetof(RasterStretchBltC16_mdp2Config, src_dy) == 16,
                  "RasterStretchBltC16_mdp2Config.src_dy");
NDK_STATIC_ASSERT(offsetof(RasterStretchBltC16_mdp2Config, dstStride) == 20,
                  "RasterStretchBltC16_mdp2Config.dstStride");
NDK_STATIC_ASSERT(offsetof(RasterStretchBltC16_mdp2Config, dst_dy) == 32,
                  "RasterStretchBltC16_mdp2Config.dst_dy");
NDK_STATIC_ASSERT(sizeof(RasterStretchBltC16_mdp2Config) == 36,
                  "RasterStretchBltC16_mdp2Config is 36 bytes");

/* The request of function 20. */
typedef struct RasterStretchBltC16_mdp2AsynchConfig {
  DWORD result;
  DWORD srcStride;
  DWORD src_x;
  DWORD src_dx;
  DWORD src_dy;
  DWORD dstStride;
  DWORD dst_x;
  DWORD dst_dx;
  DWORD dst_dy;
  BOOL passedSemaphore;
  sem_t sem;
} RasterStretchBltC16_mdp2AsynchConfig;

NDK_STATIC_ASSERT(offsetof(RasterStretchBltC16_mdp2AsynchConfig, passedSemaphore) == 36,
                  "RasterStretchBltC16_mdp2AsynchConfig.passedSemaphore");
NDK_STATIC_ASSERT(offsetof(RasterStretchBltC16_mdp2AsynchConfig, sem) == 40,
                  "RasterStretchBltC16_mdp2AsynchConfig.sem");
NDK_STATIC_ASSERT(sizeof(RasterStretchBltC16_mdp2AsynchConfig) == 44,
                  "RasterStretchBltC16_mdp2AsynchConfig is 44 bytes");

NDK_END_DECLS

#endif
