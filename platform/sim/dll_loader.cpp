// The library loader: checks a load request, the file's SHA-256 digest, and
// loads that same open file.
#include "platform/sim/dll_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sim/sysctrl.h"

namespace sim {
namespace {

// Loaded libraries are never unloaded. The dynamic loader knows each one by
// every name it was opened under, "/proc/self/fd/N", and answers a later open
// of such a name with that library, whatever file the number now stands for.
// So each descriptor handed to dlopen stays open for good, and a file already
// loaded (known by device and inode, which its open descriptor keeps alive) is
// answered here, without another descriptor.
struct LoadedFile {
  void* handle;
  int fd;
};

struct Loaded {
  std::mutex lock;
  std::map<std::string, void*> handles;  // by request name
  std::map<std::pair<dev_t, ino_t>, LoadedFile> files;
};

Loaded& loaded() {
  static auto* l = new Loaded;  // lives as long as the process
  return *l;
}

std::string hex_of(const uint8_t* digest, std::size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0xF];
  }
  return hex;
}

// Copies from an address that the application gave, without trusting it: an
// unmapped or unreadable range fails instead of faulting. The pipe serves
// where the kernel refuses cross-memory reads.
bool copy_from_application(uint32_t address, void* out, std::size_t length) {
  void* from = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  iovec local{out, length};
  iovec remote{from, length};
  ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return n == static_cast<ssize_t>(length);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  bool copied = ::write(fds[1], from, length) == static_cast<ssize_t>(length) &&
                ::read(fds[0], out, length) == static_cast<ssize_t>(length);
  ::close(fds[0]);
  ::close(fds[1]);
  return copied;
}

// A file name of the library folder: terminated, not empty, not "." or "..",
// without a path separator.
bool acceptable_name(const char* field, std::size_t size, std::string* name) {
  std::size_t length = ::strnlen(field, size);
  if (length == size || length == 0) return false;
  name->assign(field, length);
  if (*name == "." || *name == "..") return false;
  return name->find_first_of("/\\") == std::string::npos;
}

bool file_sha256_hex(int fd, std::string* hex) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  uint8_t chunk[64 * 1024];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    sha256_update(&ctx, static_cast<std::size_t>(n), chunk);
    at += n;
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  *hex = hex_of(digest, sizeof digest);
  return true;
}

// The request's 64 hash bytes against the digest, without stopping at the
// first difference.
bool same_hash(const char* requested, const std::string& hex) {
  unsigned char differ = 0;
  for (std::size_t i = 0; i < DLL_REQUEST_HASH_SIZE; ++i) {
    differ |= static_cast<unsigned char>(requested[i] ^ hex[i]);
  }
  return differ == 0;
}

// Closes the file unless it now stands for a loaded library.
struct OpenFile {
  int fd;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

// Loads the open file itself, through its descriptor's name.
loader::Outcome load_open_file(OpenFile& file, const struct stat& st, const std::string& name) {
  Loaded& l = loaded();
  std::lock_guard<std::mutex> g(l.lock);
  auto known = l.files.find({st.st_dev, st.st_ino});
  if (known != l.files.end()) {
    l.handles[name] = known->second.handle;
    return {DLL_STATUS_LOADED, {}};
  }
  std::string path = "/proc/self/fd/" + std::to_string(file.fd);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    return {DLL_STATUS_LOAD_FAILED, error != nullptr ? error : "dlopen failed"};
  }
  l.files[{st.st_dev, st.st_ino}] = {handle, file.fd};
  file.fd = -1;  // stays open with the library
  l.handles[name] = handle;
  return {DLL_STATUS_LOADED, {}};
}

}  // namespace

namespace loader {

Outcome serve(const ndk::message_t& request, int folder_fd) {
  char record[DLL_REQUEST_SIZE];
  if (request.Data[1] != DLL_REQUEST_SIZE || request.Data[0] == 0 ||
      !copy_from_application(request.Data[0], record, sizeof record)) {
    return {DLL_STATUS_BAD_REQUEST, {}};
  }
  std::string name;
  if (!acceptable_name(record + DLL_REQUEST_NAME_OFFSET, DLL_REQUEST_NAME_SIZE, &name)) {
    return {DLL_STATUS_REFUSED_NAME, {}};
  }
  if (folder_fd < 0) return {DLL_STATUS_NOT_FOUND, {}};
  // O_NONBLOCK: a FIFO in the folder must not hold the reader in its open.
  OpenFile file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    // ELOOP: the name is a symbolic link, which O_NOFOLLOW refuses.
    return {errno == ELOOP ? uint32_t{DLL_STATUS_REFUSED_NAME} : uint32_t{DLL_STATUS_NOT_FOUND}, {}};
  }
  struct stat st;
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {DLL_STATUS_REFUSED_NAME, {}};
  std::string hex;
  if (!file_sha256_hex(file.fd, &hex)) return {DLL_STATUS_LOAD_FAILED, std::strerror(errno)};
  if (!same_hash(record + DLL_REQUEST_HASH_OFFSET, hex)) return {DLL_STATUS_HASH_MISMATCH, {}};
  return load_open_file(file, st, name);
}

}  // namespace loader

void* loaded_library(const std::string& name) {
  Loaded& l = loaded();
  std::lock_guard<std::mutex> g(l.lock);
  auto it = l.handles.find(name);
  return it == l.handles.end() ? nullptr : it->second;
}

std::string sha256_hex(const void* bytes, std::size_t length) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, length, static_cast<const uint8_t*>(bytes));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return hex_of(digest, sizeof digest);
}

}  // namespace sim
