// Private to the platform library: the recursive lock behind sync objects and
// POSIX mutexes, and the table that names platform objects by number.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/src/thread.h"

namespace usys::detail {

// A recursive lock whose uncontended paths are one atomic operation; its
// owner is named by the thread's handle. A waiter parks until an unlock wakes
// it, and its wait ends early (lock() gives false) when it is told to stop.
class RecursiveLock {
 public:
  bool lock(PlatformThread& me) {
    if (owner_.load(std::memory_order_relaxed) == me.handle) {
      ++depth_;
      return true;
    }
    if (!take(me) && !wait_for(me)) return false;
    depth_ = 1;
    return true;
  }

  bool try_lock(PlatformThread& me) {
    if (owner_.load(std::memory_order_relaxed) == me.handle) {
      ++depth_;
      return true;
    }
    if (!take(me)) return false;
    depth_ = 1;
    return true;
  }

  // False, changing nothing, when me does not hold the lock.
  bool unlock(PlatformThread& me) {
    if (owner_.load(std::memory_order_relaxed) != me.handle) return false;
    if (--depth_ == 0) {
      owner_.exchange(0, std::memory_order_seq_cst);  // a locked exchange, not a fence
      if (waiting_.load(std::memory_order_seq_cst) > 0) wake_one();
    }
    return true;
  }

  bool held() const { return owner_.load() != 0; }

 private:
  bool take(PlatformThread& me) {
    uint32_t none = 0;
    return owner_.compare_exchange_strong(none, me.handle, std::memory_order_acquire);
  }

  // Listed as a waiter, parks until it takes the lock; false when the thread
  // is told to stop first. An unlock after the listing either sees the waiter
  // counted or leaves the lock free for its next take (both sides' steps are
  // sequentially consistent).
  bool wait_for(PlatformThread& me) {
    {
      std::lock_guard<std::mutex> g(wait_lock_);
      prepare_park(me);
      waiters_.push_back(&me);
      waiting_.fetch_add(1, std::memory_order_seq_cst);
    }
    bool took;
    WaitEnd end = WaitEnd::Ready;
    while (!(took = take(me)) && end != WaitEnd::Stopped) {
      end = park(me, std::nullopt);
      prepare_park(me);  // before the next take: a later unlock's wake-up is kept
    }
    {
      std::lock_guard<std::mutex> g(wait_lock_);
      std::erase(waiters_, &me);
      waiting_.fetch_sub(1, std::memory_order_seq_cst);
    }
    // A stopped waiter may have had the wake-up meant for the next one.
    if (!took && owner_.load() == 0 && waiting_.load() > 0) wake_one();
    return took;
  }

  void wake_one() {
    WakeList woken;
    std::lock_guard<std::mutex> g(wait_lock_);
    if (!waiters_.empty()) woken.add(*waiters_.front());
  }

  std::atomic<uint32_t> owner_{0};  // the owner's handle; 0 when free
  uint32_t depth_ = 0;              // changed only by the owner
  std::atomic<int> waiting_{0};
  std::mutex wait_lock_;            // waiters_
  std::vector<PlatformThread*> waiters_;
};

// Platform objects by number (1 and up) and generation. Objects live in chunks
// that are never freed, so a stale number reaches at most a released or reused
// object, never freed memory; the generation tells a reused slot apart.
// Look-ups take no lock. A reused object is reset by its new owner. Numbers
// fit NUMBER_BITS and generations GENERATION_BITS, so that a name packs into
// one word: (generation << NUMBER_BITS) | number.
template <class T, uint32_t NUMBER_BITS = 16, uint32_t GENERATION_BITS = 16>
class ObjectTable {
 public:
  static constexpr uint32_t CHUNKS = 256;
  static constexpr uint32_t CHUNK = (uint32_t{1} << NUMBER_BITS) / CHUNKS;
  static constexpr uint32_t CAPACITY = CHUNK * CHUNKS - 1;
  static_assert(NUMBER_BITS + GENERATION_BITS <= 32);

  struct Name {
    uint32_t number;      // 0: the table is full
    uint32_t generation;  // 1 to 2^GENERATION_BITS - 1
    uint32_t word() const { return (generation << NUMBER_BITS) | number; }
  };
  static Name name_of(uint32_t word) {
    return {word & ((uint32_t{1} << NUMBER_BITS) - 1), word >> NUMBER_BITS};
  }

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

  // The object in the slot of that number, whatever its generation (null for a
  // number never handed out).
  T* find_any(uint32_t number) const {
    if (number == 0 || number > CAPACITY) return nullptr;
    Entry* chunk = chunks_[(number - 1) / CHUNK].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : &chunk[(number - 1) % CHUNK].object;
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
  static constexpr uint32_t GENERATION_MASK = (uint32_t{1} << GENERATION_BITS) - 1;
  static constexpr uint32_t RELEASED = uint32_t{1} << 31;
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
