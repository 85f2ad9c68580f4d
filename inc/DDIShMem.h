/* The shared memory device "/dev/shmem": its function numbers and results.
 *
 * Every function's call answers 0 on success and SHM_RESULT_FAILED (-1) on
 * failure; shmget and shmat also write their answer (the segment id or the
 * attach address, or -1 on failure) into the word whose address they send. A
 * null address of that word or of the record is refused: -1, nothing written
 * (IPC_RMID reads no record and takes a null one). */
#ifndef NDK_DDI_SHMEM_H
#define NDK_DDI_SHMEM_H

#include "common/nativedk/include/sys/shm.h"

NDK_BEGIN_DECLS

#define SHM_DEVICE_NAME "/dev/shmem"
/* How the root task opens it: for reading and writing, with this mode. */
#define SHM_OPEN_ACCESS 3
#define SHM_OPEN_MODE 0644

/* Functions after the nine common device functions, with their call shapes. */
#define SHM_FN_GET 9     /* shape 4: key, size, result (the segment id) */
#define SHM_FN_ATTACH 10 /* shape 3: shmid, address of the result word (the attach address), flags */
#define SHM_FN_DETACH 11 /* shape 0: the attach address */
#define SHM_FN_CONTROL 12 /* shape 4: shmid, cmd, address of a shmid_ds in the result position */

#define SHM_RESULT_FAILED (-1)

/* Segments are 1 byte to SHARED_MEMORY_SIZE (40 MB, ndk.h) long, and at most
 * NUM_SHARED_MEMORY (16) exist at once, removed ones still attached included.
 * A get of an existing key answers its segment when the size asked is not
 * larger (a size of 0 gets one and creates none); ids count up from 1 and are
 * never given out twice. */

/* The device looks at NDK_IPC_PRIVATE (shmget's key), NDK_SHM_RDONLY (shmat)
 * and NDK_IPC_STAT and NDK_IPC_RMID (shmctl) of sys/shm.h. It fills the
 * shmid_ds of IPC_STAT so: shm_perm all 0 but mode 0666 (the device checks no
 * permissions); shm_segsz the size asked at creation; shm_cpid and shm_lpid
 * the process (bits 8 to 11 of the caller's task id) that created the segment
 * and that last attached or detached it; shm_nattch the attaches not yet
 * detached; shm_atime, shm_dtime and shm_ctime the last attach, the last
 * detach and the creation, in seconds since 1970 (0: never). */

NDK_END_DECLS

#endif
