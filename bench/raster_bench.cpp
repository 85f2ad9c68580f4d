// The software copy, fills and memset beside memcpy and memset of the same
// bytes and beside pixman's blit and fill, at three screen sizes, aligned and
// misaligned. Items are pixels; bytes are the destination's.
//
// Aligned: every row starts on a 16-byte boundary in both buffers. Misaligned:
// the destination starts one 16-bit pixel further on (2 modulo 4), and for the
// 32-bit fill one pixel further on (4 modulo 16) or, as "odd", at 2 modulo 4,
// where the fill stores one pixel at a time by design.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/firmware/graphics/raster.h"

namespace {

using ndk::DWORD;
using ndk::WORD;

// Registers, before main runs, one benchmark for each operation, screen size and alignment, and
// holds the functions they run. Each of those functions allocates its buffers, repeats one
// operation in the timed loop with a memory clobber after it, and then reports pixels and bytes
// through a shared counter. The rectangle operations use rows two pixels longer than the width, so
// a start one pixel further on still ends inside its row. The linear fills have no such gap and
// lean on the buffer's slack instead.
struct Size {
  const char* name;
  DWORD width, height;
};
constexpr Size SIZES[] = {{"320x240", 320, 240}, {"800x480", 800, 480}, {"2048x2048", 2048, 2048}};

// A 64-byte-aligned buffer of width x height pixels plus a spare row, kept
// between runs of one benchmark.
class Buffer {
 public:
  // The extra 4096 bytes take the overrun of linear fills that start at an offset: 320x240 words
  // are 307200 bytes, and a start at byte 4 ends at 307204.
  Buffer(size_t bytes) : bytes_(bytes + 4096) {
    data_ = static_cast<uint8_t*>(std::aligned_alloc(64, bytes_));
    // Writing the whole buffer here makes the system map its pages now, so first-touch page faults
    // do not fall into the timed loop.
    std::memset(data_, 0x5A, bytes_);
  }
  ~Buffer() { std::free(data_); }
  // A copy would hold the same pointer, and both destructors would free it.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* bytes() { return data_; }
  uint32_t* words() { return reinterpret_cast<uint32_t*>(data_); }

