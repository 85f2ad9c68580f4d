// Private to the simulated system side: the library loader behind MSG_DLL_REQUEST.
#pragma once

#include <cstdint>
#include <string>

#include "inc/DDIUserCtrl.h"

namespace sim::loader {

struct Outcome {
  uint32_t status;     // DLL_STATUS_...
  std::string detail;  // the dynamic loader's message when it refused the file
};

// Serves one request message. Nothing in it is trusted: the request record is
// copied out of the application's memory first, the name is looked up only in
// the folder behind folder_fd (-1: no folder), and the file whose digest was
// checked is the open file that is loaded.
Outcome serve(const ndk::message_t& request, int folder_fd);

}  // namespace sim::loader
