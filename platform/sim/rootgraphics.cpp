// The root graphics device "/dev/rootGraphics".
//
// The display processor works on the application's memory through
// process_vm_readv and process_vm_writev, so that an address that is not
// readable or writable gives a refusal, never a fault of the system side. A
// blit gathers the source rows, transforms them and scatters the result, as if
// through a temporary buffer; the destination is checked to be writable before
// any byte of it is written.
#include "platform/sim/rootgraphics.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inc/DDIRootGraphics.h"
#include "internal/lcd.h"
#include "platform/sim/device.h"
#include "platform/sim/semaphore.h"

namespace sim {
namespace {

using ndk::DWORD;
using ndk::WORD;

// Used for the panel size that lcd_config() reports: 320 pixels give 48000 microns.
constexpr uint32_t LCD_PIXEL_PITCH_MICRONS = 150;
// These words go into the call's third buffer, apart from the function's return value: a refused
// blit still returns ROOT_GRAPHICS_OK.
constexpr uint32_t RESULT_REFUSED = 0;
constexpr uint32_t RESULT_DONE = 1;

// A blit as the device understands it: pixel sizes, strides, columns and the
// two rectangles' sizes (equal except for a stretch).
struct Blit {
  uint32_t function = 0;
  uint32_t src = 0;
  uint32_t dst = 0;
  // Bytes per source pixel, 2 or 4; a destination pixel has 2. Strides, columns and sizes are
  // counted in pixels, not bytes.
  uint32_t src_pixel = 2;
  DWORD srcStride = 0, srcx = 0, src_w = 0, src_h = 0;
  DWORD dstStride = 0, dstx = 0, dst_w = 0, dst_h = 0;
  bool supported = true;  // no rotation, no constant alpha
  bool passed_semaphore = false;
  ndk::sem_t sem = 0;
};

// ---------------------------------------------------------------------------
// The process's memory, as the system side sees it.

struct Mapping {
  uintptr_t start, end;
  bool readable, writable;
};

// Read anew at each call, since the application maps and unmaps memory between calls. If the list
// can't be opened it comes back empty, and memory_allows() then refuses every range that isn't
// empty.
std::vector<Mapping> mappings() {
  std::vector<Mapping> out;
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  std::string text;
  char chunk[4096];
  // The whole text is gathered before parsing, because a line may be split between two chunks.
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(fd);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    unsigned long long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(text.c_str() + pos, "%llx-%llx %4s", &start, &end, perms) == 3) {
      out.push_back({static_cast<uintptr_t>(start), static_cast<uintptr_t>(end), perms[0] == 'r',
                     perms[1] == 'w'});
    }
    pos = eol + 1;
  }
  return out;
}

// Whether [start, start + length) lies in mappings that allow the access.
bool memory_allows(uint64_t start, uint64_t length, bool write) {
  if (length == 0) return true;
  uint64_t end = start + length;
  if (start == 0 || end > UINTPTR_MAX) return false;
  // Everything from start up to here is known to allow the access. For 0x1000 to 0x3000, a mapping
  // 0x1000-0x2000 moves it to 0x2000; the next one must begin there or lower, or the gap refuses
  // the range.
  uint64_t covered = start;
  for (const Mapping& m : mappings()) {  // sorted by address
    if (m.end <= covered) continue;
    if (m.start > covered) return false;
    if (!(write ? m.writable : m.readable)) return false;
    covered = m.end;
    if (covered >= end) return true;
  }
  return false;
}

// The bytes from a rectangle's first pixel to the end of its last row.
uint64_t span_bytes(DWORD stride, DWORD w, DWORD h, uint32_t pixel) {
  // Needs h of at least 1, or h - 1 wraps; geometry_ok() sees to that. Stride 320, width 10,
  // height 3 and 2 bytes a pixel give (2 * 320 + 10) * 2 = 1300, which includes the pixels between
  // the rows.
  return (uint64_t{h - 1} * stride + w) * pixel;
}

// One iovec per row of a rectangle.
std::vector<iovec> rows_of(uint32_t base, DWORD stride, DWORD x, DWORD w, DWORD h, uint32_t pixel) {
  std::vector<iovec> rows(h);
  for (DWORD r = 0; r < h; ++r) {
    // With stride 320, x 5 and 2 bytes a pixel, row 2 starts (2 * 320 + 5) * 2 = 1290 bytes after
    // the base.
    uint64_t at = base + (uint64_t{r} * stride + x) * pixel;
    rows[r] = {reinterpret_cast<void*>(static_cast<uintptr_t>(at)), size_t{w} * pixel};
  }
  return rows;
}

