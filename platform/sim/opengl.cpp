// The OpenGL device "/dev/OpenGL": one function per OpenGL ES entry point,
// declared from the rows of thunks/u2r_opengl.def, answering with the bytes
// that tests script.
#include "platform/sim/opengl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "inc/DDIOpenGL.h"
#include "platform/sim/device.h"

namespace sim {
namespace {

// Nothing is mapped in the first page: an address there is no memory.
constexpr uintptr_t FIRST_MAPPED_ADDRESS = 4096;

// A range test only: 0 and 4095 fail, 4096 passes, and an address that passes may still be
// unmapped.
bool is_memory(const void* p) { return reinterpret_cast<uintptr_t>(p) >= FIRST_MAPPED_ADDRESS; }

// What a piece of a row's `sent` column is to the device.
enum class Piece : uint8_t { Word, Read, Filled, Result };

// Read and Filled pieces share one running buffer number, in the row's order; Word and Result take
// none. {Word, Read, Result, Filled} gives in_buffer(0), out_result(4), out_buffer(1).
std::vector<BufferDecl> declarations(std::initializer_list<Piece> pieces) {
  std::vector<BufferDecl> decls;
  uint8_t buffer = 0;
  for (Piece p : pieces) {
    switch (p) {
      case Piece::Word: break;
      case Piece::Read: decls.push_back(in_buffer(buffer++)); break;
      case Piece::Filled: decls.push_back(out_buffer(buffer++)); break;
      case Piece::Result: decls.push_back(out_result(4)); break;
    }
  }
  return decls;
}

// OpenGL ES only records the pointer given to these calls and fetches the array at draw time, so
// reads() leaves their buffer 1 alone whatever its address.
bool is_array_pointer_call(uint32_t function) {
  return function == ndk::OPENGL_FN_glColorPointer || function == ndk::OPENGL_FN_glNormalPointer ||
         function == ndk::OPENGL_FN_glTexCoordPointer || function == ndk::OPENGL_FN_glVertexPointer;
}

// The one held call of the hand-shake.
struct Gate {
  std::optional<uint32_t> function;  // the function whose next call is held
  bool waiting = false;              // a call is held now
  // Set by release(), also before the call has arrived: that call then passes the gate without
  // stopping.
  bool released = false;
};

// The constructor's rows all lead to take(), which follows the buffer bindings, stops at the gate
// and then copies out the scripted answer. Tests drive the gate from another thread: hold_next(),
// wait_held(), release().
class OpenGLDevice : public Device {
 public:
  explicit OpenGLDevice(const OpenGLConfig& config);

  void on_close(int32_t handle) override;
  bool reads(const Call& call, const BufferDecl& buffer) const override;

  void set_answer(const OpenGLAnswer& answer);
  void hold_next(uint32_t function);
  bool wait_held(int timeout_ms);
  void release();

 private:
  int32_t take(Call& c);
  void follow_bindings(const Call& c);
  void pass_gate(uint32_t function);
  const OpenGLAnswer* answer_for(const Call& c) const;
  void fill(const Call& c, const std::string& bytes) const;

  // Guards the answers, the bindings and the gate; mutable because the const reads() takes it too.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<OpenGLAnswer> answers_;
  std::map<int32_t, uint32_t> element_buffer_;  // the element array buffer bound on each handle
  Gate gate_;
};

OpenGLDevice::OpenGLDevice(const OpenGLConfig& config)
    : Device(OPENGL_DEVICE_NAME), answers_(config.answers) {
// Each macro drops its arguments and leaves a Piece, so that a column (ARG(x), IN(p, n)) becomes
// the list {Piece::Word, Piece::Read} for declarations().
#define ARG(x) Piece::Word
#define FLT(x) Piece::Word
#define ZERO Piece::Word
#define RESULT Piece::Result
#define RESULT_AT(p) Piece::Result
#define IN(p, length) Piece::Read
#define OUT(p, length) Piece::Filled
#define CACHE Piece::Filled
#define EMPTY Piece::Read
#define WORDS(...) Piece::Read
#define FLOATS(...) Piece::Read
#define BYTES(...) Piece::Read
#define FIELDS(...) Piece::Read
// Put directly before a parenthesised column, it takes those parentheses as its own call and so
// strips them.
#define NDK_GL_ITEMS(...) __VA_ARGS__
#define NDK_GL(slot, name, ret, params, args, ph, shape, kind, sent)                              \
  add({ndk::OPENGL_FN_##name, "Int" #name, shape, declarations({NDK_GL_ITEMS sent}), \
       [this](Call& c) { return take(c); }});
#include "thunks/u2r_opengl.def"
#undef NDK_GL
#undef NDK_GL_ITEMS
#undef ARG
#undef FLT
#undef ZERO
#undef RESULT
#undef RESULT_AT
#undef IN
#undef OUT
#undef CACHE
#undef EMPTY
#undef WORDS
#undef FLOATS
#undef BYTES
#undef FIELDS
}

// Without this, a later handle given the same number would start with the old one's binding.
void OpenGLDevice::on_close(int32_t handle) {
  std::lock_guard<std::mutex> g(lock_);
  element_buffer_.erase(handle);
}

bool OpenGLDevice::reads(const Call& call, const BufferDecl& buffer) const {
  if (buffer.source != BufferDecl::Buffer) return true;
  if (!is_memory(call.buffers[buffer.index].data)) return false;
  if (buffer.index == 1 && is_array_pointer_call(call.function)) return false;
  // With an element array buffer bound, the index pointer is a byte offset into that buffer.
  // is_memory() can't tell this for offsets of 4096 and more, so the binding decides.
  if (buffer.index == 1 && call.function == ndk::OPENGL_FN_glDrawElements) {
    std::lock_guard<std::mutex> g(lock_);
    auto bound = element_buffer_.find(call.handle);
    return bound == element_buffer_.end() || bound->second == 0;
  }
  return true;
}

// An answer replaces the one with the same function and the same first_word; with and without a
// first word are different entries. New ones go to the end, where answer_for() looks last.
void OpenGLDevice::set_answer(const OpenGLAnswer& answer) {
  std::lock_guard<std::mutex> g(lock_);
  for (OpenGLAnswer& a : answers_) {
    if (a.function == answer.function && a.first_word == answer.first_word) {
      a = answer;
      return;
    }
  }
  answers_.push_back(answer);
}

// Starts a fresh gate, so that a release left over from earlier doesn't let the next call through.
void OpenGLDevice::hold_next(uint32_t function) {
  std::lock_guard<std::mutex> g(lock_);
  gate_ = Gate{function};
}

// True at once when a call is already held, false when none arrives in time.
bool OpenGLDevice::wait_held(int timeout_ms) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return gate_.waiting; });
}

