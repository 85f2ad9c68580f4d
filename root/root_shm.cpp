#include "root/root_shm.h"

#include <cstdint>

#include "inc/DDIShMem.h"
#include "inc/ndk.h"
#include "platform/usyslib.h"
#include "root/root_words.h"

namespace ndk {
namespace {

constexpr uint32_t FAILED_WORD = static_cast<uint32_t>(SHM_RESULT_FAILED);

int32_t shm_handle() { return static_cast<int32_t>(usys::USYSLIB_TlsGet(IDX_THREAD_SHARED_MEM_FD)); }

}  // namespace

// The answer words start as the failure, and a failed call answers the failure
// whatever the word holds: a failure never returns what the device did not write.
int shmget(key_t key, size_t size, int) {
  uint32_t id = FAILED_WORD;
  if (usys::usys_call_fcn_4(SHM_FN_GET, shm_handle(), key, size, &id) != 0) return SHM_RESULT_FAILED;
  return static_cast<int>(id);
}

void* shmat(int shmid, const void*, int shmflags) {
  uint32_t address = FAILED_WORD;
  if (usys::usys_call_fcn_3(SHM_FN_ATTACH, shm_handle(), static_cast<uint32_t>(shmid), word_of(&address),
                            static_cast<uint32_t>(shmflags)) != 0) {
    address = FAILED_WORD;
  }
  return address_at(address);
}

int shmdt(const void* shmaddr) {
  return usys::usys_call_fcn_0(SHM_FN_DETACH, shm_handle(), word_of(shmaddr)) == 0 ? 0 : -1;
}

int shmctl(int shmid, int cmd, struct shmid_ds* desc) {
  int32_t result = usys::usys_call_fcn_4(SHM_FN_CONTROL, shm_handle(), static_cast<uint32_t>(shmid),
                                         static_cast<uint32_t>(cmd), reinterpret_cast<uint32_t*>(desc));
  return result == 0 ? 0 : -1;
}

}  // namespace ndk