// Moves whole rows between the process's memory and a local buffer, in
// batches of at most IOV_MAX rows; false when any row cannot be moved.
bool transfer(std::vector<iovec>& remote, uint8_t* local, bool write) {
  // Linux takes at most 1024 iovecs in one call, so 2500 rows go as 1024, 1024 and 452.
  constexpr size_t BATCH = 1024;
  for (size_t first = 0; first < remote.size(); first += BATCH) {
    size_t count = std::min(BATCH, remote.size() - first);
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) bytes += remote[first + i].iov_len;
    iovec mine{local, bytes};
    // Using these calls on the process itself turns a bad address into an error or a short count,
    // where a plain memcpy would raise a signal.
    ssize_t moved = write ? ::process_vm_writev(::getpid(), &mine, 1, &remote[first], count, 0)
                          : ::process_vm_readv(::getpid(), &mine, 1, &remote[first], count, 0);
    // A short count is a failure too, though in a write the rows before the bad one may already
    // have changed.
    if (moved != static_cast<ssize_t>(bytes)) return false;
    local += bytes;
  }
  return true;
}

bool geometry_ok(const Blit& b) {
  auto fits = [](DWORD stride, DWORD x, DWORD w, DWORD h) {
    // x is compared first so that the unsigned subtraction can't wrap. With stride 320 and x 310,
    // a width of 10 fits and 11 doesn't.
    return w != 0 && h != 0 && x <= stride && stride - x >= w;
  };
  if (!fits(b.srcStride, b.srcx, b.src_w, b.src_h)) return false;
  if (!fits(b.dstStride, b.dstx, b.dst_w, b.dst_h)) return false;
  if (b.function == ndk::ROOT_GRAPHICS_FN_STRETCH_C16 ||
      b.function == ndk::ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC) {
    // The display processor scales by 1/4 to 4 in each direction.
    auto within = [](DWORD from, DWORD to) {
      // Multiplying on both sides avoids rounding, and 64 bits avoid overflow. From 100 pixels, 25
      // to 400 are accepted, while 24 and 401 are refused.
      return uint64_t{to} * 4 >= from && uint64_t{from} * 4 >= to;
    };
    return within(b.src_w, b.dst_w) && within(b.src_h, b.dst_h);
  }
  return true;
}

