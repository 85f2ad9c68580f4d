// Devices by name and the one dispatch point of every device call.
#include "platform/sim/device.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/sim/faults.h"
#include "platform/sim/journal.h"
#include "platform/src/objects.h"
#include "platform/src/thread.h"

namespace sim {
namespace {

// A plain pointer is enough, since the registry keeps its devices for good.
struct OpenHandle {
  Device* device = nullptr;
  uint32_t access = 0;
  uint32_t mode = 0;
};

// Handles are names of a table that a call reads without a lock: 20 bits of
// slot and 11 of generation, so that a handle is never 0 or negative, and a
// closed one comes back only after its slot has been reused 2047 times.
using HandleTable = usys::detail::ObjectTable<OpenHandle, 20, 11>;

// Devices are never destroyed: a handle opened on a device that was replaced
// since keeps reaching it, and a call holds no reference while it runs.
struct DeviceRegistry {
  std::mutex lock;  // devices and every_device; opens and closes
  std::map<std::string, std::shared_ptr<Device>> devices;
  // Only grows: it keeps replaced and unregistered devices alive for handles that still point to
  // them.
  std::vector<std::shared_ptr<Device>> every_device;
  HandleTable handles;
};

DeviceRegistry& registry() {
  // Allocated once and not destroyed, so calls made while the process ends still find it.
  static auto* r = new DeviceRegistry;
  return *r;
}

// The device behind an open handle, or null.
Device* open_device(int32_t handle) {
  // No open handle has such a value, so it need not be split into slot and generation.
  if (handle <= 0) return nullptr;
  HandleTable::Name name = HandleTable::name_of(static_cast<uint32_t>(handle));
  const OpenHandle* open = registry().handles.find(name.number, name.generation);
  if (open == nullptr) return nullptr;
  Device* device = open->device;
  // A close and a reuse of the slot meanwhile: the handle is not open any more.
  return registry().handles.find(name.number, name.generation) == open ? device : nullptr;
}

constexpr uint32_t FIRST_MAPPED_ADDRESS = 4096;

// The journal stores addresses as 32-bit words.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

JournalBuffer copy_buffer(BufferSource source, uint8_t index, const void* data, uint32_t length,
                          uint32_t limit) {
  JournalBuffer b;
  b.source = source;
  b.index = index;
  b.address = address_of(data);
  // The full length is recorded even when the bytes are cut: a buffer of 300 bytes under a limit
  // of 64 shows length 300 and 64 bytes. A limit of 0 records just address and length.
  b.length = length;
  // Nothing is ever mapped in the first page: an address there is a small
  // number sent by mistake, which the device refuses; copying it would crash.
  if (b.address >= FIRST_MAPPED_ADDRESS) {
    b.bytes.assign(static_cast<const char*>(data), std::min(length, limit));
  }
  return b;
}

// The bytes that one declaration names in this call.
JournalBuffer declared_buffer(const Call& call, const BufferDecl& d, uint32_t limit) {
  // For a buffer the length is the one the caller sent. For a word or the result, which arrive as
  // bare pointers, it comes from the declaration.
  switch (d.source) {
    case BufferDecl::Buffer: {
      const Call::Buffer& b = call.buffers[d.index];
      return copy_buffer(BufferSource::Buffer, d.index, b.data, b.length, limit);
    }
    case BufferDecl::Word:
      return copy_buffer(BufferSource::Word, d.index, call.word_as<void>(d.index), d.length, limit);
    case BufferDecl::Result:
      return copy_buffer(BufferSource::Result, 0, call.result, d.length, limit);
  }
  return {};
}

// Must hold before declared_buffer() indexes the call's words or buffers. It says nothing about
// the pointers: a null result pointer passes and is left to the handler.
bool declared_valid(const Call& call, const BufferDecl& d) {
  switch (d.source) {
    case BufferDecl::Buffer: return d.index < call.buffer_count;
    case BufferDecl::Word: return d.index < call.word_count;
    case BufferDecl::Result: return true;
  }
  return false;
}

// Journals a call that the dispatch point delivered or refused.
int32_t journalled_dispatch(Call& call, Device* device, const DeviceFunction* function,
                            bool deliverable) {
  // Expects a function whenever deliverable is true; otherwise device and function may be null,
  // and the entry shows an empty device name or "?" as the function name.
  Journal& j = journal();
  uint32_t limit = j.capture_limit();
  JournalEntry entry;
  entry.thread = call.caller_thread;
  entry.task = call.caller_task;
  entry.device = device ? device->name() : std::string();
  entry.handle = call.handle;
  entry.function = call.function;
  entry.name = function ? function->name : std::string("?");
  entry.shape = call.shape;
  entry.words.assign(call.words, call.words + call.word_count);
  // Inputs are copied before the handler runs, because it may overwrite them. A declaration with
  // both direction bits set is captured here and again afterwards.
  if (deliverable) {
    for (const BufferDecl& d : function->buffers) {
      if (static_cast<uint8_t>(d.dir) & static_cast<uint8_t>(Dir::In)) {
        // The device can decline to have a buffer's content read for this call; the entry then
        // still has its address and length.
        entry.in.push_back(declared_buffer(call, d, device->reads(call, d) ? limit : 0));
      }
    }
  }

  int32_t result = usys::USYSLIB_UNDELIVERED;
  if (deliverable) {
    std::optional<Fault> fault = take_fault(device->name(), call.function, call.words, call.word_count);
    // A scripted fault takes the place of the handler, which then does not run at all.
    result = fault ? fault_result(*fault) : function->handler(call);
    // Captured whatever the result was, so after a fault the entry shows what the caller's memory
    // already contained.
    for (const BufferDecl& d : function->buffers) {
      if (static_cast<uint8_t>(d.dir) & static_cast<uint8_t>(Dir::Out)) {
        entry.out.push_back(declared_buffer(call, d, limit));
      }
    }
  }
  entry.result = result;
  j.record(std::move(entry));
  return result;
}

int32_t dispatch(Call& call) {
  usys::detail::PlatformThread& me = usys::detail::self();
  // Taken from the calling thread's own data on every call, so handlers can identify the caller
  // without being told.
  call.caller_task = me.tls[usys::USYSLIB_TLS_TASK_ID];
  call.caller_thread = me.utcb->words[usys::UTCB_MY_GLOBAL_ID];

  Device* device = open_device(call.handle);
  const DeviceFunction* function = device ? device->find(call.function) : nullptr;
  // The shape must be the one the function was registered with. GetTicks, for example, is
  // registered with shape 2, so calling it through usys_call_fcn_0 comes back undelivered.
  bool deliverable = function != nullptr && function->shape == call.shape;
  if (deliverable) {
    // The result narrows with each declaration: one that names a missing word or buffer makes the
    // call undeliverable.
    for (const BufferDecl& d : function->buffers) deliverable = deliverable && declared_valid(call, d);
  }
  // Comes before the refusal below so that undeliverable calls are journalled as well. That path
  // takes faults itself, so one call does not ask for a fault twice.
  if (journal().active()) return journalled_dispatch(call, device, function, deliverable);
  if (!deliverable) return usys::USYSLIB_UNDELIVERED;
  if (faults_armed()) {
    std::optional<Fault> fault = take_fault(device->name(), call.function, call.words, call.word_count);
    if (fault) return fault_result(*fault);
  }
  return function->handler(call);
}

// Journals an open or a close.
void journal_handle_call(const std::string& device, int32_t handle, uint32_t function,
                         const char* name, std::initializer_list<uint32_t> words, int32_t result) {
  Journal& j = journal();
  // Tested before the thread is looked up or strings are copied, so nothing is built while the
  // journal is off.
  if (!j.active()) return;
  usys::detail::PlatformThread& me = usys::detail::self();
  JournalEntry e;
  e.thread = me.utcb->words[usys::UTCB_MY_GLOBAL_ID];
  e.task = me.tls[usys::USYSLIB_TLS_TASK_ID];
  e.device = device;
  e.handle = handle;
  e.function = function;
  e.name = name;
  e.words = words;
  e.result = result;
  j.record(std::move(e));
}

// One device call of the given shape.
int32_t call(uint8_t shape, uint32_t fn, int32_t h, std::initializer_list<uint32_t> words,
             std::initializer_list<Call::Buffer> buffers, uint32_t* result = nullptr) {
  usys::detail::stop_point();
  Call c;
  c.shape = shape;
  c.function = fn;
  c.handle = h;
  // Fills the arrays of the call from the front while counting, so the counts match what was
  // passed. The wrappers below pass at most 3 words and 4 buffers.
  for (uint32_t w : words) c.words[c.word_count++] = w;
  for (const Call::Buffer& b : buffers) c.buffers[c.buffer_count++] = b;
  c.result = result;
  int32_t r = dispatch(c);
  usys::detail::stop_point();
  return r;
}

}  // namespace

// By default a device accepts an open; any value other than 0 makes USYSLIB_open() take the handle
// back.
int32_t Device::on_open(int32_t, uint32_t, uint32_t) { return 0; }
void Device::on_close(int32_t) {}
bool Device::reads(const Call&, const BufferDecl&) const { return true; }

// Keeps functions in a table indexed by number. Adding number 5 to an empty table makes 6 entries,
// with 0 to 4 null and therefore unknown to find(). Adding a number again replaces its function.
// The table has no lock, so functions belong in the constructor, before the device is registered.
void Device::add(DeviceFunction function) {
  uint32_t number = function.number;
  // Also bounds the resize below, which would otherwise follow whatever number it was given.
  if (number >= MAX_FUNCTIONS) throw std::invalid_argument("device function number out of range");
  if (number >= functions_.size()) functions_.resize(number + 1);
  functions_[number] = std::make_unique<DeviceFunction>(std::move(function));
}

const DeviceFunction* Device::find(uint32_t number) const {
  return number < functions_.size() ? functions_[number].get() : nullptr;
}

// A device of the same name is replaced for later opens only; handles already open stay with the
// old one.
void register_device(std::shared_ptr<Device> device) {
  DeviceRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.every_device.push_back(device);
  // Read before the pointer is moved away in the next statement.
  std::string name = device->name();
  r.devices[name] = std::move(device);
}

// Later opens of the name fail, while handles that are already open go on working.
void unregister_device(const std::string& name) {
  DeviceRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.devices.erase(name);
}

std::shared_ptr<Device> find_device(const std::string& name) {
  DeviceRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.devices.find(name);
  return it == r.devices.end() ? nullptr : it->second;
}

// Finds the shared pointer that belongs to the handle's plain one by searching every device ever
// registered, so it also works for a device that has been replaced. Null if the handle is not
// open.
std::shared_ptr<Device> device_of(int32_t handle) {
  Device* device = open_device(handle);
  if (device == nullptr) return nullptr;
  DeviceRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const std::shared_ptr<Device>& d : r.every_device) {
    if (d.get() == device) return d;
  }
  return nullptr;
}

}  // namespace sim

