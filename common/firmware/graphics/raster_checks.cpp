/*
 * Decides whether a raster operation may run on its rectangle, and logs the reason when the
 * arguments are bad. judge turns the buffers and the size into a verdict; the copy, fill and
 * invert checks log the arguments and a message for a bad one and return true only for Go. An
 * empty rectangle is thus refused without a log entry. The scale test stands apart and logs
 * nothing.
 */
#include "common/firmware/graphics/raster_checks.h"

#include "root/root_log.h"

namespace ndk::raster {

constexpr unsigned CHECK_SEVERITY = 1;

// Two passes, so that an invalid buffer anywhere outranks one that is merely too narrow, and so
// that stride - x cannot wrap in the second.
Verdict judge(std::initializer_list<Buffer> buffers, DWORD width, DWORD height) {
  for (const Buffer& b : buffers) {
    if (b.pixels == nullptr || b.x > b.stride) return Verdict::Invalid;
  }
  for (const Buffer& b : buffers) {
    if (b.stride - b.x < width) return Verdict::TooWide;
  }
  return width == 0 || height == 0 ? Verdict::Empty : Verdict::Go;
}

// Meant for the two failing verdicts: whatever is not Invalid gets the width text.
void log_copy_message(const char* name, Verdict verdict) {
  if (verdict == Verdict::Invalid) {
    log_printf(CHECK_SEVERITY, "Invalid parameters for %s API", name);
  } else {
    log_printf(CHECK_SEVERITY, "Invalid width %s API!", name);
  }
}

bool copy_checks(const char* name, const void* src, DWORD srcStride, DWORD srcx, const void* dst,
                 DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  Verdict v = judge({{src, srcStride, srcx}, {dst, dstStride, dstx}}, width, height);
  if (v == Verdict::Invalid || v == Verdict::TooWide) {
    log_printf(CHECK_SEVERITY, "%s: srcStride=%d srcx=%d dstStride=%d dstx=%d", name, srcStride,
               srcx, dstStride, dstx);
    log_printf(CHECK_SEVERITY, "%s: width=%d height=%d", name, width, height);
    log_copy_message(name, v);
  }
  // False covers both a logged failure and an empty rectangle, so a caller cannot tell them apart
  // from the result.
  return v == Verdict::Go;
}

namespace {

void log_fill_message(const char* name, Verdict verdict) {
  if (verdict == Verdict::Invalid) {
    log_printf(CHECK_SEVERITY, "Invalid parameters for %s API", name);
  } else {
    log_printf(CHECK_SEVERITY, "Invalid width for %s API", name);
  }
}

}  // namespace

bool fill_checks(const char* name, const void* dst, DWORD dstStride, DWORD dstx, DWORD width,
                 DWORD height, DWORD colour) {
  Verdict v = judge({{dst, dstStride, dstx}}, width, height);
  if (v == Verdict::Invalid || v == Verdict::TooWide) {
    log_printf(CHECK_SEVERITY, "%s: dstStride=%d dstx=%d width=%d height=%d colour=%d", name,
               dstStride, dstx, width, height, colour);
    log_fill_message(name, v);
  }
  return v == Verdict::Go;
}

bool invert_checks(const char* name, const void* dst, DWORD dstStride, DWORD dstx, DWORD width,
                   DWORD height) {
  Verdict v = judge({{dst, dstStride, dstx}}, width, height);
  if (v == Verdict::Invalid || v == Verdict::TooWide) {
    log_printf(CHECK_SEVERITY, "%s: dstStride=%d dstx=%d width=%d height=%d", name, dstStride,
               dstx, width, height);
    log_fill_message(name, v);
  }
  return v == Verdict::Go;
}

bool mdp_scale_ok(DWORD srcWidth, DWORD srcHeight, DWORD dstWidth, DWORD dstHeight) {
  // Both limits are included: 640 to 160 is exactly 0.25 and passes, while 641 to 160 falls just
  // below and fails. Each direction must pass by itself. A zero source size gives infinity or NaN,
  // which fails the comparisons too.
  float horizontal = static_cast<float>(dstWidth) / static_cast<float>(srcWidth);
  float vertical = static_cast<float>(dstHeight) / static_cast<float>(srcHeight);
  return horizontal >= 0.25f && horizontal <= 4.0f && vertical >= 0.25f && vertical <= 4.0f;
}

}  // namespace ndk::raster
