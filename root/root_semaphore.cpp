#include "root/root_semaphore.h"

#include <cstring>

#include "inc/DDISemaphore.h"
#include "platform/usyslib.h"
#include "root/root_err.h"
#include "root/root_lock.h"
#include "root/root_log.h"
#include "root/root_times.h"
#include "root/root_words.h"

namespace ndk {

int32_t sem_fd;
semHandle_t semHandleTable[NDK_SEMAPHORE_MAX_COUNT];

namespace {

// The named-semaphore table is searched and changed by one thread at a time.
RootLock table_lock{SEM_TABLE_LOCK_UID};

uint32_t name_length(const char* name) { return static_cast<uint32_t>(std::strlen(name)) + 1; }

// With the table lock held: the entry in use for handle, or null.
semHandle_t* used_entry(sem_t handle) {
  for (semHandle_t& e : semHandleTable) {
    if (e.used == USED_HANDLE && e.handle == handle) return &e;
  }
  return nullptr;
}

// With the table lock held: the free entry of the lowest index, or null.
semHandle_t* free_entry() {
  for (semHandle_t& e : semHandleTable) {
    if (e.used == UNUSED_HANDLE) return &e;
  }
  return nullptr;
}

// A call of shape 2 on the handle that semid points to: -1 when it could not
// be delivered, else the result word.
int handle_call(uint32_t function, const sem_t* semid) {
  if (semid == nullptr) return -1;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_2(function, sem_fd, *semid, &result) == usys::USYSLIB_UNDELIVERED) {
    return -1;
  }
  return static_cast<int>(result);
}

}  // namespace

int init_semaphores() {
  log_print(2, "Initializing semaphores");
  sem_fd = usys::USYSLIB_open(SEM_DEVICE_NAME, 0, 0);
  if (sem_fd == usys::USYSLIB_BAD_HANDLE) {
    log_print(0, "Error initializing semapore DAL from root");
    return 0;
  }
  table_lock.get();  // made before any application thread exists
  std::memset(semHandleTable, 0, sizeof semHandleTable);
  return 1;
}

// Unnamed semaphores. pshared is not sent: every semaphore of the device can
// be shared.
int sem_init(sem_t* sem, int pshared, unsigned int value) {
  if (sem == nullptr) return -1;
  *sem = 0;
  uint32_t initial = value;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_7(SEM_FN_INT_INIT, sem_fd, &initial, sizeof initial, sem, sizeof *sem,
                            &result) == usys::USYSLIB_UNDELIVERED) {
    return -1;
  }
  return static_cast<int>(result);
}

int sem_destroy(sem_t* semid) { return handle_call(SEM_FN_INT_DESTROY, semid); }

int sem_wait(sem_t* semid) { return handle_call(SEM_FN_INT_WAIT, semid); }

int sem_trywait(sem_t* semid) { return handle_call(SEM_FN_INT_TRYWAIT, semid); }

int sem_post(sem_t* semid) { return handle_call(SEM_FN_INT_POST, semid); }

int sem_timedwait(sem_t* semid, const struct timespec* waitTime) {
  if (semid == nullptr || waitTime == nullptr) return -1;
  // The device takes the interval as 64-bit milliseconds, rounded toward zero.
  Deadline interval;
  if (!Deadline::of(*waitTime, &interval)) {
    setlasterr(ERR_INVALID);
    return -1;
  }
  uint64_t ms = interval.milliseconds();
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_7(SEM_FN_INT_TIMEDWAIT, sem_fd, semid, sizeof *semid, &ms, sizeof ms,
                            &result) == usys::USYSLIB_UNDELIVERED) {
    log_print(1, "Timed wait DAL call failed");
    return -1;
  }
  return static_cast<int>(result);
}

// Named semaphores: each open handle has one entry, which counts its opens and
// is freed by the close of the last one.
sem_t* sem_open(const char* name, int semflg, mode_t mode, unsigned int value) {
  if (name == nullptr) {
    setlasterr(ERR_DEVICE);
    return nullptr;
  }
  SemOpenParam_t param{semflg, mode, value};
  sem_t handle = 0;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_15(SEM_FN_INT_OPEN, sem_fd, const_cast<char*>(name), name_length(name),
                             &param, sizeof param, &handle, sizeof handle, &result, nullptr,
                             0) != 0) {
    log_print(1, "Error calling sem_open DAL");
    setlasterr(ERR_DEVICE);
    return nullptr;
  }
  if (result != SEM_RESULT_OK) return nullptr;

  semHandle_t* entry;
  {
    Hold hold(table_lock.get());
    entry = used_entry(handle);
    // An entry in use keeps its handle word untouched: other threads read it
    // without the lock for their waits and posts.
    if (entry == nullptr && (entry = free_entry()) != nullptr) {
      entry->handle = handle;
      entry->used = USED_HANDLE;
    }
    if (entry != nullptr) ++entry->opens;
  }
  if (entry == nullptr) {
    // The caller gets no pointer to close it with: give the open back.
    uint32_t closed = RESULT_NOT_WRITTEN;
    usys::usys_call_fcn_2(SEM_FN_INT_CLOSE, sem_fd, handle, &closed);
    log_print(1, "sem_open - Run out of handle entries");
    setlasterr(ERR_SEMAPHORE_TABLE_FULL);
    return nullptr;
  }
  return &entry->handle;
}

int sem_close(sem_t* semid) {
  if (semid == nullptr) {
    log_print(1, "sem_close - Bad semid");
    setlasterr(ERR_DEVICE);
    return -1;
  }
  const sem_t handle = *semid;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_2(SEM_FN_INT_CLOSE, sem_fd, handle, &result) != 0) {
    log_print(1, "Error calling sem_close DAL");
    setlasterr(ERR_DEVICE);
    return -1;
  }
  if (result != SEM_RESULT_OK) return static_cast<int>(result);
  Hold hold(table_lock.get());
  semHandle_t* entry = used_entry(handle);
  if (entry != nullptr && --entry->opens == 0) entry->used = UNUSED_HANDLE;
  return 0;
}

// The device forgets the name at once; the table's entry stays with its
// openers until the last of them closes it.
int sem_unlink(const char* name) {
  if (name == nullptr) {
    setlasterr(ERR_DEVICE);
    return -1;
  }
  sem_t handle = 0;
  uint32_t result = RESULT_NOT_WRITTEN;
  if (usys::usys_call_fcn_7(SEM_FN_INT_UNLINK, sem_fd, const_cast<char*>(name), name_length(name),
                            &handle, sizeof handle, &result) != 0) {
    log_print(1, "Error calling sem_unlink DAL");
    setlasterr(ERR_DEVICE);
    return -1;
  }
  return static_cast<int>(result);
}

}  // namespace ndk
