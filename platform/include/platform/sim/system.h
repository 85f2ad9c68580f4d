// The whole simulated system side of one process: every device and the system
// control queue, installed together by the launcher and by tests.
#pragma once

#include "platform/sim/fs.h"
#include "platform/sim/opengl.h"
#include "platform/sim/rootgraphics.h"
#include "platform/sim/semaphore.h"
#include "platform/sim/shmem.h"
#include "platform/sim/sysctrl.h"
#include "platform/sim/timer.h"
#include "platform/sim/usrctrl.h"

namespace sim {

struct SystemConfig {
  UserControlConfig usrctrl;
  SystemControlConfig sysctrl;
  TimerConfig timer;
  SemaphoreConfig semaphore;
  ShmemConfig shmem;
  FsConfig fs;
  OpenGLConfig opengl;
  RootGraphicsConfig rootgraphics;
};

void install_system(const SystemConfig& config);

}  // namespace sim
