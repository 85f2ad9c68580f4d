// The LCD for people: the launcher writes the simulated LCD's front buffer as
// PNG pictures, once when the run ends and, while it runs, whenever the front
// buffer has changed.
#pragma once

#include <cstdint>
#include <string>

namespace pictures {

struct Options {
  std::string screenshot;  // written when the run ends (empty: none)
  std::string frames_dir;  // numbered frames while the run goes on (empty: none)
};

// Writes width x height RGB565 pixels (rows of width pixels) as an 8-bit RGB
// PNG, each channel widened by replication. False, with the reason, on failure.
bool write_png(const std::string& path, const uint16_t* pixels, uint32_t width, uint32_t height,
               std::string* error);

// Starts watching the front buffer for frames.
void start(const Options& options);

// Ends the watch, writes a last frame when the front buffer changed since the
// one before, and the screenshot. Only the first call does anything.
void finish();

}  // namespace pictures
