/*
 * Exports an archive's or folder's clips as WAV files, either into a folder or, for a single
 * entry, to the standard output. ExportCommand opens the target and turns the --entries selection
 * (or every row, counted from 1) into row numbers. It then either hands them to the
 * standard-output path or checks the folder for WAV files already there before ExportClips writes
 * them. Skipped, cut-short and stopped clips each get a line on the error output, then a summary
 * line follows, and with --json a document repeats the counts and failures. Success needs a
 * complete target and no clip skipped, cut short or stopped.
 */
#include <cstdio>
#include <numeric>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <stdexcept>

#include "audio/StreamDecoder.h"
#include "audio/Wav.h"
#include "base/Errors.h"
#include "cli/ArgumentPaths.h"
#include "cli/ClipTarget.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/WriteOver.h"
#include "clips/ClipExport.h"
#include "clips/EntrySelection.h"

namespace tessaly::cli {

namespace {

// A clip written as far as it decodes, said on the error output.
void ReportCutShort(TerminalHost& host, const EntryFailure& clip) {
  // Used by both paths, so a partly decoded clip is reported in the same words whether it went to
  // a file or to the standard output.
  host.ReportFailure("tessaly-cli: entry " + std::to_string(clip.row) + " (" + clip.name +
                     "): " + clip.reason);
}

// `--to -`: one entry's WAV file on the standard output, for a pipe; messages on the error output.
int ExportToStandardOutput(TerminalHost& host, const EntryStreams& streams,
                           const std::vector<int>& rows, bool complete) {
  // A pipe carries one file, so any other count is refused before anything is decoded or written.
  // That includes zero, when the target holds no entries.
  if (rows.size() != 1) {
    host.ReportFailure("tessaly-cli: --to - writes one WAV file to the standard output, and " +
                       std::to_string(rows.size()) +
                       " entries are chosen: choose one with --entries N, or give a folder");
    return kExitFailure;
  }
  const int row = rows.front();
  std::vector<uint8_t> wav;
  StreamFill fill;
  try {
    // The whole clip is decoded and wrapped as WAV in memory before any byte goes out, so a decode
    // failure leaves the standard output empty. `fill` is read after writing for a note that
    // decoding ended early.
    wav = WavBytes(DecodeStream(streams.Bytes(row), &fill));
  } catch (const std::exception& failure) {
    host.ReportFailure("tessaly-cli: entry " + std::to_string(row) + " (" + streams.Name(row) +
                       ") not exported: " + failure.what());
    return kExitFailure;
  }
#ifdef _WIN32
  _setmode(_fileno(host.Out()), _O_BINARY);  // the WAV's bytes as they are, no CR added
#endif
  std::fwrite(wav.data(), 1, wav.size(), host.Out());
  const std::string note = fill.Note();
  // A cut-short clip is still written; its note goes to the error output and turns the exit status
  // into a failure.
  if (!note.empty()) ReportCutShort(host, {row, streams.Name(row), note});
  return ExitStatusFor(complete && note.empty(), host);
}

}  // namespace

int ExportCommand(TerminalHost& host, const std::string& archiveOrFolder,
                  const ClipArguments& arguments) {
  ClipTarget target;
  if (!OpenClipTarget(host, archiveOrFolder, target)) return kExitFailure;
  const EntryStreams& streams = *target.streams;
  std::vector<int> rows;
  if (arguments.entries.empty()) {
    // With no --entries every row is chosen: iota fills 1, 2, ..., Count, so a target of 3 entries
    // gives rows {1, 2, 3}.
    rows.resize(static_cast<size_t>(streams.Count()));
    std::iota(rows.begin(), rows.end(), 1);
  } else {
    try {
      // A selection SelectEntries rejects becomes a message instead of an escaping exception, and
      // nothing is exported.
      rows = SelectEntries(target.table, arguments.entries);
    } catch (const std::invalid_argument& error) {
      host.ReportFailure(std::string("tessaly-cli: --entries: ") + error.what());
      return kExitFailure;
    }
  }
  // Tested before DialogPath, so '-' is never taken as a folder name, and the write-over question
  // never comes up for a pipe.
  if (arguments.to == "-") return ExportToStandardOutput(host, streams, rows, target.complete);
  const std::string folder = DialogPath(arguments.to);
  // WAV files already there are written over only when asked to, as unpack's entry files are.
  if (std::vector<int> there = RowsWithWavIn(streams, rows, folder); !there.empty()) {
    std::vector<std::string> names;
    // The question lists the names the WAV files get, not the entries' own names.
    for (int row : there) names.push_back(WavNameFor(streams.Name(row)));
    // The wording follows the count: one file gives "A WAV file is already in F:", three give "3
    // WAV files are already in F:".
    const std::string heading = names.size() == 1 ? "A WAV file is already in " + folder + ":"
                                                  : std::to_string(names.size()) +
                                                        " WAV files are already in " + folder + ":";
    // Over::kStop ends the command before any file is written; any other answer lets ExportClips
    // write over the files listed.
    if (DecideWriteOver(host, {"exported", heading, names, ""}, arguments.overwrite, false) ==
        Over::kStop)
      return kExitFailure;
  }
  ExportResult result = ExportClips(streams, rows, folder, host);
  for (const EntryFailure& skipped : result.skipped)
    host.ReportFailure("tessaly-cli: entry " + std::to_string(skipped.row) + " (" + skipped.name +
                       ") not exported: " + skipped.reason);
  for (const EntryFailure& clip : result.cutShort) ReportCutShort(host, clip);
  // A non-empty stopped text means the export ended before every chosen clip was tried.
  if (!result.stopped.empty())
    host.ReportFailure("tessaly-cli: export stopped: " + DisplayText(result.stopped));
  // The count is of clips written out of those chosen, so a skipped clip among three reads
  // "Exported 2 of 3".
  host.PrintResult("Exported " + std::to_string(result.written) + " of " +
                   std::to_string(rows.size()) + " clips to " + folder);
  if (JsonRequested()) {
    // Skipped and cut-short clips share one shape: entry number, name and reason, each text
    // converted to UTF-8.
    auto failures = [](const std::vector<EntryFailure>& clips) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const EntryFailure& clip : clips)
        list.push_back({{"entry", clip.row},
                        {"name", Utf8Text(clip.name)},
                        {"reason", Utf8Text(clip.reason)}});
      return list;
    };
    PrintJson({{"folder", Utf8Text(folder)},
               {"chosen", rows.size()},
               {"exported", result.written},
               {"not_exported", failures(result.skipped)},
               {"cut_short", failures(result.cutShort)},
               {"stopped", TextOrNull(result.stopped)}},
              host.Out());
  }
  return ExitStatusFor(target.complete && result.skipped.empty() && result.cutShort.empty() &&
                           result.stopped.empty(),
                       host);
}

}  // namespace tessaly::cli
