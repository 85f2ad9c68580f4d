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

struct EventObject {
  bool triggered = false;
  detail::PlatformThread* owner = nullptr;  // set by SYSLIB_EVENT_CTRL_OWN
};

// Every event's state is guarded by one lock, so that a wait on several events
// sees them together; waits release it.
struct Events {
  std::mutex lock;
  std::condition_variable_any changed;  // an event was triggered or destroyed
  detail::ObjectTable<EventObject> table;
};

detail::ObjectTable<detail::RecursiveLock>& syncs() {
  static auto* t = new detail::ObjectTable<detail::RecursiveLock>;
  return *t;
}

Events& events() {
  static auto* e = new Events;
  return *e;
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
    Events& e = events();
    std::lock_guard<std::mutex> g(e.lock);
    EventObject* event;
    auto name = e.table.add(&event);
    if (name.number != 0) {
      *event = {};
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
  Events& e = events();
  int32_t result = -1;
  {
    std::lock_guard<std::mutex> g(e.lock);
    if (find(e.table, event, EVENT_MAGIC) != nullptr) {
      e.table.release(event->words[1], event->words[2]);
      *event = {};
      e.changed.notify_all();
      result = 0;
    }
  }
  detail::journal_platform_call(sim::PC_EVENT_DESTROY, {address_of(event)}, result);
  return result;
}

int32_t USYSLIB_EventCtrl(SYSLIB_EVENT event, uint32_t operation) {
  detail::stop_point();
  Events& e = events();
  std::lock_guard<std::mutex> g(e.lock);
  EventObject* object = find(e.table, event, EVENT_MAGIC);
  if (object == nullptr) return -1;
  switch (operation) {
    case SYSLIB_EVENT_CTRL_TRIGGER:
      object->triggered = true;
      e.changed.notify_all();
      return 0;
    case SYSLIB_EVENT_CTRL_RESET:
      object->triggered = false;
      return 0;
    case SYSLIB_EVENT_CTRL_OWN:
      object->owner = &detail::self();
      return 0;
    default:
      return -1;
  }
}

int32_t USYSLIB_EventWait(const SYSLIB_EVENT* list, uint32_t count, uint32_t timeout_us) {
  detail::stop_point();
  if (list == nullptr || count == 0 || count > MAX_WAIT_EVENTS) return SYSLIB_BAD_ARGUMENT;
  Events& e = events();
  detail::PlatformThread* me = &detail::self();
  int32_t result = SYSLIB_TIMEOUT;
  {
    std::unique_lock<std::mutex> lock(e.lock);
    // The events by name, so that one destroyed meanwhile is noticed.
    SYSLIB_EVENT_RECORD names[MAX_WAIT_EVENTS];
    for (uint32_t i = 0; i < count; ++i) {
      EventObject* object = find(e.table, list[i], EVENT_MAGIC);
      if (object == nullptr || (object->owner != nullptr && object->owner != me)) {
        return SYSLIB_BAD_ARGUMENT;
      }
      names[i] = *list[i];
    }
    auto settled = [&] {
      for (uint32_t i = 0; i < count; ++i) {
        EventObject* object = find(e.table, &names[i], EVENT_MAGIC);
        if (object == nullptr) {
          result = SYSLIB_BAD_ARGUMENT;
          return true;
        }
        if (object->triggered) {
          result = static_cast<int32_t>(i);
          return true;
        }
      }
      return false;
    };
    detail::Deadline deadline;
    if (timeout_us != SYSLIB_WAIT_FOREVER) deadline = detail::deadline_after_us(timeout_us);
    detail::block(lock, e.changed, deadline, settled);
  }
  detail::stop_point();
  return result;
}

}  // namespace usys
