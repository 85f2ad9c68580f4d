/* Open flags, fcntl commands and the lock record of the file calls. The values
 * are the system's own and reach the file-system device unchanged.
 *
 * The root task sees the constants only under their NDK_ names; applications
 * also get the POSIX names. */
#ifndef NDK_FCNTL_H
#define NDK_FCNTL_H

#include <stddef.h>
#include <stdint.h>

#include "sys/types.h"

NDK_BEGIN_DECLS

#define NDK_O_RDONLY 1
#define NDK_O_WRONLY 2
#define NDK_O_RDWR 3
#define NDK_O_ACCMODE 07
#define NDK_O_NONBLOCK 0x80
#define NDK_O_APPEND 0x100
#define NDK_O_CREAT 0x200
#define NDK_O_EXCL 0x400
#define NDK_O_TRUNC 0x800
#define NDK_O_DIRECTORY 0x1000

#define NDK_F_GETLK 1
#define NDK_F_SETLK 2
#define NDK_F_SETLKW 3
#define NDK_F_DUPFD 4
#define NDK_F_GETFD 5
#define NDK_F_SETFD 6
#define NDK_F_GETFL 7
#define NDK_F_SETFL 8
#define NDK_FD_CLOEXEC 1

#define NDK_F_RDLCK 1
#define NDK_F_UNLCK 2
#define NDK_F_WRLCK 3

#ifndef NDK_ROOT_TASK
#define O_RDONLY NDK_O_RDONLY
#define O_WRONLY NDK_O_WRONLY
#define O_RDWR NDK_O_RDWR
#define O_ACCMODE NDK_O_ACCMODE
#define O_NONBLOCK NDK_O_NONBLOCK
#define O_APPEND NDK_O_APPEND
#define O_CREAT NDK_O_CREAT
#define O_EXCL NDK_O_EXCL
#define O_TRUNC NDK_O_TRUNC
#define O_DIRECTORY NDK_O_DIRECTORY
#define F_GETLK NDK_F_GETLK
#define F_SETLK NDK_F_SETLK
#define F_SETLKW NDK_F_SETLKW
#define F_DUPFD NDK_F_DUPFD
#define F_GETFD NDK_F_GETFD
#define F_SETFD NDK_F_SETFD
#define F_GETFL NDK_F_GETFL
#define F_SETFL NDK_F_SETFL
#define FD_CLOEXEC NDK_FD_CLOEXEC
#define F_RDLCK NDK_F_RDLCK
#define F_UNLCK NDK_F_UNLCK
#define F_WRLCK NDK_F_WRLCK
#endif

/* fcntl always sends this record, whatever the command. */
struct flock {
  int16_t l_type;
  int16_t l_whence;
  int32_t l_start;
  int32_t l_len;
  uint32_t l_pid;
};

NDK_STATIC_ASSERT(sizeof(struct flock) == 16, "flock is 16 bytes");
NDK_STATIC_ASSERT(offsetof(struct flock, l_whence) == 2, "flock.l_whence");
NDK_STATIC_ASSERT(offsetof(struct flock, l_start) == 4, "flock.l_start");
NDK_STATIC_ASSERT(offsetof(struct flock, l_len) == 8, "flock.l_len");
NDK_STATIC_ASSERT(offsetof(struct flock, l_pid) == 12, "flock.l_pid");

NDK_END_DECLS

#endif
