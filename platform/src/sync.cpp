// Sync objects (recursive locks) and events, each behind a record in the
// caller's memory that names an object of the platform's own tables.
#include "platform/runtime.h"
#include "platform/sim/faults.h"
#include "platform/src/objects.h"
#include "platform/src/thread.h"

namespace usys {
namespace {

constexpr uint32_t SYNC_MAGIC = 0x434E5953;   // "SYNC"
constexpr uint32_t EVENT_MAGIC = 0x544E5645;  // "EVNT"
constexpr uint32_t MAX_WAIT_EVENTS = 64;

// An event's own state, under its own lock: a wait lists its thread on each
// event it waits for, and a trigger or a destruction wakes the threads listed
// there, after releasing the lock.
struct EventObject {
  std::mutex lock;
  bool triggered = false;
  uint32_t owner = 0;  // the handle of the thread that made it its own (SYSLIB_EVENT_CTRL_OWN)
  std::vector<detail::PlatformThread*> waiters;
};

detail::ObjectTable<detail::RecursiveLock>& syncs() {
  static auto* t = new detail::ObjectTable<detail::RecursiveLock>;
  return *t;
}

detail::ObjectTable<EventObject>& events() {
  static auto* t = new detail::ObjectTable<EventObject>;
  return *t;
}

template <class Table, class Record>
auto* find(Table& table, const Record* record, uint32_t magic) {
  return record == nullptr || record->words[0] != magic
             ? nullptr
             : table.find(record->words[1], record->words[2]);
}

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

SYSLIB_SYNC USYSLIB_SyncCreate(uint32_t flags, uint32_t uid, SYSLIB_SYNC_RECORD* object) {
  detail::stop_point();
  int32_t failed;
  SYSLIB_SYNC result = nullptr;
  if (object != nullptr && !detail::platform_fault(sim::PC_SYNC_CREATE, {flags, uid}, &failed)) {
    detail::RecursiveLock* lock;
    auto name = syncs().add(&lock);
    if (name.number != 0) {
      *object = {{SYNC_MAGIC, name.number, name.generation, uid}};
      result = object;
    }
  }
  detail::journal_platform_call(sim::PC_SYNC_CREATE, {flags, uid, address_of(object)},
                                result != nullptr ? 0 : -1);
  return result;
}

int32_t USYSLIB_SyncEnter(SYSLIB_SYNC object) {
  detail::PlatformThread& me = detail::self();
  if (detail::must_stop(me)) detail::end_current_thread(detail::ThreadState::Stopped);
  detail::RecursiveLock* lock = find(syncs(), object, SYNC_MAGIC);
  if (lock == nullptr) return -1;
  if (!lock->lock(me)) detail::end_current_thread(detail::ThreadState::Stopped);
  ++me.sync_depth;
  return 0;
}

int32_t USYSLIB_SyncExit(SYSLIB_SYNC object) {
  detail::PlatformThread& me = detail::self();
  detail::RecursiveLock* lock = find(syncs(), object, SYNC_MAGIC);
  if (lock == nullptr) return -1;
  if (!lock->unlock(me)) rt::abort();
  --me.sync_depth;
  if (detail::must_stop(me)) detail::end_current_thread(detail::ThreadState::Stopped);
  return 0;
}

SYSLIB_EVENT USYSLIB_EventCreate(uint32_t flags, uint32_t uid, SYSLIB_EVENT_RECORD* record) {
  detail::stop_point();
  int32_t failed;
  SYSLIB_EVENT result = nullptr;
  if (record != nullptr && !detail::platform_fault(sim::PC_EVENT_CREATE, {flags, uid}, &failed)) {
    EventObject* event;
    auto name = events().add(&event);
    if (name.number != 0) {
      {
        std::lock_guard<std::mutex> g(event->lock);
        event->triggered = false;
        event->owner = 0;
        event->waiters.clear();
      }
      *record = {{EVENT_MAGIC, name.number, name.generation, flags, uid, 0}};
      result = record;
    }
  }
  detail::journal_platform_call(sim::PC_EVENT_CREATE, {flags, uid, address_of(record)},
                                result != nullptr ? 0 : -1);
  return result;
}

int32_t USYSLIB_EventDestroy(SYSLIB_EVENT event) {
  detail::stop_point();
  int32_t result = -1;
  if (EventObject* object = find(events(), event, EVENT_MAGIC)) {
    detail::WakeList woken;
    std::lock_guard<std::mutex> g(object->lock);
    // Destroyed meanwhile by another thread: the record's name is stale.
    if (find(events(), event, EVENT_MAGIC) == object) {
      events().release(event->words[1], event->words[2]);
      *event = {};
      for (detail::PlatformThread* t : object->waiters) woken.add(*t);
      result = 0;
    }
  }
  detail::journal_platform_call(sim::PC_EVENT_DESTROY, {address_of(event)}, result);
  return result;
}

int32_t USYSLIB_EventCtrl(SYSLIB_EVENT event, uint32_t operation) {
  detail::stop_point();
  EventObject* object = find(events(), event, EVENT_MAGIC);
  if (object == nullptr) return -1;
  detail::WakeList woken;
  std::lock_guard<std::mutex> g(object->lock);
  if (find(events(), event, EVENT_MAGIC) != object) return -1;
  switch (operation) {
    case SYSLIB_EVENT_CTRL_TRIGGER:
      object->triggered = true;
      for (detail::PlatformThread* t : object->waiters) woken.add(*t);
      return 0;
    case SYSLIB_EVENT_CTRL_RESET:
      object->triggered = false;
      return 0;
    case SYSLIB_EVENT_CTRL_OWN:
      object->owner = detail::self().handle;
      return 0;
    default:
      return -1;
  }
}

namespace {

constexpr int32_t NONE_TRIGGERED = -1;

// The first of the events that is triggered (its index), SYSLIB_BAD_ARGUMENT
// when one is gone, or NONE_TRIGGERED; with listed given, me is listed on
// each event looked at and not triggered, and *listed counts them.
int32_t look(const SYSLIB_EVENT_RECORD* names, uint32_t count, detail::PlatformThread& me,
             uint32_t* listed) {
  for (uint32_t i = 0; i < count; ++i) {
    EventObject* object = find(events(), &names[i], EVENT_MAGIC);
    if (object == nullptr) return SYSLIB_BAD_ARGUMENT;
    std::lock_guard<std::mutex> g(object->lock);
    if (find(events(), &names[i], EVENT_MAGIC) != object) return SYSLIB_BAD_ARGUMENT;
    if (object->triggered) return static_cast<int32_t>(i);
    if (listed != nullptr) {
      object->waiters.push_back(&me);
      *listed = i + 1;
    }
  }
  return NONE_TRIGGERED;
}

void unlist(const SYSLIB_EVENT_RECORD* names, uint32_t listed, detail::PlatformThread& me) {
  for (uint32_t i = 0; i < listed; ++i) {
    // A destroyed event's object keeps its list until it is created again,
    // which its new owner clears: the waiter takes itself off either way.
    EventObject* object = events().find_any(names[i].words[1]);
    if (object == nullptr) continue;
    std::lock_guard<std::mutex> g(object->lock);
    std::erase(object->waiters, &me);
  }
}

}  // namespace

int32_t USYSLIB_EventWait(const SYSLIB_EVENT* list, uint32_t count, uint32_t timeout_us) {
  detail::stop_point();
  if (list == nullptr || count == 0 || count > MAX_WAIT_EVENTS) return SYSLIB_BAD_ARGUMENT;
  detail::PlatformThread& me = detail::self();
  // The events by name, so that one destroyed meanwhile is noticed.
  SYSLIB_EVENT_RECORD names[MAX_WAIT_EVENTS];
  for (uint32_t i = 0; i < count; ++i) {
    EventObject* object = find(events(), list[i], EVENT_MAGIC);
    if (object == nullptr) return SYSLIB_BAD_ARGUMENT;
    {
      std::lock_guard<std::mutex> g(object->lock);
      if (object->owner != 0 && object->owner != me.handle) return SYSLIB_BAD_ARGUMENT;
    }
    names[i] = *list[i];
  }
  detail::Deadline deadline;
  if (timeout_us != SYSLIB_WAIT_FOREVER) deadline = detail::deadline_after_us(timeout_us);
  int32_t result;
  for (;;) {
    detail::prepare_park(me);
    uint32_t listed = 0;
    result = look(names, count, me, &listed);
    detail::WaitEnd end = result == NONE_TRIGGERED ? detail::park(me, deadline) : detail::WaitEnd::Ready;
    unlist(names, listed, me);
    if (result != NONE_TRIGGERED) break;
    if (end != detail::WaitEnd::Ready) {
      // A stop ends the wait as a time-out does, and then stops the thread.
      result = look(names, count, me, nullptr);
      if (result == NONE_TRIGGERED) result = SYSLIB_TIMEOUT;
      break;
    }
  }
  detail::stop_point();
  return result;
}

}  // namespace usys
