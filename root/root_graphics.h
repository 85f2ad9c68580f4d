// The root graphics device: the calling thread's handle, the display
// processor's synchronous and queued requests, the LCD queries, and the LCD
// update and control calls that do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inc/DDIRootGraphics.h"
#include "internal/lcd.h"

namespace ndk {

// The one LCD configuration record of the process: every LcdGetLcdConfigPtr
// refills it and hands out its address.
extern LcdConfig cfg;

// The calling thread's device handle, opened on its first request; -1 when
// there is none.
int32_t getGraphicsHandle();

LcdConfig* LcdGetLcdConfigPtr(BYTE displayId);
BOOL LcdGetDisplayId(DisplayType type, DisplayId_t* pDisplayId);
void LcdUpdateInt(BYTE displayId, int x, int y, int width, int height);
void UpdateLcd(uint16_t* buf, uint32_t stride, uint32_t width, uint32_t height);

// Synchronous display-processor requests: 1 when the display processor did
// the work; anything else means the caller does it in software.
BOOL RasterCopyC16_mdp2(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                        DWORD dstx, DWORD width, DWORD height, img_rot_enum rotation);
BOOL RasterCopyARGB8888ToRGB565_mdp2(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst,
                                     DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                     BOOL alpha, DWORD alpha_val, img_rot_enum rotation);
BOOL RasterStretchBltC16_mdp2(BYTE* src, DWORD srcStride, DWORD src_x, DWORD src_dx, DWORD src_dy,
                              BYTE* dst, DWORD dstStride, DWORD dst_x, DWORD dst_dx, DWORD dst_dy);

// Queued requests: the device's outcome word, 34 when the call fails, 50
// without a device.
int RasterCopyC16_mdp2_async(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                             DWORD dstx, DWORD width, DWORD height, BOOL passedSemaphore,
                             sem_t sem);
int RasterCopyARGB8888ToRGB565_mdp2_async(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst,
                                          DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                          BOOL passedSemaphore, sem_t sem);
int RasterStretchBltC16_mdp2_async(WORD* src, DWORD srcStride, DWORD src_x, DWORD src_dx,
                                   DWORD src_dy, WORD* dst, DWORD dstStride, DWORD dst_x,
                                   DWORD dst_dx, DWORD dst_dy, BOOL passedSemaphore, sem_t sem);
// Waits until the device's queued work is done.
void RasterFinish_mdp2();

void RootGraphicsIoctl(uint32_t cmd, void* pData, uint32_t dataSize);
// Aligned allocation is not offered: always NULL.
void* memalign(size_t alignment, size_t n);

}  // namespace ndk
