/*
 * Derives every path a pack or an unpack folder involves: the table file, index copy and source
 * note inside it, named after the folder, and the packed pair beside it or in another folder. The
 * source pair comes from a folder name ending in "_", and the first line of a readable source note
 * overrides it. ToRead then follows an interrupted commit to the new table file and index copy,
 * and OfArchive names everything after the archive instead. Each path passes through
 * MatchNameCase.
 */
#include "packing/UnpackFolder.h"

#include <optional>

#include "base/Errors.h"
#include "base/FileCommit.h"
#include "base/Files.h"
#include "base/NameCase.h"
#include "base/Paths.h"
#include "packing/TableFile.h"

namespace tessaly {

namespace {

// A note holds one path; anything longer is not one of ours.
constexpr size_t kMaxNoteSize = 64 * 1024;

// `name` inside `folder`, which may end in a delimiter (a root folder) or be "" (the current
// folder).
std::string InFolder(const std::string& folder, const std::string& name) {
  // A root folder already ends in its delimiter and "" is the current folder, so the name is
  // appended directly: "/" and "x.idx" give "/x.idx".
  if (folder.empty() || IsFolderDelimiter(folder.back())) return folder + name;
  return JoinPath(folder, name);
}

// The index file of the pair beside `folder` that its name carries ("" when it doesn't end in
// "_").
std::string BesideSourceIndex(const std::string& folder) {
  const std::string name = ExtractFileName(folder);
  // A lone "_" is refused because stripping it would leave no name; "/a/game_" leads to "game.idx"
  // in its parent folder.
  if (name.size() < 2 || name.back() != '_') return "";
  return MatchNameCase(ExtractFilePath(folder) + name.substr(0, name.size() - 1) + ".idx");
}

void SetSource(UnpackFolder& names, const std::string& index) {
  names.sourceIndex = MatchNameCase(index);
  names.sourceData = MatchNameCase(ChangeFileExt(index, ".big"));
}

// The source pair the note at `notePath` names (its first line), when there is such a note.
void ReadSourceNote(UnpackFolder& names, const std::string& notePath) {
  std::optional<std::string> text;
  try {
    text = ReadFileStart(notePath, kMaxNoteSize);
  } catch (const FrameworkError&) {
    return;  // a note that can't be read names nothing; the folder's name serves
  }
  if (!text) return;
  // Only the text before the first CR or LF counts, so either line ending works.
  const std::string index = text->substr(0, text->find_first_of("\r\n"));
  if (index.empty()) return;
  SetSource(names, index);
  names.sourceFromNote = true;
}

}  // namespace

UnpackFolder UnpackFolder::Chosen(const std::string& folder) {
  UnpackFolder names;
  names.path = folder;
  const std::string name = ExtractFileName(folder);
  names.tableFile = MatchNameCase(JoinPath(folder, ChangeFileExt(name, ".tbl")));
  names.indexCopy = MatchNameCase(JoinPath(folder, ChangeFileExt(name, ".id")));
  names.sourceNote = MatchNameCase(JoinPath(folder, ChangeFileExt(name, ".source")));
  if (const std::string beside = BesideSourceIndex(folder); !beside.empty())
    SetSource(names, beside);
  // Read after the name-based source, so a readable note wins over it.
  ReadSourceNote(names, names.sourceNote);
  names.PackInto(ExtractFilePath(folder));
  return names;
}

void UnpackFolder::PackInto(const std::string& into) {
  const std::string name = ExtractFileName(path);
  packedIndex = MatchNameCase(InFolder(into, ChangeFileExt(name, ".idx")));
  packedData = MatchNameCase(InFolder(into, ChangeFileExt(name, ".big")));
}

bool UnpackFolder::PacksElsewhere() const {
  return ExtractFilePath(packedIndex) != ExtractFilePath(path);
}

// A note is written only when there is a source and either a note already exists, which is then
// kept current, or the folder's name would not lead back to that source.
bool UnpackFolder::NeedsSourceNote() const {
  return !sourceIndex.empty() && (FileExists(sourceNote) || BesideSourceIndex(path) != sourceIndex);
}

UnpackFolder UnpackFolder::ToRead(const std::string& folder) {
  UnpackFolder names = Chosen(folder);
  // A root folder is returned as Chosen names it, without consulting a commit record.
  if (ExtractFileName(folder).empty()) return names;
  const InterruptedCommit commit = ReadInterruptedCommit(CommitRecordPath(folder));
  const std::string newTable = commit.NewFile(names.tableFile);
  const std::string newIndexCopy = commit.NewFile(names.indexCopy);
  // The note is read again only when the commit replaces it, so the new note's source wins.
  if (const std::string newNote = commit.NewFile(names.sourceNote); newNote != names.sourceNote)
    ReadSourceNote(names, newNote);
  // Only a replaced table file or index copy marks the run as interrupted; a new note alone does
  // not.
  if (newTable == names.tableFile && newIndexCopy == names.indexCopy) return names;
  names.tableFile = newTable;
  names.indexCopy = newIndexCopy;
  names.interrupted = "An unpack or a pack of " + folder +
                      " was stopped while it replaced its table file: the new one is read. "
                      "Unpack the pair or pack the folder again to finish it.";
  return names;
}

UnpackFolder UnpackFolder::OfArchive(const std::string& chosenPath, const std::string& into) {
  const std::string beside = RemoveFileExt(chosenPath) + "_";
  UnpackFolder names = Chosen(into.empty() ? beside : InFolder(into, ExtractFileName(beside)));
  const std::string name = ExtractFileName(chosenPath);
  // Named from the archive's file name rather than the folder's, so these names keep the archive's
  // full stem plus "_".
  names.tableFile = MatchNameCase(JoinPath(names.path, ChangeFileExt(name, "_.tbl")));
  names.indexCopy = MatchNameCase(JoinPath(names.path, ChangeFileExt(name, "_.id")));
  names.sourceNote = MatchNameCase(JoinPath(names.path, ChangeFileExt(name, "_.source")));
  // The source is the archive's own index, whatever a note in the folder says.
  SetSource(names, ChangeFileExt(chosenPath, ".idx"));
  names.sourceFromNote = false;
  return names;
}

bool UnpackFolder::HasTableAndIndexCopy() const {
  return !path.empty() && FileExists(tableFile) && FileExists(indexCopy);
}

bool UnpackFolder::HasSourcePair() const {
  return !sourceIndex.empty() && FileExists(sourceIndex) && FileExists(sourceData);
}

void LoadFolderTable(const UnpackFolder& folder, EntryTable& table, MessagePump* pump) {
  if (!folder.HasTableAndIndexCopy())
    throw FrameworkError("Resource files not found in " + folder.path);
  LoadTableFile(table, folder.tableFile, pump);
}

EntryTable LoadFolderTable(const UnpackFolder& folder) {
  EntryTable table;
  LoadFolderTable(folder, table);
  return table;
}

}  // namespace tessaly
