// Message queues by id. A queue holds whole messages up to its capacity in
// bytes; writers wait for room, readers for a message, and deleting a queue
// wakes everyone with SYSLIB_MSGQ_DELETED.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/faults.h"
#include "platform/sim/queues.h"
#include "platform/src/thread.h"

namespace usys {

// The lock guards what follows it. used is the sum of the sizes of the messages and stays at or
// below capacity, which is set at creation and then only read.
struct Queue {
  uint32_t id = 0;
  uint32_t capacity = 0;
  std::mutex lock;
  // Readers park for a message and writers for room: each is woken only by
  // what it waits for (or the queue's deletion), after the lock is released.
  std::vector<detail::PlatformThread*> readers;
  std::vector<detail::PlatformThread*> writers;
  std::deque<std::string> messages;
  uint32_t used = 0;
  bool deleted = false;
  // Calls now inside a wait, for reading or writing; queue_waiters() reports it.
  int waiters = 0;
};

// What an opener holds. The shared_ptr keeps the Queue alive after queue_delete() drops it from
// the registry, so a later read or write finds deleted set rather than freed memory. access keeps
// the flags given to open.
struct MsgQueueHandle {
  std::shared_ptr<Queue> queue;
  uint32_t access;
};

namespace {

constexpr uint32_t KNOWN_FLAGS =
    SYSLIB_MSGQ_CREATE | SYSLIB_MSGQ_READ | SYSLIB_MSGQ_WRITE | SYSLIB_MSGQ_GLOBAL;

struct QueueRegistry {
  std::mutex lock;
  std::map<uint64_t, std::shared_ptr<Queue>> queues;
  std::vector<std::unique_ptr<MsgQueueHandle>> handles;  // handed out for the life of the process
};

QueueRegistry& registry() {
  static QueueRegistry* r = new QueueRegistry;
  return *r;
}

// Puts the global flag in bit 32, above the id, so a global and a non-global queue can share an
// id: id 5 has key 0x5, or 0x100000005 when global.
uint64_t key_of(uint32_t id, bool global) { return (global ? uint64_t{1} << 32 : 0) | id; }

std::shared_ptr<Queue> find_queue(uint32_t id, bool global) {
  QueueRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.queues.find(key_of(id, global));
  return it == r.queues.end() ? nullptr : it->second;
}

// Looks up and inserts under one hold of the lock, so two threads creating the same id get the
// same queue. An existing queue is returned as it is and the capacity argument is then ignored.
std::shared_ptr<Queue> find_or_create(uint32_t id, bool global, uint32_t capacity, bool create) {
  QueueRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.queues.find(key_of(id, global));
  if (it != r.queues.end()) return it->second;
  if (!create) return nullptr;
  auto q = std::make_shared<Queue>();
  q->id = id;
  q->capacity = capacity;
  r.queues[key_of(id, global)] = q;
  return q;
}

// Takes one message off (or, peeking, only looks at it), moving at most length bytes.
int32_t take_message(Queue& q, void* buffer, uint32_t length, bool peek) {
  // The caller holds the queue's lock and has checked that there is a message; front() on an empty
  // deque is undefined.
  const std::string& m = q.messages.front();
  // A short buffer truncates: reading 4 bytes of a 10-byte message returns 4, takes 10 off used
  // and drops the other 6. A peek leaves the message whole.
  uint32_t moved = std::min<uint32_t>(length, static_cast<uint32_t>(m.size()));
  std::memcpy(buffer, m.data(), moved);
  if (!peek) {
    q.used -= static_cast<uint32_t>(m.size());
    q.messages.pop_front();
  }
  return static_cast<int32_t>(moved);
}

// With the queue's lock held: parks, listed among those waiting for ready(),
// until it holds, the deadline passes or the thread is told to stop. A waiter
// that leaves without what it waited for hands its wake-up on to the next.
template <class Ready>
bool wait_listed(std::unique_lock<std::mutex>& lock, std::vector<detail::PlatformThread*>& list,
                 const detail::Deadline& deadline, Ready ready, detail::WakeList& woken) {
  detail::PlatformThread& me = detail::self();
  detail::WaitEnd end = detail::WaitEnd::Ready;
  while (!ready() && end == detail::WaitEnd::Ready) {
    detail::prepare_park(me);
    // Listed before the lock is released, so a thread that changes the queue right after unlock()
    // already sees this waiter.
    list.push_back(&me);
    lock.unlock();
    end = detail::park(me, deadline);
    lock.lock();
    // Wakers leave the list alone, so the waiter removes itself once it holds the lock again.
    std::erase(list, &me);
  }
  // Tested again whatever ended the wait: a message that arrived just as the deadline passed still
  // counts as success.
  if (ready()) return true;
  if (!list.empty()) woken.add(*list.front());
  return false;
}

// Returns the bytes moved, SYSLIB_MSGQ_DELETED, or 0 when there is no message to give, which
// covers an empty queue, a passed deadline and a stopped wait.
int32_t read_message(Queue& q, void* buffer, uint32_t length, int32_t timeout,
                     const detail::Deadline& deadline) {
  // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
  // released first.
  detail::WakeList woken;  // woken once the lock is released
  std::unique_lock<std::mutex> lock(q.lock);
  auto ready = [&] { return q.deleted || !q.messages.empty(); };
  // There are two ways to wait: without limit, or until a deadline, which queue_read() passes
  // together with SYSLIB_MSGQ_NO_WAIT. Without either, the queue is looked at once.
  if (timeout == SYSLIB_MSGQ_WAIT_FOREVER || deadline) {
    ++q.waiters;
    bool got = wait_listed(lock, q.readers, deadline, ready, woken);
    --q.waiters;
    if (!got) return 0;
  }
  if (q.deleted) return SYSLIB_MSGQ_DELETED;
  if (q.messages.empty()) return 0;
  const bool peek = timeout == SYSLIB_MSGQ_PEEK;
  int32_t moved = take_message(q, buffer, length, peek);
  // Writers wait for different amounts of room: each looks again.
  if (!peek) {
    for (detail::PlatformThread* t : q.writers) woken.add(*t);
  }
  return moved;
}

// Puts the whole message in or nothing. The callers make sure length is at most capacity; a larger
// message would never find room and would wait until deletion. Returns length, 0 if there was no
// room or the wait was cut short, or SYSLIB_MSGQ_DELETED.
int32_t write_message(Queue& q, const void* buffer, uint32_t length, bool wait) {
  detail::WakeList woken;  // woken once the lock is released
  std::unique_lock<std::mutex> lock(q.lock);
  // Cannot wrap, as used never exceeds capacity. With capacity 100 and used 70, 30 bytes fit and
  // 31 do not. Deletion counts as ready so that waiting writers leave.
  auto room = [&] { return q.deleted || q.capacity - q.used >= length; };
  if (wait) {
    ++q.waiters;
    bool got = wait_listed(lock, q.writers, std::nullopt, room, woken);
    --q.waiters;
    if (!got) return 0;
  }
  if (q.deleted) return SYSLIB_MSGQ_DELETED;
  // Decides the call that does not wait; after a successful wait it still holds, since the lock
  // was kept.
  if (!room()) return 0;
  q.messages.emplace_back(static_cast<const char*>(buffer), length);
  q.used += length;
  if (!q.readers.empty()) woken.add(*q.readers.front());  // one message for one reader
  return static_cast<int32_t>(length);
}

}  // namespace

// Returns null for an unknown flag, a size of 0, an injected fault, or a missing queue opened
// without SYSLIB_MSGQ_CREATE. The size must be non-zero even when the queue exists, though it only
// sets the capacity of a new one.
SYSLIB_MSGQ USYSLIB_msgq_open(uint32_t id, uint32_t flags, uint32_t size) {
  detail::stop_point();
  int32_t failed;
  if (detail::platform_fault(sim::PC_MSGQ_OPEN, {id, flags, size}, &failed)) {
    detail::journal_platform_call(sim::PC_MSGQ_OPEN, {id, flags, size}, 0);
    return nullptr;
  }
  MsgQueueHandle* handle = nullptr;
  if ((flags & ~KNOWN_FLAGS) == 0 && size != 0) {
    std::shared_ptr<Queue> q =
        find_or_create(id, flags & SYSLIB_MSGQ_GLOBAL, size, flags & SYSLIB_MSGQ_CREATE);
    if (q) {
      QueueRegistry& r = registry();
      // Taken only now because find_or_create() locks the same mutex, which is not recursive.
      std::lock_guard<std::mutex> g(r.lock);
      r.handles.push_back(std::make_unique<MsgQueueHandle>(MsgQueueHandle{q, flags}));
      handle = r.handles.back().get();
    }
  }
  detail::journal_platform_call(sim::PC_MSGQ_OPEN, {id, flags, size},
                                static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)));
  return handle;
}

