/* The types of the descriptor, process and sleep calls. */
#ifndef NDK_UNISTD_H
#define NDK_UNISTD_H

#include <stddef.h>

#include "sys/types.h"

#endif
