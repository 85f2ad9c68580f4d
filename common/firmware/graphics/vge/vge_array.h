// Private to the vector graphics engine.
// The engine's growable array of trivially copyable elements, in the
// OpenKODE layer's memory. Growth reports failure instead of throwing: a call
// that fails leaves the array as it was (reserve in vge_context.h adds the
// engine's retry and error). All zero is an empty array, so records that
// their allocator zeroes hold empty arrays; capacity is kept between uses.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/firmware/include/kd_usermode.h"

namespace vge {

template <typename T>
class Array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  Array(Array&& other) noexcept { swap(other); }
  Array& operator=(Array&& other) noexcept {
    swap(other);
    return *this;
  }
  ~Array() { ndk::kdFree(data_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](uint32_t i) { return data_[i]; }
  const T& operator[](uint32_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  bool reserve(uint32_t n) {
    if (n <= capacity_) return true;
    uint64_t grown = capacity_ < 8 ? 8 : capacity_ + uint64_t{capacity_} / 2;
    if (grown < n) grown = n;
    if (grown > UINT32_MAX / sizeof(T)) grown = n;
    if (grown > UINT32_MAX / sizeof(T)) return false;
    void* p = ndk::kdRealloc(data_, static_cast<size_t>(grown) * sizeof(T));
    if (p == nullptr) return false;
    data_ = static_cast<T*>(p);
    capacity_ = static_cast<uint32_t>(grown);
    return true;
  }
  bool push(const T& v) {
    if (size_ == capacity_ && !reserve(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  bool append(const T* v, uint32_t n) {
    if (n > UINT32_MAX - size_ || !reserve(size_ + n)) return false;
    if (n != 0) std::memcpy(data_ + size_, v, n * sizeof(T));
    size_ += n;
    return true;
  }
  // New elements are left uninitialised.
  bool resize(uint32_t n) {
    if (!reserve(n)) return false;
    size_ = n;
    return true;
  }
  bool assign(uint32_t n, const T& v) {
    if (!resize(n)) return false;
    for (uint32_t i = 0; i < n; ++i) data_[i] = v;
    return true;
  }
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() {
    ndk::kdFree(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  void swap(Array& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace vge