int32_t USYSLIB_msgq_read(SYSLIB_MSGQ queue, void* buffer, uint32_t length, int32_t timeout) {
  detail::stop_point();
  int32_t result;
  // A null queue is given id 0 here, since the fault check runs before the arguments are
  // validated.
  uint32_t id = queue != nullptr ? queue->queue->id : 0;
  if (detail::platform_fault(sim::PC_MSGQ_READ, {id, length, static_cast<uint32_t>(timeout)},
                             &result)) {
    return result;
  }
  bool known_timeout = timeout == SYSLIB_MSGQ_WAIT_FOREVER || timeout == SYSLIB_MSGQ_NO_WAIT ||
                       timeout == SYSLIB_MSGQ_PEEK;
  if (queue == nullptr || buffer == nullptr || length == 0 || !known_timeout ||
      !(queue->access & SYSLIB_MSGQ_READ)) {
    return SYSLIB_MSGQ_BAD_ARGUMENT;
  }
  result = read_message(*queue->queue, buffer, length, timeout, std::nullopt);
  // A wait ended by a stop request comes back as 0, so this runs before the caller sees that
  // result.
  detail::stop_point();
  return result;
}

int32_t USYSLIB_msgq_write(SYSLIB_MSGQ queue, const void* buffer, uint32_t length, int32_t timeout) {
  detail::stop_point();
  int32_t result;
  uint32_t id = queue != nullptr ? queue->queue->id : 0;
  if (detail::platform_fault(sim::PC_MSGQ_WRITE, {id, length, static_cast<uint32_t>(timeout)},
                             &result)) {
    return result;
  }
  // Peeking has no meaning for a write, so SYSLIB_MSGQ_PEEK is refused here, unlike in
  // USYSLIB_msgq_read().
  bool known_timeout = timeout == SYSLIB_MSGQ_WAIT_FOREVER || timeout == SYSLIB_MSGQ_NO_WAIT;
  if (queue == nullptr || buffer == nullptr || length == 0 || !known_timeout ||
      !(queue->access & SYSLIB_MSGQ_WRITE) || length > queue->queue->capacity) {
    return SYSLIB_MSGQ_BAD_ARGUMENT;
  }
  result = write_message(*queue->queue, buffer, length, timeout == SYSLIB_MSGQ_WAIT_FOREVER);
  detail::stop_point();
  return result;
}

}  // namespace usys

