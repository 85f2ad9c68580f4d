// Private to the platform library: the recursive lock behind sync objects and
// POSIX mutexes, and the table that names platform objects by number.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/src/thread.h"

namespace usys::detail {

// A recursive lock whose uncontended paths are one atomic operation. A wait
// for it ends early (lock() gives false) when the waiting thread is told to stop.
class RecursiveLock {
 public:
  bool lock(PlatformThread& me) {
    if (owner_.load(std::memory_order_relaxed) == &me) {
      ++depth_;
      return true;
    }
    if (!take(me)) {
      std::unique_lock<std::mutex> l(wait_lock_);
      waiters_.fetch_add(1);
      WaitEnd end = block(l, released_, std::nullopt, [&] { return take(me); });
      waiters_.fetch_sub(1);
      if (end != WaitEnd::Ready) return false;
    }
    depth_ = 1;
    return true;
  }

  bool try_lock(PlatformThread& me) {
    if (owner_.load(std::memory_order_relaxed) == &me) {
      ++depth_;
      return true;
    }
    if (!take(me)) return false;
    depth_ = 1;
    return true;
  }

  // False, changing nothing, when me does not hold the lock.
  bool unlock(PlatformThread& me) {
    if (owner_.load(std::memory_order_relaxed) != &me) return false;
    if (--depth_ == 0) {
      owner_.exchange(nullptr, std::memory_order_seq_cst);  // a locked exchange, not a fence
      if (waiters_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> g(wait_lock_);
        released_.notify_one();
      }
    }
    return true;
  }

  bool held() const { return owner_.load() != nullptr; }

 private:
  bool take(PlatformThread& me) {
    PlatformThread* none = nullptr;
    return owner_.compare_exchange_strong(none, &me, std::memory_order_acquire);
  }

  std::atomic<PlatformThread*> owner_{nullptr};
  uint32_t depth_ = 0;  // changed only by the owner
  std::atomic<int> waiters_{0};
  std::mutex wait_lock_;
  std::condition_variable_any released_;
};

// Platform objects by number (1 and up) and generation. Objects live in chunks
// that are never freed, so a stale number reaches at most a released or reused
// object, never freed memory; the generation tells a reused slot apart.
// Look-ups take no lock. A reused object is reset by its new owner.
template <class T>
class ObjectTable {
 public:
  static constexpr uint32_t CHUNK = 256;
  static constexpr uint32_t CHUNKS = 256;
  static constexpr uint32_t CAPACITY = CHUNK * CHUNKS - 1;  // numbers fit 16 bits

  struct Name {
    uint32_t number;      // 0: the table is full
    uint32_t generation;  // 1 to 0xFFFF
  };

  // A slot for a new object: its object is reset by the caller before the
  // name is handed out.
  Name add(T** object) {
    std::lock_guard<std::mutex> g(lock_);
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (used_ == CAPACITY) return {0, 0};
      slot = used_++;
      if (chunks_[slot / CHUNK].load() == nullptr) {
        chunks_[slot / CHUNK].store(new Entry[CHUNK], std::memory_order_release);
      }
    }
    Entry& e = entry(slot);
    uint32_t generation = (e.generation.load() & GENERATION_MASK) % GENERATION_MASK + 1;
    e.generation.store(generation, std::memory_order_release);
    *object = &e.object;
    return {slot + 1, generation};
  }

  // The object of that name while it is live, or null.
  T* find(uint32_t number, uint32_t generation) const {
    if (number == 0 || number > CAPACITY) return nullptr;
    Entry* chunk = chunks_[(number - 1) / CHUNK].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    Entry& e = chunk[(number - 1) % CHUNK];
    return e.generation.load(std::memory_order_acquire) == generation ? &e.object : nullptr;
  }

  // Ends the name: later look-ups of it give null; the slot is reused.
  void release(uint32_t number, uint32_t generation) {
    std::lock_guard<std::mutex> g(lock_);
    Entry& e = entry(number - 1);
    uint32_t expected = generation;
    if (!e.generation.compare_exchange_strong(expected, generation | RELEASED)) return;
    free_.push_back(number - 1);
  }

 private:
  static constexpr uint32_t GENERATION_MASK = 0xFFFF;
  static constexpr uint32_t RELEASED = 0x10000;
  struct Entry {
    T object;
    std::atomic<uint32_t> generation{0};
  };
  Entry& entry(uint32_t slot) const {
    return chunks_[slot / CHUNK].load(std::memory_order_acquire)[slot % CHUNK];
  }

  std::mutex lock_;
  std::atomic<Entry*> chunks_[CHUNKS] = {};
  uint32_t used_ = 0;
  std::vector<uint32_t> free_;
};

}  // namespace usys::detail
