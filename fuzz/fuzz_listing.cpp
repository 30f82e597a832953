// Lists arbitrary index and data bytes. Input: two bytes giving the index's length
// (little-endian, cut to what follows), one byte whose low bit picks the data file instead of the
// index as the chosen file, the index bytes, then the data file's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "archive/Listing.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace {

using namespace tessaly;

using fuzzing::Require;
using fuzzing::ScratchFolder;

// Compares only the text's first prefix.size() characters, so a text shorter than the prefix
// compares unequal instead of reading past its end.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Reads a cell as an unsigned 32-bit number. The signed parse is tried first, and the digit path
// takes what it rejects: for example "3000000000" is ten digits and at most UINT32_MAX, so it
// comes back as 3000000000.
uint32_t Cell(const EntryTable& table, int column, int row) {
  auto value = TryParseInt32(std::string(table.Cell(column, row)));
  if (value) return static_cast<uint32_t>(*value);
  // Values of 2^31 and more are written unsigned; parse them as such.
  std::string text = std::string(table.Cell(column, row));
  // With at most ten digits, stoull cannot overflow 64 bits. An empty, signed or non-digit text
  // fails here instead of throwing from stoull.
  Require(!text.empty() && text.size() <= 10 &&
              text.find_first_not_of("0123456789") == std::string::npos,
          "a number cell holds unsigned decimal digits");
  uint64_t wide = std::stoull(text);
  // "9999999999" passes the digit test but not this one.
  Require(wide <= UINT32_MAX, "a number cell fits in 32 bits");
  return static_cast<uint32_t>(wide);
}

