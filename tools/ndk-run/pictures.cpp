/*
 * Copies the simulated LCD's front buffer and writes it as PNG pictures. start() launches a thread
 * when a frames folder is set; it polls the buffer and writes a numbered frame when the pixels
 * differ from the last copy. finish() stops and joins that thread before it touches the shared
 * state itself, then writes a last frame and the screenshot.
 */
#include "pictures.h"

#include <png.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/rootgraphics.h"

namespace pictures {
namespace {

// At most this many frames a second.
constexpr int FRAMES_PER_SECOND = 30;

// Repeating the top bits in the low ones maps full scale to full scale: 31 gives 248 | 7 = 255,
// where a plain shift would stop at 248. In widen6, 63 gives 252 | 3 = 255.
uint8_t widen5(uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }
uint8_t widen6(uint32_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// The lock guards stopping alone. last and frames belong to the watch thread until finish() has
// joined it.
struct Watch {
  Options options;
  std::mutex lock;
  std::condition_variable stop_asked;
  bool stopping = false;
  std::thread thread;
  std::vector<uint16_t> last;  // the pixels of the last frame written
  uint32_t frames = 0;
  std::once_flag finished;
};

// Allocated once and never freed, so no static destructor can destroy it under a running thread.
Watch& watch() {
  static auto* w = new Watch;
  return *w;
}

std::vector<uint16_t> snapshot(const sim::FrontBuffer& front) {
  return std::vector<uint16_t>(front.pixels, front.pixels + size_t{front.width} * front.height);
}

// Writes a frame when the front buffer differs from the last one written.
void frame_if_changed() {
  Watch& w = watch();
  sim::FrontBuffer front = sim::lcd_front_buffer();
  if (front.pixels == nullptr) return;
  std::vector<uint16_t> now = snapshot(front);
  if (now == w.last) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06u.png", ++w.frames);
  std::string error;
  if (!write_png(w.options.frames_dir + name, now.data(), front.width, front.height, &error)) {
    std::fprintf(stderr, "ndk-run: %s\n", error.c_str());
  }
  // Stored even after a failed write, so an unchanged picture is not tried again at each poll.
  w.last = std::move(now);
}

void run_watch() {
  Watch& w = watch();
  // A black screen is not a frame: the first one is the first drawing.
  sim::FrontBuffer front = sim::lcd_front_buffer();
  w.last.assign(size_t{front.width} * front.height, 0);
  std::unique_lock<std::mutex> lock(w.lock);
  while (!w.stopping) {
    // Released while a PNG is written, so finish() can set stopping meanwhile. The wait below
    // tests the flag before sleeping, so that request is not missed.
    lock.unlock();
    frame_if_changed();
    lock.lock();
    w.stop_asked.wait_for(lock, std::chrono::milliseconds(1000 / FRAMES_PER_SECOND),
                          [&] { return w.stopping; });
  }
}

}  // namespace

bool write_png(const std::string& path, const uint16_t* pixels, uint32_t width, uint32_t height,
               std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t{width} * 3);
  bool written = false;
  // libpng reports errors by jumping back here with a non-zero value, which skips the block and
  // leaves written false. row is built before this point, so the jump does not pass over its
  // destructor.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint16_t p = pixels[size_t{y} * width + x];
        row[x * 3] = widen5(p >> 11);
        row[x * 3 + 1] = widen6((p >> 5) & 0x3F);
        row[x * 3 + 2] = widen5(p & 0x1F);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a full disk may show up only here.
  if (std::fclose(file) != 0) written = false;
  if (!written) *error = "cannot write the picture " + path;
  return written;
}

void start(const Options& options) {
  Watch& w = watch();
  w.options = options;
  if (!options.frames_dir.empty()) w.thread = std::thread(run_watch);
}

void finish() {
  Watch& w = watch();
  // A second caller waits until the first is done, so it cannot end the process halfway through a
  // picture.
  std::call_once(w.finished, [&] {
    if (w.thread.joinable()) {
      {
        std::lock_guard<std::mutex> g(w.lock);
        w.stopping = true;
      }
      w.stop_asked.notify_all();
      w.thread.join();
      // Catches drawing done since the thread's last poll.
      frame_if_changed();
    }
    if (!w.options.screenshot.empty()) {
      sim::FrontBuffer front = sim::lcd_front_buffer();
      if (front.pixels == nullptr) return;
      std::vector<uint16_t> now = snapshot(front);
      std::string error;
      if (!write_png(w.options.screenshot, now.data(), front.width, front.height, &error)) {
        std::fprintf(stderr, "ndk-run: %s\n", error.c_str());
      }
    }
  });
}

}  // namespace pictures
