// The simulated system side's device framework. A device is registered by name
// with a table of its functions; every call crosses one dispatch point that
// checks the handle, the function and its shape, applies scripted faults and
// journals the call with copies of the buffers that the function's declaration
// says the device reads and fills.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

enum class Dir : uint8_t { In = 1, Out = 2, InOut = 3 };

// Which bytes of a call the device reads or fills. A Buffer is journalled with
// the length that the call gave with it; for a Word or the Result, the word (or
// the result pointer) holds the address and length gives the size. Declare every
// buffer of a function: the journal holds the buffers' addresses and lengths
// only through these declarations.
struct BufferDecl {
  enum Source : uint8_t { Buffer = 0, Word = 1, Result = 2 } source;
  uint8_t index;
  Dir dir;
  uint32_t length = 0;
};

// Shorthands for declarations.
inline BufferDecl in_buffer(uint8_t index) { return {BufferDecl::Buffer, index, Dir::In}; }
inline BufferDecl out_buffer(uint8_t index) { return {BufferDecl::Buffer, index, Dir::Out}; }
inline BufferDecl inout_buffer(uint8_t index) { return {BufferDecl::Buffer, index, Dir::InOut}; }
inline BufferDecl out_result(uint32_t length = 4) { return {BufferDecl::Result, 0, Dir::Out, length}; }
inline BufferDecl word_address(uint8_t index, Dir dir, uint32_t length) {
  return {BufferDecl::Word, index, dir, length};
}

struct Call {
  uint32_t function = 0;
  int32_t handle = 0;
  uint8_t shape = 0;
  uint32_t words[4] = {};
  uint8_t word_count = 0;
  struct Buffer {
    void* data;
    uint32_t length;
  } buffers[4] = {};
  uint8_t buffer_count = 0;
  uint32_t* result = nullptr;
  uint32_t caller_task = 0;    // the caller's task id (storage slot 16)
  uint32_t caller_thread = 0;  // the caller's L4 global id

  template <class T>
  T* word_as(uint8_t index) const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(words[index]));
  }
  template <class T>
  T* buffer_as(uint8_t index) const {
    return static_cast<T*>(buffers[index].data);
  }
  void set_result(uint32_t value) const {
    if (result != nullptr) *result = value;
  }
};

using Handler = std::function<int32_t(Call&)>;

struct DeviceFunction {
  uint32_t number;
  std::string name;
  uint8_t shape;
  std::vector<BufferDecl> buffers;
  Handler handler;
};

class Device {
 public:
  explicit Device(std::string name) : name_(std::move(name)) {}
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& name() const { return name_; }
  // Called on every open; a non-zero answer refuses the open (USYSLIB_open gives -1).
  virtual int32_t on_open(int32_t handle, uint32_t access, uint32_t mode);
  virtual void on_close(int32_t handle);
  // Whether the device reads this declared buffer of the call (every one that
  // it declares as read, unless it says otherwise). The journal copies only
  // what the device reads; of the others it keeps the address and the length.
  virtual bool reads(const Call& call, const BufferDecl& buffer) const;

  // Functions are numbered below MAX_FUNCTIONS (std::invalid_argument
  // otherwise) and are all added before the device is registered.
  static constexpr uint32_t MAX_FUNCTIONS = 0x1000;
  void add(DeviceFunction function);
  const DeviceFunction* find(uint32_t number) const;

 private:
  std::string name_;
  std::vector<std::unique_ptr<DeviceFunction>> functions_;  // by number
};

// Registers a device under its name, replacing one of the same name. Handles
// already open on the replaced device keep reaching it.
void register_device(std::shared_ptr<Device> device);
void unregister_device(const std::string& name);
std::shared_ptr<Device> find_device(const std::string& name);

// The device behind an open handle (null when the handle is not open).
std::shared_ptr<Device> device_of(int32_t handle);

}  // namespace sim