namespace usys {

int32_t USYSLIB_open(const char* name, uint32_t access, uint32_t mode) {
  detail::stop_point();
  // A null name becomes empty text for the fault lookup and the journal, but is not looked up as a
  // device.
  std::string device_name = name != nullptr ? name : "";
  int32_t handle = USYSLIB_BAD_HANDLE;
  // Any scripted fault makes the open fail with the bad handle; the value the fault carries is not
  // used here.
  std::optional<sim::Fault> fault = sim::take_fault(device_name, sim::FN_OPEN, nullptr, 0);
  std::shared_ptr<sim::Device> device = name != nullptr ? sim::find_device(device_name) : nullptr;
  if (!fault && device) {
    sim::DeviceRegistry& r = sim::registry();
    sim::HandleTable::Name opened{0, 0};
    {
      std::lock_guard<std::mutex> g(r.lock);
      sim::OpenHandle* open = nullptr;
      opened = r.handles.add(&open);
      // A slot number of 0 means that the table gave no slot, and the open then fails.
      if (opened.number != 0) *open = {device.get(), access, mode};
    }
    if (opened.number != 0) {
      handle = static_cast<int32_t>(opened.word());
      // Called without the registry's lock, so the device may take its own lock or use the
      // registry. If it refuses, the slot is released again and the caller never learns the
      // handle.
      if (device->on_open(handle, access, mode) != 0) {
        std::lock_guard<std::mutex> g(r.lock);
        r.handles.release(opened.number, opened.generation);
        handle = USYSLIB_BAD_HANDLE;
      }
    }
  }
  // Failed opens are journalled too, with the bad handle as both handle and result.
  sim::journal_handle_call(device_name, handle, sim::FN_OPEN, "open", {access, mode}, handle);
  return handle;
}

int32_t USYSLIB_close(int32_t handle) {
  detail::stop_point();
  sim::Device* device = nullptr;
  {
    sim::DeviceRegistry& r = sim::registry();
    // Looking up and releasing are one locked step, so of two threads that close the same handle
    // just one finds it open; the other gets -1.
    std::lock_guard<std::mutex> g(r.lock);
    device = sim::open_device(handle);
    if (device != nullptr) {
      sim::HandleTable::Name name = sim::HandleTable::name_of(static_cast<uint32_t>(handle));
      r.handles.release(name.number, name.generation);
    }
  }
  // Comes after the release, so no new call can reach the device through this handle while it
  // drops its state. A call that began earlier may still be running.
  if (device) device->on_close(handle);
  int32_t result = device ? 0 : -1;
  sim::journal_handle_call(device ? device->name() : std::string(), handle, sim::FN_CLOSE, "close",
                           {}, result);
  return result;
}

// The number in the name of these wrappers is the shape that dispatch() compares with the
// registered one. Shapes 5 and 9 carry the same arguments, as do 6 and 11, yet they are not
// interchangeable.
int32_t usys_call_fcn_0(uint32_t fn, int32_t h, uint32_t w0) {
  return sim::call(0, fn, h, {w0}, {});
}

int32_t usys_call_fcn_1(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1) {
  return sim::call(1, fn, h, {w0, w1}, {});
}

int32_t usys_call_fcn_2(uint32_t fn, int32_t h, uint32_t w0, uint32_t* result) {
  return sim::call(2, fn, h, {w0}, {}, result);
}

int32_t usys_call_fcn_3(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1, uint32_t w2) {
  return sim::call(3, fn, h, {w0, w1, w2}, {});
}

int32_t usys_call_fcn_4(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1, uint32_t* result) {
  return sim::call(4, fn, h, {w0, w1}, {}, result);
}

int32_t usys_call_fcn_5(uint32_t fn, int32_t h, void* b0, uint32_t l0) {
  return sim::call(5, fn, h, {}, {{b0, l0}});
}

int32_t usys_call_fcn_6(uint32_t fn, int32_t h, uint32_t w0, void* b0, uint32_t l0) {
  return sim::call(6, fn, h, {w0}, {{b0, l0}});
}

// Declarations refer to b0 and b1 as buffers 0 and 1, in the order listed here; the result pointer
// travels separately and has no index.
int32_t usys_call_fcn_7(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                        uint32_t* result) {
  return sim::call(7, fn, h, {}, {{b0, l0}, {b1, l1}}, result);
}

int32_t usys_call_fcn_8(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1) {
  return sim::call(8, fn, h, {}, {{b0, l0}, {b1, l1}});
}

int32_t usys_call_fcn_9(uint32_t fn, int32_t h, void* b0, uint32_t l0) {
  return sim::call(9, fn, h, {}, {{b0, l0}});
}

int32_t usys_call_fcn_10(uint32_t fn, int32_t h, uint32_t w0, uint32_t w1, void* b0, uint32_t l0) {
  return sim::call(10, fn, h, {w0, w1}, {{b0, l0}});
}

int32_t usys_call_fcn_11(uint32_t fn, int32_t h, uint32_t w0, void* b0, uint32_t l0) {
  return sim::call(11, fn, h, {w0}, {{b0, l0}});
}

int32_t usys_call_fcn_12(uint32_t fn, int32_t h, uint32_t w0, void* b0, uint32_t l0,
                         uint32_t* result) {
  return sim::call(12, fn, h, {w0}, {{b0, l0}}, result);
}

int32_t usys_call_fcn_13(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                         void* b2, uint32_t l2) {
  return sim::call(13, fn, h, {}, {{b0, l0}, {b1, l1}, {b2, l2}});
}

int32_t usys_call_fcn_14(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                         void* b2, uint32_t l2, void* b3, uint32_t l3) {
  return sim::call(14, fn, h, {}, {{b0, l0}, {b1, l1}, {b2, l2}, {b3, l3}});
}

// The result pointer stands between the buffers in the parameter list only: b3 is still buffer 3.
int32_t usys_call_fcn_15(uint32_t fn, int32_t h, void* b0, uint32_t l0, void* b1, uint32_t l1,
                         void* b2, uint32_t l2, uint32_t* result, void* b3, uint32_t l3) {
  return sim::call(15, fn, h, {}, {{b0, l0}, {b1, l1}, {b2, l2}, {b3, l3}}, result);
}

}  // namespace usys
