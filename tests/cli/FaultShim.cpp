// Preloaded (LD_PRELOAD) into the program under test by the crash test: counts the calls that
// change files (writes, syncs, truncations, creations, renames, removals) and at the Nth one
// stops the process with SIGKILL, or makes the call fail with a chosen error.
//
//   TESSALY_FAULT_AT     the call, counted from 1, where the fault happens (unset: none)
//   TESSALY_FAULT_ERRNO  the error it fails with; unset, the process is killed there. ENOSPC is a
//                        full disk: every later call that needs room fails too (renames and
//                        removals still work); any other error fails that one call.
//   TESSALY_FAULT_COUNT  a file that receives the number of calls counted, when the process exits
//   TESSALY_FAULT_TRACE  set: each counted call is said on the standard error, numbered
//   TESSALY_FAULT_SIGNAL the signal the process sends itself there instead of SIGKILL (SIGSTOP
//                        holds it still at a known call, for a test to signal it there)
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> counted{0};
long faultAt = 0;
int faultErrno = 0;
int faultSignal = SIGKILL;
const char* countFile = nullptr;
bool trace = false;

__attribute__((constructor)) void Configure() {
  if (const char* at = std::getenv("TESSALY_FAULT_AT")) faultAt = std::atol(at);
  if (const char* error = std::getenv("TESSALY_FAULT_ERRNO")) faultErrno = std::atoi(error);
  countFile = std::getenv("TESSALY_FAULT_COUNT");
  trace = std::getenv("TESSALY_FAULT_TRACE") != nullptr;
  if (const char* signal = std::getenv("TESSALY_FAULT_SIGNAL")) faultSignal = std::atoi(signal);
}

__attribute__((destructor)) void ReportCount() {
  if (!countFile) return;
  if (FILE* out = std::fopen(countFile, "w")) {
    std::fprintf(out, "%ld\n", counted.load());
    std::fclose(out);
  }
}

// 0 to make the call, or the error to fail it with. `needsRoom`: the call can meet a full disk.
int Fault(bool needsRoom, const char* name, const char* path = "") {
  const long call = ++counted;
  if (trace) std::fprintf(stderr, "call %ld: %s %s\n", call, name, path);
  if (faultAt <= 0 || call < faultAt) return 0;
  if (faultErrno == 0) {
    if (call == faultAt) ::kill(::getpid(), faultSignal);
    return 0;
  }
  if (call == faultAt) return faultErrno;
  return faultErrno == ENOSPC && needsRoom ? faultErrno : 0;
}

template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// Calls the next definition of `name` unless a fault is due: then -1 with errno set. `path` is
// what a trace names.
#define FAULT_OR_CALL_ON(path, needsRoom, name, ...)   \
  do {                                                 \
    static auto* next = Next<decltype(::name)>(#name); \
    if (int error = Fault(needsRoom, #name, path)) {   \
      errno = error;                                   \
      return -1;                                       \
    }                                                  \
    return next(__VA_ARGS__);                          \
  } while (0)
#define FAULT_OR_CALL(needsRoom, name, ...) FAULT_OR_CALL_ON("", needsRoom, name, __VA_ARGS__)

// The standard streams are the program's messages, not its files.
#define FILE_FAULT_OR_CALL(fd, needsRoom, name, ...)   \
  do {                                                 \
    static auto* next = Next<decltype(::name)>(#name); \
    if (fd > 2)                                        \
      if (int error = Fault(needsRoom, #name)) {       \
        errno = error;                                 \
        return -1;                                     \
      }                                                \
    return next(__VA_ARGS__);                          \
  } while (0)

// Whether opening with `flags` fails by a fault (errno set then).
bool FaultOnCreate(int flags, const char* path) {
  if (!(flags & O_CREAT) && (flags & O_TMPFILE) != O_TMPFILE) return false;
  int error = Fault(true, "create", path);
  if (error) errno = error;
  return error != 0;
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  FILE_FAULT_OR_CALL(fd, true, write, fd, buffer, count);
}
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t position) {
  FILE_FAULT_OR_CALL(fd, true, pwrite, fd, buffer, count, position);
}
ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t position) {
  FILE_FAULT_OR_CALL(fd, true, pwrite64, fd, buffer, count, position);
}
ssize_t writev(int fd, const struct iovec* vector, int count) {
  FILE_FAULT_OR_CALL(fd, true, writev, fd, vector, count);
}
ssize_t copy_file_range(int in, off64_t* inPosition, int out, off64_t* outPosition, size_t count,
                        unsigned int flags) {
  FAULT_OR_CALL(true, copy_file_range, in, inPosition, out, outPosition, count, flags);
}
int ftruncate(int fd, off_t size) {
  FAULT_OR_CALL(true, ftruncate, fd, size);
}
int ftruncate64(int fd, off64_t size) {
  FAULT_OR_CALL(true, ftruncate64, fd, size);
}
int fsync(int fd) {
  FAULT_OR_CALL(true, fsync, fd);
}
int fdatasync(int fd) {
  FAULT_OR_CALL(true, fdatasync, fd);
}
int rename(const char* from, const char* to) {
  FAULT_OR_CALL_ON(to, false, rename, from, to);
}
int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  FAULT_OR_CALL(false, renameat, fromFolder, from, toFolder, to);
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  FAULT_OR_CALL(false, renameat2, fromFolder, from, toFolder, to, flags);
}
int unlink(const char* path) {
  FAULT_OR_CALL_ON(path, false, unlink, path);
}
int unlinkat(int folder, const char* path, int flags) {
  FAULT_OR_CALL(false, unlinkat, folder, path, flags);
}
int remove(const char* path) {
  FAULT_OR_CALL_ON(path, false, remove, path);
}
int rmdir(const char* path) {
  FAULT_OR_CALL(false, rmdir, path);
}
int mkdir(const char* path, mode_t mode) {
  FAULT_OR_CALL(true, mkdir, path, mode);
}
int link(const char* from, const char* to) {
  FAULT_OR_CALL(true, link, from, to);
}
// A file made with no name gets one here.
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  FAULT_OR_CALL(true, linkat, fromFolder, from, toFolder, to, flags);
}

// Opening counts only when it may create a file (O_TMPFILE makes one with no name).
int open(const char* path, int flags, ...) {
  static auto* next = Next<decltype(::open)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return FaultOnCreate(flags, path) ? -1 : next(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  static auto* next = Next<decltype(::open64)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return FaultOnCreate(flags, path) ? -1 : next(path, flags, mode);
}
int openat(int folder, const char* path, int flags, ...) {
  static auto* next = Next<decltype(::openat)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return FaultOnCreate(flags, path) ? -1 : next(folder, path, flags, mode);
}

}  // extern "C"
