/* Declaration scope of the system's shared headers.
 *
 * Applications (C or C++) see the system's types and calls in the global
 * scope with C linkage. The root task is C++ and runs in one host process with
 * the host's C library, whose types have the same names (pthread_mutex_t,
 * time_t, struct stat ...); it is built with NDK_ROOT_TASK defined and sees the
 * same declarations inside namespace ndk. */
#ifndef NDK_DECLS_H
#define NDK_DECLS_H

#if defined(__cplusplus) && defined(NDK_ROOT_TASK)
#define NDK_BEGIN_DECLS namespace ndk {
#define NDK_END_DECLS }
#elif defined(__cplusplus)
#define NDK_BEGIN_DECLS extern "C" {
#define NDK_END_DECLS }
#else
#define NDK_BEGIN_DECLS
#define NDK_END_DECLS
#endif

#if defined(__cplusplus)
#define NDK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define NDK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif
