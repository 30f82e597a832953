/*
 * Works out, for each row of an entry table, where that entry's stream can be read: a span of an
 * archive's data file found from the "Real Address" column, or a file in an unpack folder named by
 * its "Name". InArchive or InFolder fixes the mode once, and InFolder() then picks the branch in
 * Info, WholeInfo, Bytes and Locate, which all take rows counted from 1. Headers a listing already
 * read can be moved in through ListedHeaders so that Info can skip the data file. ReadAllClipInfo
 * walks every row with progress, and FindEntryRow turns a number or a name into a row.
 */
#include "clips/EntryStreams.h"

#include <algorithm>
#include <exception>

#include "audio/AudioError.h"
#include "base/Numbers.h"
#include "base/Paths.h"

namespace tessaly {

namespace {

// Row 0 of the table is skipped, so names[i] belongs to row i + 1. The max with 0 keeps an empty
// table (RowCount 0) from turning -1 into a huge reserve.
std::vector<std::string> RowNames(const EntryTable& table) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(std::max(table.RowCount() - 1, 0)));
  for (int row = 1; row < table.RowCount(); ++row) names.emplace_back(table.Cell(kColName, row));
  return names;
}

// A "Name" that would reach outside the folder is never opened.
std::string CheckedName(const std::string& name) {
  if (!IsPlainFileName(name)) throw AudioError("\"" + name + "\" is not a plain file name");
  return name;
}

}  // namespace

void ListedHeaders::Expect(int rows) {
  // A hint only: a damaged index may announce far more entries than it holds.
  headers_.reserve(static_cast<size_t>(std::clamp(rows, 0, 1 << 20)));
}

// Rows may arrive in any order or with gaps: the vector grows to reach `row`, and skipped rows
// stay empty, so Info reads those headers from the data file. Rows below 1 are ignored.
void ListedHeaders::Take(int row, std::span<const uint8_t> firstBytes) {
  if (row < 1) return;
  if (headers_.size() < static_cast<size_t>(row)) headers_.resize(static_cast<size_t>(row));
  headers_[static_cast<size_t>(row - 1)] = ReadClipInfoFromHeader(firstBytes);
}

EntryStreams EntryStreams::InArchive(const File& data, const EntryTable& table,
                                     ListedHeaders* listed) {
  EntryStreams streams;
  // The headers are moved out, which leaves `listed` empty.
  if (listed) streams.listed_ = std::move(listed->headers_);
  streams.data_ = &data;
  streams.names_ = RowNames(table);
  const uint64_t fileSize = data.Size();
  const int count = streams.Count();
  std::vector<std::optional<int32_t>> starts;
  starts.reserve(static_cast<size_t>(count));
  streams.spans_.reserve(static_cast<size_t>(count));
  // Every start is parsed first, because a row's end depends on the starts of the rows after it.
  for (int row = 1; row <= count; ++row)
    starts.push_back(TryParseInt32(table.Cell(kColRealAddress, row)));
  // Example with starts 100, 100, 300 in a 1000-byte file. Row 1 has unpackedLength 0 and length
  // 200, since it shares row 2's stream up to 300. Row 2 has 200 and 200. Row 3 runs to the file's
  // end: 700 and 700. A non-number next start stops the search and leaves the file's end. So does
  // a lower next start.
  for (int row = 1; row <= count; ++row) {
    Span span;
    const auto& start = starts[static_cast<size_t>(row - 1)];
    if (!start) {
      span.fault = Span::Fault::kAddressNotANumber;
    } else {
      // A negative address becomes a large unsigned start, which the check below usually marks as
      // past the end.
      span.start = static_cast<uint32_t>(*start);
      // Unpack's cut: up to the next row's start. An entry that shares the next one's start
      // (an alias) is empty there, but its stream is the one that starts there.
      uint64_t end = fileSize, unpackEnd = fileSize;
      for (int next = row + 1; next <= count; ++next) {
        const auto& nextStart = starts[static_cast<size_t>(next - 1)];
        if (!nextStart) break;
        uint64_t at = static_cast<uint32_t>(*nextStart);
        if (next == row + 1 && at >= span.start) unpackEnd = std::min(at, fileSize);
        if (at != span.start) {
          if (at > span.start) end = std::min(at, fileSize);
          break;
        }
      }
      // A faulted span keeps length 0 and unpackedLength 0.
      if (span.start >= fileSize) {
        span.fault = Span::Fault::kPastDataEnd;
      } else {
        span.length = end - span.start;
        span.unpackedLength = unpackEnd - span.start;
      }
    }
    streams.spans_.push_back(span);
  }
  return streams;
}

std::string EntryStreams::Span::FaultText() const {
  if (fault == Fault::kAddressNotANumber) return "its \"Real Address\" is not a number";
  return "it starts at " + FormatUnsigned(start) + ", past the data file's end";
}

