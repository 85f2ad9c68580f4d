/* Shared memory records and flags of the shared memory device.
 *
 * The root task sees the constants only under their NDK_ names; applications
 * also get the POSIX-style names. */
#ifndef NDK_SYS_SHM_H
#define NDK_SYS_SHM_H

#include <stddef.h>
#include <stdint.h>

#include "types.h"

NDK_BEGIN_DECLS

#define NDK_IPC_CREAT 0x1000
#define NDK_IPC_EXCL 0x2000
#define NDK_IPC_RDONLY 0x4000
#define NDK_SHM_RDONLY 0x4000
#define NDK_IPC_STAT 0x8000
#define NDK_IPC_RMID 0x10000
#define NDK_IPC_INFO 0x20000
#define NDK_IPC_PRIVATE 0x40000
#define NDK_SHM_DMA 0x100

#ifndef NDK_ROOT_TASK
#define IPC_CREAT NDK_IPC_CREAT
#define IPC_EXCL NDK_IPC_EXCL
#define IPC_RDONLY NDK_IPC_RDONLY
#define SHM_RDONLY NDK_SHM_RDONLY
#define IPC_STAT NDK_IPC_STAT
#define IPC_RMID NDK_IPC_RMID
#define IPC_INFO NDK_IPC_INFO
#define IPC_PRIVATE NDK_IPC_PRIVATE
#define SHM_DMA NDK_SHM_DMA
#endif

struct ipc_perm {
  /* Five 16-bit members need only 2-byte alignment, so they pack without gaps: 5 * 2 = 10 bytes,
     with mode at 8. */
  uint16_t uid;
  uint16_t gid;
  uint16_t cuid;
  uint16_t cgid;
  uint16_t mode;
};

/* shmctl hands the device this record by address. */
typedef struct shmid_ds {
  /* The permissions end at byte 10, but the next member needs 4-byte alignment, so two padding
     bytes follow and shm_segsz starts at 12. */
  struct ipc_perm shm_perm;
  uint32_t shm_segsz;
  uint32_t shm_lpid;
  uint32_t shm_cpid;
  uint32_t shm_nattch;
  /* The three times are plain 32-bit words, as wide as time_t in types.h; a wider type here would
     move the members after it and change the record's size. */
  uint32_t shm_atime;
  uint32_t shm_dtime;
  uint32_t shm_ctime;
} shmid_ds;

NDK_STATIC_ASSERT(sizeof(struct ipc_perm) == 10, "ipc_perm is five 16-bit words");
NDK_STATIC_ASSERT(offsetof(struct ipc_perm, mode) == 8, "ipc_perm.mode");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_segsz) == 12, "shmid_ds.shm_segsz");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_lpid) == 16, "shmid_ds.shm_lpid");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_cpid) == 20, "shmid_ds.shm_cpid");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_nattch) == 24, "shmid_ds.shm_nattch");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_atime) == 28, "shmid_ds.shm_atime");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_dtime) == 32, "shmid_ds.shm_dtime");
NDK_STATIC_ASSERT(offsetof(struct shmid_ds, shm_ctime) == 36, "shmid_ds.shm_ctime");
/* 12 bytes up to shm_segsz plus seven 32-bit words: 12 + 7 * 4 = 40. The device works on this
   memory directly, so a change of layout here must match the device's own. */
NDK_STATIC_ASSERT(sizeof(struct shmid_ds) == 40, "shmid_ds is 40 bytes");

NDK_END_DECLS

#endif
