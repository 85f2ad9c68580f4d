// The simulated root graphics device "/dev/rootGraphics": the LCD with a real
// front buffer in the process, and a display processor that really copies,
// converts and stretches the application's pixels, at once or on a worker of
// its own (records and function numbers: inc/DDIRootGraphics.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace sim {

struct RootGraphicsConfig {
  // The LCD of display 0: RGB565, rows of lcd_width pixels.
  uint16_t lcd_width = 240;
  uint16_t lcd_height = 320;
  // The result word of function 11 for PRIMARY_DISPLAY: display 0.
  uint32_t primary_display_word = 0;
  // Scripted outcomes of the blit functions (15 to 20): a function listed
  // here does no work and answers its call with 0 and this result word (0 is
  // a refusal). A failed call is scripted through faults.
  std::map<uint32_t, uint32_t> answers;
};

// Registers the device with a fresh, black front buffer and an empty queue.
void install_rootgraphics(const RootGraphicsConfig& config = {});

// Changes one function's scripted outcome (nullopt: do the work again).
void set_rootgraphics_answer(uint32_t function, std::optional<uint32_t> result_word);

struct FrontBuffer {
  const uint16_t* pixels = nullptr;  // width x height RGB565 pixels, no padding
  uint32_t width = 0;
  uint32_t height = 0;
};
// The LCD's front buffer (empty before the device is installed).
FrontBuffer lcd_front_buffer();

// While held, the queue's worker starts no job, so that a test can change
// memory between a queued request and its work.
void hold_rootgraphics_queue(bool held);
// Jobs queued and not yet finished.
uint32_t rootgraphics_pending();

}  // namespace sim
