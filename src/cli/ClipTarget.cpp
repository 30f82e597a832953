/*
 * Turns the path given to a clip verb into a ClipTarget: an entry table, the streams that read the
 * entries, and whether the listing is complete. Cases are tried in order: an existing clip file,
 * then an unpack folder, then an archive listed through ListArchive.
 */
#include "cli/ClipTarget.h"

#include "base/Files.h"
#include "base/Paths.h"
#include "cli/Mistakes.h"
#include "packing/UnpackFolder.h"

namespace tessaly::cli {

bool LoadUnpackFolderTable(TerminalHost& host, const std::string& folder, EntryTable& table) {
  const UnpackFolder files = UnpackFolder::ToRead(folder);
  // Without the table and its index copy nothing can be listed, so this stops with an
  // informational message.
  if (!files.HasTableAndIndexCopy()) {
    host.ShowMessage(MessageKind::Information, "Resource files not found in " + folder);
    return false;
  }
  LoadFolderTable(files, table);
  // Reading the new files is what the folder holds now: said, but no failure.
  if (!files.interrupted.empty()) host.Note(files.interrupted);
  return true;
}

bool OpenClipTarget(TerminalHost& host, const std::string& path, ClipTarget& target,
                    bool withHeaders) {
  // A single clip file: a table of one entry, read from its folder.
  if (IsClipFileName(path) && FileExists(path)) {
    target.table.SetColumnCount(kEntryColumnCount);
    // Only row 1 is filled; row 0 is left empty.
    target.table.SetRowCount(2);
    target.table.SetCell(kColNumber, 1, "1");
    target.table.SetCell(kColName, 1, ExtractFileName(path));
    std::string folder = ExtractFilePath(path);
    // Drops the trailing delimiter unless the folder is a lone root: "/c/a" gives "/c/" and then
    // "/c", while "/a" keeps "/".
    if (folder.size() > 1 && IsFolderDelimiter(folder.back())) folder.pop_back();
    target.streams = EntryStreams::InFolder(folder, target.table);
    target.complete = true;
    return true;
  }
  if (FolderExists(path)) {
    if (!LoadUnpackFolderTable(host, path, target.table)) return false;
    target.streams = EntryStreams::InFolder(path, target.table);
    target.complete = true;
    return true;
  }
  ListedHeaders headers;
  ListingEnd end =
      ListArchive(path, target.state, target.table, host, withHeaders ? &headers : nullptr);
  // Only a failure to open stops here; a listing that ended early still returns true, with
  // `complete` left false.
  if (!target.state.IsOpen()) return false;
  target.streams = EntryStreams::InArchive(target.state.dataStream, target.table, &headers);
  target.complete = end == ListingEnd::Complete;
  return true;
}

}  // namespace tessaly::cli
