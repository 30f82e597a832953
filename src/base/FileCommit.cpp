#include "base/FileCommit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>

#include "base/Errors.h"
#include "base/NameCase.h"
#include "base/Paths.h"

namespace tessaly {

namespace {

// The record: a magic line, the number of replacements, each temporary and target as a
// length-prefixed path relative to the record's folder, then a checksum of all that. A commit that
// spans two folders (a pair packed elsewhere, with its folder's own files) keeps the same record in
// both, as version 2: the paths of both records, then every temporary and target in full.
constexpr char kMagic[] = "tessaly commit 1\n";
constexpr char kMagicTwin[] = "tessaly commit 2\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
static_assert(sizeof kMagicTwin == sizeof kMagic);
constexpr uint32_t kMaxReplacements = 16;
constexpr uint32_t kMaxPathSize = 4096;
constexpr size_t kMaxRecordSize =
    kMagicSize + 4 + (kMaxReplacements + 1) * 2 * (4 + kMaxPathSize) + 8;

struct Replaced {
  std::string temporary, target;  // full paths
};

uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

void AppendNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t ReadNumber(std::string_view& in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  in.remove_prefix(bytes);
  return value;
}

void AppendPath(std::string& out, const std::string& path) {
  AppendNumber(out, path.size(), 4);
  out += path;
}

std::optional<std::string> ReadPath(std::string_view& in) {
  if (in.size() < 4) return std::nullopt;
  uint64_t size = ReadNumber(in, 4);
  if (size > in.size() || size > kMaxPathSize) return std::nullopt;
  std::string path(in.substr(0, size));
  in.remove_prefix(size);
  return path;
}

std::string RecordFolder(const std::string& recordPath) {
  return ExtractFilePath(recordPath);
}

// What a folder part is called when opened: "" is the current folder.
std::string Openable(const std::string& folder) {
  return folder.empty() ? "." : folder;
}

// The name the old file of a target waits under while the new one is renamed in.
std::string AsideName(const std::string& temporary) {
  return temporary.substr(0, temporary.size() - 4) + ".old";
}

// A path inside `folder`, relative to it: a name, or one folder and a name.
std::optional<std::string> Relative(const std::string& folder, const std::string& path) {
  if (path.compare(0, folder.size(), folder) != 0) return std::nullopt;
  std::string relative = path.substr(folder.size());
  std::string name = ExtractFileName(relative), parent = ExtractFilePath(relative);
  if (!IsPlainFileName(name)) return std::nullopt;
  if (!parent.empty() && !IsPlainFileName(parent.substr(0, parent.size() - 1))) return std::nullopt;
  return relative;
}

// A file a record at `recordPath` may replace: those of a folder it is the record of
// (CommitRecordPath): the pair packed beside the folder, and the folder's index copy, table file
// and source note.
bool MayReplace(const std::string& recordPath, const std::string& target) {
  const std::string recordName = ExtractFileName(recordPath);
  if (recordName.size() < 9 || recordName[0] != '.' || !recordName.ends_with(".commit"))
    return false;
  const std::string stem = recordName.substr(1, recordName.size() - 8);
  const std::string folder = RecordFolder(recordPath);
  std::optional<std::string> relative = Relative(folder, target);
  if (!relative) return false;
  const std::string name = ExtractFileName(*relative), parent = ExtractFilePath(*relative);
  auto isOneOf = [&](const std::string& base, std::initializer_list<const char*> extensions) {
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* extension) {
      return EqualIgnoringCase(name, ChangeFileExt(base, extension));
    });
  };
  if (parent.empty()) return isOneOf(stem, {".idx", ".big"});
  const std::string below = parent.substr(0, parent.size() - 1);
  return EqualIgnoringCase(RemoveFileExt(below), stem) &&
         isOneOf(below, {".id", ".tbl", ".source"});
}

std::string Encode(const std::vector<std::string>& records, const std::vector<Replaced>& replaced) {
  const bool twin = records.size() > 1;
  std::string bytes(twin ? kMagicTwin : kMagic, kMagicSize);
  if (twin) {
    AppendNumber(bytes, records.size(), 4);
    for (const std::string& record : records) AppendPath(bytes, record);
  }
  const std::string folder = RecordFolder(records.front());
  AppendNumber(bytes, replaced.size(), 4);
  for (const Replaced& item : replaced)
    for (const std::string* path : {&item.temporary, &item.target}) {
      if (twin) {
        AppendPath(bytes, *path);
        continue;
      }
      std::optional<std::string> relative = Relative(folder, *path);
      if (!relative)
        throw FrameworkError("Cannot replace " + Quoted(*path) + " together with " +
                             Quoted(folder) + ": it lies elsewhere");
      AppendPath(bytes, *relative);
    }
  AppendNumber(bytes, Checksum(bytes), 8);
  return bytes;
}

