// Private to the raster operations: pixel loads and stores at any alignment,
// and the row loops that move and set bytes sixteen at a time.
//
// Every access goes through memcpy-sized loads and stores or unaligned SSE2
// loads, so a pixel buffer at any address is read and written exactly where
// its rows lie: no routine here touches a byte outside [d, d + n) or reads one
// outside [s, s + n).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ndk::raster {

template <class T>
inline T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Copies of 1, 2, 4 and 8 bytes, chosen by bit: one load, then one store.
template <size_t N>
inline void move_piece(uint8_t* d, const uint8_t* s) {
  uint8_t piece[N];
  std::memcpy(piece, s, N);
  std::memcpy(d, piece, N);
}

// Copies n bytes upwards. Safe when d <= s or when the ranges do not overlap:
// every byte is loaded before any store that could reach it.
inline void copy_forward(uint8_t* d, const uint8_t* s, size_t n) {
  if (n >= 16) {
    // Head: bring d to a multiple of 16.
    if ((address(d) & 1) != 0) { move_piece<1>(d, s); d += 1; s += 1; n -= 1; }
    if ((address(d) & 2) != 0) { move_piece<2>(d, s); d += 2; s += 2; n -= 2; }
    if ((address(d) & 4) != 0) { move_piece<4>(d, s); d += 4; s += 4; n -= 4; }
    if ((address(d) & 8) != 0) { move_piece<8>(d, s); d += 8; s += 8; n -= 8; }
    for (; n >= 64; n -= 64, d += 64, s += 64) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      _mm_store_si128(reinterpret_cast<__m128i*>(d), a);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), c);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), e);
    }
    for (; n >= 16; n -= 16, d += 16, s += 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(d),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
  }
  if ((n & 8) != 0) { move_piece<8>(d, s); d += 8; s += 8; }
  if ((n & 4) != 0) { move_piece<4>(d, s); d += 4; s += 4; }
  if ((n & 2) != 0) { move_piece<2>(d, s); d += 2; s += 2; }
  if ((n & 1) != 0) move_piece<1>(d, s);
}

// Copies n bytes downwards, from the ends d_end and s_end (one past the last
// byte). Safe when d >= s or when the ranges do not overlap.
inline void copy_backward(uint8_t* d_end, const uint8_t* s_end, size_t n) {
  uint8_t* d = d_end;
  const uint8_t* s = s_end;
  if (n >= 16) {
    if ((address(d) & 1) != 0) { d -= 1; s -= 1; n -= 1; move_piece<1>(d, s); }
    if ((address(d) & 2) != 0) { d -= 2; s -= 2; n -= 2; move_piece<2>(d, s); }
    if ((address(d) & 4) != 0) { d -= 4; s -= 4; n -= 4; move_piece<4>(d, s); }
    if ((address(d) & 8) != 0) { d -= 8; s -= 8; n -= 8; move_piece<8>(d, s); }
    for (; n >= 64; n -= 64) {
      d -= 64;
      s -= 64;
      __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), e);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), c);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_store_si128(reinterpret_cast<__m128i*>(d), a);
    }
    for (; n >= 16; n -= 16) {
      d -= 16;
      s -= 16;
      _mm_store_si128(reinterpret_cast<__m128i*>(d),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
  }
  if ((n & 8) != 0) { d -= 8; s -= 8; move_piece<8>(d, s); }
  if ((n & 4) != 0) { d -= 4; s -= 4; move_piece<4>(d, s); }
  if ((n & 2) != 0) { d -= 2; s -= 2; move_piece<2>(d, s); }
  if ((n & 1) != 0) { d -= 1; s -= 1; move_piece<1>(d, s); }
}

// Stores the 32-bit pattern over n bytes from d, where d is a multiple of the
// pattern's period (2 for a doubled 16-bit pixel, 4 for a 32-bit one) and n
// a multiple of it: at any such address the pattern's bytes line up.
inline void fill_pattern(uint8_t* d, size_t n, uint32_t pattern) {
  if (n >= 16) {
    if ((address(d) & 2) != 0) { store<uint16_t>(d, static_cast<uint16_t>(pattern)); d += 2; n -= 2; }
    if ((address(d) & 4) != 0) { store<uint32_t>(d, pattern); d += 4; n -= 4; }
    if ((address(d) & 8) != 0) {
      store<uint32_t>(d, pattern);
      store<uint32_t>(d + 4, pattern);
      d += 8;
      n -= 8;
    }
    __m128i v = _mm_set1_epi32(static_cast<int>(pattern));
    for (; n >= 128; n -= 128, d += 128) {
      auto* p = reinterpret_cast<__m128i*>(d);
      _mm_store_si128(p, v);
      _mm_store_si128(p + 1, v);
      _mm_store_si128(p + 2, v);
      _mm_store_si128(p + 3, v);
      _mm_store_si128(p + 4, v);
      _mm_store_si128(p + 5, v);
      _mm_store_si128(p + 6, v);
      _mm_store_si128(p + 7, v);
    }
    for (; n >= 16; n -= 16, d += 16) _mm_store_si128(reinterpret_cast<__m128i*>(d), v);
  }
  if ((n & 8) != 0) {
    store<uint32_t>(d, pattern);
    store<uint32_t>(d + 4, pattern);
    d += 8;
  }
  if ((n & 4) != 0) { store<uint32_t>(d, pattern); d += 4; }
  if ((n & 2) != 0) store<uint16_t>(d, static_cast<uint16_t>(pattern));
}

// XORs the 32-bit pattern into n bytes from d, under the same alignment rule
// as fill_pattern.
inline void xor_pattern(uint8_t* d, size_t n, uint32_t pattern) {
  if (n >= 16) {
    if ((address(d) & 2) != 0) {
      store<uint16_t>(d, static_cast<uint16_t>(load<uint16_t>(d) ^ pattern));
      d += 2;
      n -= 2;
    }
    if ((address(d) & 4) != 0) { store<uint32_t>(d, load<uint32_t>(d) ^ pattern); d += 4; n -= 4; }
    if ((address(d) & 8) != 0) {
      store<uint64_t>(d, load<uint64_t>(d) ^ (uint64_t{pattern} << 32 | pattern));
      d += 8;
      n -= 8;
    }
    __m128i v = _mm_set1_epi32(static_cast<int>(pattern));
    for (; n >= 32; n -= 32, d += 32) {
      auto* p = reinterpret_cast<__m128i*>(d);
      __m128i a = _mm_load_si128(p);
      __m128i b = _mm_load_si128(p + 1);
      _mm_store_si128(p, _mm_xor_si128(a, v));
      _mm_store_si128(p + 1, _mm_xor_si128(b, v));
    }
    for (; n >= 16; n -= 16, d += 16) {
      auto* p = reinterpret_cast<__m128i*>(d);
      _mm_store_si128(p, _mm_xor_si128(_mm_load_si128(p), v));
    }
  }
  if ((n & 8) != 0) {
    store<uint64_t>(d, load<uint64_t>(d) ^ (uint64_t{pattern} << 32 | pattern));
    d += 8;
  }
  if ((n & 4) != 0) { store<uint32_t>(d, load<uint32_t>(d) ^ pattern); d += 4; }
  if ((n & 2) != 0) store<uint16_t>(d, static_cast<uint16_t>(load<uint16_t>(d) ^ pattern));
}

}  // namespace ndk::raster
