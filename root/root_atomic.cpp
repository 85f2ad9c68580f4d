#include "root/root_atomic.h"

namespace ndk {
namespace {

// One exclusive update of the word, wrapping as the processor's addition does;
// the result is the value stored, never a later read of the word.
int32_t add(atomic_word_t* word, int32_t delta) {
  return __atomic_add_fetch(word, delta, __ATOMIC_SEQ_CST);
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
