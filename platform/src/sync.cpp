// Sync objects (recursive locks) and events, each behind a record in the
// caller's memory that names an object of the platform's own tables.
#include <memory>
#include <vector>

#include "platform/runtime.h"
#include "platform/sim/faults.h"
#include "thread.h"

namespace usys {
namespace {

constexpr uint32_t SYNC_MAGIC = 0x434E5953;   // "SYNC"
constexpr uint32_t EVENT_MAGIC = 0x544E5645;  // "EVNT"
constexpr uint32_t MAX_WAIT_EVENTS = 64;

struct SyncObject {
  std::mutex lock;
  std::condition_variable_any released;
  detail::PlatformThread* owner = nullptr;
  uint32_t depth = 0;
  SYSLIB_SYNC_RECORD* record = nullptr;
};

struct EventObject {
  bool triggered = false;
  bool alive = true;
  detail::PlatformThread* owner = nullptr;  // set by SYSLIB_EVENT_CTRL_OWN
  SYSLIB_EVENT_RECORD* record = nullptr;
};

// Objects are never freed, so a stale record can only name a dead object.
template <class Object>
struct Table {
  std::mutex lock;
  std::condition_variable_any changed;  // events: one was triggered or destroyed
  std::vector<std::unique_ptr<Object>> objects;

  uint32_t add(Object* object) {
    std::lock_guard<std::mutex> g(lock);
    objects.emplace_back(object);
    return static_cast<uint32_t>(objects.size());
  }
  template <class Record>
  Object* find(const Record* record, uint32_t magic) {
    if (record == nullptr || record->words[0] != magic) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    uint32_t index = record->words[1];
    if (index == 0 || index > objects.size()) return nullptr;
    Object* o = objects[index - 1].get();
    return o->record == record ? o : nullptr;
  }
};

Table<SyncObject>& syncs() {
  static auto* t = new Table<SyncObject>;
  return *t;
}

Table<EventObject>& events() {
  static auto* t = new Table<EventObject>;
  return *t;
}

int32_t enter(SyncObject& s) {
  detail::PlatformThread& me = detail::self();
  std::unique_lock<std::mutex> lock(s.lock);
  if (s.owner != &me) {
    auto free = [&] { return s.owner == nullptr; };
    if (detail::block(lock, s.released, std::nullopt, free) != detail::WaitEnd::Ready) return -1;
    s.owner = &me;
  }
  ++s.depth;
  ++me.sync_depth;
  return 0;
}

}  // namespace

SYSLIB_SYNC USYSLIB_SyncCreate(uint32_t flags, uint32_t uid, SYSLIB_SYNC_RECORD* object) {
  detail::stop_point();
  int32_t failed;
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
  SYSLIB_SYNC result = nullptr;
  if (object != nullptr && !detail::platform_fault(sim::PC_SYNC_CREATE, {flags, uid}, &failed)) {
    auto* s = new SyncObject;
    s->record = object;
    *object = {{SYNC_MAGIC, syncs().add(s), flags, uid}};
    result = object;
  }
  detail::journal_platform_call(sim::PC_SYNC_CREATE, {flags, uid, address},
                                result != nullptr ? 0 : -1);
  return result;
}

int32_t USYSLIB_SyncEnter(SYSLIB_SYNC object) {
  detail::stop_point();
  SyncObject* s = syncs().find(object, SYNC_MAGIC);
  if (s == nullptr) return -1;
  int32_t result = enter(*s);
  detail::stop_point();
  return result;
}

int32_t USYSLIB_SyncExit(SYSLIB_SYNC object) {
  SyncObject* s = syncs().find(object, SYNC_MAGIC);
  if (s == nullptr) return -1;
  detail::PlatformThread& me = detail::self();
  {
    std::lock_guard<std::mutex> g(s->lock);
    if (s->owner != &me) rt::abort();
    if (--s->depth == 0) {
      s->owner = nullptr;
      s->released.notify_one();
    }
  }
  --me.sync_depth;
  detail::stop_point();  // a thread told to stop inside the section stops now
  return 0;
}

SYSLIB_EVENT USYSLIB_EventCreate(uint32_t flags, uint32_t uid, SYSLIB_EVENT_RECORD* record) {
  detail::stop_point();
  int32_t failed;
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  SYSLIB_EVENT result = nullptr;
  if (record != nullptr && !detail::platform_fault(sim::PC_EVENT_CREATE, {flags, uid}, &failed)) {
    auto* e = new EventObject;
    e->record = record;
    *record = {{EVENT_MAGIC, events().add(e), flags, uid, 0, 0}};
    result = record;
  }
  detail::journal_platform_call(sim::PC_EVENT_CREATE, {flags, uid, address},
                                result != nullptr ? 0 : -1);
  return result;
}

int32_t USYSLIB_EventDestroy(SYSLIB_EVENT event) {
  detail::stop_point();
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event));
  Table<EventObject>& t = events();
  EventObject* e = t.find(event, EVENT_MAGIC);
  int32_t result = -1;
  if (e != nullptr) {
    std::lock_guard<std::mutex> g(t.lock);
    e->alive = false;
    e->record = nullptr;
    *event = {};
    t.changed.notify_all();
    result = 0;
  }
  detail::journal_platform_call(sim::PC_EVENT_DESTROY, {address}, result);
  return result;
}

int32_t USYSLIB_EventCtrl(SYSLIB_EVENT event, uint32_t operation) {
  detail::stop_point();
  Table<EventObject>& t = events();
  EventObject* e = t.find(event, EVENT_MAGIC);
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> g(t.lock);
  switch (operation) {
    case SYSLIB_EVENT_CTRL_TRIGGER:
      e->triggered = true;
      t.changed.notify_all();
      return 0;
    case SYSLIB_EVENT_CTRL_RESET:
      e->triggered = false;
      return 0;
    case SYSLIB_EVENT_CTRL_OWN:
      e->owner = &detail::self();
      return 0;
    default:
      return -1;
  }
}

int32_t USYSLIB_EventWait(const SYSLIB_EVENT* list, uint32_t count, uint32_t timeout_us) {
  detail::stop_point();
  if (list == nullptr || count == 0 || count > MAX_WAIT_EVENTS) return SYSLIB_BAD_ARGUMENT;
  Table<EventObject>& t = events();
  EventObject* waited[MAX_WAIT_EVENTS];
  detail::PlatformThread* me = &detail::self();
  for (uint32_t i = 0; i < count; ++i) {
    waited[i] = t.find(list[i], EVENT_MAGIC);
    if (waited[i] == nullptr) return SYSLIB_BAD_ARGUMENT;
    if (waited[i]->owner != nullptr && waited[i]->owner != me) return SYSLIB_BAD_ARGUMENT;
  }
  int32_t result = SYSLIB_TIMEOUT;
  {
    std::unique_lock<std::mutex> lock(t.lock);
    auto settled = [&] {
      for (uint32_t i = 0; i < count; ++i) {
        if (!waited[i]->alive) {
          result = SYSLIB_BAD_ARGUMENT;
          return true;
        }
        if (waited[i]->triggered) {
          result = static_cast<int32_t>(i);
          return true;
        }
      }
      return false;
    };
    detail::Deadline deadline;
    if (timeout_us != SYSLIB_WAIT_FOREVER) deadline = detail::deadline_after_us(timeout_us);
    detail::block(lock, t.changed, deadline, settled);
  }
  detail::stop_point();
  return result;
}

}  // namespace usys
