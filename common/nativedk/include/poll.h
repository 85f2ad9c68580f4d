/* The poll record and its event bits.
 *
 * The root task sees the constants only under their NDK_ names; applications
 * also get the POSIX names. */
#ifndef NDK_POLL_H
#define NDK_POLL_H

#include <stddef.h>
#include <stdint.h>

#include "sys/types.h"

NDK_BEGIN_DECLS

#define NDK_POLLIN 0x01
#define NDK_POLLPRI 0x02
#define NDK_POLLOUT 0x04
#define NDK_POLLERR 0x08
#define NDK_POLLHUP 0x10
#define NDK_POLLNVAL 0x20

#ifndef NDK_ROOT_TASK
#define POLLIN NDK_POLLIN
#define POLLPRI NDK_POLLPRI
#define POLLOUT NDK_POLLOUT
#define POLLERR NDK_POLLERR
#define POLLHUP NDK_POLLHUP
#define POLLNVAL NDK_POLLNVAL
#endif

struct pollfd {
  int32_t fd;
  int16_t events;
  int16_t revents;
};

NDK_STATIC_ASSERT(sizeof(struct pollfd) == 8, "pollfd is 8 bytes");
NDK_STATIC_ASSERT(offsetof(struct pollfd, events) == 4, "pollfd.events");
NDK_STATIC_ASSERT(offsetof(struct pollfd, revents) == 6, "pollfd.revents");

NDK_END_DECLS

#endif
