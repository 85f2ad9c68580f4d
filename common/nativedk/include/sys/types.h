/* Scalar types of the native application interface. All are 32 bits wide
 * except mode_t, which is the 16-bit st_mode of struct stat. */
#ifndef NDK_SYS_TYPES_H
#define NDK_SYS_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "../../../inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

typedef int32_t ssize_t;
typedef int32_t off_t;
typedef uint16_t mode_t;
typedef int32_t pid_t;
typedef uint32_t key_t;
typedef uint32_t ino_t;
typedef uint32_t dev_t;
typedef uint32_t nfds_t;

/* Seconds since 1970-01-01 UTC, unsigned. */
typedef uint32_t time_t;
typedef uint32_t useconds_t;
typedef int32_t suseconds_t;

NDK_STATIC_ASSERT(sizeof(size_t) == 4, "size_t is 32 bits");

NDK_END_DECLS

#endif