// A record read: absent, cut short (no rename began under it, or all ended), not ours (it names
// other files than its own, or is no file), or whole and naming only files it may replace.
struct Record {
  enum class Kind { Absent, Broken, Untrusted, Trusted } kind = Kind::Absent;
  std::vector<std::string> records;  // every copy of the record, this one first
  std::vector<Replaced> replaced;
};

// A path with doubled separators made single, to compare the paths one file was named by.
std::string Tidy(std::string_view path) {
  std::string tidy;
  for (char c : path)
    if (!(IsFolderDelimiter(c) && !tidy.empty() && IsFolderDelimiter(tidy.back()))) tidy += c;
  return tidy;
}

// The records and replacements of a whole, intact record; nullopt for anything else.
std::optional<Record> Decode(const std::string& recordPath, std::string_view bytes) {
  if (bytes.size() < kMagicSize + 12) return std::nullopt;
  const bool twin = bytes.substr(0, kMagicSize) == kMagicTwin;
  if (!twin && bytes.substr(0, kMagicSize) != kMagic) return std::nullopt;
  std::string_view tail = bytes.substr(bytes.size() - 8);
  if (ReadNumber(tail, 8) != Checksum(bytes.substr(0, bytes.size() - 8))) return std::nullopt;
  std::string_view in = bytes.substr(kMagicSize, bytes.size() - kMagicSize - 8);
  Record record;
  record.records.push_back(recordPath);
  if (twin) {
    if (in.size() < 4 || ReadNumber(in, 4) != 2) return std::nullopt;
    std::vector<std::string> copies;
    for (int i = 0; i < 2; ++i) {
      std::optional<std::string> path = ReadPath(in);
      if (!path) return std::nullopt;
      copies.push_back(*path);
    }
    // This copy is the one read; the other is named by its path.
    auto isThis = [&](const std::string& path) { return Tidy(path) == Tidy(recordPath); };
    if (isThis(copies[0]) == isThis(copies[1])) return std::nullopt;
    record.records.push_back(isThis(copies[0]) ? copies[1] : copies[0]);
  }
  if (in.size() < 4) return std::nullopt;
  uint64_t count = ReadNumber(in, 4);
  if (count > kMaxReplacements) return std::nullopt;
  const std::string folder = twin ? std::string() : RecordFolder(recordPath);
  for (uint64_t i = 0; i < count; ++i) {
    std::optional<std::string> temporary = ReadPath(in), target = ReadPath(in);
    if (!temporary || !target) return std::nullopt;
    record.replaced.push_back({folder + *temporary, folder + *target});
  }
  if (!in.empty()) return std::nullopt;
  return record;
}

// Each target is one of the files its record (or its other copy) may replace, in a folder that is
// not a link, and each temporary is one of ours beside it.
bool IsTrusted(const Record& record) {
  for (const Replaced& item : record.replaced) {
    if (ExtractFilePath(item.temporary) != ExtractFilePath(item.target) ||
        !IsTemporaryName(ExtractFileName(item.temporary), ExtractFileName(item.target), ".tmp"))
      return false;
    if (std::none_of(record.records.begin(), record.records.end(),
                     [&](const std::string& copy) { return MayReplace(copy, item.target); }))
      return false;
    if (!IsFolderNotLink(Openable(ExtractFilePath(item.target)))) return false;
  }
  return true;
}

