/* Memory allocation and number conversion for native applications (from the
 * host's C library; the u2r thunk table does not serve them). */
#ifndef NDK_STDLIB_H
#define NDK_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void* realloc(void* block, size_t size);
void free(void* block);
int atoi(const char* s);
long strtol(const char* s, char** end, int base);
int abs(int value);

#ifdef __cplusplus
}
#endif

#endif
