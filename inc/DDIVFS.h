/* The file-system device "/dev/fs0": its function numbers, the records that
 * its calls carry beside the application's own (struct stat, struct dirent,
 * struct flock, struct pollfd), its error codes, its ioctl requests and its
 * limits.
 *
 * A call succeeds when the platform call returns 0; it then has written its
 * result word. Any other answer is one of the VFS_E codes below (or -1 when
 * the platform could not deliver the call), and the device has then written
 * nothing. */
#ifndef NDK_DDIVFS_H
#define NDK_DDIVFS_H

#include <stddef.h>
#include <stdint.h>

#include "common/inc_pub/ndk_decls.h"
#include "common/nativedk/include/sys/types.h"

NDK_BEGIN_DECLS

#define VFS_DEVICE_NAME "/dev/fs0"
/* The device's own null device: reads end at once, writes are swallowed. */
#define VFS_NULL_PATH "/dev/null"

/* Device functions (0 to 8 are the common device functions), with the
 * platform call that sends each. */
#define VFS_FN_FOPEN 9      /* usys_call_fcn_13: path, fileInfo_t, result (descriptor) */
#define VFS_FN_FCLOSE 10    /* usys_call_fcn_0: descriptor */
#define VFS_FN_READ 11      /* usys_call_fcn_12: descriptor, buffer, result (bytes read) */
#define VFS_FN_WRITE 12     /* usys_call_fcn_12: descriptor, buffer, result (bytes written) */
#define VFS_FN_MKDIR 13     /* usys_call_fcn_6: mode, path */
#define VFS_FN_RMDIR 14     /* usys_call_fcn_5: path */
#define VFS_FN_MKFIFO 15    /* usys_call_fcn_6: mode, path */
#define VFS_FN_SEEK 16      /* usys_call_fcn_8: fileSeekParms_t, result (new offset) */
#define VFS_FN_RENAME 17    /* usys_call_fcn_8: old path, new path */
#define VFS_FN_UNLINK 18    /* usys_call_fcn_5: path */
#define VFS_FN_DUP 19       /* usys_call_fcn_2: descriptor, result (new descriptor) */
#define VFS_FN_DUP2 20      /* usys_call_fcn_4: descriptor, new descriptor, result */
#define VFS_FN_SYNC 21      /* usys_call_fcn_0: descriptor */
#define VFS_FN_FSTAT 22     /* usys_call_fcn_11: descriptor, struct stat */
#define VFS_FN_STAT 23      /* usys_call_fcn_8: path, struct stat */
#define VFS_FN_LSTAT 24     /* usys_call_fcn_8: path, struct stat */
#define VFS_FN_READLINK 25  /* usys_call_fcn_7: path, buffer, result (bytes written) */
#define VFS_FN_FTRUNC 26    /* usys_call_fcn_1: descriptor, length */
#define VFS_FN_FADVISE 27   /* usys_call_fcn_5: fileAdviseParms_t */
#define VFS_FN_POLL 28      /* usys_call_fcn_13: struct pollfd array, filePollParms_t, result */
#define VFS_FN_GETDENTS 29  /* usys_call_fcn_12: descriptor, struct dirent array, result (entries) */
#define VFS_FN_IOCTL 30     /* usys_call_fcn_15: fileIoctlParms_t, request, response,
                               response length word, result */
#define VFS_FN_UTIMES 31    /* usys_call_fcn_13: path, two struct timeval or none, result */
#define VFS_FN_FCNTL 32     /* usys_call_fcn_13: fileCtlParms_t, struct flock, result */
#define VFS_FN_ISATTY 33    /* usys_call_fcn_2: descriptor, result */
#define VFS_FN_ISMOUNT 34   /* usys_call_fcn_7: path, struct timespec, result */

typedef struct fileInfo_t {
  uint32_t flags; /* the system's O_ flags */
  uint32_t mode;  /* permission bits; read only with O_CREAT */
} fileInfo_t;

typedef struct fileSeekParms_t {
  int32_t fd;
  int32_t offset;
  int32_t whence; /* VFS_SEEK_ */
} fileSeekParms_t;

typedef struct fileAdviseParms_t {
  int32_t fd;
  int32_t offset;
  int32_t len;
  int32_t advice; /* VFS_FADV_ */
} fileAdviseParms_t;

typedef struct fileIoctlParms_t {
  int32_t fd;
  uint32_t request; /* VFS_IOCTL_ */
} fileIoctlParms_t;

typedef struct filePollParms_t {
  nfds_t nfds;
  int32_t timeout; /* milliseconds; negative: no limit */
} filePollParms_t;

typedef struct fileCtlParms_t {
  int32_t fd;
  int32_t cmd;
} fileCtlParms_t;

