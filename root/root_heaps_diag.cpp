// A diagnostic of the break area's commitment that no entry point reaches.
#include <cstdint>

#include "root/root_heaps.h"
#include "root/root_log.h"
#include "root/root_words.h"

namespace ndk {
namespace {

constexpr uint32_t MEGABYTE = 0x100000;
constexpr uint32_t PATTERN = 0x5A5A0000;

volatile uint32_t* word_at(uint32_t address) { return address_at<volatile uint32_t>(address); }

// Writes a word at each address and reads it back.
bool write_words(const uint32_t* addresses, int count) {
  for (int i = 0; i < count; ++i) *word_at(addresses[i]) = PATTERN + static_cast<uint32_t>(i);
  for (int i = 0; i < count; ++i) {
    if (*word_at(addresses[i]) != PATTERN + static_cast<uint32_t>(i)) return false;
  }
  return true;
}

// The steps on an area grown by at least 4 MB from base.
int commit_and_decommit(uint32_t base) {
  uint32_t committed = base + MEGABYTE, decommitted = base + 2 * MEGABYTE;
  log_print(0, "MAdvise test: committing 2 MB from 1 MB");
  if (posix_madvise(address_at(committed), 2 * MEGABYTE, ADVICE_COMMIT) != 0) {
    log_print(0, "MAdvise test: commit refused");
    return -1;
  }
  const uint32_t around_commit[] = {committed - 4, committed, committed + 2 * MEGABYTE - 4,
                                    committed + 2 * MEGABYTE};
  if (!write_words(around_commit, 4)) {
    log_print(0, "MAdvise test: committed words do not hold");
    return -1;
  }
  log_print(0, "MAdvise test: decommitting 2 MB from 2 MB");
  if (posix_madvise(address_at(decommitted), 2 * MEGABYTE, ADVICE_DECOMMIT) != 0) {
    log_print(0, "MAdvise test: decommit refused");
    return -1;
  }
  const uint32_t around_decommit[] = {decommitted - 4, decommitted + 2 * MEGABYTE};
  if (!write_words(around_decommit, 2)) {
    log_print(0, "MAdvise test: words around the decommitted range do not hold");
    return -1;
  }
  // Committed again, so that the whole area is usable once the break is back.
  posix_madvise(address_at(decommitted), 2 * MEGABYTE, ADVICE_COMMIT);
  return 0;
}

}  // namespace

// Needs a limit above 4 MB: the decommitted range ends 4 MB into the area and
// the word after it must still lie inside.
int madvice_test() {
  log_print(0, "MAdvise test: growing the break area by its limit");
  void* old_break = sbrk(static_cast<ssize_t>(heap_max_size));
  if (old_break == reinterpret_cast<void*>(-1)) {
    log_print(0, "MAdvise test: the break area cannot grow by its limit");
    return -1;
  }
  int result = commit_and_decommit(word_of(old_break));
  brk(old_break);
  log_print(0, "MAdvise test complete");
  return result;
}

}  // namespace ndk
