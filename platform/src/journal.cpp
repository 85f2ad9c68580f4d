/*
 * Keeps a process-wide record of calls, numbered in the order they arrive, and converts entries to
 * and from a binary form. record() numbers an entry, passes it to the sink if one is set and
 * stores it while capture is on; snapshot(), wait_for() and clear() work on the stored entries.
 * One mutex guards this state, apart from two atomics that are read without it. serialize() and
 * deserialize() go through the same fields in the same order, so a change to one needs the
 * matching change in the other.
 */
#include "platform/sim/journal.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace sim {
namespace {

struct JournalState {
  mutable std::mutex lock;
  mutable std::condition_variable recorded;
  std::vector<JournalEntry> entries;
  std::function<void(const JournalEntry&)> sink;
  uint64_t next_seq = 1;
  bool capture = true;
  // Read by every call without the lock; written under it.
  std::atomic<bool> active{true};  // capture || sink
  std::atomic<uint32_t> capture_limit{64 * 1024};

  // Call it with the lock held after changing capture or sink. Relaxed order is enough because
  // active is only a hint: record() tests both again under the lock.
  void update_active() { active.store(capture || static_cast<bool>(sink), std::memory_order_relaxed); }
};

JournalState& state() {
  static JournalState* s = new JournalState;  // lives as long as the process
  return *s;
}

// Copies the value in the host's byte order, so the reader must run on a machine with the same
// order.
void put_u32(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}
void put_u64(std::string& out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}
void put_str(std::string& out, const std::string& s) {
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}
void put_buffers(std::string& out, const std::vector<JournalBuffer>& buffers) {
  put_u32(out, static_cast<uint32_t>(buffers.size()));
  for (const JournalBuffer& b : buffers) {
    // The source takes the low byte and the index sits above it: source 1 and index 3 give 1 + 3 *
    // 256 = 769, which Reader::buffers() splits again.
    put_u32(out, static_cast<uint32_t>(b.source) | (static_cast<uint32_t>(b.index) << 8));
    put_u32(out, b.address);
    put_u32(out, b.length);
    put_str(out, b.bytes);
  }
}

// A bounds-checked cursor over [pos, end). A read that does not fit clears ok and yields 0 or an
// empty string. Nothing sets ok again, so deserialize() can read every field and test it once at
// the end.
struct Reader {
  const char* pos;
  const char* end;
  bool ok = true;

  uint32_t u32() {
    if (end - pos < 4) {
      ok = false;
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, pos, 4);
    pos += 4;
    return v;
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
  }
  std::string str() {
    uint32_t n = u32();
    if (!ok || static_cast<uint32_t>(end - pos) < n) {
      ok = false;
      return {};
    }
    std::string s(pos, n);
    pos += n;
    return s;
  }
  std::vector<JournalBuffer> buffers() {
    // The mask limits a damaged count to 255 buffers before memory is allocated; a count that
    // cannot be read gives 0.
    std::vector<JournalBuffer> v(u32() & 0xFF);
    for (JournalBuffer& b : v) {
      uint32_t tag = u32();
      b.source = static_cast<BufferSource>(tag & 0xFF);
      b.index = static_cast<uint8_t>(tag >> 8);
      b.address = u32();
      b.length = u32();
      b.bytes = str();
    }
    return v;
  }
};

}  // namespace

// Cuts at the first NUL, so the bytes "ab\0cd" give "ab"; without a NUL the whole string is
// returned.
std::string LogLine::text() const {
  std::size_t n = bytes.find('\0');
  return n == std::string::npos ? bytes : bytes.substr(0, n);
}

void Journal::record(JournalEntry entry) {
  JournalState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Numbered under the lock, so sequence numbers, sink calls and stored entries share one order.
  // The number advances even when nothing is stored.
  entry.seq = s.next_seq++;
  // Runs with the lock held, so a sink must not call Journal methods that take it: the mutex is
  // not recursive.
  if (s.sink) s.sink(entry);
  if (s.capture) {
    s.entries.push_back(std::move(entry));
    s.recorded.notify_all();
  }
}

std::vector<JournalEntry> Journal::snapshot() const {
  JournalState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.entries;
}

// Numbering goes on: after entries 1 to 3 are cleared, the next one is 4.
void Journal::clear() {
  JournalState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.entries.clear();
}

