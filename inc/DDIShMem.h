/* The shared memory device "/dev/shmem": its function numbers, the segment
 * record that shmctl passes by address, and the flag and command values.
 *
 * Every function's call answers 0 on success and SHM_RESULT_FAILED (-1) on
 * failure; shmget and shmat also write their answer (the segment id or the
 * attach address, or -1 on failure) into the word whose address they send. A
 * null address of that word or of the record is refused: -1, nothing written
 * (IPC_RMID reads no record and takes a null one). */
#ifndef NDK_DDI_SHMEM_H
#define NDK_DDI_SHMEM_H

#include <stddef.h>
#include <stdint.h>

#include "../common/inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

#define SHM_DEVICE_NAME "/dev/shmem"

/* Functions after the nine common device functions, with their call shapes. */
#define SHM_FN_GET 9     /* shape 4: key, size, result (the segment id) */
#define SHM_FN_ATTACH 10 /* shape 3: shmid, address of the result word (the attach address), flags */
#define SHM_FN_DETACH 11 /* shape 0: the attach address */
#define SHM_FN_CONTROL 12 /* shape 4: shmid, cmd, address of a shmid_ds in the result position */

#define SHM_RESULT_FAILED (-1)

/* Flags and commands. The device looks at NDK_IPC_PRIVATE (shmget's key),
 * NDK_SHM_RDONLY (shmat) and NDK_IPC_STAT and NDK_IPC_RMID (shmctl). */
#define NDK_IPC_CREAT 0x1000
#define NDK_IPC_EXCL 0x2000
#define NDK_IPC_RDONLY 0x4000
#define NDK_SHM_RDONLY 0x4000
#define NDK_IPC_STAT 0x8000
#define NDK_IPC_RMID 0x10000
#define NDK_IPC_INFO 0x20000
#define NDK_IPC_PRIVATE 0x40000
#define NDK_SHM_DMA 0x100

struct ipc_perm {
  uint16_t uid;
  uint16_t gid;
  uint16_t cuid;
  uint16_t cgid;
  uint16_t mode;
};

typedef struct shmid_ds {
  struct ipc_perm shm_perm;
  uint32_t shm_segsz;  /* the size asked at creation */
  uint32_t shm_lpid;   /* process of the last attach or detach */
  uint32_t shm_cpid;   /* creating process */
  uint32_t shm_nattch; /* attaches not yet detached */
  uint32_t shm_atime;  /* last attach, seconds since 1970 (0: never) */
  uint32_t shm_dtime;  /* last detach (0: never) */
  uint32_t shm_ctime;  /* creation */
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
NDK_STATIC_ASSERT(sizeof(struct shmid_ds) == 40, "shmid_ds is 40 bytes");

NDK_END_DECLS

#endif