// Call it after geometry_ok(), as span_bytes() can't take a height of 0. The source must be
// readable and the destination writable, each from its first pixel to its last.
bool memory_ok(const Blit& b) {
  return memory_allows(b.src + uint64_t{b.srcx} * b.src_pixel,
                       span_bytes(b.srcStride, b.src_w, b.src_h, b.src_pixel), false) &&
         memory_allows(b.dst + uint64_t{b.dstx} * 2, span_bytes(b.dstStride, b.dst_w, b.dst_h, 2),
                       true);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFFFF8040 becomes 0xF800
// | 0x0400 | 0x0008 = 0xFC08.
WORD rgb565_from_argb8888(uint32_t p) {
  return static_cast<WORD>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

// Does the blit; false when its memory cannot be read or written.
bool perform(const Blit& b) {
  if (!memory_ok(b)) return false;
  // The rows are packed here without their stride, so row y starts at pixel y * src_w. All of them
  // are read before the first write, which lets source and destination overlap.
  std::vector<uint8_t> source(size_t{b.src_w} * b.src_h * b.src_pixel);
  std::vector<iovec> src_rows =
      rows_of(b.src, b.srcStride, b.srcx, b.src_w, b.src_h, b.src_pixel);
  if (!transfer(src_rows, source.data(), false)) return false;

  std::vector<WORD> result(size_t{b.dst_w} * b.dst_h);
  switch (b.function) {
    case ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565:
    case ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC:
      for (size_t i = 0; i < result.size(); ++i) {
        uint32_t p;
        std::memcpy(&p, &source[i * 4], 4);
        result[i] = rgb565_from_argb8888(p);
      }
      break;
    case ndk::ROOT_GRAPHICS_FN_STRETCH_C16:
    case ndk::ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC:
      // Nearest neighbour, sampling each destination pixel's centre.
      for (DWORD y = 0; y < b.dst_h; ++y) {
        // Stretching 2 rows to 4 picks rows 0, 0, 1, 1; shrinking 4 to 2 picks rows 1 and 3. As 2
        // * y + 1 stays below 2 * dst_h, the result stays below src_h.
        uint64_t sy = (uint64_t{2} * y + 1) * b.src_h / (uint64_t{2} * b.dst_h);
        for (DWORD x = 0; x < b.dst_w; ++x) {
          uint64_t sx = (uint64_t{2} * x + 1) * b.src_w / (uint64_t{2} * b.dst_w);
          std::memcpy(&result[size_t{y} * b.dst_w + x], &source[(sy * b.src_w + sx) * 2], 2);
        }
      }
      break;
    default:
      // Plain copies have equal rectangles and 2 bytes a pixel on both sides, so both buffers have
      // the same size. A function with another pixel size needs its own case, or this would
      // overrun the result.
      std::memcpy(result.data(), source.data(), source.size());
      break;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(result.data());
  std::vector<iovec> dst_rows = rows_of(b.dst, b.dstStride, b.dstx, b.dst_w, b.dst_h, 2);
  return transfer(dst_rows, bytes, true);
}

// ---------------------------------------------------------------------------
// The request records.

bool holds(const Call::Buffer& buffer, uint32_t length) {
  return buffer.data != nullptr && buffer.length == length;
}

// Buffers 0 and 1 hold the source and destination addresses, buffer 2 the record. The length
// checks come before any copy, and they also guarantee the room that write_result() needs later.
template <class Record>
bool read_blit(const Call& c, Record* record, Blit* b) {
  if (!holds(c.buffers[0], 4) || !holds(c.buffers[1], 4) || !holds(c.buffers[2], sizeof *record)) {
    return false;
  }
  std::memcpy(&b->src, c.buffers[0].data, 4);
  std::memcpy(&b->dst, c.buffers[1].data, 4);
  std::memcpy(record, c.buffers[2].data, sizeof *record);
  // Must be set before fill_copy(), which chooses the source pixel size by it.
  b->function = c.function;
  return true;
}

template <class Record>
void fill_copy(const Record& r, Blit* b) {
  b->srcStride = r.srcStride;
  b->srcx = r.srcx;
  b->dstStride = r.dstStride;
  b->dstx = r.dstx;
  // A copy has one size, so both rectangles get it and the stretch limits don't apply.
  b->src_w = b->dst_w = r.width;
  b->src_h = b->dst_h = r.height;
  b->supported = r.rotation == ndk::IMG_NOROT && r.alpha == 0;
  bool argb = b->function == ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565 ||
              b->function == ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC;
  b->src_pixel = argb ? 4 : 2;
}

// Leaves src_pixel at 2 and supported at true, the defaults of Blit.
template <class Record>
void fill_stretch(const Record& r, Blit* b) {
  b->srcStride = r.srcStride;
  b->srcx = r.src_x;
  b->src_w = r.src_dx;
  b->src_h = r.src_dy;
  b->dstStride = r.dstStride;
  b->dstx = r.dst_x;
  b->dst_w = r.dst_dx;
  b->dst_h = r.dst_dy;
}

// Reads the call's blit; false for buffers that are missing or of the wrong
// length.
bool blit_of(const Call& c, Blit* b) {
  switch (c.function) {
    case ndk::ROOT_GRAPHICS_FN_COPY_C16:
    case ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565: {
      ndk::RasterCopyMdp2Config r;
      if (!read_blit(c, &r, b)) return false;
      fill_copy(r, b);
      return true;
    }
    case ndk::ROOT_GRAPHICS_FN_COPY_C16_ASYNC:
    case ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC: {
      ndk::RasterCopyMdp2AsynchConfig r;
      if (!read_blit(c, &r, b)) return false;
      fill_copy(r, b);
      // Just the value 1 asks for a post; with any other value the semaphore field is not used.
      b->passed_semaphore = r.passedSemaphore == 1;
      b->sem = r.sem;
      return true;
    }
    case ndk::ROOT_GRAPHICS_FN_STRETCH_C16: {
      ndk::RasterStretchBltC16_mdp2Config r;
      if (!read_blit(c, &r, b)) return false;
      fill_stretch(r, b);
      return true;
    }
    case ndk::ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC: {
      ndk::RasterStretchBltC16_mdp2AsynchConfig r;
      if (!read_blit(c, &r, b)) return false;
      fill_stretch(r, b);
      b->passed_semaphore = r.passedSemaphore == 1;
      b->sem = r.sem;
      return true;
    }
  }
  return false;
}

// Overwrites the first 4 bytes of the request record, so the record must have been read by then.
// It has no check of its own: blit_of() must have accepted the call.
void write_result(const Call& c, uint32_t word) { std::memcpy(c.buffers[2].data, &word, 4); }

// ---------------------------------------------------------------------------

struct FrontBufferMemory {
  uint16_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
};

// Plain blits run on the calling thread; the asynchronous ones are copied into a queue that a
// single worker empties in order. The same condition variable wakes the worker for jobs, holding
// and closing, and finish() for the end of a job.
class RootGraphicsDevice : public Device {
 public:
  RootGraphicsDevice(const RootGraphicsConfig& config, FrontBufferMemory front);
  ~RootGraphicsDevice() override;

  void set_answer(uint32_t function, std::optional<uint32_t> word);
  void hold(bool held);
  uint32_t pending();

 private:
  int32_t lcd_config(Call& c);
  int32_t display_id(Call& c);
  int32_t blit(Call& c);
  int32_t finish(Call& c);
  [[noreturn]] static int32_t never_sent(Call& c);
  std::optional<uint32_t> answer_for(uint32_t function);
  void run_jobs();

  // This and the display word never change after construction, so they are read without the lock.
  const FrontBufferMemory front_;
  const uint32_t primary_display_word_;
  std::mutex lock_;  // guards what follows
  std::condition_variable changed_;
  std::map<uint32_t, uint32_t> answers_;
  std::deque<Blit> jobs_;
  // Marks a job that has left the queue but isn't finished, so that finish() and pending() still
  // count it.
  bool running_job_ = false;
  bool held_ = false;
  bool closing_ = false;
  std::thread worker_;
};

RootGraphicsDevice::RootGraphicsDevice(const RootGraphicsConfig& config, FrontBufferMemory front)
    : Device(ROOT_GRAPHICS_DEVICE_NAME),
      front_(front),
      primary_display_word_(config.primary_display_word),
      answers_(config.answers) {
  add({ndk::ROOT_GRAPHICS_FN_IOCTL, "IntRootGraphicsIoctl", 11, {}, never_sent});
  add({ndk::ROOT_GRAPHICS_FN_LCD_GET_CONFIG, "IntLcdGetLcdConfigPtr", 6, {out_buffer(0)},
       [this](Call& c) { return lcd_config(c); }});
  add({ndk::ROOT_GRAPHICS_FN_LCD_GET_DISPLAY_ID, "IntLcdGetDisplayIdInt", 2, {out_result(4)},
       [this](Call& c) { return display_id(c); }});
  add({ndk::ROOT_GRAPHICS_FN_LCD_UPDATE, "IntLcdUpdateInt", 11, {}, never_sent});
  add({ndk::ROOT_GRAPHICS_FN_LCD_UPDATE_SET_BUFFER_PTR, "IntLcdUpdateSetBufferPtr", 11, {},
       never_sent});
  add({ndk::ROOT_GRAPHICS_FN_LCD_UPDATE_SET_BUFFER_PARMS, "IntLcdUpdateSetBufferParms", 3, {},
       never_sent});
  const std::pair<uint32_t, const char*> blits[] = {
      {ndk::ROOT_GRAPHICS_FN_COPY_C16, "IntRasterCopyC16_mdp2"},
      {ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565, "IntRasterCopyARGB8888ToRGB565_mdp2"},
      {ndk::ROOT_GRAPHICS_FN_STRETCH_C16, "IntRasterStretchBltC16_mdp2"},
      {ndk::ROOT_GRAPHICS_FN_COPY_C16_ASYNC, "IntRasterCopyC16_mdp2_async"},
      {ndk::ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC,
       "IntRasterCopyARGB8888ToRGB565_mdp2_async"},
      {ndk::ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC, "IntRasterStretchBltC16_mdp2_async"},
  };
  for (const auto& [number, name] : blits) {
    // Buffer 2 goes both ways: the request record in, the result word out.
    add({number, name, 13, {in_buffer(0), in_buffer(1), inout_buffer(2)},
         [this](Call& c) { return blit(c); }});
  }
  add({ndk::ROOT_GRAPHICS_FN_FINISH, "IntRaster_mdp2_finish", 0, {},
       [this](Call& c) { return finish(c); }});
  // Started last, because run_jobs() uses the lock, the queue and the flags at once.
  worker_ = std::thread([this] { run_jobs(); });
}

RootGraphicsDevice::~RootGraphicsDevice() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set under the lock, so that the worker can't miss it between its test and its wait. The job
    // in progress is finished, as join waits for it; jobs still queued are dropped without a post
    // to their semaphores.
    closing_ = true;
    changed_.notify_all();
  }
  worker_.join();
}

// The root task never sends these: a call is a fault of the caller, and it
// stops the process so that no test can pass over it.
int32_t RootGraphicsDevice::never_sent(Call& c) {
  std::fprintf(stderr, "rootGraphics: function %u is never sent\n", c.function);
  std::abort();
}

int32_t RootGraphicsDevice::lcd_config(Call& c) {
  // The buffer must have exactly the size of LcdConfig; a longer one is refused as well.
  if (c.words[0] != 0 || !holds(c.buffers[0], sizeof(ndk::LcdConfig))) {
    return ndk::ROOT_GRAPHICS_ERR_BAD_ARGUMENT;
  }
  // Zeroed first, so that fields not set below reach the caller as 0 and not as leftover stack
  // bytes.
  ndk::LcdConfig config{};
  config.LcdType = ROWWISE_16BIT_COLOUR;
  config.contrastRange = 64;
  config.width = static_cast<WORD>(front_.width);
  config.height = static_cast<WORD>(front_.height);
  config.depth = 16;
  config.systemFontHeight = 16;
  config.frontBuffer = static_cast<DWORD>(reinterpret_cast<uintptr_t>(front_.pixels));
  config.widthInMicrons = front_.width * LCD_PIXEL_PITCH_MICRONS;
  config.heightInMicrons = front_.height * LCD_PIXEL_PITCH_MICRONS;
  config.frontBufferFormat = BMT_16BPP_RGB565;
  std::memcpy(c.buffers[0].data, &config, sizeof config);
  return ndk::ROOT_GRAPHICS_OK;
}

int32_t RootGraphicsDevice::display_id(Call& c) {
  if (c.result == nullptr || static_cast<int32_t>(c.words[0]) != ndk::PRIMARY_DISPLAY) {
    return ndk::ROOT_GRAPHICS_ERR_BAD_ARGUMENT;
  }
  c.set_result(primary_display_word_);
  return ndk::ROOT_GRAPHICS_OK;
}

std::optional<uint32_t> RootGraphicsDevice::answer_for(uint32_t function) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = answers_.find(function);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

// Malformed buffers are refused first, since without a good buffer 2 there is no place for a
// result word. A scripted answer comes next and skips everything else: nothing is checked further,
// drawn or queued, and no semaphore is posted.
int32_t RootGraphicsDevice::blit(Call& c) {
  Blit b;
  if (!blit_of(c, &b)) return ndk::ROOT_GRAPHICS_ERR_BAD_ARGUMENT;
  if (std::optional<uint32_t> word = answer_for(c.function)) {
    write_result(c, *word);
    return ndk::ROOT_GRAPHICS_OK;
  }
  if (!b.supported || !geometry_ok(b)) {
    write_result(c, RESULT_REFUSED);
    return ndk::ROOT_GRAPHICS_OK;
  }
  // Relies on the numbering: the asynchronous functions must follow the plain ones, beginning with
  // COPY_C16_ASYNC.
  bool queued = c.function >= ndk::ROOT_GRAPHICS_FN_COPY_C16_ASYNC;
  if (!queued) {
    write_result(c, perform(b) ? RESULT_DONE : RESULT_REFUSED);
    return ndk::ROOT_GRAPHICS_OK;
  }
  // Checked here because the caller can still be told; once the job is queued, the worker's
  // outcome changes no result word.
  if (!memory_ok(b)) {
    write_result(c, RESULT_REFUSED);
    return ndk::ROOT_GRAPHICS_OK;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    jobs_.push_back(b);
    changed_.notify_all();
  }
  // For a queued blit this means accepted, not drawn: finish() or the semaphore tells when it is
  // over.
  write_result(c, RESULT_DONE);
  return ndk::ROOT_GRAPHICS_OK;
}

// Blocks while held jobs are in the queue, until hold(false) lets them run. Jobs that other
// threads add meanwhile prolong the wait.
int32_t RootGraphicsDevice::finish(Call&) {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait(lock, [&] { return jobs_.empty() && !running_job_; });
  return ndk::ROOT_GRAPHICS_OK;
}

// The worker: each job checks its memory again (perform does), since the
// application may have changed it after queueing.
void RootGraphicsDevice::run_jobs() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    // Closing is tested apart from holding, so that a held queue can't keep the destructor
    // waiting.
    changed_.wait(lock, [&] { return closing_ || (!held_ && !jobs_.empty()); });
    if (closing_) return;
    Blit job = jobs_.front();
    jobs_.pop_front();
    // Set under the same lock as the removal; otherwise finish() could see an empty queue and
    // return while this job is still to be drawn.
    running_job_ = true;
    // The lock is free during the drawing, so that other calls can queue jobs or set answers.
    lock.unlock();
    perform(job);
    // Posted after the pixels are written, and also when perform() fails, so that a waiting thread
    // isn't left stuck. It comes before running_job_ is cleared: when finish() returns, the post
    // has been made.
    if (job.passed_semaphore) semaphore_post(job.sem);
    lock.lock();
    running_job_ = false;
    changed_.notify_all();
  }
}