 private:
  size_t bytes_;
  uint8_t* data_;
};

// Call this after the timed loop, when iterations() holds the final number. One 320x240 pass of
// 16-bit pixels adds 76800 items and 153600 bytes.
void count(benchmark::State& state, const Size& s, size_t pixel_bytes) {
  state.SetItemsProcessed(state.iterations() * int64_t{s.width} * s.height);
  state.SetBytesProcessed(state.iterations() * int64_t{s.width} * s.height * pixel_bytes);
}

// --- 16-bit copy -----------------------------------------------------------

void copy_c16(benchmark::State& state, Size s, DWORD dstx) {
  const size_t row = size_t{s.width + 2} * 2;
  Buffer src(row * s.height), dst(row * s.height);
  auto* from = reinterpret_cast<WORD*>(src.bytes());
  auto* to = reinterpret_cast<WORD*>(dst.bytes());
  for (auto _ : state) {
    ndk::RasterCopyC16_Asm(from, s.width + 2, 0, to, s.width + 2, dstx, s.width, s.height);
    benchmark::ClobberMemory();
  }
  count(state, s, 2);
}

void memcpy_c16(benchmark::State& state, Size s, DWORD dstx) {
  const size_t row = size_t{s.width + 2} * 2;
  Buffer src(row * s.height), dst(row * s.height);
  for (auto _ : state) {
    for (DWORD r = 0; r < s.height; ++r) {
      // Copies only the visible part of a row, 640 of 644 bytes at width 320, so the gap between
      // rows stays untouched as in a rectangle copy.
      std::memcpy(dst.bytes() + r * row + dstx * 2, src.bytes() + r * row, size_t{s.width} * 2);
    }
    benchmark::ClobberMemory();
  }
  count(state, s, 2);
}

void pixman_copy_c16(benchmark::State& state, Size s, DWORD dstx) {
  const size_t row = size_t{s.width + 2} * 2;
  Buffer src(row * s.height), dst(row * s.height);
  // pixman takes strides in 32-bit words: width 320 gives rows of 644 bytes, or 161 words. The
  // division is exact only while the widths in SIZES are even.
  const int stride_words = static_cast<int>(row / 4);
  for (auto _ : state) {
    pixman_blt(src.words(), dst.words(), stride_words, stride_words, 16, 16, 0, 0,
               static_cast<int>(dstx), 0, static_cast<int>(s.width), static_cast<int>(s.height));
    benchmark::ClobberMemory();
  }
  count(state, s, 2);
}

// --- 16-bit fill -----------------------------------------------------------

void fill_c16(benchmark::State& state, Size s, DWORD dstx) {
  const DWORD stride = s.width + 2;
  Buffer dst(size_t{stride} * 2 * s.height);
  auto* to = reinterpret_cast<WORD*>(dst.bytes());
  for (auto _ : state) {
    ndk::RasterFillC16(to, stride, dstx, s.width, s.height, 0xF81F);
    benchmark::ClobberMemory();
  }
  count(state, s, 2);
}

void memset_rows(benchmark::State& state, Size s, size_t pixel_bytes, size_t byte_offset) {
  const size_t row = (s.width + 2) * pixel_bytes;
  Buffer dst(row * s.height);
  for (auto _ : state) {
    for (DWORD r = 0; r < s.height; ++r) {
      // memset can repeat only a single byte, so the pattern differs from the fill's colour while
      // the number of bytes written is the same.
      std::memset(dst.bytes() + r * row + byte_offset, 0x1F, s.width * pixel_bytes);
    }
    benchmark::ClobberMemory();
  }
  count(state, s, pixel_bytes);
}

void pixman_fill_rows(benchmark::State& state, Size s, int bpp, DWORD dstx) {
  const size_t row = size_t{s.width + 2} * (bpp / 8);
  Buffer dst(row * s.height);
  for (auto _ : state) {
    // Both halves of the filler hold the same 16-bit pixel, so one constant serves 16 and 32 bits
    // per pixel.
    pixman_fill(dst.words(), static_cast<int>(row / 4), bpp, static_cast<int>(dstx), 0,
                static_cast<int>(s.width), static_cast<int>(s.height), 0xF81FF81F);
    benchmark::ClobberMemory();
  }
  count(state, s, bpp / 8);
}

// --- 32-bit fill and memset -----------------------------------------------

void fill_c32(benchmark::State& state, Size s, DWORD dstx, size_t byte_offset) {
  const DWORD stride = s.width + 2;
  Buffer dst(size_t{stride} * 4 * s.height);
  // dstx moves the start by whole pixels, whereas byte_offset moves the base itself. An offset of
  // 2 gives an address that no dstx could reach. Even then the last row ends inside the buffer: at
  // width 320 it stops at byte 1282 of 1288.
  auto* to = reinterpret_cast<DWORD*>(dst.bytes() + byte_offset);
  for (auto _ : state) {
    ndk::RasterFillC32(to, stride, dstx, s.width, s.height, 0x80FF00FFu);
    benchmark::ClobberMemory();
  }
  count(state, s, 4);
}

void memset_c32(benchmark::State& state, Size s, size_t byte_offset) {
  const DWORD words = s.width * s.height;
  Buffer dst(size_t{words} * 4);
  auto* to = reinterpret_cast<DWORD*>(dst.bytes() + byte_offset);
  for (auto _ : state) {
    ndk::RasterMemsetC32(to, 0x80FF00FFu, words);
    benchmark::ClobberMemory();
  }
  count(state, s, 4);
}

void memset_bytes(benchmark::State& state, Size s, size_t pixel_bytes, size_t byte_offset) {
  const size_t bytes = size_t{s.width} * s.height * pixel_bytes;
  Buffer dst(bytes);
  for (auto _ : state) {
    std::memset(dst.bytes() + byte_offset, 0x1F, bytes);
    benchmark::ClobberMemory();
  }
  count(state, s, pixel_bytes);
}

void pixman_memset_c32(benchmark::State& state, Size s) {
  const DWORD words = s.width * s.height;
  Buffer dst(size_t{words} * 4);
  for (auto _ : state) {
    // The whole area is filled as a single row, 76800 pixels wide and one high for 320x240, to
    // match a linear fill without row steps.
    pixman_fill(dst.words(), static_cast<int>(words), 32, 0, 0, static_cast<int>(words), 1,
                0x80FF00FFu);
    benchmark::ClobberMemory();
  }
  count(state, s, 4);
}

void add(const std::string& name, std::function<void(benchmark::State&)> run) {
  // The call through std::function happens once per run, outside the timed loop, so it adds
  // nothing to an iteration.
  benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.2);
}

