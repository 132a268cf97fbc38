#include "shell/app_loader.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "bridge/fd_io.hpp"

extern "C" const unsigned char wisps_app_module[];
extern "C" const unsigned char wisps_app_module_end[];

namespace wisps::shell {

namespace {

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// An anonymous file for code: kernels that default memory files to no-exec need MFD_EXEC,
// older kernels do not know the flag.
int code_file() {
  int fd = memfd_create("wisps-app", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("wisps-app", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  return fd;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The executable's copy is read once: its pages go back (they are clean file pages).
void release(const unsigned char* begin, const unsigned char* end) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

AppEntry load_app_module(std::string& error) {
  bridge::UniqueFd fd(code_file());
  if (!fd.valid()) {
    error = std::string("no memory file for the app module: ") + std::strerror(errno);
    return nullptr;
  }
  if (!write_all(fd.get(), wisps_app_module, static_cast<std::size_t>(wisps_app_module_end - wisps_app_module))) {
    error = std::string("the app module could not be written out: ") + std::strerror(errno);
    return nullptr;
  }
  // Sealed: nothing in the process can change the code once it is loaded.
  fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // Named by process id, not "self", and left open: a debugger attached later reads the module
  // (and its symbols) through the same path.
  const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd.get());
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  release(wisps_app_module, wisps_app_module_end);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "the app module could not be loaded";
    return nullptr;
  }
  fd.release();
  auto entry = reinterpret_cast<AppEntry>(dlsym(handle, kAppEntrySymbol));
  if (!entry) error = std::string("the app module has no ") + kAppEntrySymbol;
  return entry;
}

}  // namespace wisps::shell
