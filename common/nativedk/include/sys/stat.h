/* File status record and mode bits (octal) of the file calls.
 *
 * The root task sees the constants and mode tests only under their NDK_ names;
 * applications also get the POSIX names. */
#ifndef NDK_SYS_STAT_H
#define NDK_SYS_STAT_H

#include <stddef.h>
#include <stdint.h>

#include "types.h"

NDK_BEGIN_DECLS

#define NDK_S_IFMT 0170000
#define NDK_S_IFREG 0010000
#define NDK_S_IFDIR 0020000
#define NDK_S_IFBLK 0030000
#define NDK_S_IFCHR 0040000
#define NDK_S_IFIFO 0050000
#define NDK_S_IFLNK 0060000
#define NDK_S_IFSOCK 0070000
#define NDK_S_IFSEM 0100000

#define NDK_S_IRWXU 0700
#define NDK_S_IRUSR 0400
#define NDK_S_IWUSR 0200
#define NDK_S_IXUSR 0100
#define NDK_S_IRWXG 070
#define NDK_S_IRGRP 040
#define NDK_S_IWGRP 020
#define NDK_S_IXGRP 010
#define NDK_S_IRWXO 07
#define NDK_S_IROTH 04
#define NDK_S_IWOTH 02
#define NDK_S_IXOTH 01
#define NDK_S_ISUID 04000
#define NDK_S_ISGID 02000
#define NDK_S_ISVTX 01000

#define NDK_S_ISREG(m) (((m) & NDK_S_IFMT) == NDK_S_IFREG)
#define NDK_S_ISDIR(m) (((m) & NDK_S_IFMT) == NDK_S_IFDIR)
#define NDK_S_ISBLK(m) (((m) & NDK_S_IFMT) == NDK_S_IFBLK)
#define NDK_S_ISCHR(m) (((m) & NDK_S_IFMT) == NDK_S_IFCHR)
#define NDK_S_ISFIFO(m) (((m) & NDK_S_IFMT) == NDK_S_IFIFO)
#define NDK_S_ISLNK(m) (((m) & NDK_S_IFMT) == NDK_S_IFLNK)
#define NDK_S_ISSOCK(m) (((m) & NDK_S_IFMT) == NDK_S_IFSOCK)

#ifndef NDK_ROOT_TASK
#define S_IFMT NDK_S_IFMT
#define S_IFREG NDK_S_IFREG
#define S_IFDIR NDK_S_IFDIR
#define S_IFBLK NDK_S_IFBLK
#define S_IFCHR NDK_S_IFCHR
#define S_IFIFO NDK_S_IFIFO
#define S_IFLNK NDK_S_IFLNK
#define S_IFSOCK NDK_S_IFSOCK
#define S_IFSEM NDK_S_IFSEM
#define S_IRWXU NDK_S_IRWXU
#define S_IRUSR NDK_S_IRUSR
#define S_IWUSR NDK_S_IWUSR
#define S_IXUSR NDK_S_IXUSR
#define S_IRWXG NDK_S_IRWXG
#define S_IRGRP NDK_S_IRGRP
#define S_IWGRP NDK_S_IWGRP
#define S_IXGRP NDK_S_IXGRP
#define S_IRWXO NDK_S_IRWXO
#define S_IROTH NDK_S_IROTH
#define S_IWOTH NDK_S_IWOTH
#define S_IXOTH NDK_S_IXOTH
#define S_ISUID NDK_S_ISUID
#define S_ISGID NDK_S_ISGID
#define S_ISVTX NDK_S_ISVTX
#define S_ISREG(m) NDK_S_ISREG(m)
#define S_ISDIR(m) NDK_S_ISDIR(m)
#define S_ISBLK(m) NDK_S_ISBLK(m)
#define S_ISCHR(m) NDK_S_ISCHR(m)
#define S_ISFIFO(m) NDK_S_ISFIFO(m)
#define S_ISLNK(m) NDK_S_ISLNK(m)
#define S_ISSOCK(m) NDK_S_ISSOCK(m)
#endif

/* The host's C library may define the three time fields as macros; the root
 * task includes both. */
#pragma push_macro("st_atime")
#pragma push_macro("st_mtime")
#pragma push_macro("st_ctime")
#undef st_atime
#undef st_mtime
#undef st_ctime

struct stat {
  /* The top four bits hold a type number, not one flag per type, so a test must mask with
     NDK_S_IFMT and compare the whole field. For 0030644 the masked value is 0030000, a block
     device; testing only the NDK_S_IFDIR bit would also take it for a directory. The numbers
     differ from those of Linux, where 0100000 marks a regular file; here it is NDK_S_IFSEM. */
  mode_t st_mode;
  /* st_mode takes two bytes and this member needs 4-byte alignment, so two padding bytes lie
     between them. */
  ino_t st_ino;
  dev_t st_dev;
  /* Signed 32 bits, so the largest size it can hold is 2147483647 bytes. */
  off_t st_size;
  /* With a host macro such as st_atim.tv_sec still active, this declaration would not compile. */
  time_t st_atime;
  time_t st_mtime;
  time_t st_ctime;
};

/* Two bytes of mode, two of padding and six 32-bit members: 4 + 6 * 4 = 28. */
NDK_STATIC_ASSERT(sizeof(struct stat) == 28, "stat is 28 bytes");
NDK_STATIC_ASSERT(offsetof(struct stat, st_ino) == 4, "stat.st_ino");
NDK_STATIC_ASSERT(offsetof(struct stat, st_dev) == 8, "stat.st_dev");
NDK_STATIC_ASSERT(offsetof(struct stat, st_size) == 12, "stat.st_size");
/* offsetof takes the member's name, so these checks too must come before the host's macros are
   restored below. */
NDK_STATIC_ASSERT(offsetof(struct stat, st_atime) == 16, "stat.st_atime");
NDK_STATIC_ASSERT(offsetof(struct stat, st_mtime) == 20, "stat.st_mtime");
NDK_STATIC_ASSERT(offsetof(struct stat, st_ctime) == 24, "stat.st_ctime");

#pragma pop_macro("st_atime")
#pragma pop_macro("st_mtime")
#pragma pop_macro("st_ctime")

NDK_END_DECLS

#endif
