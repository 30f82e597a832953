/*
 * Builds the JSON values the verbs print, keeping every string valid UTF-8. A strict hand-written
 * decoder tells valid UTF-8 apart, and Utf8Text converts any other text byte by byte as Latin-1.
 * PutName keeps an undecodable name readable with U+FFFD plus its exact bytes in hexadecimal.
 * CellValue and EntryRows turn an entry table into objects of integers, nulls and text.
 * JsonRequested is a single flag shared by every caller.
 */
#include "cli/Json.h"

#include <array>
#include <charconv>

#include "archive/EntryTable.h"

namespace tessaly::cli {

bool& JsonRequested() {
  static bool requested = false;
  return requested;
}

namespace {

// The length of the well-formed UTF-8 character at `i` (no overlong forms, surrogates or values
// past U+10FFFF), or 0 where none begins.
size_t Utf8CharacterAt(std::string_view text, size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
  // continuation byte or 0xF8 and above gives 0.
  size_t length = byte < 0x80           ? 1
                  : (byte >> 5) == 0x6  ? 2
                  : (byte >> 4) == 0xE  ? 3
                  : (byte >> 3) == 0x1E ? 4
                                        : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The lead byte keeps its low 7 - length bits: for length 3, 0xFF >> 4 = 0x0F keeps four.
  uint32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  constexpr std::array<uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  // Each length has a smallest value, which rejects overlong forms: C0 80 decodes to 0, below
  // 0x80, and is refused.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(std::string_view text) {
  // length is set inside the test before i advances by it, and a 0 returns before the loop could
  // stall.
  for (size_t i = 0, length = 0; i < text.size(); i += length)
    if ((length = Utf8CharacterAt(text, i)) == 0) return false;
  return true;
}

}  // namespace

std::string Utf8Text(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string converted;
  // A byte from 0x80 up becomes two, so twice the size is the most the result needs.
  converted.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      // A Latin-1 byte equals its code point and is encoded as 110000bb 10bbbbbb, so 0xE9 becomes
      // C3 A9.
      converted += static_cast<char>(0xC0 | (byte >> 6));
      converted += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return converted;
}

void PutName(nlohmann::ordered_json& object, const std::string& field, std::string_view name) {
  if (IsUtf8(name)) {
    object[field] = std::string(name);
    return;
  }
  std::string text, bytes;
  for (size_t i = 0; i < name.size();) {
    const size_t length = Utf8CharacterAt(name, i);
    text += length == 0 ? std::string_view("\xEF\xBF\xBD") : name.substr(i, length);  // U+FFFD
    // An undecodable byte is replaced and stepped over alone, so the next byte is tried as a fresh
    // character start.
    i += length == 0 ? 1 : length;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  // The hex covers every byte of the name, valid parts included, so bytes 41 FF give "41ff".
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    bytes += kDigits[byte >> 4];
    bytes += kDigits[byte & 0xF];
  }
  object[field] = text;
  object[field + "_bytes"] = bytes;
}

nlohmann::ordered_json TextOrNull(std::string_view text) {
  if (text.empty()) return nullptr;
  return Utf8Text(text);
}

nlohmann::ordered_json CellValue(std::string_view cell) {
  if (cell.empty()) return nullptr;
  long long number = 0;
  const char* end = cell.data() + cell.size();
  auto [stop, error] = std::from_chars(cell.data(), end, number);
  // Only a cell that is wholly an integer becomes a number: "12" gives 12, while "12a", " 12" and
  // values past long long stay text.
  if (error == std::errc() && stop == end) return number;
  return Utf8Text(cell);
}

nlohmann::ordered_json EntryRows(const EntryTable& table) {
  static const char* const kFields[kEntryColumnCount] = {
      "number",       "name",     "id",       "block",        "asf_count",  "digit_index",
      "real_address", "address",  "offset",   "pos_in_block", "offset_pos", "block_pos",
      "unknown1",     "unknown2", "unknown3", "unknown4",     "size"};
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  // Row 0 holds the titles, so entries start at row 1.
  for (int row = 1; row < table.RowCount(); ++row) {
    // A lone row with an empty number cell is no entry, so the list stays empty.
    if (row == 1 && table.RowCount() == 2 && table.Cell(kColNumber, 1).empty()) break;
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    for (int column = 0; column < kEntryColumnCount; ++column) {
      if (column == kColName)
        PutName(entry, kFields[column], table.Cell(column, row));
      else
        entry[kFields[column]] = CellValue(table.Cell(column, row));
    }
    rows.push_back(std::move(entry));
  }
  return rows;
}

void PrintJson(const nlohmann::ordered_json& document, std::FILE* out) {
  const std::string text = document.dump(2) + '\n';
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace tessaly::cli
