/* The 28-byte queue message of the system. Every queue read and write moves
 * exactly one such record; all words are little-endian. */
#ifndef NDK_MESSAGE_H
#define NDK_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#include "basetype.h"

NDK_BEGIN_DECLS

/* Device codes of the system side that the root task accepts on its queue. */
#define DEVICE_TIMER 4
#define DEVICE_SYSPROF 0x3A

typedef struct MESSAGE {
  DWORD Device;  /* sending device or class */
  DWORD Event;   /* event code */
  DWORD SubMsg;  /* event argument */
  DWORD Length;
  char* DataPtr; /* an address in the sender's memory */
  DWORD Data[2];
} MESSAGE;

/* The same record with the address as a plain word; the message calls of the
 * u2r thunk table take this form. */
typedef struct message_t {
  uint32_t Device;
  uint32_t Event;
  uint32_t SubMsg;
  uint32_t Length;
  uint32_t DataItem;
  uint32_t Data[2];
} message_t;

NDK_STATIC_ASSERT(sizeof(MESSAGE) == 28, "MESSAGE is 28 bytes");
NDK_STATIC_ASSERT(offsetof(MESSAGE, Event) == 4, "MESSAGE.Event");
NDK_STATIC_ASSERT(offsetof(MESSAGE, SubMsg) == 8, "MESSAGE.SubMsg");
NDK_STATIC_ASSERT(offsetof(MESSAGE, Length) == 12, "MESSAGE.Length");
NDK_STATIC_ASSERT(offsetof(MESSAGE, DataPtr) == 16, "MESSAGE.DataPtr");
NDK_STATIC_ASSERT(offsetof(MESSAGE, Data) == 20, "MESSAGE.Data");
NDK_STATIC_ASSERT(sizeof(message_t) == 28, "message_t is 28 bytes");
NDK_STATIC_ASSERT(offsetof(message_t, DataItem) == 16, "message_t.DataItem");
NDK_STATIC_ASSERT(offsetof(message_t, Data) == 20, "message_t.Data");

NDK_END_DECLS

#endif
