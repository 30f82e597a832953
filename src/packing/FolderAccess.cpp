/*
 * Takes a pack's or an unpack's folder lock, waiting up to kFolderWait and throwing FrameworkError
 * when the folder stays busy. Before anything is written there, it also settles the folder and
 * each distinct folder an output lies in. SettleOutputs calls SettleFolder once per folder and
 * merges the returned texts without duplicates.
 */
#include "packing/FolderAccess.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/Errors.h"
#include "base/FileCommit.h"
#include "base/Paths.h"

namespace tessaly {

namespace {

// Long enough for a run that is about to end, short enough that a busy folder is soon reported.
constexpr std::chrono::milliseconds kFolderWait{1500};

}  // namespace

FolderLock TakeFolder(const std::string& folder) {
  std::optional<FolderLock> lock = FolderLock::Take(folder, kFolderWait);
  if (!lock)
    throw FrameworkError("Cannot open folder \"" + folder +
                         "\". Another pack or unpack is using it");
  return std::move(*lock);
}

std::vector<std::string> SettleOutputs(const std::string& folder,
                                       const std::vector<std::string>& outputs) {
  std::vector<std::string> folders{folder};
  for (const std::string& output : outputs) {
    std::string place = ExtractFilePath(output);
    // A trailing delimiter is dropped so the same folder, written with or without it, is settled
    // once; a one-character path such as "/" keeps its delimiter.
    if (place.size() > 1 && (place.back() == '/' || place.back() == '\\')) place.pop_back();
    if (std::find(folders.begin(), folders.end(), place) == folders.end()) folders.push_back(place);
  }
  std::vector<std::string> ignored;
  for (const std::string& place : folders)
    for (std::string& text : SettleFolder(place))
      if (std::find(ignored.begin(), ignored.end(), text) == ignored.end())
        ignored.push_back(std::move(text));
  return ignored;
}

}  // namespace tessaly
