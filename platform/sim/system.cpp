/*
 * Installs the parts of the simulated system one after another, handing every installer its own
 * section of the configuration.
 */
#include "platform/sim/system.h"

namespace sim {

void install_system(const SystemConfig& config) {
  install_usrctrl(config.usrctrl);
  install_system_control(config.sysctrl);
  install_timer(config.timer);
  install_semaphore(config.semaphore);
  install_shmem(config.shmem);
  install_fs(config.fs);
  install_opengl(config.opengl);
  install_rootgraphics(config.rootgraphics);
}

}  // namespace sim
