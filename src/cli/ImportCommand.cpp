#include <algorithm>
#include <optional>

#include "base/Paths.h"
#include "cli/ArgumentPaths.h"
#include "cli/ClipTarget.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "clips/ClipImport.h"
#include "media/AudioSources.h"

namespace tessaly::cli {

bool ImportReadsAnyFormat() {
  return kAudioThroughFfmpeg;
}

int ImportCommand(TerminalHost& host, const std::string& folder, const ClipArguments& arguments) {
  EntryTable table;
  if (!LoadUnpackFolderTable(host, folder, table)) return kExitFailure;
  EntryStreams streams = EntryStreams::InFolder(folder, table);
  std::unique_ptr<AudioSource> source = MakeAudioSource();
  ImportOptions options{.matchLoudness = arguments.matchLoudness, .quality = arguments.quality};

  if (!arguments.from.empty()) {
    const std::string from = DialogPath(arguments.from);
    ImportByNameResult result = ImportByName(streams, from, *source, options, host);
    for (const ImportedFile& imported : result.imported) {
      host.PrintResult("Imported " + imported.file + " into " + streams.Name(imported.row));
      if (!imported.note.empty()) host.PrintResult("  " + imported.note);
    }
    bool failed = false;
    nlohmann::ordered_json imported = nlohmann::ordered_json::array(),
                           skippedFiles = nlohmann::ordered_json::array();
    for (const ImportedFile& file : result.imported)
      imported.push_back({{"file", Utf8Text(file.file)},
                          {"entry", Utf8Text(streams.Name(file.row))},
                          {"note", TextOrNull(file.note)}});
    for (const SkippedFile& skipped : result.skipped) {
      skippedFiles.push_back({{"file", Utf8Text(skipped.file)},
                              {"reason", Utf8Text(skipped.reason)},
                              {"failed", skipped.failed}});
      // Files that match no entry are reported but are no failure: a folder of recordings often
      // holds other files.
      if (skipped.failed) {
        host.ReportFailure("tessaly-cli: skipped " + skipped.file + ": " + skipped.reason);
        failed = true;
      } else {
        host.PrintResult("Skipped " + skipped.file + ": " + skipped.reason);
      }
    }
    host.PrintResult("Imported " + std::to_string(result.imported.size()) + " files, skipped " +
                     std::to_string(result.skipped.size()));
    if (JsonRequested()) PrintJson({{"imported", imported}, {"skipped", skippedFiles}}, host.Out());
    return ExitStatusFor(!failed, host);
  }

  std::optional<int> row = FindEntryRow(table, arguments.entry);
  if (!row) {
    host.ReportFailure("tessaly-cli: no entry \"" + arguments.entry + "\" in " + folder +
                       " (give a row number from 1 to " + std::to_string(streams.Count()) +
                       " or an entry's name)");
    return kExitFailure;
  }
  const std::string audio = DialogPath(arguments.audioFile);
  // A long recording takes seconds: while it is read and converted a line says the work goes on,
  // then a bar follows the encoding, in hundredths.
  std::optional<BusyLine> busy;
  busy.emplace(host.Progress(), "importing " + ExtractFileName(audio));
  ImportOptions single = options;
  single.progress = [&](uint64_t done, uint64_t total) {
    if (busy) {
      busy.reset();
      host.SetProgressMin(0);
      host.SetProgressMax(100);
    }
    host.SetProgressPosition(static_cast<int>(std::max<uint64_t>(1, done * 100 / total)));
  };
  // As the window replaces a clip: a missing or damaged entry file takes the archive's clip as
  // its template. On a failure the line ends with `busy`, and the bar when the failure is
  // reported.
  const ImportOutcome outcome =
      ImportIntoEntry(UnpackFolder::ToRead(folder), table, *row, audio, *source, single);
  busy.reset();
  host.SetProgressPosition(0);
  host.PrintResult("Imported " + audio + " into " + streams.EntryPath(*row));
  if (outcome.fromArchive)
    host.PrintResult(
        "  the entry file was missing or damaged: the archive's clip was the template");
  if (!outcome.note.empty()) host.PrintResult(outcome.note);
  if (JsonRequested())
    PrintJson({{"imported",
                {{{"file", Utf8Text(audio)},
                  {"entry", Utf8Text(streams.Name(*row))},
                  {"note", TextOrNull(outcome.note)}}}},
               {"skipped", nlohmann::ordered_json::array()}},
              host.Out());
  return ExitStatusFor(true, host);
}

}  // namespace tessaly::cli