// No word removes the script, and the function draws again.
void RootGraphicsDevice::set_answer(uint32_t function, std::optional<uint32_t> word) {
  std::lock_guard<std::mutex> g(lock_);
  if (word) {
    answers_[function] = *word;
  } else {
    answers_.erase(function);
  }
}

// Holding stops the next job from starting; one already running goes on to its end.
void RootGraphicsDevice::hold(bool held) {
  std::lock_guard<std::mutex> g(lock_);
  held_ = held;
  changed_.notify_all();
}

uint32_t RootGraphicsDevice::pending() {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<uint32_t>(jobs_.size()) + (running_job_ ? 1 : 0);
}

struct Installed {
  std::mutex lock;
  std::shared_ptr<RootGraphicsDevice> device;
  FrontBufferMemory front;
};

Installed& installed() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static auto* i = new Installed;
  return *i;
}

// The returned reference keeps the device alive for the caller even if another is installed
// meanwhile.
std::shared_ptr<RootGraphicsDevice> installed_device() {
  std::lock_guard<std::mutex> g(installed().lock);
  return installed().device;
}

// The front buffer lives as long as the process: the application keeps its
// address.
FrontBufferMemory map_front_buffer(uint32_t width, uint32_t height) {
  // At least one byte, because mmap refuses a length of 0, which a panel of size 0 would give.
  size_t bytes = std::max<size_t>(size_t{width} * height * 2, 1);
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // On failure the pixels are null and both sizes 0, and that is what lcd_config() and
  // lcd_front_buffer() then report.
  if (p == MAP_FAILED) return {};
  return {static_cast<uint16_t*>(p), width, height};
}

}  // namespace

