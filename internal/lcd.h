/* The LCD configuration as the root graphics device fills it, and the display
 * types and ids shared by the raster and EGL code. */
#ifndef NDK_INTERNAL_LCD_H
#define NDK_INTERNAL_LCD_H

#include <stddef.h>
#include <stdint.h>

#include "../common/inc_pub/basetype.h"
#include "../common/inc_pub/bitmap.h"

NDK_BEGIN_DECLS

/* Base LCD types, in the low five bits of LcdConfig.LcdType. */
#define BASE_LCD_TYPE_MASK 0x001F
#define COLUMNWISE_MONOCHROME_LCD 0x01
#define ROWWISE_4BIT_GREYSCALE 0x02
#define ROWWISE_16BIT_COLOUR 0x03
#define ROWWISE_16BIT_COLOUR_WITH_W100 0x04
#define COLUMNWISE_2BIT_GREYSCALE_LCD 0x05
#define DYNAMIC_LCD 0x06
#define ROWWISE_3BIT_GREYSCALE 0x07
#define SEVEN_SEGMENT 0x08
#define ROWWISE_24BIT_COLOUR 0x09

/* Flag bits of LcdConfig.LcdType. */
#define NO_SUBPIXEL_MASK 0x8000
#define LCD_REQUIRES_BACKLIGHT_MASK 0x4000
#define DISPLAY_SUPPORTS_RES_CHANGE_MASK 0x2000

typedef struct LcdConfig {
  WORD LcdType;
  WORD contrastRange;
  WORD width;  /* pixels */
  WORD height; /* pixels */
  WORD depth;  /* bits per pixel */
  BYTE systemFontHeight;
  BYTE reserved;
  DWORD frontBuffer;
  DWORD widthInMicrons;
  DWORD heightInMicrons;
  BitMapType frontBufferFormat;
} LcdConfig;

NDK_STATIC_ASSERT(offsetof(LcdConfig, contrastRange) == 2, "LcdConfig.contrastRange");
NDK_STATIC_ASSERT(offsetof(LcdConfig, width) == 4, "LcdConfig.width");
NDK_STATIC_ASSERT(offsetof(LcdConfig, height) == 6, "LcdConfig.height");
NDK_STATIC_ASSERT(offsetof(LcdConfig, depth) == 8, "LcdConfig.depth");
NDK_STATIC_ASSERT(offsetof(LcdConfig, systemFontHeight) == 10, "LcdConfig.systemFontHeight");
NDK_STATIC_ASSERT(offsetof(LcdConfig, reserved) == 11, "LcdConfig.reserved");
NDK_STATIC_ASSERT(offsetof(LcdConfig, frontBuffer) == 12, "LcdConfig.frontBuffer");
NDK_STATIC_ASSERT(offsetof(LcdConfig, widthInMicrons) == 16, "LcdConfig.widthInMicrons");
NDK_STATIC_ASSERT(offsetof(LcdConfig, heightInMicrons) == 20, "LcdConfig.heightInMicrons");
NDK_STATIC_ASSERT(offsetof(LcdConfig, frontBufferFormat) == 24, "LcdConfig.frontBufferFormat");
NDK_STATIC_ASSERT(sizeof(LcdConfig) == 28, "LcdConfig is 28 bytes");

typedef enum DisplayType {
  PRIMARY_DISPLAY = -1,
  AUXILLARY_DISPLAY = -2,
  TVOUT_DISPLAY = -3
} DisplayType;

NDK_STATIC_ASSERT(sizeof(DisplayType) == 4, "DisplayType is a 32-bit signed word");

typedef uint8_t DisplayId_t;

NDK_END_DECLS

#endif
