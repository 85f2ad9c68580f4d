// The system side of the system control queue (0xCC00): a reader that records
// every message the root task posts there and serves library-load requests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

struct SystemControlConfig {
  // false: neither the queue nor its reader exist (the root task's open fails).
  bool create_queue = true;
  // The one folder that library loads look in; the launcher gives the folder of
  // the application's shared object. Empty: every load answers "not found".
  std::string library_folder;
};

// Journal names of the sysctrl entries. Each message read is one entry with
// function = its Event and words = its seven words. Each answer to a library
// load is an entry of its own (words = the answer's seven words; when the
// dynamic loader refused the file, its message as the one in-buffer), recorded
// before it is written to the caller's queue; an answer that finds that queue
// missing or full is dropped, with one more entry (result = the write's).
inline constexpr std::string_view SYSCTRL_MESSAGE = "message";
inline constexpr std::string_view SYSCTRL_SHORT_MESSAGE = "short message";
inline constexpr std::string_view SYSCTRL_DLL_ANSWER = "dll answer";
inline constexpr std::string_view SYSCTRL_DLL_ANSWER_DROPPED = "dll answer dropped";

// Creates the global queue 0xCC00 (0x1000 bytes) and starts its reader. A second
// call only changes the configuration (the reader keeps running). Throws
// std::invalid_argument for a library folder that cannot be opened.
void install_system_control(const SystemControlConfig& config = {});

// Stops taking messages off the queue; returns once the reader waits parked, so
// that every message written afterwards stays on the queue until resume.
void pause_system_control();
void resume_system_control();
// Stops the reader and handles every message still on the queue (at the end of
// a process, so that nothing written before it goes unrecorded).
void drain_system_control();

// The loader's handle of a library that it loaded under that name, or null.
void* loaded_library(const std::string& name);

// A SHA-256 digest as 64 lowercase hexadecimal characters: the form of a load
// request's hash.
std::string sha256_hex(const void* bytes, std::size_t length);

}  // namespace sim