// Every listed row as the table's invariants give it.
void CheckRows(const EntryTable& table, int listed, const std::string& data) {
  // Row 0 is the header, and entry r sits in row r because the listing writes each entry at its
  // 1-based count.
  for (int r = 1; r <= listed; ++r) {
    Require(Cell(table, kColNumber, r) == static_cast<uint32_t>(r), "# is the row number");
    uint32_t real = Cell(table, kColRealAddress, r);
    uint32_t address = Cell(table, kColAddress, r);
    uint32_t offset = Cell(table, kColOffset, r);
    // Both sides are uint32_t, so the sum wraps just as the listing's own addition does: address
    // 256 with offset 4294967040 gives a real address of 0.
    Require(real == address + offset, "Real Address = Address + Offset modulo 2^32");
    // 16776960 is 65535 * 256.
    Require(address % 256 == 0 && address <= 16776960, "Address is a 16-bit count of 256 bytes");
    Require(Cell(table, kColOffsetPos, r) == 100 + 16 * Cell(table, kColBlock, r),
            "Offset Pos = 100 + 16 * Block #");
    // Widening to 64 bits keeps real + 4 from wrapping near 2^32, so an address at the data's end
    // fails the size test rather than slipping past it.
    Require(uint64_t{real} + 4 <= data.size() && data.compare(real, 4, "SCHl") == 0,
            "every listed entry starts with SCHl");
    Require(std::string(table.Cell(kColSize, r)).empty(), "Size is empty after listing");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 3) return 0;
  // Bytes 0x10 0x01 ask for 272 index bytes, but in a 100-byte input only 97 follow, so the index
  // takes them all and the data file is empty.
  size_t indexSize = std::min<size_t>(input[0] | input[1] << 8, size - 3);
  bool pickData = input[2] & 1;
  std::string index(reinterpret_cast<const char*>(input) + 3, indexSize);
  std::string data(reinterpret_cast<const char*>(input) + 3 + indexSize, size - 3 - indexSize);
  // Both files are written on every run, so FindPair finds the pair and FileMissing is never an
  // accepted end below.
  tessaly::testing::WriteBytes(ScratchFolder() / "fuzz.idx", index);
  tessaly::testing::WriteBytes(ScratchFolder() / "fuzz.big", data);

  tessaly::testing::RecordingHost host;
  host.recordProgress = false;
  ArchiveState state;
  EntryTable table;
  ListingEnd end;
  // Only FrameworkError escapes ListArchive; an index that runs short comes back as IndexTruncated
  // instead.
  try {
    end = ListArchive(ScratchFolder() / (pickData ? "fuzz.big" : "fuzz.idx"), state, table, host);
  } catch (const FrameworkError&) {
    Require(!state.IsOpen(), "a framework error leaves no archive open");
    Require(host.toolbarAndGridEnabled, "a framework error leaves the toolbar enabled");
    return 0;
  }

  Require(end == ListingEnd::Complete || end == ListingEnd::CheckFailed ||
              end == ListingEnd::IndexTruncated,
          "both files exist: the listing opens the pair");
  Require(state.IsOpen() && state.dataFileSize == data.size(), "the data file is open");
  Require(state.index.Size() == index.size() &&
              (index.empty() ||
               std::memcmp(index.data(), state.index.Bytes().data(), index.size()) == 0),
          "the index image is the index file");
  Require(host.toolbarAndGridEnabled && host.progressPosition == 0, "the window is usable again");

  // "Asf count: " is 11 characters, so the count starts at offset 11.
  Require(StartsWith(host.status[1], "Asf count: "), "panel 1 counts the entries");
  auto reached = TryParseInt32(host.status[1].substr(11));
  Require(reached && *reached >= 0, "panel 1 holds a count");
  // An index of 272 bytes gives " bytes of 272". The size test leaves at least one character
  // between "Read " and that suffix, so "Read 120 bytes of 272" yields "120" below.
  const std::string ofSize = " bytes of " + FormatUnsigned(index.size());
  Require(
      StartsWith(host.status[2], "Read ") && host.status[2].size() > 5 + ofSize.size() &&
          host.status[2].compare(host.status[2].size() - ofSize.size(), ofSize.size(), ofSize) == 0,
      "panel 2 shows the read position and the index's size");
  auto position =
      TryParseInt32(host.status[2].substr(5, host.status[2].size() - 5 - ofSize.size()));
  // Position() is clamped to the index's size, so the shown position can never exceed it.
  Require(position && *position >= 0 && static_cast<size_t>(*position) <= index.size(),
          "the read position lies within the index");

  int rows = table.RowCount();
  int listed = rows - 1;
  // A table with no entries still has a second row, and it is blank, so that row is not counted as
  // listed.
  if (listed == 1 && std::string(table.Cell(kColName, 1)).empty()) listed = 0;
  Require(listed <= *reached, "rows never exceed the entries decoded");
  if (end == ListingEnd::Complete) {
    Require(listed == *reached && host.messages.empty(), "a complete listing lists every entry");
  } else if (end == ListingEnd::CheckFailed) {
    // The entry count is raised before the check, so when entry 5 fails, 5 is reached and 4 rows
    // are kept.
    Require(listed == *reached - 1, "a failed check keeps the rows before it");
    Require(host.messages.size() == 1 && host.messages[0].kind == MessageKind::PlainError &&
                StartsWith(host.messages[0].text, "SCHl not found in "),
            "a failed check shows its plain error box");
    // Its second line names the data file and the entry that failed, of at least as many.
    const std::string& text = host.messages[0].text;
    const std::string where = "\r\nin fuzz.big, entry " + std::to_string(*reached);
    const size_t at = text.find(where);
    Require(at != std::string::npos, "the message names the data file and the failed entry");
    // Whatever follows is " of N" only when the index's announced total could be computed;
    // otherwise nothing follows.
    const std::string rest = text.substr(at + where.size());
    if (!rest.empty()) {
      Require(StartsWith(rest, " of ") && rest.size() > 4 &&
                  rest.find_first_not_of("0123456789", 4) == std::string::npos &&
                  std::stoull(rest.substr(4)) >= static_cast<uint64_t>(*reached),
              "the entry is counted against the entries the index announces");
    }
  } else {
    Require(host.messages.size() == 1 && host.messages[0].kind == MessageKind::Error &&
                StartsWith(host.messages[0].text, "Index file "),
            "a truncated index shows its error box");
  }
  // ListEntries lays out the columns right after ReadBlockCount, so a table still at two columns
  // means that first read threw.
  if (table.ColumnCount() == 2) {
    Require(end == ListingEnd::IndexTruncated && rows == 2 && listed == 0,
            "only a header cut short leaves the table unlaid");
  } else {
    Require(table.ColumnCount() == kEntryColumnCount && rows == std::max(2, listed + 1),
            "17 columns and one row per listed entry");
  }
  // The rows are checked for every end, including the rows kept before a failure.
  CheckRows(table, listed, data);
  return 0;
}
