/* Native applications: every call of the u2r thunk table under its own name,
 * the variable-argument fronts log_printf and open, and the entry function.
 *
 * An application is a shared object built against these headers alone (with
 * the compiler's freestanding headers); it defines
 *
 *     void ndk_main(void);
 *
 * which runs on the main user thread. The SDK exports the one entry function
 * NDK_ENTRY_NAME, which keeps the table it is given and calls ndk_main; when
 * ndk_main returns, the process ends. */
#ifndef NDK_APP_H
#define NDK_APP_H

#include "../../../thunks/ndk_thunk_defs.h"

#ifndef NDK_ROOT_TASK

#ifdef __cplusplus
extern "C" {
#endif

#define NDK_ENTRY_NAME "ndk_entry"

/* The application's main routine. */
void ndk_main(void);

/* The table that the entry function received. */
extern u2r_thunk_table* ndk_u2r_table;

#define NDK_SLOT(slot, name, ret, params, args, placeholder) ret name params;
#include "../../../thunks/u2r_slots.def"
#undef NDK_SLOT

void log_printf(unsigned int severity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* The mode is read only when flags hold O_CREAT. */
int open(const char* pathname, int flags, ...);

#ifdef __cplusplus
}
#endif

#endif /* NDK_ROOT_TASK */

#endif