// Each operation, then its references, at each size and alignment.
[[maybe_unused]] const bool registered = [] {
  // Each size adds 27 benchmarks: 6 copies, 6 16-bit fills, 8 32-bit fills, 6 linear fills and the
  // single pixman one, 81 in all. The lambdas capture by value because the loop variables are gone
  // by the time the benchmarks run.
  for (const Size& s : SIZES) {
    const std::string size = std::string("/") + s.name;
    for (auto [how, dstx] : {std::pair{"/aligned", 0u}, std::pair{"/misaligned", 1u}}) {
      add("RasterCopyC16_Asm" + size + how, [s, dstx](benchmark::State& st) { copy_c16(st, s, dstx); });
      add("memcpy_C16" + size + how, [s, dstx](benchmark::State& st) { memcpy_c16(st, s, dstx); });
      add("pixman_blt_C16" + size + how, [s, dstx](benchmark::State& st) { pixman_copy_c16(st, s, dstx); });
    }
    for (auto [how, dstx] : {std::pair{"/aligned", 0u}, std::pair{"/misaligned", 1u}}) {
      add("RasterFillC16" + size + how, [s, dstx](benchmark::State& st) { fill_c16(st, s, dstx); });
      add("memset_C16" + size + how, [s, dstx](benchmark::State& st) { memset_rows(st, s, 2, dstx * 2); });
      add("pixman_fill_C16" + size + how, [s, dstx](benchmark::State& st) { pixman_fill_rows(st, s, 16, dstx); });
    }
    for (auto [how, dstx, offset] : {std::tuple{"/aligned", 0u, size_t{0}},
                                     std::tuple{"/misaligned", 1u, size_t{0}},
                                     std::tuple{"/odd", 0u, size_t{2}}}) {
      add("RasterFillC32" + size + how, [s, dstx, offset](benchmark::State& st) { fill_c32(st, s, dstx, offset); });
      // The byte offset joins both kinds of shift: 4 for the misaligned case and 2 for the odd
      // one, the same start as the fill above.
      add("memset_C32" + size + how,
          [s, dstx, offset](benchmark::State& st) { memset_rows(st, s, 4, dstx * 4 + offset); });
      // pixman addresses its target as 32-bit words plus whole pixels, so it has no counterpart to
      // a start at 2 modulo 4.
      if (offset == 0) {
        add("pixman_fill_C32" + size + how, [s, dstx](benchmark::State& st) { pixman_fill_rows(st, s, 32, dstx); });
      }
    }
    for (auto [how, offset] : {std::pair{"/aligned", size_t{0}}, std::pair{"/misaligned", size_t{4}},
                               std::pair{"/odd", size_t{2}}}) {
      add("RasterMemsetC32" + size + how, [s, offset](benchmark::State& st) { memset_c32(st, s, offset); });
      add("memset_words" + size + how, [s, offset](benchmark::State& st) { memset_bytes(st, s, 4, offset); });
    }
    add("pixman_fill_words" + size + "/aligned", [s](benchmark::State& st) { pixman_memset_c32(st, s); });
  }
  return true;
}();

}  // namespace
