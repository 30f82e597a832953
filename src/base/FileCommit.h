// Several files replaced as one. Each replacement is written aside under a temporary name; the
// commit then lists every temporary and its target in a small record, stored on the device before
// the first rename, moves the old files aside, renames the new ones in, stores both folders and
// removes the record. A process stopped at any moment leaves the record behind, and the next
// command that touches those files finishes it: every target then holds its new file, or where
// that can't be done, every target holds its old one again. Never a mix.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/FolderLock.h"

namespace tessaly {

// The record shared by a pack of `path` (a folder), an unpack into it and a listing of the pair it
// packs to (`path` an ".idx" or ".big"): ".<name without extension>.commit" beside it.
std::string CommitRecordPath(const std::string& path);

// How long a command waits for another process's commit in the same folder before giving up.
inline constexpr std::chrono::milliseconds kCommitWait{30000};

// The lock under which commits and their recovery run: the folder that holds the record. Throws
// FrameworkError when another process still holds it after kCommitWait.
FolderLock LockCommits(const std::string& recordPath);

// The files a pack or an unpack of `folder` replaces together: the pair beside it, and the index
// copy, table file and source note inside it. A record beside the folder is trusted for these
// only.
std::vector<std::string> CommitTargetsOf(const std::string& folder);

// What an interrupted commit left at a record, read without changing anything.
struct InterruptedCommit {
  // A record that is not ours (it names other files than the pair's and folder's it is named
  // after, or one of them through a linked folder, or it is no file): the text that says it was
  // ignored. Nothing is moved for it.
  std::optional<std::string> ignored;
  // A trusted record: its commit has not finished. Each target whose new file still waits under
  // its temporary name, with that name.
  bool pending = false;
  std::vector<std::pair<std::string, std::string>> waiting;

  // The file that holds `target`'s new contents: the temporary while it waits, else the target.
  std::string NewFile(const std::string& target) const;
};

// Reads the record at `recordPath`. It may name only the files of the folder it is named after
// (CommitTargetsOf), and a record kept in two folders those of both.
InterruptedCommit ReadInterruptedCommit(const std::string& recordPath);

// Finishes what an interrupted commit left at `recordPath` (nothing when there is no record): a
// record cut short is dropped, its commit never began; a record naming other files is left as it
// is and nothing moved: the text saying so is returned. Takes the locks it needs. Throws
// FrameworkError when the files can be neither put in place nor put back.
std::optional<std::string> FinishInterruptedCommit(const std::string& recordPath);

// The one rule for what a stopped command left: before a command writes or cleans in `folder`, it
// finishes (or rolls back) every commit record kept in the folder or beside it, under their
// folders' locks, then removes the temporaries of this program's files there that no record names
// and whose process no longer runs. A temporary is removed by nothing else but the commit or
// write that made it. Returns the texts of records it ignored, for the command to show.
std::vector<std::string> SettleFolder(const std::string& folder);

// Replaces the one file `target` whole, as WriteFileAside does, with the new file stored on the
// device before it takes the name.
void ReplaceFileAside(const std::string& target, const std::function<void(File&)>& write);

class FileCommit {
 public:
  // Commits under the record at `recordPath`; targets lie in its folder or one folder below.
  // With `twinRecordPath`, the record is kept in both places and the targets may lie beside
  // either: the files of two folders replaced as one.
  explicit FileCommit(std::string recordPath, std::string twinRecordPath = {});
  FileCommit(const FileCommit&) = delete;
  FileCommit& operator=(const FileCommit&) = delete;
  ~FileCommit() { Discard(); }

  // Throws the FrameworkError Commit throws when something not ours holds a record's name (a
  // folder, a link, a record naming other files): a command that writes other files before its
  // commit refuses before it writes any.
  void CheckRecords() const;
  // A new temporary file beside `target`, open for writing and locked while open; it stays
  // owned here until Commit or Discard.
  File& Create(const std::string& target);
  // `bytes` as the replacement of `target`.
  void Write(const std::string& target, const void* bytes, size_t count);
  // Stores and closes every replacement, then puts them all in place as one. Throws
  // FrameworkError when that fails: the old files are then in place again, or the record is left
  // for the next command to finish.
  void Commit();
  // Removes every replacement; no target changes.
  void Discard() noexcept;

 private:
  struct Replacement {
    File file;
    std::string target;
  };
  std::vector<std::string> records_;
  std::deque<Replacement> replacements_;
  bool recordNeedsThem_ = false;  // a failed commit left its record: the temporaries must stay
};

}  // namespace tessaly
