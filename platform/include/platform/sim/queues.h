// The system side's view of the platform's message queues.
#pragma once

#include <cstdint>

namespace sim {

// Writes a message of any length to the queue with that id (global or process
// namespace), waiting without limit for room. -1 when there is no such queue,
// -2 when it is deleted meanwhile; else the bytes written.
int32_t queue_write(uint32_t id, bool global, const void* bytes, uint32_t length);
// The same without waiting: 0 when the queue has no room for the message.
int32_t queue_try_write(uint32_t id, bool global, const void* bytes, uint32_t length);
// Creates the queue when it does not exist (for queues the system side owns).
bool queue_create(uint32_t id, bool global, uint32_t capacity);
// Deletes the queue: every waiter wakes with -2 and every later call on a
// handle of it answers -2. False when there is no such queue.
bool queue_delete(uint32_t id, bool global);
bool queue_exists(uint32_t id, bool global);
// Reads one message, waiting up to timeout_ms (-1: without limit). The bytes
// moved, 0 on time-out, -2 when deleted, -1 when there is no such queue.
int32_t queue_read(uint32_t id, bool global, void* buffer, uint32_t length, int timeout_ms);
// Threads waiting in a read or a write of the queue (for hand-shakes in tests).
int queue_waiters(uint32_t id, bool global);
// Bytes held by the queue's messages.
uint32_t queue_used(uint32_t id, bool global);

}  // namespace sim
