/* The record that an application may hand to GraphicsInit: the log level of
 * the graphics layer and its own allocators. A null member keeps the
 * allocator in place; the extended pair is stored but never called. */
#ifndef NDK_GRAPHICSINIT_H
#define NDK_GRAPHICSINIT_H

#include <stddef.h>
#include <stdint.h>

#include "../../inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

typedef struct graphicsInit_t {
  int32_t logLevel;
  void* (*allocfn)(size_t size);
  void* (*reallocfn)(void* block, size_t size);
  void (*freefn)(void* block);
  void* (*allocExfn)(size_t size);
  void (*freeExfn)(void* block);
} graphicsInit_t;

NDK_STATIC_ASSERT(sizeof(graphicsInit_t) == 24, "graphicsInit_t is six words");
NDK_STATIC_ASSERT(offsetof(graphicsInit_t, allocfn) == 4, "graphicsInit_t.allocfn");
NDK_STATIC_ASSERT(offsetof(graphicsInit_t, freeExfn) == 20, "graphicsInit_t.freeExfn");

NDK_END_DECLS

#endif
