// The folder lock's ownership and its wait, the same on every system; the system's side is in
// FolderLockSystem.h. The process keeps one table of the folders it holds, so that a lock that
// allows reentry shares a folder this process holds already instead of waiting on itself.
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/FolderLock.h"
#include "base/FolderLockSystem.h"

namespace tessaly {

namespace {

struct Held {
  int fd = -1;
  int holders = 0;
};

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

// Folder identity -> the descriptor whose lock this process holds, and how many FolderLocks
// share it.
std::map<std::string, Held>& HeldFolders() {
  static std::map<std::string, Held> held;
  return held;
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : identity_(std::exchange(other.identity_, {})) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    identity_ = std::exchange(other.identity_, {});
  }
  return *this;
}

std::optional<FolderLock> FolderLock::Take(const std::string& path, std::chrono::milliseconds wait,
                                           Reentry reentry) {
  int fd = folder_lock::Open(path);
  if (fd < 0) return FolderLock();
  const std::string identity = folder_lock::Identity(fd);
  if (identity.empty()) {
    folder_lock::Close(fd);
    return FolderLock();
  }
  auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    {
      std::lock_guard guard(TableMutex());
      auto held = HeldFolders().find(identity);
      if (held != HeldFolders().end()) {
        if (reentry == Reentry::Allowed) {
          ++held->second.holders;
          folder_lock::Close(fd);
          return FolderLock(identity);
        }
      } else {
        switch (folder_lock::TryLock(fd)) {
          case folder_lock::Attempt::Locked:
            HeldFolders()[identity] = Held{fd, 1};
            return FolderLock(identity);
          case folder_lock::Attempt::Failed:
            folder_lock::Close(fd);
            return FolderLock();
          case folder_lock::Attempt::Busy:
            break;
        }
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      folder_lock::Close(fd);
      return std::nullopt;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void FolderLock::Release() noexcept {
  if (identity_.empty()) return;
  std::lock_guard guard(TableMutex());
  auto held = HeldFolders().find(identity_);
  if (held != HeldFolders().end() && --held->second.holders == 0) {
    folder_lock::Close(held->second.fd);
    HeldFolders().erase(held);
  }
  identity_.clear();
}

}  // namespace tessaly