Record ReadRecord(const std::string& recordPath) {
  Record record;
  if (!PathExists(recordPath)) return record;
  if (!IsRegularFile(recordPath)) {
    record.kind = Record::Kind::Untrusted;
    return record;
  }
  std::optional<std::string> bytes = ReadFileStart(recordPath, kMaxRecordSize + 1);
  if (!bytes) return record;
  std::optional<Record> decoded = Decode(recordPath, *bytes);
  if (!decoded) {
    // Ours cut short begins as a record does, or is empty or zeros (made, its bytes never on
    // the device: no rename began under it); anything else is someone else's file, reported
    // and left alone.
    const size_t begun = std::min(bytes->size(), kMagicSize);
    const bool ours = bytes->compare(0, begun, kMagic, begun) == 0 ||
                      bytes->compare(0, begun, kMagicTwin, begun) == 0 ||
                      bytes->find_first_not_of('\0') == std::string::npos;
    record.kind = ours ? Record::Kind::Broken : Record::Kind::Untrusted;
    return record;
  }
  record = std::move(*decoded);
  // A commit kept in two folders began only once both copies were stored, and has ended once
  // either is gone: a copy alone moves nothing.
  for (size_t i = 1; i < record.records.size(); ++i) {
    std::optional<std::string> other = IsRegularFile(record.records[i])
                                           ? ReadFileStart(record.records[i], kMaxRecordSize + 1)
                                           : std::nullopt;
    if (!other || *other != *bytes) {
      record.kind = Record::Kind::Broken;
      return record;
    }
  }
  record.kind = IsTrusted(record) ? Record::Kind::Trusted : Record::Kind::Untrusted;
  return record;
}

// The locks of every folder holding a copy of a record, taken in one order so that two commits
// never wait on each other.
std::vector<FolderLock> LockAll(std::vector<std::string> records) {
  std::sort(records.begin(), records.end(), [](const std::string& a, const std::string& b) {
    return RecordFolder(a) < RecordFolder(b);
  });
  std::vector<FolderLock> locks;
  for (const std::string& record : records) locks.push_back(LockCommits(record));
  return locks;
}

// What is at a record's name that is not a record to trust, in words.
std::string IgnoredText(const std::string& recordPath) {
  const char* what = IsFolderNotLink(recordPath) ? "it is a folder, not a record of this program's"
                     : !IsRegularFile(recordPath)
                         ? "it is a link or a special file, not a record of this program's"
                         : "it is not a record of this program's that names this pair's own files";
  return "Ignored " + Quoted(recordPath) + ": " + what +
         ". Nothing was moved; remove it if you did not put it there.";
}

// A commit can't keep its record where something else holds the name: the text that says so.
std::string RecordInTheWayText(const std::string& recordPath) {
  return "Cannot replace files while " + Quoted(recordPath) +
         " is in the way: the program keeps its record of the replacement under that name. " +
         IgnoredText(recordPath);
}

void SyncFolders(const Record& record) {
  std::set<std::string> folders;
  for (const std::string& copy : record.records) folders.insert(RecordFolder(copy));
  for (const Replaced& item : record.replaced) folders.insert(ExtractFilePath(item.target));
  for (const std::string& folder : folders) SyncFolder(folder);
}

void Rename(const std::string& from, const std::string& to) {
  ReplaceFile(from, to);
}

// Every new file in place: each temporary that is still there, a regular file, is renamed over
// its target. A link under a temporary's name is not ours and never put in place. A target whose
// old file the commit had not moved aside yet (it stopped before) is moved aside first, as the
// commit does, so that a roll back after a failed rename finds every old file.
void RollForward(const std::vector<Replaced>& replaced) {
  for (const Replaced& item : replaced)
    if (IsRegularFile(item.temporary) && PathExists(item.target) &&
        !PathExists(AsideName(item.temporary)))
      Rename(item.target, AsideName(item.temporary));
  for (const Replaced& item : replaced)
    if (IsRegularFile(item.temporary)) Rename(item.temporary, item.target);
}

// Every old file back in place. A target whose temporary is gone holds its new file, which goes
// back under the temporary's name; then each old file moved aside returns to its target. Every
// step keeps a roll forward possible.
void RollBack(const std::vector<Replaced>& replaced) {
  for (const Replaced& item : replaced)
    if (!PathExists(item.temporary) && PathExists(item.target)) Rename(item.target, item.temporary);
  for (const Replaced& item : replaced)
    if (PathExists(AsideName(item.temporary))) Rename(AsideName(item.temporary), item.target);
}

void RemoveAll(const std::vector<Replaced>& replaced, bool temporaries) {
  for (const Replaced& item : replaced)
    RemoveFileQuietly(temporaries ? item.temporary : AsideName(item.temporary));
}

// Drops every copy of the record once its files are where they belong. Quiet: a record left
// behind only makes the next command find nothing to do.
void RemoveRecords(const std::vector<std::string>& records) noexcept {
  for (const std::string& record : records) {
    RemoveFileQuietly(record);
    try {
      SyncFolder(RecordFolder(record));
    } catch (const FrameworkError&) {
    }
  }
}

