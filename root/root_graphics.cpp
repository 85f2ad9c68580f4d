/*
 * Passes display queries and raster copies to the root graphics device. Each request first gets
 * the calling thread's device handle, which is opened on first use and kept in thread-local
 * storage. A blit then packs its geometry into a record and goes through one of two helpers:
 * synchronous answers with a BOOL, queued with an error number. The display configuration is the
 * exception to per-thread state, since one process-wide copy is refilled under a lock.
 */
#include "root/root_graphics.h"

#include <cstring>

#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root_err.h"
#include "root/root_lock.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {

// Shared by the whole process: each LcdGetLcdConfigPtr call overwrites it and returns its address,
// so a pointer from an earlier call shows the later contents.
LcdConfig cfg;

namespace {

// Two threads' refills of cfg never interleave.
RootLock lcd_config_lock{LCD_CONFIG_LOCK_UID};

// One blit request: the two pointers as 4-byte buffers, then the record.
template <class Record>
int32_t send_blit(int32_t handle, uint32_t function, const void* src, const void* dst,
                  Record* record) {
  uint32_t src_word = word_of(src);
  uint32_t dst_word = word_of(dst);
  return usys::usys_call_fcn_13(function, handle, &src_word, sizeof src_word, &dst_word,
                                sizeof dst_word, record, sizeof *record);
}

// Returns the record's result field as it stands after the device call. FALSE also covers a
// missing handle and a failed call; the missing handle gets no line here because getGraphicsHandle
// has already logged one.
template <class Record>
BOOL synchronous(uint32_t function, const void* src, const void* dst, Record* record,
                 const char* failed_line) {
  int32_t handle = getGraphicsHandle();
  if (handle == -1) return FALSE;
  if (send_blit(handle, function, src, dst, record) != 0) {
    log_print(0, failed_line);
    return FALSE;
  }
  return record->result;
}

// Takes the same path as synchronous but answers with error numbers: 50 without a handle, 34 when
// the device call fails, otherwise the record's result field. Callers must not read the value as a
// BOOL.
template <class Record>
int queued(uint32_t function, const void* src, const void* dst, Record* record,
           const char* failed_line) {
  int32_t handle = getGraphicsHandle();
  if (handle == -1) return ERR_NO_ROOT_GRAPHICS;
  if (send_blit(handle, function, src, dst, record) != 0) {
    log_print(0, failed_line);
    return ERR_INVALID;
  }
  return static_cast<int>(record->result);
}

// The queued copies take no alpha or rotation arguments, so FALSE, 0 and IMG_NOROT fill those
// places. The values are matched to the fields by position, so their order must follow the
// record's declaration.
RasterCopyMdp2AsynchConfig queued_copy_record(DWORD srcStride, DWORD srcx, DWORD dstStride,
                                              DWORD dstx, DWORD width, DWORD height,
                                              BOOL passedSemaphore, sem_t sem) {
  return {1, srcStride, srcx, dstStride, dstx, width, height, FALSE, 0, IMG_NOROT, passedSemaphore,
          sem};
}

}  // namespace

// Returns the calling thread's handle, or -1 after logging the reason. A slot value of 0 means
// that this thread has not opened the device yet; the bad-slot value is tested first, so that it
// is never taken for a handle.
int32_t getGraphicsHandle() {
  uint32_t slot = usys::USYSLIB_TlsGet(IDX_THREAD_ROOT_GRAPHICS);
  if (slot == usys::USYSLIB_TLS_BAD_SLOT) {
    log_print(0, "USYSLIB_TlsGet() failed for graphics driver.");
    return -1;
  }
  if (slot != 0) return static_cast<int32_t>(slot);
  int32_t handle = usys::USYSLIB_open(ROOT_GRAPHICS_DEVICE_NAME, 0, 0);
  if (handle == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, "Failed to open graphics driver");
    return -1;
  }
  // A handle that cannot be stored would be lost to later calls, each of which would open another,
  // so it is closed and the request fails.
  if (usys::USYSLIB_TlsSet(IDX_THREAD_ROOT_GRAPHICS, static_cast<uint32_t>(handle)) != 0) {
    usys::USYSLIB_close(handle);
    log_print(0, "Failed set graphics handle in TLS");
    return -1;
  }
  return handle;
}

// Never returns null: after a failure the caller finds a value-initialised configuration, and only
// the log tells the difference.
LcdConfig* LcdGetLcdConfigPtr(BYTE displayId) {
  LcdConfig answer{};
  int32_t handle = getGraphicsHandle();
  bool answered = handle != -1 &&
                  usys::usys_call_fcn_6(ROOT_GRAPHICS_FN_LCD_GET_CONFIG, handle, displayId, &answer,
                                        sizeof answer) == 0;
  // The answer is cleared again because a failed call may have left part of it filled.
  if (!answered) {
    log_print(0, "LcdGetLcdConfigPtr() failed.");
    answer = LcdConfig{};
  }
  // The device fills a local record first, so the lock is held only for the copy and not during
  // the device call.
  Hold hold(lcd_config_lock.get());
  cfg = answer;
  return &cfg;
}

