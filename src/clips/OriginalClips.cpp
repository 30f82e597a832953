/*
 * Opens the index and data pair an unpack folder came from, so that its entry files can be
 * compared with the archive's own streams or restored from them. The constructor lists the pair,
 * and it builds streams_ over state_.dataStream only when the listing completes and lists as many
 * entries as the folder's table. Otherwise unusable_ holds the reason and the pair is released.
 * Holds compares a file with a row's located bytes. EntriesToRevert keeps the rows whose files
 * differ, and RevertEntries writes the archive's bytes back over them.
 */
#include "clips/OriginalClips.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "audio/AudioError.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/QuietHost.h"

namespace tessaly {

// dataFile_ is set even when the pair is unusable, so DataFile() can still name it in messages.
OriginalClips::OriginalClips(const UnpackFolder& folder, int entries, std::stop_token stop) {
  dataFile_ = folder.sourceData;
  if (!folder.HasSourcePair()) {
    if (folder.sourceIndex.empty())
      unusable_ = "the folder's name doesn't end in \"_\", so no pair is known for it";
    else if (folder.sourceFromNote)
      unusable_ = "there is no " + folder.sourceIndex + " and " + folder.sourceData +
                  ", the pair its note " + ExtractFileName(folder.sourceNote) + " names";
    else
      unusable_ = "there is no " + ExtractFileName(folder.sourceIndex) + " and " +
                  ExtractFileName(folder.sourceData) + " beside the folder";
    return;
  }
  // QuietHost keeps the listing's messages; LastMessage gives the failure reason.
  QuietHost quiet(std::move(stop));
  try {
    ListingEnd end = ListArchive(folder.sourceIndex, state_, table_, quiet);
    if (end == ListingEnd::Cancelled) {
      unusable_ = "its listing was stopped";
    } else if (end != ListingEnd::Complete) {
      unusable_ = "its pair can't be listed: " + quiet.LastMessage();
    } else if (table_.RowCount() - 1 != entries) {
      unusable_ = "its pair lists " + std::to_string(table_.RowCount() - 1) +
                  " entries, its table " + std::to_string(entries);
    } else {
      // streams_ points into state_.dataStream, so state_ has to stay open while streams_ exists.
      // The early return skips the Release below.
      streams_ = EntryStreams::InArchive(state_.dataStream, table_);
      return;
    }
  } catch (const std::exception& error) {
    unusable_ = std::string("its pair can't be read: ") + error.what();
  }
  // Reached on every failure: cancelled, incomplete, wrong count, or an exception.
  state_.Release();
}

// streams_ is dropped before the data stream it points into is released.
OriginalClips::~OriginalClips() {
  streams_.reset();
  state_.Release();
}

std::vector<uint8_t> OriginalClips::Clip(int row) const {
  if (!streams_) throw AudioError("the archive's clip can't be read: " + unusable_);
  if (row < 1 || row > streams_->Count()) throw AudioError("the archive has no such entry");
  return streams_->Bytes(row);
}

bool OriginalClips::Holds(const File& file, uint64_t length, int row) const {
  uint64_t start = 0, originalLength = 0;
  // A length mismatch is "not held". An alias row locates 0 bytes, so only an empty file matches
  // it, and then the loop below never runs.
  if (!streams_ || row < 1 || row > streams_->Count() ||
      !streams_->Locate(row, start, originalLength) || originalLength != length)
    return false;
  // Compared in 64 KiB chunks. Example: 150000 bytes are read as 65536, 65536 and 18928. A short
  // read or an exception counts as a difference.
  constexpr size_t kChunk = 1 << 16;
  auto a = std::make_unique<uint8_t[]>(kChunk);
  auto b = std::make_unique<uint8_t[]>(kChunk);
  try {
    for (uint64_t done = 0; done < length;) {
      size_t count = static_cast<size_t>(std::min<uint64_t>(kChunk, length - done));
      if (file.ReadAt(done, a.get(), count) != count) return false;
      if (state_.dataStream.ReadAt(start + done, b.get(), count) != count) return false;
      if (std::memcmp(a.get(), b.get(), count) != 0) return false;
      done += count;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::vector<int> EntriesToRevert(const UnpackFolder& folder, const EntryTable& table,
                                 const std::vector<int>& rows) {
  const int entries = table.RowCount() - 1;
  const OriginalClips originals(folder, entries);
  // Without a usable pair, or a folder that can't be opened, every requested row is returned
  // unfiltered.
  if (!originals.Available()) return rows;
  std::vector<int> differing;
  std::optional<Folder> entryFolder;
  try {
    entryFolder = Folder::Open(folder.path);
  } catch (const std::exception&) {
    return rows;
  }
  for (int row : rows) {
    // Rows outside the table are dropped. A missing file or a name that isn't plain keeps the row.
    if (row < 1 || row > entries) continue;
    const std::string name(table.Cell(kColName, row));
    try {
      const std::optional<File> present =
          IsPlainFileName(name) ? File::TryOpenRead(*entryFolder, name) : std::nullopt;
      if (present && originals.Holds(*present, present->Size(), row)) continue;
    } catch (const std::exception&) {
      // A file that can't be read is reverted too.
    }
    differing.push_back(row);
  }
  return differing;
}

RevertResult RevertEntries(const UnpackFolder& folder, const EntryTable& table,
                           const std::vector<int>& rows, OperationHost& host) {
  RevertResult result;
  const int entries = table.RowCount() - 1;
  const OriginalClips originals(folder, entries);
  if (!originals.Available()) {
    result.unusable = "the archive's clips can't be read: " + originals.Unusable();
    return result;
  }
  const Folder entryFolder = Folder::Open(folder.path);
  SettleFolder(folder.path);
  host.SetProgressMin(0);
  host.SetProgressMax(static_cast<int>(rows.size()));
  MessagePump pump(host);
  int done = 0;
  for (int row : rows) {
    // Progress counts every requested row, including the ones skipped below.
    host.SetProgressPosition(++done);
    pump.Poll();
    if (row < 1 || row > entries) continue;
    const std::string name(table.Cell(kColName, row));
    auto fail = [&](std::string reason) {
      result.failed.push_back({row, name, std::move(reason)});
    };
    if (!IsPlainFileName(name)) {
      fail("its name is no plain file name");
      continue;
    }
    uint64_t start = 0, length = 0;
    if (!originals.Streams().Locate(row, start, length)) {
      fail("its clip can't be located in " + ExtractFileName(originals.DataFile()));
      continue;
    }
    try {
      // A file that holds the archive's bytes already is not written again.
      if (std::optional<File> present = File::TryOpenRead(entryFolder, name)) {
        if (originals.Holds(*present, present->Size(), row)) {
          ++result.alreadyOriginal;
          continue;
        }
      }
      // The file is rebuilt from the archive's `length` bytes at `start`; any exception is
      // recorded as this row's failure.
      ReplaceFileAside(JoinPath(folder.path, name),
                       [&](File& file) { file.CopyFrom(originals.Data(), start, length, 0); });
      result.reverted.push_back({row, name});
    } catch (const std::exception& error) {
      fail(error.what());
    }
  }
  host.SetProgressPosition(0);
  return result;
}

}  // namespace tessaly