namespace sim {

namespace {

// Writes by id, without a handle or an access check. Its own shared_ptr keeps the queue alive if
// it is deleted while the write waits.
int32_t system_write(uint32_t id, bool global, const void* bytes, uint32_t length, bool wait) {
  std::shared_ptr<usys::Queue> q = usys::find_queue(id, global);
  if (!q || length == 0 || length > q->capacity) return usys::SYSLIB_MSGQ_BAD_ARGUMENT;
  return usys::write_message(*q, bytes, length, wait);
}

}  // namespace

int32_t queue_write(uint32_t id, bool global, const void* bytes, uint32_t length) {
  return system_write(id, global, bytes, length, true);
}

// Returns 0 at once when the message does not fit, where queue_write() would wait for room.
int32_t queue_try_write(uint32_t id, bool global, const void* bytes, uint32_t length) {
  return system_write(id, global, bytes, length, false);
}

// Also true when the queue already exists, in which case its old capacity stays.
bool queue_create(uint32_t id, bool global, uint32_t capacity) {
  return capacity != 0 && usys::find_or_create(id, global, capacity, true) != nullptr;
}

// Unregisters the queue first, then marks it deleted. From the first step on, the same id can be
// created again as a new, empty queue, while holders of the old one get SYSLIB_MSGQ_DELETED.
// Unread messages are dropped, and a second delete returns false.
bool queue_delete(uint32_t id, bool global) {
  // Declared outside the block so that the queue, and the mutex locked below, outlive the
  // registry's reference.
  std::shared_ptr<usys::Queue> q;
  {
    usys::QueueRegistry& r = usys::registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.queues.find(usys::key_of(id, global));
    if (it == r.queues.end()) return false;
    q = it->second;
    r.queues.erase(it);
  }
  usys::detail::WakeList woken;
  std::lock_guard<std::mutex> g(q->lock);
  q->deleted = true;
  q->messages.clear();
  q->used = 0;
  for (usys::detail::PlatformThread* t : q->readers) woken.add(*t);
  for (usys::detail::PlatformThread* t : q->writers) woken.add(*t);
  return true;
}

bool queue_exists(uint32_t id, bool global) { return usys::find_queue(id, global) != nullptr; }

// A negative timeout waits without limit; otherwise the read waits until the deadline and gives 0
// if no message came.
int32_t queue_read(uint32_t id, bool global, void* buffer, uint32_t length, int timeout_ms) {
  std::shared_ptr<usys::Queue> q = usys::find_queue(id, global);
  if (!q || buffer == nullptr || length == 0) return usys::SYSLIB_MSGQ_BAD_ARGUMENT;
  if (timeout_ms < 0) {
    return usys::read_message(*q, buffer, length, usys::SYSLIB_MSGQ_WAIT_FOREVER, std::nullopt);
  }
  return usys::read_message(*q, buffer, length, usys::SYSLIB_MSGQ_NO_WAIT,
                            usys::detail::deadline_after_ms(timeout_ms));
}

// Parking releases the queue's lock, so a count above 0 means those calls had to wait, not that
// they are passing through.
int queue_waiters(uint32_t id, bool global) {
  std::shared_ptr<usys::Queue> q = usys::find_queue(id, global);
  if (!q) return 0;
  std::lock_guard<std::mutex> g(q->lock);
  return q->waiters;
}

// Counts bytes, not messages; a missing queue gives 0, just like an empty one.
uint32_t queue_used(uint32_t id, bool global) {
  std::shared_ptr<usys::Queue> q = usys::find_queue(id, global);
  if (!q) return 0;
  std::lock_guard<std::mutex> g(q->lock);
  return q->used;
}

}  // namespace sim
