// Private to the raster operations: the common buffer checks and their
// messages. Every comparison is unsigned 32-bit.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/inc_pub/basetype.h"

namespace ndk::raster {

// One buffer as an operation receives it.
struct Buffer {
  const void* pixels;
  DWORD stride;
  DWORD x;
};

enum class Verdict {
  Invalid,   // a null pointer, or an x past its stride (an x equal to it passes)
  TooWide,   // stride - x below width for some buffer
  Empty,     // width or height 0: nothing to do, nothing to say
  Go,
};

// The checks in their order: parameters of every buffer, then widths, then
// the size.
Verdict judge(std::initializer_list<Buffer> buffers, DWORD width, DWORD height);

// Copy form, two buffers. On Invalid or TooWide logs "<name>: srcStride=..
// srcx=.. dstStride=.. dstx=..", "<name>: width=.. height=.." and the
// verdict's message; true only for Go.
bool copy_checks(const char* name, const void* src, DWORD srcStride, DWORD srcx, const void* dst,
                 DWORD dstStride, DWORD dstx, DWORD width, DWORD height);
// The copy form's message for a failed verdict, for operations that check
// more buffers and log their own value lines first.
void log_copy_message(const char* name, Verdict verdict);

// Fill form, one buffer, with the colour in its value line.
bool fill_checks(const char* name, const void* dst, DWORD dstStride, DWORD dstx, DWORD width,
                 DWORD height, DWORD colour);
// Fill form without a colour (the inverts).
bool invert_checks(const char* name, const void* dst, DWORD dstStride, DWORD dstx, DWORD width,
                   DWORD height);

// The display processor's scale limits: each factor, computed in single
// precision, from 1/4 to 4 inclusive.
bool mdp_scale_ok(DWORD srcWidth, DWORD srcHeight, DWORD dstWidth, DWORD dstHeight);

}  // namespace ndk::raster
