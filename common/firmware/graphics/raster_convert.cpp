// Pixel format conversions: 32-bit ARGB8888 and RGBA8888 to RGB565 (with the
// alpha split into a plane), RGB565 to 32-bit pixels with a constant alpha,
// and RGB565 with an 8-bit alpha plane to 32-bit pixels.
#include <algorithm>

#include "common/firmware/graphics/raster_inner.h"

#include "common/firmware/graphics/raster.h"
#include "common/firmware/graphics/raster_checks.h"
#include "common/firmware/graphics/raster_formats.h"
#include "root/root_graphics.h"
#include "root/root_log.h"

namespace ndk {

namespace {

using namespace raster;

// Both conversions to RGB565 without an alpha plane end here, once their buffers have been
// checked. Strides and x offsets count pixels, so the offsets are applied while the pointers are
// still typed and each row's offset is then scaled to bytes, 4 for a source pixel and 2 for a
// destination pixel.
template <Narrowing N>
void narrow_rect(const DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst, DWORD dstStride,
                 DWORD dstx, DWORD width, DWORD height) {
  auto* s0 = reinterpret_cast<const uint8_t*>(src + srcx);
  auto* d0 = reinterpret_cast<uint8_t*>(dst + dstx);
  // One direction serves both the rows and the pixels within a row. If the two disagreed, an
  // overlapping destination could overwrite source pixels still to be read. Equal first addresses
  // run forward.
  const bool backward = backward_between(s0, d0);
  each_row(height, backward, [&](DWORD r) {
    // The row number is widened to uintptr_t before the multiplications, so the byte offset is
    // computed at pointer width and not in 32 bits.
    narrow_row<N>(d0 + uintptr_t{r} * dstStride * 2, s0 + uintptr_t{r} * srcStride * 4, width,
                  backward);
  });
}

// One pixel of the RGB565-plus-alpha conversions: widened by replication,
// with the plane's alpha (255 without a plane) and, unless premultiplied
// colour is kept, each channel divided by it.
struct Widened {
  // Each member holds an 8-bit value, 0 to 255, in a full DWORD, so the caller can shift it into
  // any byte of a pixel without a cast.
  DWORD r, g, b, a;
};

// The division can exceed 255, because replication and rounding can leave a channel larger than
// its alpha. With a = 128, a red of 8 widens to 66 and becomes 66 x 255 / 128 = 131, while a red
// of 16 widens to 132 and would become 262, so it is held at 255.
template <bool KeepPremultiplied>
Widened widen_rgb565_a8(WORD p, DWORD a) {
  Widened w{widen5(red5(p)), widen6(green6(p)), widen5(blue5(p)), a};
  // Alpha 0 is left out because it would divide by zero, so such a pixel keeps its widened colour.
  // Alpha 255 is left out because the division would change nothing.
  if (!KeepPremultiplied && a != 0 && a != 255) {
    // c' = min(255, floor(c x 255 / a))
    auto unpremultiply = [a](DWORD c) { return std::min<DWORD>(255, c * 255 / a); };
    // The products reach at most 255 x 255 = 65025, well within a DWORD. Alpha itself passes
    // through unchanged.
    w = {unpremultiply(w.r), unpremultiply(w.g), unpremultiply(w.b), a};
  }
  return w;
}

// The place of alpha in the 32-bit value: the top byte for Argb, the lowest byte for Rgba. Red,
// green and blue keep their relative order in both.
enum class Order { Argb, Rgba };

// The four public RGB565-plus-alpha functions are this loop with different template arguments. It
// checks nothing and takes no x offsets, so the pointers must already address the first pixel. It
// runs forward whatever the addresses are, unlike the other conversions here.
template <Order O, bool KeepPremultiplied>
void from_rgb565_a8(const WORD* src, DWORD srcStride, const BYTE* srcAlpha, DWORD srcAlphaStride,
                    DWORD* dst, DWORD dstStride, DWORD width, DWORD height) {
  for (DWORD r = 0; r < height; ++r) {
    auto* s = reinterpret_cast<const uint8_t*>(src) + uintptr_t{r} * srcStride * 2;
    auto* d = reinterpret_cast<uint8_t*>(dst) + uintptr_t{r} * dstStride * 4;
    // The plane has its own stride, in bytes. A null plane stays null for each row, so that no
    // offset is added to it and the pixel loop can test it.
    const BYTE* alpha = srcAlpha != nullptr ? srcAlpha + uintptr_t{r} * srcAlphaStride : nullptr;
    for (DWORD i = 0; i < width; ++i) {
      Widened w = widen_rgb565_a8<KeepPremultiplied>(load<WORD>(s + 2 * i),
                                                      alpha != nullptr ? alpha[i] : 255);
      // Opaque red, 0xF800 with alpha 255, widens to r = 255 and gives 0xFFFF0000 as Argb and
      // 0xFF0000FF as Rgba.
      DWORD pixel = O == Order::Argb ? w.a << 24 | w.r << 16 | w.g << 8 | w.b
                                     : w.r << 24 | w.g << 16 | w.b << 8 | w.a;
      store<DWORD>(d + 4 * i, pixel);
    }
  }
}

}  // namespace

namespace raster {

// Checks nothing: the public copy below calls it after its own checks, and any other caller must
// pass a rectangle that fits its buffers.
void convert_argb8888_to_rgb565(const DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  narrow_rect<FROM_ARGB8888>(src, srcStride, srcx, dst, dstStride, dstx, width, height);
}

}  // namespace raster

// The checks come first because both the display processor and the software path are handed the
// same unchecked values. An empty rectangle returns here without a message.
void RasterARGB8888ToRGB565Copy(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  if (!copy_checks("RasterARGB8888ToRGB565Copy", src, srcStride, srcx, dst, dstStride, dstx, width,
                   height)) {
    return;
  }
  log_print(2, "Invoking MDP RasterARGBTo565Copy.");
  // Only a result of 1 counts as done. Any other value falls through to software, which converts
  // the whole rectangle from the start.
  if (RasterCopyARGB8888ToRGB565_mdp2(src, srcStride, srcx, reinterpret_cast<DWORD*>(dst),
                                      dstStride, dstx, width, height, FALSE, 0, IMG_NOROT) == 1) {
    return;
  }
  log_print(2, "RasterARGBTo565Copy: MDP failed. Invoking software copy.");
  convert_argb8888_to_rgb565(src, srcStride, srcx, dst, dstStride, dstx, width, height);
}

// Has no display processor path: after the checks it goes straight to the shared software loop.
void RasterRGBA8888ToRGB565Copy(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                DWORD dstStride, DWORD dstx, DWORD width, DWORD height) {
  if (!copy_checks("RasterRGBA8888ToRGB565Copy", src, srcStride, srcx, dst, dstStride, dstx, width,
                   height)) {
    return;
  }
  narrow_rect<FROM_RGBA8888>(src, srcStride, srcx, dst, dstStride, dstx, width, height);
}

void RasterARGB8888ToRGB565A8Copy(DWORD* src, DWORD srcStride, DWORD srcx, WORD* dst,
                                  DWORD dstStride, DWORD dstx, BYTE* dstAlpha,
                                  DWORD dstAlphaStride, DWORD dstAlphax, DWORD width,
                                  DWORD height) {
  const char* name = "RasterARGB8888ToRGB565A8Copy";
  // Three buffers are involved, so the two-buffer copy_checks does not fit. The verdict is taken
  // directly, and the value lines are logged here before the shared message.
  Verdict v = judge({{src, srcStride, srcx}, {dst, dstStride, dstx},
                     {dstAlpha, dstAlphaStride, dstAlphax}},
                    width, height);
  // Empty is absent from this test, so a zero width or height returns below without logging.
  if (v == Verdict::Invalid || v == Verdict::TooWide) {
    log_printf(1, "%s: src=%p dst=%p dstAlpha=%p", name, static_cast<void*>(src),
               static_cast<void*>(dst), static_cast<void*>(dstAlpha));
    log_printf(1, "%s: srcStride=%d srcx=%d dstStride=%d dstx=%d", name, srcStride, srcx,
               dstStride, dstx);
    log_printf(1, "%s: dstAlphaStride=%d dstAlphax=%d", name, dstAlphaStride, dstAlphax);
    log_printf(1, "%s: width=%d height=%d", name, width, height);
    log_copy_message(name, v);
  }
  if (v != Verdict::Go) return;
  auto* s0 = reinterpret_cast<const uint8_t*>(src + srcx);
  auto* d0 = reinterpret_cast<uint8_t*>(dst + dstx);
  BYTE* a0 = dstAlpha + dstAlphax;
  // The direction comes from the two colour addresses alone. The alpha plane is written in
  // whatever order that gives.
  const bool backward = backward_between(s0, d0);
  each_row(height, backward, [&](DWORD r) {
    const uint8_t* s = s0 + uintptr_t{r} * srcStride * 4;
    uint8_t* d = d0 + uintptr_t{r} * dstStride * 2;
    BYTE* a = a0 + uintptr_t{r} * dstAlphaStride;
    auto pixel = [&](DWORD i) {
      // The whole source pixel is read before either write, so the alpha stored second comes from
      // the original value even if the colour write landed on that pixel. For 0x80FF8040 the
      // colour is 0xFC08 and the alpha 0x80.
      DWORD p = load<DWORD>(s + 4 * i);
      store<WORD>(d + 2 * i, rgb565_from<FROM_ARGB8888>(p));
      a[i] = static_cast<BYTE>(p >> 24);
    };
    if (backward) {
      // The test happens before the decrement, so i runs from width - 1 down to 0. A condition of
      // i >= 0 would hold forever on an unsigned count.
      for (DWORD i = width; i-- > 0;) pixel(i);
    } else {
      for (DWORD i = 0; i < width; ++i) pixel(i);
    }
  });
}

// The colour bits go to the top of each channel without replication.
void Raster565To888Copy(WORD* src, DWORD srcStride, DWORD srcx, DWORD* dst, DWORD dstStride,
                        DWORD dstx, DWORD width, DWORD height, BYTE AlphaChannel) {
  if (!copy_checks("Raster565To888Copy", src, srcStride, srcx, dst, dstStride, dstx, width,
                   height)) {
    return;
  }
  auto* s0 = reinterpret_cast<const uint8_t*>(src + srcx);
  auto* d0 = reinterpret_cast<uint8_t*>(dst + dstx);
  // The cast to DWORD comes before the shift. A BYTE would otherwise be promoted to int, and an
  // alpha of 128 or more would be shifted into the sign bit.
  const DWORD alpha = DWORD{AlphaChannel} << 24;
  const bool backward = backward_between(s0, d0);
  each_row(height, backward, [&](DWORD r) {
    const uint8_t* s = s0 + uintptr_t{r} * srcStride * 2;
    uint8_t* d = d0 + uintptr_t{r} * dstStride * 4;
    auto pixel = [&](DWORD i) {
      WORD p = load<WORD>(s + 2 * i);
      // Red lands in bits 23-19, green in 15-10 and blue in 7-3, with the bits below them zero.
      // White, 0xFFFF, with alpha 255 therefore becomes 0xFFF8FCF8 and not 0xFFFFFFFF, unlike in
      // the conversions that take an alpha plane.
      store<DWORD>(d + 4 * i, alpha | red5(p) << 19 | green6(p) << 10 | blue5(p) << 3);
    };
    if (backward) {
      for (DWORD i = width; i-- > 0;) pixel(i);
    } else {
      for (DWORD i = 0; i < width; ++i) pixel(i);
    }
  });
}

// Divides the colour by alpha, so the result is no longer premultiplied. A null srcAlpha makes
// every pixel opaque, which also skips the division.
void RasterRGB565A8PreToARGB8888Copy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                     DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                     DWORD width, DWORD height) {
  from_rgb565_a8<Order::Argb, false>(src, srcStride, srcAlpha, srcAlphaStride, dst, dstStride,
                                     width, height);
}

void RasterRGB565A8PreToRGBA8888Copy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                     DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                     DWORD width, DWORD height) {
  from_rgb565_a8<Order::Rgba, false>(src, srcStride, srcAlpha, srcAlphaStride, dst, dstStride,
                                     width, height);
}

// Keeps the colour as it is stored, only widened, so the result is still premultiplied by the
// alpha placed beside it.
void RasterRGB565A8PreToARGB8888PreCopy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                        DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                        DWORD width, DWORD height) {
  from_rgb565_a8<Order::Argb, true>(src, srcStride, srcAlpha, srcAlphaStride, dst, dstStride,
                                    width, height);
}

void RasterRGB565A8PreToRGBA8888PreCopy(WORD* src, DWORD srcStride, BYTE* srcAlpha,
                                        DWORD srcAlphaStride, DWORD* dst, DWORD dstStride,
                                        DWORD width, DWORD height) {
  from_rgb565_a8<Order::Rgba, true>(src, srcStride, srcAlpha, srcAlphaStride, dst, dstStride,
                                    width, height);
}

}  // namespace ndk