EntryStreams EntryStreams::InFolder(const std::string& folder, const EntryTable& table) {
  EntryStreams streams;
  streams.folder_ = folder;
  streams.names_ = RowNames(table);
  for (int row = 1; row <= streams.Count(); ++row)
    streams.zeroSized_.push_back(table.Cell(kColSize, row) == "0");
  return streams;
}

// The last row never moves on. Example: rows 4 and 5 both record "Size" 0 and their files are
// empty, so row 4 reads row 6's file.
File EntryStreams::OpenFolderStream(int row) const {
  File file = File::OpenRead(EntryPath(row));
  while (row < Count() && zeroSized_[static_cast<size_t>(row - 1)] && file.Size() == 0)
    file = File::OpenRead(EntryPath(++row));
  return file;
}

std::string EntryStreams::EntryPath(int row) const {
  return JoinPath(folder_, CheckedName(Name(row)));
}

// The length given is unpackedLength, so an alias row reports 0 bytes at its start.
bool EntryStreams::Locate(int row, uint64_t& start, uint64_t& length) const {
  if (InFolder()) return false;
  const Span& span = spans_[static_cast<size_t>(row - 1)];
  start = span.start;
  length = span.unpackedLength;
  return span.Located();
}

// Every exception becomes an unreadable record, including the one CheckedName throws for a name
// that leaves the folder.
ClipInfo EntryStreams::Info(int row) const {
  try {
    if (InFolder()) {
      File file = OpenFolderStream(row);
      return ReadClipInfo(file, 0, file.Size());
    }
    const Span& span = spans_[static_cast<size_t>(row - 1)];
    if (!span.Located()) return ClipInfo::Unreadable(span.FaultText());
    // The listing's bytes hold the whole header chunk, and the stream is at least that long.
    if (static_cast<size_t>(row) <= listed_.size()) {
      const auto& listed = listed_[static_cast<size_t>(row - 1)];
      // The listed header is used only when its header chunk fits inside this row's span.
      if (listed && listed->headerSize <= span.length) return listed->info;
    }
    return ReadClipInfo(*data_, span.start, span.length);
  } catch (const std::exception& error) {
    return ClipInfo::Unreadable(error.what());
  }
}

// When the whole stream can't be had (too large, not located, unreadable), the header record from
// Info stands alone.
ClipInfo EntryStreams::WholeInfo(int row) const {
  std::vector<uint8_t> bytes;
  try {
    bytes = Bytes(row);
  } catch (const std::exception&) {
    return Info(row);
  }
  return ReadWholeClipInfo(bytes);
}

std::vector<uint8_t> ReadWholeStream(const File& file, uint64_t start, uint64_t length) {
  // The size is checked before the buffer is allocated, so an oversized length never allocates.
  if (length > kMaxStreamBytes)
    throw AudioError("the stream is " + FormatUnsigned(length) + " bytes long, more than " +
                     FormatUnsigned(kMaxStreamBytes) + " bytes this program reads");
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  file.ReadExactlyAt(start, bytes.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> ReadWholeStream(const std::string& path) {
  const File file = File::OpenRead(path);
  return ReadWholeStream(file, 0, file.Size());
}

std::vector<uint8_t> EntryStreams::Bytes(int row) const {
  if (InFolder()) {
    const File file = OpenFolderStream(row);
    return ReadWholeStream(file, 0, file.Size());
  }
  const Span& span = spans_[static_cast<size_t>(row - 1)];
  if (!span.Located()) throw AudioError(span.FaultText());
  return ReadWholeStream(*data_, span.start, span.length);
}

std::vector<ClipInfo> ReadAllClipInfo(const EntryStreams& streams, OperationHost& host,
                                      bool whole) {
  std::vector<ClipInfo> infos;
  const int count = streams.Count();
  infos.reserve(static_cast<size_t>(count));
  host.SetProgressMin(0);
  host.SetProgressMax(count);
  MessagePump pump(host);
  for (int row = 1; row <= count; ++row) {
    infos.push_back(whole ? streams.WholeInfo(row) : streams.Info(row));
    // Progress and the message pump run every 256 rows and on the last row. The bar is reset to 0
    // afterwards.
    if (row % 256 == 0 || row == count) {
      host.SetProgressPosition(row);
      pump.Poll();
    }
  }
  host.SetProgressPosition(0);
  return infos;
}

std::optional<int> FindEntryRow(const EntryTable& table, std::string_view entry) {
  const int rows = table.RowCount() - 1;
  // A string of digits alone is taken as a row number and never looked up as a name. A number that
  // is out of range or overflows gives nothing. The empty string falls through to the name search.
  if (!entry.empty() &&
      std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::optional<int32_t> number = TryParseInt32(entry);
    if (number && *number >= 1 && *number <= rows) return *number;
    return std::nullopt;
  }
  for (int row = 1; row <= rows; ++row)
    if (table.Cell(kColName, row) == entry) return row;
  return std::nullopt;
}

}  // namespace tessaly
