/* Memory pool totals; the query fills totalMem and usedMem only. */
#ifndef NDK_MPOOLINFO_H
#define NDK_MPOOLINFO_H

#include <stddef.h>
#include <stdint.h>

#include "../../inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

typedef struct sys_mempool_info_t {
  uint32_t totalMem;
  uint32_t usedMem;
  uint32_t usedMemHighWater;
  uint32_t sysMemOnset;
  uint32_t sysMemAbate;
} sys_mempool_info_t;

NDK_STATIC_ASSERT(sizeof(sys_mempool_info_t) == 20, "sys_mempool_info_t is five words");

NDK_END_DECLS

#endif
