/*
 * Reports which entries of an unpack folder changed and what is wrong with them, as text lines or
 * a JSON document. StatusCommand loads the folder's table and asks CheckFolderStatus for every
 * change. It states whether the comparison was with a pair or only with the recorded sizes. Both
 * forms count an entry as having a problem when its file is missing or it lists a problem. The
 * exit status follows HasProblems.
 */
#include <string>

#include "base/Numbers.h"
#include "cli/ClipTarget.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "clips/FolderStatus.h"

namespace tessaly::cli {

namespace {

// A changed entry's line: "#, Name, what is wrong or "ok", and whether later entries move".
std::string ChangeLine(const EntryChange& change) {
  std::string verdict;
  for (const std::string& problem : change.problems)
    verdict += (verdict.empty() ? "" : "; ") + problem;
  if (verdict.empty()) verdict = "ok";
  std::string line = std::to_string(change.row) + '\t' + change.name + '\t' + verdict;
  // A missing file has no length to compare, so the slot note is left out even when longerThanSlot
  // is set.
  if (!change.missing && change.longerThanSlot)
    line += "\tlonger than its slot (" + FormatUnsigned(change.length) + " bytes, slot " +
            FormatUnsigned(change.slot) + "): packing moves later entries";
  return line;
}

nlohmann::ordered_json StatusDocument(const FolderStatus& status, int entries) {
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  int withProblems = 0;
  for (const EntryChange& change : status.changes) {
    nlohmann::ordered_json problems = nlohmann::ordered_json::array();
    for (const std::string& problem : change.problems) problems.push_back(Utf8Text(problem));
    nlohmann::ordered_json entry = {{"number", change.row}};
    PutName(entry, "name", change.name);
    entry["missing"] = change.missing;
    entry["length"] = change.length;
    entry["slot"] = change.slot;
    entry["longer_than_slot"] = !change.missing && change.longerThanSlot;
    entry["problems"] = std::move(problems);
    changes.push_back(std::move(entry));
    // Counted the same way as the text lines, so both forms report the same number.
    if (change.missing || !change.problems.empty()) ++withProblems;
  }
  // compared_with starts as null so the key keeps its place in the ordered object; PutName then
  // overwrites it and may add compared_with_bytes.
  nlohmann::ordered_json document = {{"compared_with", nullptr}};
  if (!status.comparedWith.empty()) PutName(document, "compared_with", status.comparedWith);
  // The reason appears only when no pair was compared; otherwise the field is null.
  document["judged_by_sizes_because"] =
      TextOrNull(status.comparedWith.empty() ? status.withoutPairReason : std::string());
  document["entries"] = entries;
  document["changed"] = status.changes.size();
  document["with_problems"] = withProblems;
  document["changes"] = std::move(changes);
  return document;
}

}  // namespace

int StatusCommand(TerminalHost& host, const std::string& folder) {
  EntryTable table;
  if (!LoadUnpackFolderTable(host, folder, table)) return kExitFailure;
  FolderStatus status =
      CheckFolderStatus(UnpackFolder::ToRead(folder), table, StatusDepth::kAllChanges, host);

  if (JsonRequested()) {
    // RowCount includes the titles row, so a table of 5 rows holds 4 entries.
    PrintJson(StatusDocument(status, table.RowCount() - 1), host.Out());
    return ExitStatusFor(!status.HasProblems(), host);
  }
  // Exactly one of the two basis lines is printed, chosen by whether a pair was found.
  if (!status.comparedWith.empty())
    host.PrintResult("Compared with " + status.comparedWith);
  else
    host.PrintResult("Judged by the recorded sizes: " + status.withoutPairReason);
  int withProblems = 0;
  for (const EntryChange& change : status.changes) {
    host.PrintResult(ChangeLine(change));
    if (change.missing || !change.problems.empty()) ++withProblems;
  }
  host.PrintResult(std::to_string(status.changes.size()) + " of " +
                   std::to_string(table.RowCount() - 1) + " entries changed, " +
                   std::to_string(withProblems) + " with a problem");
  return ExitStatusFor(!status.HasProblems(), host);
}

}  // namespace tessaly::cli