NDK_STATIC_ASSERT(sizeof(fileInfo_t) == 8, "fileInfo_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(fileInfo_t, mode) == 4, "fileInfo_t.mode");
NDK_STATIC_ASSERT(sizeof(fileSeekParms_t) == 12, "fileSeekParms_t is 12 bytes");
NDK_STATIC_ASSERT(offsetof(fileSeekParms_t, offset) == 4, "fileSeekParms_t.offset");
NDK_STATIC_ASSERT(offsetof(fileSeekParms_t, whence) == 8, "fileSeekParms_t.whence");
NDK_STATIC_ASSERT(sizeof(fileAdviseParms_t) == 16, "fileAdviseParms_t is 16 bytes");
NDK_STATIC_ASSERT(offsetof(fileAdviseParms_t, offset) == 4, "fileAdviseParms_t.offset");
NDK_STATIC_ASSERT(offsetof(fileAdviseParms_t, len) == 8, "fileAdviseParms_t.len");
NDK_STATIC_ASSERT(offsetof(fileAdviseParms_t, advice) == 12, "fileAdviseParms_t.advice");
NDK_STATIC_ASSERT(sizeof(fileIoctlParms_t) == 8, "fileIoctlParms_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(fileIoctlParms_t, request) == 4, "fileIoctlParms_t.request");
NDK_STATIC_ASSERT(sizeof(filePollParms_t) == 8, "filePollParms_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(filePollParms_t, timeout) == 4, "filePollParms_t.timeout");
NDK_STATIC_ASSERT(sizeof(fileCtlParms_t) == 8, "fileCtlParms_t is 8 bytes");
NDK_STATIC_ASSERT(offsetof(fileCtlParms_t, cmd) == 4, "fileCtlParms_t.cmd");

/* Sizes of the application's records as they travel. */
#define VFS_STAT_SIZE 28
#define VFS_DIRENT_SIZE 1032
#define VFS_DIRENT_NAME_SIZE 1025
#define VFS_FLOCK_SIZE 16
#define VFS_POLLFD_SIZE 8
#define VFS_TIMESPEC_SIZE 8
#define VFS_UTIMES_SIZE 16 /* two struct timeval: access time, modification time */

/* Whence values of Seek and of struct flock. */
#define VFS_SEEK_SET 0
#define VFS_SEEK_CUR 1
#define VFS_SEEK_END 2

/* Advice values of FAdvise. */
#define VFS_FADV_NORMAL 0
#define VFS_FADV_RANDOM 1
#define VFS_FADV_SEQUENTIAL 2
#define VFS_FADV_WILLNEED 3
#define VFS_FADV_DONTNEED 4
#define VFS_FADV_NOREUSE 5

/* Ioctl requests; the device answers these itself and refuses every other
 * request with VFS_ENOTSUP. The response length word receives the bytes
 * written into the response buffer, the result buffer 0. */
#define VFS_IOCTL_NREAD 1 /* response: 4 bytes, the bytes a read could return now */
#define VFS_IOCTL_NBIO 2  /* request: 4 bytes, non-zero sets O_NONBLOCK, 0 clears it */

/* Limits. */
#define VFS_MAX_DESCRIPTORS 256 /* descriptors 0 to 255, lowest free first */
#define VFS_PATH_MAX 1024       /* bytes of a path, its terminator included */
#define VFS_POLL_MAX 1024       /* entries of one Poll */

/* Error codes. Where one of the system's own error numbers fits, the device
 * uses it; the others are the device's own. */
#define VFS_EAGAIN 15        /* nothing to read or no room without waiting; a lock is held */
#define VFS_EBUSY 18         /* the root folder itself cannot be removed or renamed */
#define VFS_EINVAL 34        /* bad argument: unknown bits, bad length, null buffer, range */
#define VFS_ENOTSUP 66       /* device nodes, sockets, unknown ioctl requests */
#define VFS_EPERM 71         /* the host refused for lack of permission */
#define VFS_ENOENT 101       /* no such file or directory */
#define VFS_EEXIST 102       /* the name exists */
#define VFS_ENOTDIR 103      /* a directory was needed */
#define VFS_EISDIR 104       /* the operation does not apply to a directory */
#define VFS_ENOTEMPTY 105    /* the directory is not empty */
#define VFS_EBADF 106        /* not an open descriptor, or not open for that access */
#define VFS_EMFILE 107       /* the descriptor table is full */
#define VFS_EOVERFLOW 108    /* a size or offset does not fit in 31 bits */
#define VFS_EFBIG 109        /* a write would take a file past 2^31 - 1 bytes */
#define VFS_ENAMETOOLONG 110 /* a path of more than VFS_PATH_MAX bytes, or a name too long */
#define VFS_ELOOP 111        /* too many symbolic links */
#define VFS_EXDEV 112        /* a rename across host file systems */
#define VFS_ENOSPC 113       /* no space left */
#define VFS_EPIPE 114        /* a write to a FIFO that nobody reads */
#define VFS_ESPIPE 115       /* a seek on a FIFO */
#define VFS_ENXIO 116        /* a non-blocking write-only open of a FIFO that nobody reads */
#define VFS_EINTR 117        /* the calling thread was stopped during the wait */
#define VFS_EDEADLK 118      /* the lock would deadlock */
#define VFS_EIO 119          /* any other failure of the host */

NDK_END_DECLS

#endif