// Writes *pDisplayId only on success. The device answers with a 32-bit word of which the low byte
// is kept: 0x0102 gives 2.
BOOL LcdGetDisplayId(DisplayType type, DisplayId_t* pDisplayId) {
  if (pDisplayId == nullptr) return FALSE;
  int32_t handle = getGraphicsHandle();
  if (handle == -1) return FALSE;
  uint32_t id = 0;
  if (usys::usys_call_fcn_2(ROOT_GRAPHICS_FN_LCD_GET_DISPLAY_ID, handle,
                            static_cast<uint32_t>(type), &id) != 0) {
    log_print(0, "LcdGetDisplayId() failed.");
    return FALSE;
  }
  *pDisplayId = static_cast<DisplayId_t>(id & 0xFF);
  return TRUE;
}

// This call and UpdateLcd ignore their arguments and send nothing to the device.
void LcdUpdateInt(BYTE, int, int, int, int) {}

void UpdateLcd(uint16_t*, uint32_t, uint32_t, uint32_t) {}

// A plain copy has no alpha arguments, so FALSE and 0 stand in their places in the record; the
// rotation is the caller's.
BOOL RasterCopyC16_mdp2(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                        DWORD dstx, DWORD width, DWORD height, img_rot_enum rotation) {
  RasterCopyMdp2Config record{1,     srcStride, srcx,  dstStride, dstx, width,
                              height, FALSE,     0,     rotation};
  return synchronous(ROOT_GRAPHICS_FN_COPY_C16, src, dst, &record, "RasterCopyC16_mdp2() failed.");
}

BOOL RasterCopyARGB8888ToRGB565_mdp2(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst,
                                     DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                     BOOL alpha, DWORD alpha_val, img_rot_enum rotation) {
  RasterCopyMdp2Config record{1,      srcStride, srcx,      dstStride, dstx,
                              width,  height,    alpha,     alpha_val, rotation};
  return synchronous(ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565, src, dst, &record,
                     "RasterCopyARGB8888ToRGB565_mdp2() failed.");
}

// Source and destination each have their own extent here, so the record carries two pairs of sizes
// where the copies have one width and height.
BOOL RasterStretchBltC16_mdp2(BYTE* src, DWORD srcStride, DWORD src_x, DWORD src_dx, DWORD src_dy,
                              BYTE* dst, DWORD dstStride, DWORD dst_x, DWORD dst_dx, DWORD dst_dy) {
  RasterStretchBltC16_mdp2Config record{1,         srcStride, src_x,  src_dx, src_dy,
                                        dstStride, dst_x,     dst_dx, dst_dy};
  return synchronous(ROOT_GRAPHICS_FN_STRETCH_C16, src, dst, &record,
                     "RasterStretchBltC16_mdp2() failed.");
}

// The semaphore is neither waited on nor posted here; it only travels in the record together with
// passedSemaphore.
int RasterCopyC16_mdp2_async(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                             DWORD dstx, DWORD width, DWORD height, BOOL passedSemaphore,
                             sem_t sem) {
  RasterCopyMdp2AsynchConfig record =
      queued_copy_record(srcStride, srcx, dstStride, dstx, width, height, passedSemaphore, sem);
  return queued(ROOT_GRAPHICS_FN_COPY_C16_ASYNC, src, dst, &record,
                "RasterCopyC16_mdp2_async() failed.");
}

int RasterCopyARGB8888ToRGB565_mdp2_async(DWORD* src, DWORD srcStride, DWORD srcx, DWORD* dst,
                                          DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                          BOOL passedSemaphore, sem_t sem) {
  RasterCopyMdp2AsynchConfig record =
      queued_copy_record(srcStride, srcx, dstStride, dstx, width, height, passedSemaphore, sem);
  return queued(ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC, src, dst, &record,
                "RasterCopyARGB8888ToRGB565_mdp2_async() failed.");
}

// Builds its record itself because queued_copy_record has room for only one width and height.
int RasterStretchBltC16_mdp2_async(WORD* src, DWORD srcStride, DWORD src_x, DWORD src_dx,
                                   DWORD src_dy, WORD* dst, DWORD dstStride, DWORD dst_x,
                                   DWORD dst_dx, DWORD dst_dy, BOOL passedSemaphore, sem_t sem) {
  RasterStretchBltC16_mdp2AsynchConfig record{
      1, srcStride, src_x, src_dx, src_dy, dstStride, dst_x, dst_dx, dst_dy, passedSemaphore, sem};
  return queued(ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC, src, dst, &record,
                "RasterStretchBltC16_mdp2_async() failed.");
}

// Returns nothing, so a caller learns of a failure only from the log. The request goes out on the
// calling thread's own handle.
void RasterFinish_mdp2() {
  int32_t handle = getGraphicsHandle();
  if (handle == -1) return;
  if (usys::usys_call_fcn_0(ROOT_GRAPHICS_FN_FINISH, handle, 0) != 0) {
    log_print(0, "RasterFinish_mdp2() failed.");
  }
}

void RootGraphicsIoctl(uint32_t, void*, uint32_t) {
  log_print(0, "RootGraphicsIoctl() is disabled when not in test mode.");
}

// Every request fails with null, whatever the size or alignment, so callers need a path for that.
void* memalign(size_t, size_t) {
  log_print(0, "memalign() called. Executable memory is not supported!");
  return nullptr;
}

}  // namespace ndk
