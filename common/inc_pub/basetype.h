/* Base types of the system: all records are little-endian, 32-bit. */
#ifndef NDK_BASETYPE_H
#define NDK_BASETYPE_H

#include <stdint.h>

#include "ndk_decls.h"

NDK_BEGIN_DECLS

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef int8_t SBYTE;
typedef int16_t SWORD;
typedef int32_t SDWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

NDK_END_DECLS

#endif
