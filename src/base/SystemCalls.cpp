/*
 * Wraps the POSIX calls of the file layer so that each first asks InjectedFault. A nonzero answer
 * sets errno and returns -1 without making the call, and 0 passes the arguments through unchanged.
 * Close differs: it always closes and only then reports the injected error.
 */
#include "base/SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tessaly {

namespace {

// Gives the POSIX failure shape, -1 with errno set, so callers cannot tell an injected failure
// from a real one.
template <typename Result>
Result Failed(int error) {
  errno = error;
  return static_cast<Result>(-1);
}

}  // namespace

namespace sys {

ssize_t Pwrite(int fd, const void* buffer, size_t count, off_t position) {
  if (int error = InjectedFault(SystemCall::Write)) return Failed<ssize_t>(error);
  return ::pwrite(fd, buffer, count, position);
}

ssize_t CopyFileRange(int in, off_t* inPosition, int out, off_t* outPosition, size_t count) {
  if (int error = InjectedFault(SystemCall::Write)) return Failed<ssize_t>(error);
  return ::copy_file_range(in, inPosition, out, outPosition, count, 0);
}

int Ftruncate(int fd, off_t size) {
  if (int error = InjectedFault(SystemCall::Write)) return Failed<int>(error);
  return ::ftruncate(fd, size);
}

int Fsync(int fd) {
  if (int error = InjectedFault(SystemCall::Sync)) return Failed<int>(error);
  return ::fsync(fd);
}

int Close(int fd) {
  // The descriptor is closed even when a fault is injected, so a test never leaks it; the injected
  // error then replaces the real result.
  int error = InjectedFault(SystemCall::Close);
  int result = ::close(fd);
  return error ? Failed<int>(error) : result;
}

int Rename(const char* from, const char* to) {
  if (int error = InjectedFault(SystemCall::Rename)) return Failed<int>(error);
  return std::rename(from, to);
}

int LinkOpenFile(int fd, const char* to) {
  // Checked as a Rename, since it gives a file its final name.
  if (int error = InjectedFault(SystemCall::Rename)) return Failed<int>(error);
#ifdef __linux__
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // For fd 7 this links "/proc/self/fd/7"; AT_SYMLINK_FOLLOW makes linkat link the open file that
  // entry points to, not the entry itself.
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
#else
  (void)fd;
  (void)to;
  // Outside Linux there is no such path, so the call always fails with ENOTSUP.
  return Failed<int>(ENOTSUP);
#endif
}

int Unlink(const char* path) {
  if (int error = InjectedFault(SystemCall::Remove)) return Failed<int>(error);
  return ::unlink(path);
}

}  // namespace sys

}  // namespace tessaly
