/* The sample that draws: a test pattern in the LCD's front buffer, made with
 * the raster calls alone, in three steps a tenth of a second apart:
 *   1. a dark grey screen with eight colour bars across its top half;
 *   2. the left half of the bars' top half copied into the bottom half, a
 *      quarter of the width in from the left;
 *   3. a square in the middle inverted.
 * Run it with the launcher's --screenshot FILE (or --frames DIR) to see it. It
 * uses the system's public headers only. */
#include <ndk_app.h>

#define GREY 0x2104

static const WORD bar_colours[8] = {
    0xFFFF, /* white */
    0xFFE0, /* yellow */
    0x07FF, /* cyan */
    0x07E0, /* green */
    0xF81F, /* magenta */
    0xF800, /* red */
    0x001F, /* blue */
    0x0000, /* black */
};

void ndk_main(void) {
  LcdConfig* lcd = LcdGetLcdConfigPtr(0);
  WORD* screen = (WORD*)(uintptr_t)lcd->frontBuffer;
  DWORD width = lcd->width, height = lcd->height;
  if (screen == 0 || lcd->depth != 16 || width < 8 || height < 8) {
    log_printf(0, "pattern: no 16-bit LCD to draw on");
    return;
  }
  log_printf(0, "pattern: drawing on the %ux%u LCD", (unsigned)width, (unsigned)height);

  RasterFillC16(screen, width, 0, width, height, GREY);
  DWORD bar = width / 8;
  for (DWORD i = 0; i < 8; ++i) {
    DWORD bar_width = i == 7 ? width - 7 * bar : bar;
    RasterFillC16(screen, width, i * bar, bar_width, height / 2, bar_colours[i]);
  }
  usleep(100000);

  RasterCopyC16(screen, width, 0, screen + (height / 2) * width, width, width / 4, width / 2,
                height / 4);
  usleep(100000);

  DWORD side = (width < height ? width : height) / 4;
  RasterInvertC16(screen + (height - side) / 2 * width, width, (width - side) / 2, side, side);
  log_printf(0, "pattern: done");
}
