// The application's queued display-processor requests: each checks its
// rectangle, logs the first failed check at trace level and answers 34, or
// hands the rectangle to the device's queue.
#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_checks.h"
#include "root/root_err.h"
#include "root/root_graphics.h"
#include "root/root_log.h"

namespace ndk {

namespace {

constexpr unsigned TRACE = 2;

// The copies' checks in their order; the failed check's line, or null.
const char* copy_failure(const char* const lines[4], const void* src, DWORD srcStride, DWORD srcx,
                         const void* dst, DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  // The first failure picks the log text, so each caller's array must hold its texts in the order
  // null, edge, width, empty. The width test also depends on the edge test having passed before
  // it.
  if (src == nullptr || dst == nullptr) return lines[0];
  if (dstx > dstStride || srcx > srcStride) return lines[1];
  // Subtracting x from the stride, not adding x to the width, keeps a huge width from wrapping
  // round: with stride 100 and x 90, 10 columns remain and a width of 11 fails. An x equal to the
  // stride passes the edge test but leaves no columns, so only a zero width gets beyond this line,
  // to be caught by the next.
  if (srcStride - srcx < width || dstStride - dstx < width) return lines[2];
  if (width == 0 || height == 0) return lines[3];
  return nullptr;
}

// The handle counts only while passed is TRUE; without a semaphore it is a filler 0, so the two
// fields must travel together.
struct Semaphore {
  BOOL passed;
  sem_t handle;
};

// The handle is read at the call.
Semaphore semaphore_of(const sem_t* pSem) {
  return pSem == nullptr ? Semaphore{FALSE, 0} : Semaphore{TRUE, *pSem};
}

}  // namespace

// A null pSem is allowed and means no semaphore. It is looked at only after the rectangle has
// passed its checks, and the device's answer goes back to the caller unchanged.
int RasterCopyC16_async(WORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                        DWORD dstx, DWORD width, DWORD height, sem_t* pSem) {
  static const char* const lines[4] = {
      "RasterCopyC16_async: null source or dest",
      "RasterCopyC16_async: left edge of rectangle is past right edge of source or dest buffer",
      "RasterCopyC16_async: Width extends past right edge of source or dest buffer",
      "RasterCopyC16_async, specified zero height or width"};
  // The returned text doubles as the failure flag: null means that every check passed.
  if (const char* failed =
          copy_failure(lines, src, srcStride, srcx, dst, dstStride, dstx, width, height)) {
    log_print(TRACE, failed);
    return ERR_INVALID;
  }
  Semaphore sem = semaphore_of(pSem);
  return RasterCopyC16_mdp2_async(src, srcStride, srcx, dst, dstStride, dstx, width, height,
                                  sem.passed, sem.handle);
}

int RasterCopyARGB8888ToRGB565_async(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                     DWORD dstStride, DWORD dstx, DWORD width, DWORD height,
                                     sem_t* pSem) {
  static const char* const lines[4] = {
      "RasterCopyARGB8888ToRGB565_async: null source or dest",
      "RasterCopyARGB8888ToRGB565_async: left edge of rectangle is past right edge of source or "
      "dest buffer",
      "RasterCopyARGB8888ToRGB565_async: Width extends past right edge of source or dest buffer",
      "RasterCopyARGB8888ToRGB565_async, specified zero height or width"};
  if (const char* failed =
          copy_failure(lines, src, srcStride, srcx, dst, dstStride, dstx, width, height)) {
    log_print(TRACE, failed);
    return ERR_INVALID;
  }
  Semaphore sem = semaphore_of(pSem);
  // The cast only fits the pointer to the parameter's type: dstStride and dstx still count 16-bit
  // pixels, as in the checks above.
  return RasterCopyARGB8888ToRGB565_mdp2_async(src, srcStride, srcx, reinterpret_cast<DWORD*>(dst),
                                               dstStride, dstx, width, height, sem.passed,
                                               sem.handle);
}

int RasterStretchBltC16_async(WORD* src, DWORD srcStride, DWORD src_x, DWORD src_dx, DWORD src_dy,
                              WORD* dst, DWORD dstStride, DWORD dst_x, DWORD dst_dx, DWORD dst_dy,
                              sem_t* pSem) {
  const char* failed = nullptr;
  // Unlike the copies, the zero sizes are tested before the edges. They must at least come before
  // the scale test, which divides by the source's width and height.
  if (src == nullptr || dst == nullptr) {
    failed = "RasterStretchBltC16_async: null source or dest";
  } else if (src_dx == 0 || dst_dx == 0 || src_dy == 0 || dst_dy == 0) {
    failed = "RasterStretchBltC16_async: zero-sized rectangle specified";
  } else if (dst_x > dstStride || src_x > srcStride) {
    failed =
        "RasterStretchBltC16_async: left edge of rectangle is past right edge of source or dest "
        "buffer";
  } else if (srcStride - src_x < src_dx || dstStride - dst_x < dst_dx) {
    // As in the copies, these differences cannot wrap, because the branch before has ruled out an
    // x beyond its stride.
    failed = "RasterStretchBltC16_async: Width extends past right edge of source or dest buffer";
  } else if (!raster::mdp_scale_ok(src_dx, src_dy, dst_dx, dst_dy)) {
    failed =
        "RasterStretchBltC16_async: scale factor greater than 4 or less than 1/4 in one direction";
  }
  if (failed != nullptr) {
    log_print(TRACE, failed);
    return ERR_INVALID;
  }
  Semaphore sem = semaphore_of(pSem);
  return RasterStretchBltC16_mdp2_async(src, srcStride, src_x, src_dx, src_dy, dst, dstStride,
                                        dst_x, dst_dx, dst_dy, sem.passed, sem.handle);
}

void RasterFinish() { RasterFinish_mdp2(); }

}  // namespace ndk
