// Words and addresses: the root task runs with 32-bit addresses, which its
// records and device calls carry as words; and the loads and stores of words
// that other threads read or write without a lock.
#pragma once

#include <cstdint>
#include <type_traits>

namespace ndk {

static_assert(sizeof(void*) == sizeof(uint32_t), "addresses are 32-bit words");

// What a device call's result word holds until the device writes it: a call
// that the device answers without writing gives a failure, never stale stack
// contents.
constexpr uint32_t RESULT_NOT_WRITTEN = 0xFFFFFFFFu;

inline uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

template <class T = void>
T* address_at(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// A word that another thread writes: what it wrote before its store is seen
// after this load.
template <class T>
T load(const T& word) {
  return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

// A word that another thread reads: what this thread wrote before is seen by
// a load of it.
template <class T>
void store(T& word, std::type_identity_t<T> value) {
  __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

}  // namespace ndk