void WriteRecords(const std::vector<std::string>& records, const std::string& bytes) {
  try {
    for (const std::string& recordPath : records) {
      File record = File::CreateReplace(recordPath);
      record.WriteAt(0, bytes.data(), bytes.size());
      record.Sync();
      record.Close();
      SyncFolder(RecordFolder(recordPath));
    }
  } catch (...) {
    for (const std::string& recordPath : records) RemoveFileQuietly(recordPath);
    throw;
  }
}

// Finishes a trusted record: every new file in place, or where that fails every old one back.
// Call holding the locks of every copy's folder.
void Finish(const std::string& recordPath, const Record& record) {
  const std::vector<Replaced>& replaced = record.replaced;
  try {
    RollForward(replaced);
  } catch (const FrameworkError& error) {
    try {
      RollBack(replaced);
    } catch (const FrameworkError&) {
      throw FrameworkError("Cannot finish the replacement of files recorded in " +
                           Quoted(recordPath) + ": " + error.what());
    }
    RemoveAll(replaced, true);
  }
  SyncFolders(record);
  RemoveAll(replaced, false);
  RemoveRecords(record.records);
}

// The commit records kept in `folder`: hidden names ending in ".commit".
std::vector<std::string> RecordsIn(const std::string& folder) {
  std::vector<std::string> records;
  for (const std::string& name : FolderNames(folder))
    if (name.size() > 8 && name[0] == '.' && name.ends_with(".commit"))
      records.push_back(folder + name);
  return records;
}

// The temporaries and files moved aside that a record still names.
void AddNamed(const Record& record, std::set<std::string>& named) {
  for (const Replaced& item : record.replaced) {
    named.insert(item.temporary);
    named.insert(AsideName(item.temporary));
  }
}

}  // namespace

std::string CommitRecordPath(const std::string& path) {
  return ExtractFilePath(path) + "." + RemoveFileExt(ExtractFileName(path)) + ".commit";
}

FolderLock LockCommits(const std::string& recordPath) {
  std::string folder = RecordFolder(recordPath);
  std::optional<FolderLock> lock =
      FolderLock::Take(folder, kCommitWait, FolderLock::Reentry::Allowed);
  if (!lock)
    throw FrameworkError("Cannot open folder " + Quoted(Openable(folder)) +
                         ". Another pack or unpack is still replacing files in it");
  return std::move(*lock);
}

std::vector<std::string> CommitTargetsOf(const std::string& folder) {
  std::string name = ExtractFileName(folder), parent = ExtractFilePath(folder);
  return {parent + ChangeFileExt(name, ".big"), parent + ChangeFileExt(name, ".idx"),
          JoinPath(folder, ChangeFileExt(name, ".id")),
          JoinPath(folder, ChangeFileExt(name, ".tbl")),
          JoinPath(folder, ChangeFileExt(name, ".source"))};
}

std::string InterruptedCommit::NewFile(const std::string& target) const {
  for (const auto& [waitingTarget, temporary] : waiting)
    if (EqualIgnoringCase(waitingTarget, target)) return temporary;
  return target;
}

InterruptedCommit ReadInterruptedCommit(const std::string& recordPath) {
  InterruptedCommit commit;
  Record record = ReadRecord(recordPath);
  if (record.kind == Record::Kind::Untrusted) commit.ignored = IgnoredText(recordPath);
  if (record.kind != Record::Kind::Trusted) return commit;
  commit.pending = true;
  for (const Replaced& item : record.replaced)
    if (IsRegularFile(item.temporary)) commit.waiting.emplace_back(item.target, item.temporary);
  return commit;
}

std::optional<std::string> FinishInterruptedCommit(const std::string& recordPath) {
  Record record = ReadRecord(recordPath);
  if (record.kind == Record::Kind::Absent) return std::nullopt;
  if (record.kind == Record::Kind::Untrusted) return IgnoredText(recordPath);
  if (record.kind == Record::Kind::Broken) {
    // Cut short, or a copy whose other copy is gone: no rename began under it, or all ended.
    // Its temporaries go as strays.
    RemoveRecords({recordPath});
    return std::nullopt;
  }
  // The other copy's folder is locked too, and the record read again under both locks.
  std::vector<FolderLock> locks = LockAll(record.records);
  record = ReadRecord(recordPath);
  if (record.kind == Record::Kind::Trusted) Finish(recordPath, record);
  return std::nullopt;
}