void OpenGLDevice::release() {
  std::lock_guard<std::mutex> g(lock_);
  gate_.released = true;
  changed_.notify_all();
}

// The answer is looked up after the gate, so one set while the call is held is the one it gets. It
// is copied under the lock because set_answer() may change the list while fill() runs. Without an
// answer the result is 0 and the output stays untouched.
int32_t OpenGLDevice::take(Call& c) {
  follow_bindings(c);
  pass_gate(c.function);
  OpenGLAnswer answer;
  {
    std::lock_guard<std::mutex> g(lock_);
    const OpenGLAnswer* scripted = answer_for(c);
    if (scripted == nullptr) return 0;
    answer = *scripted;
  }
  fill(c, answer.bytes);
  return answer.result;
}

// The element array buffer of the handle: bound by glBindBuffer, and unbound
// when glDeleteBuffers deletes it.
void OpenGLDevice::follow_bindings(const Call& c) {
  std::lock_guard<std::mutex> g(lock_);
  if (c.function == ndk::OPENGL_FN_glBindBuffer && c.words[0] == GL_ELEMENT_ARRAY_BUFFER) {
    element_buffer_[c.handle] = c.words[1];
  } else if (c.function == ndk::OPENGL_FN_glDeleteBuffers && is_memory(c.buffers[0].data)) {
    auto bound = element_buffer_.find(c.handle);
    // With nothing bound, no deletion matters; this also keeps a 0 in the list from matching.
    if (bound == element_buffer_.end() || bound->second == 0) return;
    std::vector<uint32_t> names(c.buffers[0].length / 4);
    std::memcpy(names.data(), c.buffers[0].data, names.size() * 4);
    if (std::find(names.begin(), names.end(), bound->second) != names.end()) bound->second = 0;
  }
}

void OpenGLDevice::pass_gate(uint32_t function) {
  std::unique_lock<std::mutex> g(lock_);
  if (gate_.function != function) return;
  // Cleared before the wait, so that just this call is held: the same function called from another
  // thread meanwhile passes.
  gate_.function.reset();
  gate_.waiting = true;
  changed_.notify_all();
  changed_.wait(g, [&] { return gate_.released; });
  gate_ = Gate{};
}

// Needs lock_ held, also for as long as the returned pointer is used. The first match in list
// order wins; an answer without a first word fits every call of its function.
const OpenGLAnswer* OpenGLDevice::answer_for(const Call& c) const {
  for (const OpenGLAnswer& a : answers_) {
    if (a.function != c.function) continue;
    if (a.first_word && (c.word_count == 0 || c.words[0] != *a.first_word)) continue;
    return &a;
  }
  return nullptr;
}

// The call's one filled buffer or result word gets the answer's bytes, as
// many as its length holds.
void OpenGLDevice::fill(const Call& c, const std::string& bytes) const {
  for (const BufferDecl& d : find(c.function)->buffers) {
    if (d.dir != Dir::Out) continue;
    void* at = d.source == BufferDecl::Result ? static_cast<void*>(c.result) : c.buffers[d.index].data;
    uint32_t room = d.source == BufferDecl::Result ? d.length : c.buffers[d.index].length;
    // Shorter answers leave the rest of the buffer as it was: 4 bytes into a room of 16 leave 12
    // untouched, and 16 bytes into a room of 4 are cut to 4.
    if (is_memory(at)) std::memcpy(at, bytes.data(), std::min<std::size_t>(bytes.size(), room));
    return;
  }
}

std::shared_ptr<OpenGLDevice> installed() {
  return std::dynamic_pointer_cast<OpenGLDevice>(find_device(OPENGL_DEVICE_NAME));
}

}  // namespace

void install_opengl(const OpenGLConfig& config) {
  register_device(std::make_shared<OpenGLDevice>(config));
}

void set_opengl_answer(const OpenGLAnswer& answer) {
  if (auto d = installed()) d->set_answer(answer);
}

// The word in the host's byte order: on a little-endian host 0x01020304 becomes the bytes 04 03 02
// 01.
std::string opengl_word_bytes(uint32_t word) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &word, 4);
  return bytes;
}

void hold_next_opengl_call(uint32_t function) {
  if (auto d = installed()) d->hold_next(function);
}

// False also when no device is installed, without waiting.
bool wait_for_held_opengl_call(int timeout_ms) {
  auto d = installed();
  return d && d->wait_held(timeout_ms);
}

void release_held_opengl_call() {
  if (auto d = installed()) d->release();
}

}  // namespace sim
