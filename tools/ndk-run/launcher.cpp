// ndk-run: loads a native application (a shared object), sets up the simulated
// system side from the command line, and runs the root task's main routine on
// Thread 1, as the device's loader does. Log lines go to standard error as the
// user control device receives them.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/sim/process.h"
#include "platform/sim/system.h"
#include "platform/sim/usrctrl.h"
#include "pictures.h"
#include "root/root_log.h"
#include "root/root_main.h"
#include "thunks/ndk_thunk_defs.h"

namespace {

// Exit statuses.
enum Status : int {
  // Applications' own exit codes also become the process status through on_exit, where code 0 maps
  // to this value.
  ENDED = 0,             // the main user thread ended the process
  // Also covers a frames folder that cannot be made and a folder install_system rejects, not just
  // malformed options.
  USAGE = 2,
  NOT_LOADED = 3,        // the application cannot be loaded or has no entry function
  // The root task's main returned before Thread 1 had registered with the user control device.
  STARTUP_STOPPED = 4,
  MAIN_NOT_STARTED = 5,  // the main user thread could not start
  LOOP_ENDED = 6,        // the root loop ended and no application thread is left
  ABORTED = 7,
  TIMED_OUT = 8,
  // run_process returned for a reason other than the time-out, and no hook had ended the run
  // before that.
  NO_THREADS = 9,
};

// dlsym looks this up as a plain string, so a C++ application has to export the function with C
// linkage; a mangled name would not be found.
constexpr const char* ENTRY_NAME = "ndk_entry";
// Start-up creates the profiling thread first, then the main user thread.
constexpr uint32_t PROFILING_SLOT = 1;
// Both slot numbers go into the task ids that main() computes before the run. If start-up created
// its threads in another order, watch() and application_threads() would look at the wrong tasks.
constexpr uint32_t MAIN_USER_SLOT = 2;

// usage() repeats these defaults in decimal: 0x10000 is 65536 and 0x200000 is 2097152. Change both
// places together.
struct Options {
  std::string application;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  uint32_t stack_size = 0x10000;
  uint32_t heap_size = 0x200000;
  uint32_t heap_start = 0;
  uint32_t log_level = 0;
  uint32_t process_index = 0;
  std::string fs_root;
  std::string lib_dir;
  int timeout_seconds = 0;
  uint16_t lcd_width = 240;
  uint16_t lcd_height = 320;
  pictures::Options pictures;
};

void usage(FILE* out) {
  std::fputs(
      "usage: ndk-run [options] APP.so [ARGS...]\n"
      "Runs a native application on the root task.\n\n"
      "  --env NAME=VALUE     add a variable to the environment block (repeatable)\n"
      "  --stack-size BYTES   the main user thread's stack size (default 65536)\n"
      "  --heap-size BYTES    the user heap's limit (default 2097152, at least 1048576)\n"
      "  --heap-start BYTES   the user heap's start offset (page-aligned, at most 20480; default 0)\n"
      "  --log-level N        the highest log severity sent from the start (default 0)\n"
      "  --process N          the process index, 0 to 15 (default 0)\n"
      "  --fs-root DIR        the folder the file system shows (default: none, only /dev/null)\n"
      "  --lib-dir DIR        the folder of loadable libraries (default: the application's)\n"
      "  --timeout SECONDS    end the run after this long (default: no limit)\n"
      "  --lcd WIDTHxHEIGHT   the LCD's size in pixels, 1 to 4096 each (default 240x320)\n"
      "  --screenshot FILE    write the LCD's front buffer as a PNG picture when the run ends\n"
      "  --frames DIR         write the front buffer as DIR/frame-NNNNNN.png whenever it has\n"
      "                       changed, at most 30 a second (DIR is made when missing)\n"
      "  --help               this text\n\n"
      "Exit status: 0 when the main user thread ends the process; 2 bad usage; 3 the\n"
      "application cannot be loaded; 4 start-up stopped; 5 the main user thread could\n"
      "not start; 6 the root loop ended with no application thread left; 7 abort;\n"
      "8 time-out.\n",
      out);
}

// The one way out of the launcher, reached from option parsing, main(), the journal sink and the
// process hooks. It may run before pictures::start, when there is nothing to write. An empty
// reason prints no line.
[[noreturn]] void finish(Status status, const std::string& why) {
  pictures::finish();
  if (!why.empty()) std::fprintf(stderr, "ndk-run: %s\n", why.c_str());
  // _exit runs no static destructors or exit handlers, which matters while application threads may
  // still be running, but it does not flush stdio either. Without this call, buffered output such
  // as the help text could be lost.
  std::fflush(nullptr);
  ::_exit(status);
}

// WIDTHxHEIGHT, each 1 to 4096.
bool parse_size(const std::string& text, uint16_t* width, uint16_t* height) {
  unsigned w = 0, h = 0;
  char end = 0;
  // The trailing %c catches leftover text: "240x320" converts two items and passes, while
  // "240x320p" converts three and is refused. The outputs stay untouched on failure, so the
  // defaults survive.
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2) return false;
  if (w < 1 || w > 4096 || h < 1 || h > 4096) return false;
  *width = static_cast<uint16_t>(w);
  *height = static_cast<uint16_t>(h);
  return true;
}