std::vector<std::string> SettleFolder(const std::string& chosen) {
  std::string folder = chosen;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::string inside = folder.empty() ? folder : JoinPath(folder, "");
  std::vector<std::string> ignored;
  std::set<std::string> named;
  // Records in the folder name files there; those beside it name its own files too.
  std::vector<std::string> places{inside};
  if (!ExtractFileName(folder).empty()) places.push_back(ExtractFilePath(folder));
  for (const std::string& place : places) {
    std::vector<std::string> records = RecordsIn(place);
    if (records.empty()) continue;
    FolderLock commits = LockCommits(records.front());
    for (const std::string& recordPath : RecordsIn(place)) {
      if (std::optional<std::string> text = FinishInterruptedCommit(recordPath))
        ignored.push_back(*text);
      // What a record still names after that (one not ours, or a live commit's) stays.
      AddNamed(ReadRecord(recordPath), named);
    }
  }
  static const std::vector<std::string_view> kOwnExtensions = {".asf",    ".wav", ".id", ".tbl",
                                                               ".source", ".idx", ".big"};
  for (const std::string& name : FolderNames(folder)) {
    if (name[0] != '.' || !IsTemporaryNameOfKind(name, kOwnExtensions, {".tmp", ".old"})) continue;
    const std::string path = inside + name;
    std::optional<long> owner = TemporaryOwner(name);
    // Another process that still runs may be about to rename it; this one's own are held
    // locked while they are written.
    if (named.count(path) || !owner || (*owner != CurrentProcessId() && ProcessIsRunning(*owner)))
      continue;
    RemoveFileIfUnused(path);
  }
  return ignored;
}

void ReplaceFileAside(const std::string& target, const std::function<void(File&)>& write) {
  WriteFileAside(target, [&](File& file) {
    write(file);
    file.Sync();
  });
}

FileCommit::FileCommit(std::string recordPath, std::string twinRecordPath) {
  records_.push_back(std::move(recordPath));
  if (!twinRecordPath.empty()) records_.push_back(std::move(twinRecordPath));
}

void FileCommit::CheckRecords() const {
  for (const std::string& recordPath : records_)
    if (ReadRecord(recordPath).kind == Record::Kind::Untrusted)
      throw FrameworkError(RecordInTheWayText(recordPath));
}

File& FileCommit::Create(const std::string& target) {
  replacements_.push_back({File::CreateBeside(target), target});
  return replacements_.back().file;
}

void FileCommit::Write(const std::string& target, const void* bytes, size_t count) {
  Create(target).WriteAt(0, bytes, count);
}

void FileCommit::Commit() {
  // The long part, storing the data, runs before other commits in the folder are held up.
  for (Replacement& replacement : replacements_)
    if (replacement.file.IsOpen()) replacement.file.Sync();
  // A folder where a file goes is the user's: refused, never moved aside.
  for (Replacement& replacement : replacements_)
    if (IsFolderNotLink(replacement.target))
      throw FrameworkError(CannotCreateText(replacement.target, EISDIR));
  std::vector<FolderLock> locks = LockAll(records_);
  // What an earlier commit left under these records is finished first; a record that is not
  // ours stays where it is, and this commit with it.
  for (const std::string& recordPath : records_)
    if (FinishInterruptedCommit(recordPath)) throw FrameworkError(RecordInTheWayText(recordPath));
  Record record;
  record.records = records_;
  for (Replacement& replacement : replacements_) {
    replacement.file.Close();
    record.replaced.push_back({replacement.file.Path(), replacement.target});
  }
  const std::vector<Replaced>& replaced = record.replaced;
  WriteRecords(records_, Encode(records_, replaced));
  try {
    for (const Replaced& item : replaced) {
      // Moving the old file aside first meets a target that can't be replaced (read-only,
      // immutable) before any new file is in place.
      if (PathExists(item.target)) Rename(item.target, AsideName(item.temporary));
    }
    for (const Replaced& item : replaced) Rename(item.temporary, item.target);
    SyncFolders(record);
  } catch (const FrameworkError&) {
    std::exception_ptr failure = std::current_exception();
    try {
      RollBack(replaced);
      SyncFolders(record);
    } catch (const FrameworkError&) {
      recordNeedsThem_ = true;  // the next command finishes it
      std::rethrow_exception(failure);
    }
    RemoveRecords(records_);
    throw;
  }
  RemoveAll(replaced, false);
  RemoveRecords(records_);
  replacements_.clear();
}

void FileCommit::Discard() noexcept {
  if (!recordNeedsThem_)
    for (Replacement& replacement : replacements_) {
      replacement.file.Release();
      RemoveFileQuietly(replacement.file.Path());
    }
  replacements_.clear();
}

}  // namespace tessaly