// Returns true once a stored entry satisfies match, including one stored before the call, and
// false at the timeout. match runs under the lock, so it is bound by the same rule as a sink. With
// capture off nothing new is stored to wake it.
bool Journal::wait_for(const std::function<bool(const JournalEntry&)>& match, int timeout_ms) const {
  JournalState& s = state();
  std::unique_lock<std::mutex> lock(s.lock);
  // Kept across wake-ups, so entries already tested are not tested again.
  std::size_t checked = 0;
  auto found = [&] {
    for (; checked < s.entries.size(); ++checked) {
      if (match(s.entries[checked])) return true;
    }
    return false;
  };
  return s.recorded.wait_for(lock, std::chrono::milliseconds(timeout_ms), found);
}

// An empty function removes the sink. Once this returns, the previous sink is not running and will
// not be called again, because record() calls it under the same lock.
void Journal::set_sink(std::function<void(const JournalEntry&)> sink) {
  JournalState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.sink = std::move(sink);
  s.update_active();
}

void Journal::set_capture(bool keep_entries) {
  JournalState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.capture = keep_entries;
  s.update_active();
}

void Journal::set_capture_limit(uint32_t bytes) { state().capture_limit.store(bytes, std::memory_order_relaxed); }

uint32_t Journal::capture_limit() const { return state().capture_limit.load(std::memory_order_relaxed); }

bool Journal::active() const { return state().active.load(std::memory_order_relaxed); }

Journal& journal() {
  static Journal j;
  return j;
}

std::vector<LogLine> log_lines(const std::vector<JournalEntry>& entries) {
  constexpr uint32_t INT_LOG = 9;
  std::vector<LogLine> lines;
  for (const JournalEntry& e : entries) {
    // The emptiness tests guard words[0] and in[0]; a log call lacking either is left out.
    if (e.device == "/dev/usr" && e.function == INT_LOG && !e.words.empty() && !e.in.empty()) {
      lines.push_back({e.words[0], e.in[0].bytes, e.task});
    }
  }
  return lines;
}

// Copies the matches in their original order. ANY_FUNCTION lifts the test on the function, but the
// device must still be equal.
std::vector<JournalEntry> select(const std::vector<JournalEntry>& entries, std::string_view device,
                                 uint32_t function) {
  std::vector<JournalEntry> picked;
  for (const JournalEntry& e : entries) {
    if (e.device == device && (function == ANY_FUNCTION || e.function == function)) {
      picked.push_back(e);
    }
  }
  return picked;
}

// The body is built apart because its size goes in front of it, which lets deserialize() tell
// whether the whole record is there.
void serialize(const JournalEntry& e, std::string& out) {
  std::string body;
  put_u64(body, e.seq);
  put_u32(body, e.thread);
  put_u32(body, e.task);
  put_str(body, e.device);
  put_u32(body, static_cast<uint32_t>(e.handle));
  put_u32(body, e.function);
  put_str(body, e.name);
  put_u32(body, e.shape);
  put_u32(body, static_cast<uint32_t>(e.words.size()));
  for (uint32_t w : e.words) put_u32(body, w);
  put_buffers(body, e.in);
  put_buffers(body, e.out);
  put_u32(body, static_cast<uint32_t>(e.result));
  put_u32(out, static_cast<uint32_t>(body.size()));
  out.append(body);
}

// Moves *pos past the record only on success, so after an incomplete record the caller can retry
// from the same place with more bytes. On failure e may be partly filled in.
bool deserialize(const char** pos, const char* end, JournalEntry& e) {
  Reader outer{*pos, end};
  uint32_t size = outer.u32();
  if (!outer.ok || static_cast<uint32_t>(end - outer.pos) < size) return false;
  // Ends at this record's own size, so a bad length inside it cannot read into the next record.
  Reader r{outer.pos, outer.pos + size};
  e.seq = r.u64();
  e.thread = r.u32();
  e.task = r.u32();
  e.device = r.str();
  e.handle = static_cast<int32_t>(r.u32());
  e.function = r.u32();
  e.name = r.str();
  e.shape = static_cast<uint8_t>(r.u32());
  e.words.assign(r.u32() & 0xFF, 0);
  for (uint32_t& w : e.words) w = r.u32();
  e.in = r.buffers();
  e.out = r.buffers();
  e.result = static_cast<int32_t>(r.u32());
  if (!r.ok) return false;
  *pos = outer.pos + size;
  return true;
}

}  // namespace sim
