// The shared memory device "/dev/shmem".
//
// A segment is an anonymous memory file; every attach maps it anew into the
// process (read-only attaches without write access), so that all attaches of
// a segment see the same bytes. A removed segment loses its id and key at once
// and its memory with its last detach.
#include "platform/sim/shmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "inc/DDIShMem.h"
#include "platform/sim/device.h"
#include "platform/usyslib.h"

namespace sim {
namespace {

using ndk::shmid_ds;

constexpr uint32_t FIRST_ID = 1;
constexpr uint32_t LAST_ID = 0x7FFFFFFF;  // ids stay positive: shmget answers them as int
constexpr uint32_t SEGMENT_MODE = 0666;   // the device checks no permissions

struct Segment {
  uint32_t id = 0;
  uint32_t key = 0;
  uint32_t size = 0;         // as asked
  uint32_t mapped_size = 0;  // whole pages
  int fd = -1;
  bool removed = false;
  uint32_t attaches = 0;
  uint32_t creator = 0;
  uint32_t last_process = 0;
  uint32_t attach_time = 0;
  uint32_t detach_time = 0;
  uint32_t change_time = 0;

  ~Segment() {
    if (fd >= 0) ::close(fd);
  }
};

using SegmentPtr = std::shared_ptr<Segment>;

struct Attachment {
  SegmentPtr segment;
  uint32_t length;
};

uint32_t now_seconds() { return static_cast<uint32_t>(::time(nullptr)); }

// The caller's process: the process bits of its task id.
uint32_t process_of(const Call& c) { return (c.caller_task >> 8) & 0xF; }

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void write_word(void* at, uint32_t value) { std::memcpy(at, &value, 4); }

constexpr int32_t FAILED = SHM_RESULT_FAILED;

class ShmemDevice : public Device {
 public:
  explicit ShmemDevice(const ShmemConfig& config) : Device(SHM_DEVICE_NAME), config_(config) {
    add({SHM_FN_GET, "shmget", 4, {out_result()}, [this](Call& c) { return get(c); }});
    add({SHM_FN_ATTACH, "shmat", 3, {word_address(1, Dir::Out, 4)},
         [this](Call& c) { return attach(c); }});
    add({SHM_FN_DETACH, "shmdt", 0, {}, [this](Call& c) { return detach(c); }});
    add({SHM_FN_CONTROL, "shmctl", 4, {out_result(sizeof(shmid_ds))},
         [this](Call& c) { return control(c); }});
  }

 private:
  // shmget(key, size): the segment of that key, or a new one (always for
  // IPC_PRIVATE). A size of 0 gets an existing segment and creates none.
  int32_t get(Call& c) {
    if (c.result == nullptr) return FAILED;
    write_word(c.result, static_cast<uint32_t>(FAILED));
    uint32_t key = c.words[0], size = c.words[1];
    std::lock_guard<std::mutex> g(lock_);
    SegmentPtr s;
    auto keyed = key == NDK_IPC_PRIVATE ? by_key_.end() : by_key_.find(key);
    if (keyed != by_key_.end()) {
      s = by_id_.at(keyed->second);
      if (size > s->size) return FAILED;
    } else {
      s = create(c, key, size);
      if (!s) return FAILED;
    }
    write_word(c.result, s->id);
    return 0;
  }

  // With the lock held.
  SegmentPtr create(const Call& c, uint32_t key, uint32_t size) {
    if (size == 0 || size > config_.max_segment_size) return nullptr;
    if (existing_ >= config_.max_segments || next_id_ > LAST_ID) return nullptr;
    auto s = std::make_shared<Segment>();
    s->mapped_size = (size + usys::SYSLIB_PAGE_SIZE - 1) & ~(usys::SYSLIB_PAGE_SIZE - 1);
    s->fd = ::memfd_create("ndk-shm", MFD_CLOEXEC);
    if (s->fd < 0 || ::ftruncate(s->fd, s->mapped_size) != 0) return nullptr;
    s->id = next_id_++;
    s->key = key;
    s->size = size;
    s->creator = s->last_process = process_of(c);
    s->change_time = now_seconds();
    by_id_[s->id] = s;
    if (key != NDK_IPC_PRIVATE) by_key_[key] = s->id;
    ++existing_;
    return s;
  }

  // shmat(shmid, address of the result word, flags).
  int32_t attach(Call& c) {
    void* answer = c.word_as<void>(1);
    if (answer == nullptr) return FAILED;
    write_word(answer, static_cast<uint32_t>(FAILED));
    std::lock_guard<std::mutex> g(lock_);
    auto it = by_id_.find(c.words[0]);
    if (it == by_id_.end()) return FAILED;
    const SegmentPtr& s = it->second;
    int protection = (c.words[2] & NDK_SHM_RDONLY) ? PROT_READ : PROT_READ | PROT_WRITE;
    void* at = ::mmap(nullptr, s->mapped_size, protection, MAP_SHARED, s->fd, 0);
    if (at == MAP_FAILED) return FAILED;
    attachments_[address_of(at)] = {s, s->mapped_size};
    ++s->attaches;
    s->attach_time = now_seconds();
    s->last_process = process_of(c);
    write_word(answer, address_of(at));
    return 0;
  }

  // shmdt(address): only an address that shmat gave.
  int32_t detach(Call& c) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = attachments_.find(c.words[0]);
    if (it == attachments_.end()) return FAILED;
    SegmentPtr s = it->second.segment;
    ::munmap(reinterpret_cast<void*>(static_cast<uintptr_t>(it->first)), it->second.length);
    attachments_.erase(it);
    --s->attaches;
    s->detach_time = now_seconds();
    s->last_process = process_of(c);
    if (s->removed && s->attaches == 0) --existing_;
    return 0;
  }

  // shmctl(shmid, cmd, record): IPC_STAT fills the record, IPC_RMID removes.
  int32_t control(Call& c) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = by_id_.find(c.words[0]);
    if (it == by_id_.end()) return FAILED;
    SegmentPtr s = it->second;
    switch (c.words[1]) {
      case NDK_IPC_STAT:
        if (c.result == nullptr) return FAILED;
        describe(*s, c.result);
        return 0;
      case NDK_IPC_RMID:
        by_id_.erase(it);
        if (s->key != NDK_IPC_PRIVATE) by_key_.erase(s->key);
        s->removed = true;
        if (s->attaches == 0) --existing_;
        return 0;
      default:
        return FAILED;
    }
  }

  static void describe(const Segment& s, void* record) {
    shmid_ds d{};
    d.shm_perm.mode = SEGMENT_MODE;
    d.shm_segsz = s.size;
    d.shm_lpid = s.last_process;
    d.shm_cpid = s.creator;
    d.shm_nattch = s.attaches;
    d.shm_atime = s.attach_time;
    d.shm_dtime = s.detach_time;
    d.shm_ctime = s.change_time;
    std::memcpy(record, &d, sizeof d);
  }

  const ShmemConfig config_;
  std::mutex lock_;
  std::map<uint32_t, SegmentPtr> by_id_;         // segments not removed
  std::map<uint32_t, uint32_t> by_key_;          // their keys (IPC_PRIVATE ones have none)
  std::map<uint32_t, Attachment> attachments_;   // by attach address
  uint32_t existing_ = 0;                        // segments whose memory still exists
  uint32_t next_id_ = FIRST_ID;                  // ids are never given out twice
};

}  // namespace

void install_shmem(const ShmemConfig& config) {
  register_device(std::make_shared<ShmemDevice>(config));
}

}  // namespace sim
