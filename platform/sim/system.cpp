#include "platform/sim/system.h"

namespace sim {

void install_system(const SystemConfig& config) {
  install_timer(config.timer);
  install_semaphore(config.semaphore);
  install_shmem(config.shmem);
}

}  // namespace sim
