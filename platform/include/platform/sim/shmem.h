// The simulated shared memory device "/dev/shmem": segments by key, attached
// into the process as real mappings (records and values: inc/DDIShMem.h).
#pragma once

#include <cstdint>

namespace sim {

struct ShmemConfig {
  uint32_t max_segment_size = 40u * 1024 * 1024;  // SHARED_MEMORY_SIZE
  uint32_t max_segments = 16;                     // NUM_SHARED_MEMORY: segments that exist at once,
                                                  // removed ones still attached included
};

// Registers the device under "/dev/shmem" with no segments.
void install_shmem(const ShmemConfig& config = {});

}  // namespace sim
