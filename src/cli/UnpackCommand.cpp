/*
 * Runs the unpack command. Unless --overwrite is given, entry files changed since the last unpack
 * are listed, and the user or --keep-changed decides whether to write over them, keep them or
 * stop. Unpack then runs, and ends the window passes over in silence are reported on standard
 * error. An optional JSON summary follows, and the exit status comes from whether the unpack
 * succeeded and from the host's failure record.
 */
#include <algorithm>

#include "base/Errors.h"
#include "base/Files.h"
#include "base/Paths.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/WriteOver.h"
#include "clips/FolderStatus.h"
#include "packing/Unpacking.h"

namespace tessaly::cli {

int UnpackCommand(TerminalHost& host, const std::string& archive,
                  const UnpackArguments& arguments) {
  UnpackOptions options{.into = arguments.into, .keep = {}};
  if (!arguments.overwrite) {
    std::vector<std::string> changed;
    for (const EntryChange& change : ChangedEntriesBeforeUnpack(archive, arguments.into, host))
      changed.push_back(change.name);
    if (!changed.empty()) {
      const std::string folder = UnpackFolder::OfArchive(archive, arguments.into).path;
      const std::string heading =
          changed.size() == 1 ? "An entry file of " + folder + " was changed since it was unpacked:"
                              : std::to_string(changed.size()) + " entry files of " + folder +
                                    " were changed since they were unpacked:";
      switch (DecideWriteOver(host, {"unpacked", heading, changed, "unpack the rest"},
                              arguments.overwrite, arguments.keepChanged)) {
        case Over::kStop:
          // Nothing has been unpacked yet; DecideWriteOver has already reported why it stopped.
          return kExitFailure;
        case Over::kKeep:
          // The changed names move into options.keep, which Unpack receives and which the success
          // line and the JSON "kept" field list.
          options.keep = std::move(changed);
          break;
        case Over::kWrite:
          break;
      }
    }
  }
  ArchiveState state;
  EntryTable table;
  UnpackResult result;
  try {
    result = Unpack(archive, state, table, host, options);
  } catch (const FrameworkError& error) {
    // A game folder that can't be written: the folder beside the archive was never made, and
    // can't be. Any other cause (an archive that is a pipe, say) is the error's alone.
    const std::string folder = UnpackFolder::OfArchive(archive).path;
    // The error is rethrown when --to was given, or when the folder beside the archive exists or
    // can be made, because then the folder is not the cause. Only a folder that can't be made gets
    // the hint to use --to.
    if (!arguments.into.empty() || FolderExists(folder) || FolderCanBeMade(folder)) throw;
    host.ReportFailure(DisplayText(error.what()));
    host.ReportFailure("tessaly-cli: nothing unpacked: " + folder +
                       " can't be made beside the archive; 'tessaly-cli unpack " +
                       ExtractFileName(archive) + " --to DIR' writes it into another folder.");
    return kExitFailure;
  }
  // The window says nothing at these ends; a script needs to know why nothing came out.
  switch (result.end) {
    case UnpackEnd::NothingToDo:
      host.ReportFailure("tessaly-cli: nothing unpacked: the data file or the index file is empty");
      break;
    case UnpackEnd::Stopped:
      host.ReportFailure(result.listing == ListingEnd::CheckFailed
                             ? "tessaly-cli: nothing unpacked: the listing was cut short at an "
                               "entry whose start holds no SCHl"
                             : "tessaly-cli: nothing unpacked: the index file is cut short");
      break;
    case UnpackEnd::Success:
      if (!options.keep.empty()) {
        std::string kept = "Kept as they were:";
        for (const std::string& name : options.keep) kept += " " + name;
        host.PrintResult(kept);
      }
      break;
    default:
      break;
  }
  if (JsonRequested())
    PrintJson({{"unpacked", result.end == UnpackEnd::Success},
               {"folder", TextOrNull(result.folder)},
               {"entries", std::max(table.RowCount() - 1, 0)},
               {"written", result.written},
               {"kept", options.keep}},
              host.Out());
  return ExitStatusFor(result.end == UnpackEnd::Success, host);
}

}  // namespace tessaly::cli
