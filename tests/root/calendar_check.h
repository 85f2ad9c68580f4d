// A thread of the simulated process with its user control and timer handles,
// for the calls of the root task that no slot of the table leads to.
#pragma once

#include <string>
#include <vector>

#include "harness/child.h"
#include "inc/DDINDKTimer.h"
#include "inc/DDIUserCtrl.h"
#include "inc/ndk.h"
#include "platform/sim/system.h"
#include "platform/usyslib.h"
#include "root/root_log.h"

namespace ndk::test {

// In the child: installs the system side with this timer and gives the calling
// thread the handles that a root thread opens at its start.
inline void start_calendar_thread(const sim::TimerConfig& timer) {
  sim::SystemConfig config;
  config.timer = timer;
  sim::install_system(config);
  logging_level.store(1);
  usys::USYSLIB_TlsSet(IDX_THREAD_USERCTRL_FD,
                       static_cast<uint32_t>(usys::USYSLIB_open(USERCTRL_DEVICE_NAME, 3, 0644)));
  usys::USYSLIB_TlsSet(IDX_THREAD_TIMER_FD,
                       static_cast<uint32_t>(usys::USYSLIB_open(NDKTIMER_DEVICE_NAME, 0, 0)));
}

// The log texts of the conversion and of its device failures.
inline std::vector<std::string> calendar_lines(const harness::ChildResult& r) {
  std::vector<std::string> lines;
  for (const std::string& line : r.log_texts()) {
    if (line.rfind("localtime_r", 0) == 0 || line.rfind("getlocaltime", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace ndk::test
