// Every call of the root task that a slot of the u2r thunk table can hold.
#pragma once

#include "../common/nativedk/common/file_additions.h"
#include "root_atomic.h"
#include "root_cond.h"
#include "root_err.h"
#include "root_eglwrap.h"
#include "root_file.h"
#include "root_heaps.h"
#include "root_log.h"
#include "root_main.h"
#include "root_mesg.h"
#include "root_mutex.h"
#include "root_pthread.h"
#include "root_semaphore.h"
#include "root_syscalls.h"
#include "root_times.h"
#include "root_vgwrap.h"
