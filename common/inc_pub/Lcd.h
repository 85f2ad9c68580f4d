/* LCD configuration and display ids, for applications and the graphics code. */
#ifndef NDK_LCD_H
#define NDK_LCD_H

#include "../../internal/lcd.h"

#endif
