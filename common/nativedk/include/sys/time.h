/* struct timeval and the time types live in time.h. */
#ifndef NDK_SYS_TIME_H
#define NDK_SYS_TIME_H

#include "../time.h"

#endif