bool parse_number(const char* text, uint32_t* value) {
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: "0x10000" is 65536 and "010" is 8. Empty text leaves
  // end at the start, and "64k" leaves it at the k, so both are refused.
  unsigned long n = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0') return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

// Turns the command line into Options, or ends the process with USAGE. Options come first; the
// first argument without a leading dash is the application, and what follows belongs to it, so in
// "--process 1 app.so --help" the application receives --help.
Options parse(int argc, char** argv) {
  Options o;
  int i = 1;
  // Moves i onto the value, so the loop's own ++i then steps past it. The value may itself begin
  // with a dash.
  auto value = [&](const char* option) -> const char* {
    if (i + 1 >= argc) finish(USAGE, std::string(option) + " needs a value (try --help)");
    return argv[++i];
  };
  auto number = [&](const char* option) {
    // Needs no initial value: finish does not return, so the return below is reached only after
    // parse_number has stored a number.
    uint32_t n;
    if (!parse_number(value(option), &n)) finish(USAGE, std::string(option) + " needs a number");
    return n;
  };
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      usage(stdout);
      finish(ENDED, "");
    } else if (option == "--env") {
      std::string entry = value("--env");
      if (entry.find('=') == std::string::npos) finish(USAGE, "--env needs NAME=VALUE");
      o.environment.push_back(entry);
    } else if (option == "--stack-size") {
      o.stack_size = number("--stack-size");
    } else if (option == "--heap-size") {
      o.heap_size = number("--heap-size");
    } else if (option == "--heap-start") {
      o.heap_start = number("--heap-start");
    } else if (option == "--log-level") {
      o.log_level = number("--log-level");
    } else if (option == "--process") {
      o.process_index = number("--process");
    } else if (option == "--fs-root") {
      o.fs_root = value("--fs-root");
    } else if (option == "--lib-dir") {
      o.lib_dir = value("--lib-dir");
    } else if (option == "--timeout") {
      o.timeout_seconds = static_cast<int>(number("--timeout"));
    } else if (option == "--lcd") {
      if (!parse_size(value("--lcd"), &o.lcd_width, &o.lcd_height)) {
        finish(USAGE, "--lcd needs WIDTHxHEIGHT, each 1 to 4096");
      }
    } else if (option == "--screenshot") {
      o.pictures.screenshot = value("--screenshot");
    } else if (option == "--frames") {
      o.pictures.frames_dir = value("--frames");
      struct stat st;
      // mkdir also fails when the folder is already there, so a failure counts only if stat finds
      // no directory. Only the last part of the path is made: for "a/b", "a" must exist.
      if (::mkdir(o.pictures.frames_dir.c_str(), 0777) != 0 &&
          !(::stat(o.pictures.frames_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        finish(USAGE, "--frames: cannot make the folder " + o.pictures.frames_dir);
      }
    } else if (option == "--") {
      // Steps over the "--" itself, so that an application whose name starts with a dash can
      // follow it.
      ++i;
      break;
    } else {
      finish(USAGE, "unknown option " + option + " (try --help)");
    }
  }
  if (i >= argc) finish(USAGE, "no application given (try --help)");
  o.application = argv[i++];
  for (; i < argc; ++i) o.arguments.push_back(argv[i]);
  // Range checks wait until the whole line is read and so see the final value when an option is
  // repeated.
  if (o.heap_size < 0x100000) finish(USAGE, "--heap-size must be at least 1048576");
  // 0x5000 is 20480, five pages of 4096, so the accepted offsets are 0, 4096, 8192, 12288, 16384
  // and 20480.
  if (o.heap_start % 4096 != 0 || o.heap_start > 0x5000) {
    finish(USAGE, "--heap-start must be page-aligned and at most 20480");
  }
  if (o.process_index > 15) finish(USAGE, "--process must be 0 to 15");
  return o;
}

// "out/app.so" gives "out"; a bare "app.so" gives the current folder.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// What the launcher watches of the run, all of it through the simulated
// system side and the platform.
using EntryFunction = void (*)(ndk::u2r_thunk_table*);
EntryFunction application_entry;
// Set in run_application and read by the journal sink, which may be running on another thread,
// hence atomic.
std::atomic<bool> entry_called{false};
uint32_t root_task;  // Thread 1's task id
uint32_t profiling_task;
uint32_t main_user_task;

void run_application(void* table) {
  // Set before the call, because the application may end its thread inside it. Otherwise watch()
  // would take that exit for a main user thread that never started.
  entry_called = true;
  application_entry(static_cast<ndk::u2r_thunk_table*>(table));
}

// Journal sink that detects a main user thread lost before the entry function runs: either its
// create call returned non-zero or the thread exited early. Once the entry function is called, its
// exit is ordinary and entries are ignored.
void watch(const sim::JournalEntry& e) {
  if (e.device != sim::PLATFORM_LIBRARY || entry_called) return;
  bool main_user_failed = (e.function == sim::PC_THREAD_EXIT && e.task == main_user_task) ||
                          (e.function == sim::PC_THREAD_CREATE && !e.words.empty() &&
                           e.words[0] == main_user_task && e.result != 0);
  if (main_user_failed) finish(MAIN_NOT_STARTED, "the main user thread could not start");
}

// The live threads of the POSIX layer but the profiling thread.
int application_threads() {
  int count = 0;
  for (uint32_t uid : sim::live_thread_uids()) {
    // If the profiling thread were counted, it alone would keep the run from being reported as
    // ended.
    if (uid != 0 && uid != profiling_task) ++count;
  }
  return count;
}

// Hook for the return of the root task's main. While application threads are left it simply
// returns, and the run goes on without the root loop.
void on_main_returned(int result) {
  // Thread 1 registers with the user control device just before its root loop.
  if (!sim::task_registered(root_task)) {
    finish(STARTUP_STOPPED, "start-up stopped (the root task's main returned " +
                                std::to_string(result) + ")");
  }
  if (application_threads() == 0) {
    finish(LOOP_ENDED, "the root loop ended and no application thread is left");
  }
}

// Status has int as its fixed underlying type, so a code without an enumerator can be cast and
// passed on.
void on_exit(int code) { finish(code == 0 ? ENDED : static_cast<Status>(code), ""); }

void on_abort() { finish(ABORTED, "the application aborted"); }

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);

  // RTLD_NOW resolves symbols at load, so a missing one is reported here and not in mid-run. The
  // application's static constructors run inside this call, before the simulated system is
  // installed.
  void* library = ::dlopen(o.application.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) finish(NOT_LOADED, "cannot load " + o.application + ": " + ::dlerror());
  application_entry = reinterpret_cast<EntryFunction>(::dlsym(library, ENTRY_NAME));
  if (application_entry == nullptr) {
    finish(NOT_LOADED, o.application + " has no entry function " + ENTRY_NAME);
  }

  sim::SystemConfig system;
  // The application's path comes first, as argv[0] does for an ordinary program.
  std::vector<std::string> arguments{o.application};
  arguments.insert(arguments.end(), o.arguments.begin(), o.arguments.end());
  system.usrctrl.args = sim::make_string_block(arguments);
  system.usrctrl.envs = sim::make_string_block(o.environment);
  system.usrctrl.stack_size = o.stack_size;
  system.usrctrl.heap_max_size = o.heap_size;
  system.usrctrl.heap_start_offset = o.heap_start;
  system.usrctrl.print_logs = true;
  system.sysctrl.library_folder = o.lib_dir.empty() ? folder_of(o.application) : o.lib_dir;
  system.fs.root = o.fs_root;
  system.rootgraphics.lcd_width = o.lcd_width;
  system.rootgraphics.lcd_height = o.lcd_height;
  try {
    sim::install_system(system);
  } catch (const std::invalid_argument& e) {  // a folder that cannot be opened
    finish(USAGE, e.what());
  }

  // Follows install_system, which takes the LCD size, because the watch thread reads the front
  // buffer straight away.
  pictures::start(o.pictures);
  // The ids must be set before the sink and hooks are installed, as those read them without a
  // lock. Slot 0 is Thread 1.
  root_task = MAKE_TASK_TREAD_ID(o.process_index, 0);
  profiling_task = MAKE_TASK_TREAD_ID(o.process_index, PROFILING_SLOT);
  main_user_task = MAKE_TASK_TREAD_ID(o.process_index, MAIN_USER_SLOT);
  sim::journal().set_capture(false);
  sim::journal().set_sink(watch);
  sim::set_process_hooks({on_main_returned, on_exit, on_abort});
  // Stored before the run begins, so that the level already holds for start-up's own log lines.
  ndk::logging_level.store(o.log_level);

  // The hooks end the process through finish and do not come back here. The limit is passed in
  // milliseconds, 0 when no --timeout was given.
  sim::ProcessEnd end = sim::run_process({o.process_index, reinterpret_cast<void*>(&run_application),
                                          ndk::main, o.timeout_seconds * 1000});
  if (end == sim::ProcessEnd::TimedOut) {
    finish(TIMED_OUT, "timed out after " + std::to_string(o.timeout_seconds) + " s");
  }
  finish(NO_THREADS, "no thread of the process is left");
}