void install_rootgraphics(const RootGraphicsConfig& config) {
  FrontBufferMemory front = map_front_buffer(config.lcd_width, config.lcd_height);
  auto device = std::make_shared<RootGraphicsDevice>(config, front);
  register_device(device);
  // Declared outside the locked block, so that if this is the last reference, the old device's
  // destructor, which joins its worker, runs after the lock is released.
  std::shared_ptr<RootGraphicsDevice> replaced;
  {
    std::lock_guard<std::mutex> g(installed().lock);
    replaced = std::move(installed().device);
    installed().device = std::move(device);
    installed().front = front;
  }
}

void set_rootgraphics_answer(uint32_t function, std::optional<uint32_t> result_word) {
  if (auto device = installed_device()) device->set_answer(function, result_word);
}

// Stays valid after the device is replaced, since the mapping is never removed, but then it is the
// old panel's memory. Before the first install it is null with sizes 0.
FrontBuffer lcd_front_buffer() {
  std::lock_guard<std::mutex> g(installed().lock);
  const FrontBufferMemory& f = installed().front;
  return {f.pixels, f.width, f.height};
}

void hold_rootgraphics_queue(bool held) {
  if (auto device = installed_device()) device->hold(held);
}

// Counts the queued jobs and the one being drawn; 0 also when no device is installed.
uint32_t rootgraphics_pending() {
  auto device = installed_device();
  return device ? device->pending() : 0;
}

}  // namespace sim
