// The ten EGL configurations of the system, their records, and the map through
// which a display shares them out between the front layer and the OpenVG back
// end.
#pragma once

#include <cstddef>

#include "common/inc_pub/basetype.h"
#include "common/inc_pub/egl.h"

namespace ndk {

constexpr int TOTAL_NUMBER_OF_CONFIGS = 10;

// One value per attribute code from EGL_BUFFER_SIZE to EGL_RENDERABLE_TYPE.
constexpr int CONFIG_ELEMENT(EGLint attribute) { return attribute - EGL_BUFFER_SIZE; }
constexpr EGLint CONFIG_ATTRIBUTE(int index) { return index + EGL_BUFFER_SIZE; }
constexpr int EGL_NUM_OF_CONFIG_ATTRIBUTES = CONFIG_ELEMENT(EGL_RENDERABLE_TYPE) + 1;
static_assert(EGL_NUM_OF_CONFIG_ATTRIBUTES == 33);

// The display bit of displayMask; a display id of 32 or more has none.
constexpr DWORD DISPLAY(DWORD id) { return id < 32 ? DWORD{1} << id : 0; }

struct EGLConfigContext {
  EGLint values[EGL_NUM_OF_CONFIG_ATTRIBUTES];

  EGLint operator[](EGLint attribute) const { return values[CONFIG_ELEMENT(attribute)]; }
};

struct EGLConfigDescriptor {
  DWORD displayMask;
  EGLConfigContext ourConfig;

  EGLint value(EGLint attribute) const { return ourConfig[attribute]; }
  bool serves(DWORD display_id) const { return (displayMask & DISPLAY(display_id)) != 0; }
  bool is_openvg() const { return (value(EGL_RENDERABLE_TYPE) & EGL_OPENVG_BIT) != 0; }
};
static_assert(sizeof(EGLConfigDescriptor) == 4 + 4 * 33);

// One entry per configuration of a display, in id order.
struct EGLLocalConfig {
  const EGLConfigDescriptor* localConfig;
  BOOL vendorConfigAvail;   // 1 when the OpenVG back end serves the configuration
  EGLConfig vendorConfig;   // the back end's handle: the descriptor's address
};
static_assert(sizeof(EGLLocalConfig) == 12);
static_assert(offsetof(EGLLocalConfig, vendorConfig) == 8);

// The configuration with id n sits at position n - 1.
extern const EGLConfigDescriptor eglConfigDescriptors[TOTAL_NUMBER_OF_CONFIGS];
extern const char eglConfigName[];

// The front layer's configuration handle is its id, 1 to 10; null for others.
inline const EGLConfigDescriptor* config_of(EGLConfig config) {
  auto id = reinterpret_cast<uintptr_t>(config);
  return id >= 1 && id <= TOTAL_NUMBER_OF_CONFIGS ? &eglConfigDescriptors[id - 1] : nullptr;
}
inline EGLConfig config_handle(EGLint id) { return reinterpret_cast<EGLConfig>(static_cast<uintptr_t>(id)); }

// Stops the process unless position n of the table holds the id n + 1.
void check_config_ids(const EGLConfigDescriptor* table);

}  // namespace ndk
