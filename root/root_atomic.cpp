#include "root_atomic.h"

namespace ndk {
namespace {

// The word plus delta, wrapping as the processor's addition does.
int32_t wrapping_sum(int32_t value, int32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

// An exclusive load and store that retries until the store succeeds; the
// result is the value stored, never a later read of the word.
int32_t add(atomic_word_t* word, int32_t delta) {
  int32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
  while (!__atomic_compare_exchange_n(word, &seen, wrapping_sum(seen, delta), true,
                                      __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
  }
  return wrapping_sum(seen, delta);
}

}  // namespace

int atomic_incr(atomic_t* loc) { return loc != nullptr ? add(&loc->counter, 1) : 0; }
int atomic_decr(atomic_t* loc) { return loc != nullptr ? add(&loc->counter, -1) : 0; }

void atomic_inc(atomic_word_t* word) {
  if (word != nullptr) add(word, 1);
}
void atomic_dec(atomic_word_t* word) {
  if (word != nullptr) add(word, -1);
}

}  // namespace ndk
