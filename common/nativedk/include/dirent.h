/* Directory entries and streams. */
#ifndef NDK_DIRENT_H
#define NDK_DIRENT_H

#include <stddef.h>
#include <stdint.h>

#include "sys/types.h"

NDK_BEGIN_DECLS

typedef struct dirent {
  ino_t d_ino;
  char d_name[1025];
} dirent_t;

/* A directory stream; its record belongs to the root task. */
typedef struct dstream DIR;

NDK_STATIC_ASSERT(offsetof(struct dirent, d_name) == 4, "dirent.d_name");
NDK_STATIC_ASSERT(sizeof(struct dirent) == 1032, "dirent is 1032 bytes");

NDK_END_DECLS

#endif
