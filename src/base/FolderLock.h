// An exclusive advisory lock on a folder, the way several processes agree on who writes it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace tessaly {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  // Whether a holder in this process lets the same process take the lock again.
  enum class Reentry { Refused, Allowed };

  // Locks `path` ("" is the current folder), waiting up to `wait` while another holder has it;
  // nullopt when it is still held then. A folder that can't be opened or locked (missing, not
  // readable, a file system without locks) gives a lock that holds nothing: the operation then
  // meets the problem where it uses the folder. With Reentry::Allowed, a folder this process
  // holds already (by any lock) is shared at once: a command that holds its folder can still
  // settle the records kept there.
  static std::optional<FolderLock> Take(const std::string& path, std::chrono::milliseconds wait,
                                        Reentry reentry = Reentry::Refused);
  // Gives the lock up now.
  void Release() noexcept;

 private:
  explicit FolderLock(std::string identity) : identity_(std::move(identity)) {}
  // The folder's identity in the process's table of held folders; empty when nothing is held.
  std::string identity_;
};

}  // namespace tessaly
