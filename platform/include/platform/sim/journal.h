// The journal of the simulated system side: every device call and every
// journalled platform library call, in the order they happened, with copies of
// the buffers that crossed (taken at the call for what the device reads, at the
// return for what it fills).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Where a journalled buffer came from in the call.
enum class BufferSource : uint8_t { Buffer = 0, Word = 1, Result = 2 };

struct JournalBuffer {
  BufferSource source = BufferSource::Buffer;
  uint8_t index = 0;       // which buffer or word of the call
  uint32_t address = 0;
  uint32_t length = 0;     // the length the call gave
  std::string bytes;       // the copy (at most the capture limit)
};

struct JournalEntry {
  uint64_t seq = 0;
  uint32_t thread = 0;     // the caller's L4 global id
  uint32_t task = 0;       // the caller's task id (storage slot 16), 0 when none
  std::string device;      // device name, PLATFORM_LIBRARY, or SYSTEM_CONTROL
  int32_t handle = 0;
  uint32_t function = 0;
  std::string name;        // the function's name
  uint8_t shape = 0;
  std::vector<uint32_t> words;
  std::vector<JournalBuffer> in;
  std::vector<JournalBuffer> out;
  int32_t result = 0;
};

// Device names of the entries that are not device calls.
inline constexpr std::string_view PLATFORM_LIBRARY = "usyslib";
inline constexpr std::string_view SYSTEM_CONTROL = "sysctrl";

// A log line as the user control device received it.
struct LogLine {
  uint32_t severity;
  std::string bytes;  // exactly what was sent (a terminator included when sent)
  uint32_t task;
  // The text up to its terminator, or all bytes when none was sent.
  std::string text() const;
};

class Journal {
 public:
  // Assigns the sequence number, keeps the entry (when capture is on) and hands
  // it to the sink. Called from any thread.
  void record(JournalEntry entry);
  std::vector<JournalEntry> snapshot() const;
  void clear();
  // Waits on the host clock until an entry satisfies match; false on time-out.
  bool wait_for(const std::function<bool(const JournalEntry&)>& match, int timeout_ms) const;

  void set_sink(std::function<void(const JournalEntry&)> sink);
  void set_capture(bool keep_entries);
  // Buffers longer than this are journalled as their first capture_limit bytes.
  void set_capture_limit(uint32_t bytes);
  uint32_t capture_limit() const;
  bool active() const;  // capture on or a sink set
};

Journal& journal();

std::vector<LogLine> log_lines(const std::vector<JournalEntry>& entries);
// Entries of one device (and function, unless it is ANY_FUNCTION).
inline constexpr uint32_t ANY_FUNCTION = 0xFFFFFFFFu;
std::vector<JournalEntry> select(const std::vector<JournalEntry>& entries, std::string_view device,
                                 uint32_t function = ANY_FUNCTION);

// A compact byte form, for passing the journal between processes.
void serialize(const JournalEntry& entry, std::string& out);
// Reads one entry from [*pos, end); false when the bytes hold no whole entry.
bool deserialize(const char** pos, const char* end, JournalEntry& entry);

}  // namespace sim
